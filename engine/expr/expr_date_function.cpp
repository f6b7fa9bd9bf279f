// Date nodes: EXTRACT, TODATE, TOSTRING and the current date and time.
#include "engine/expr/expr_date_function.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "engine/base/converts.h"
#include "engine/expr/expr_errors.h"

namespace vev {

// Reads the system clock once, so the calendar fields and the milliseconds come from the same
// instant. The fields are local time, via localtime_r.
TDateTime CurrentDateTime() {
  const auto Now = std::chrono::system_clock::now();
  const std::time_t Seconds = std::chrono::system_clock::to_time_t(Now);
  // These are the milliseconds within the current second: the epoch count in milliseconds modulo
  // 1000, so 1234567 gives 567.
  const auto Millis = std::chrono::duration_cast<std::chrono::milliseconds>(Now.time_since_epoch()).count() % 1000;
  std::tm Local{};
  localtime_r(&Seconds, &Local);
  // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1. Seconds are capped at 59
  // because tm_sec may be 60 at a leap second.
  return MakeDateTime(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday, Local.tm_hour, Local.tm_min,
                      std::min(Local.tm_sec, 59), static_cast<int32_t>(Millis));
}

namespace {

// Returns the one decoded field that EXTRACT asked for. The trailing 0 covers a Part value outside
// the listed cases.
int32_t DatePartOf(TDatePart Part, const TDateParts& Parts) {
  switch (Part) {
    case TDatePart::Year: return Parts.Year;
    case TDatePart::Month: return Parts.Month;
    case TDatePart::Day: return Parts.Day;
    case TDatePart::Hour: return Parts.Hour;
    case TDatePart::Minute: return Parts.Minute;
    case TDatePart::Second: return Parts.Second;
  }
  return 0;
}

// Clear sets the base type before the setter runs, so the result's type always matches the kind
// given: date, time or datetime.
void SetDateResult(TVEVVariant& Result, TDateFormatResultKind Kind, TDateTime Value) {
  switch (Kind) {
    case TDateFormatResultKind::Date:
      Result.Clear(bdtDate);
      Result.SetAsDate(Value);
      break;
    case TDateFormatResultKind::Time:
      Result.Clear(bdtTime);
      Result.SetAsTime(Value);
      break;
    case TDateFormatResultKind::DateTime:
      Result.Clear(bdtDateTime);
      Result.SetAsDateTime(Value);
      break;
  }
}

}  // namespace

// The three current-time operators are never constant, so they are not folded into a fixed value.
// Every other operator is constant when all its children are.
bool TVEVExprNodeDateFunction::IsConstant() const {
  switch (Operator) {
    case TExprOperator::opCurrentDate:
    case TExprOperator::opCurrentTime:
    case TExprOperator::opCurrentTimestamp: return false;
    default: return TVEVExprNode::IsConstant();
  }
}

const TVEVVariant& TVEVExprNodeDateFunction::Evaluate(TVEVEvalContext& Context) {
  switch (Operator) {
    case TExprOperator::opCurrentDate:
      // CURRENT_DATE takes the floor of the current value, dropping its fraction. CURRENT_TIME and
      // CURRENT_TIMESTAMP pass the whole value to their setters.
      SetDateResult(Result, TDateFormatResultKind::Date, std::floor(CurrentDateTime()));
      return Result;
    case TExprOperator::opCurrentTime:
      SetDateResult(Result, TDateFormatResultKind::Time, CurrentDateTime());
      return Result;
    case TExprOperator::opCurrentTimestamp:
      SetDateResult(Result, TDateFormatResultKind::DateTime, CurrentDateTime());
      return Result;
    default: break;
  }
  // The remaining operators read one child; Children.at(0) throws std::out_of_range when there is
  // none. A null argument gives a null typed by ResultType, so EXTRACT(YEAR FROM NULL) is an
  // integer null.
  const TVEVVariant& Value = Children.at(0)->Evaluate(Context);
  if (Value.IsNull()) {
    Result.Clear(ResultType());
    return Result;
  }
  switch (Operator) {
    case TExprOperator::opExtract:
      Result.Clear(bdtInteger);
      // The argument is read as a datetime and decoded into parts, of which Part picks one.
      Result.SetAsInteger(DatePartOf(Part, DecodeDateTime(Value.AsDateTime())));
      return Result;
    case TExprOperator::opToDate:
      // TODATE parses the argument's text with the formatter, and the formatter's kind decides the
      // result type. Formater is dereferenced unconditionally here, so it must be set for TODATE.
      SetDateResult(Result, Formater->ResultKind(), Formater->ParseText(Value.AsString()));
      return Result;
    case TExprOperator::opToString:
      Result.Clear(bdtString);
      // TOSTRING formats only when a formatter exists and the value is a date or time. Otherwise
      // the value's own string form is used.
      Result.SetAsString(Formater && Value.IsDateTime() ? Formater->FormatValue(Value.AsDateTime())
                                                        : Value.AsString());
      return Result;
    default:
      throw EVEVException(ExprError::UnknownOperator, "Unknown operator: '%s'",
                          {std::string(OperatorName(Operator))});
  }
}

// This mirrors Evaluate's kinds. For TODATE it asks the formatter, so Formater must already be
// set. CURRENT_TIMESTAMP and any unlisted operator fall to bdtDateTime.
TBaseDataType TVEVExprNodeDateFunction::ResultType() const {
  switch (Operator) {
    case TExprOperator::opCurrentDate: return bdtDate;
    case TExprOperator::opCurrentTime: return bdtTime;
    case TExprOperator::opExtract: return bdtInteger;
    case TExprOperator::opToString: return bdtString;
    case TExprOperator::opToDate:
      switch (Formater->ResultKind()) {
        case TDateFormatResultKind::Date: return bdtDate;
        case TDateFormatResultKind::Time: return bdtTime;
        case TDateFormatResultKind::DateTime: return bdtDateTime;
      }
      return bdtDateTime;
    default: return bdtDateTime;
  }
}

}  // namespace vev
