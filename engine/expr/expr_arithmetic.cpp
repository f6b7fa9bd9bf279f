// Arithmetic nodes: unary minus, + - * /, date arithmetic, the mathematical functions and ROUND.
#include "engine/expr/expr_arithmetic.h"

#include <cmath>
#include <limits>
#include <random>

#include "engine/expr/expr_errors.h"
#include "engine/value/runtime_error.h"

namespace vev {

namespace {

// The generator lives per thread and is seeded once from random_device. The result lies in [0,
// Limit) for a positive Limit.
double RandomBelow(double Limit) {
  thread_local std::mt19937_64 Generator{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(Generator) * Limit;
}

double MathFunction(TExprOperator Operator, double X) {
  switch (Operator) {
    case TExprOperator::opAcos: return std::acos(X);
    case TExprOperator::opAsin: return std::asin(X);
    case TExprOperator::opAtan: return std::atan(X);
    case TExprOperator::opCeil: return std::ceil(X);
    case TExprOperator::opCos: return std::cos(X);
    case TExprOperator::opExp: return std::exp(X);
    case TExprOperator::opFloor: return std::floor(X);
    case TExprOperator::opLog: return std::log(X);
    case TExprOperator::opSin: return std::sin(X);
    // opSqr squares its argument; opSqrt is the root.
    case TExprOperator::opSqr: return X * X;
    case TExprOperator::opSqrt: return std::sqrt(X);
    case TExprOperator::opRand: return RandomBelow(X);
    default:
      // Operators with no one-argument math function end up here.
      throw EVEVException(ExprError::UnknownOperator, "Unknown operator: '%s'",
                          {std::string(OperatorName(Operator))});
  }
}

bool BothDates(const TVEVVariant& Left, const TVEVVariant& Right) { return Left.IsDateTime() && Right.IsDateTime(); }

}  // namespace

const TVEVVariant& TVEVExprNodeArithmetic::Evaluate(TVEVEvalContext& Context) {
  const TVEVVariant& First = Children.at(0)->Evaluate(Context);
  // ROUND evaluates its digits child itself, and only when the value is not null.
  if (Operator == TExprOperator::opRound) return Round(Context, First);
  if (Children.size() == 2) {
    const TVEVVariant& Second = Children[1]->Evaluate(Context);
    // Both children are evaluated before the null test; a null on either side gives a null result.
    if (First.IsNull() || Second.IsNull()) {
      Result.Clear(bdtNone);
      return Result;
    }
    if (Operator == TExprOperator::opPower) {
      // Result is reused between evaluations and is cleared only when its type must change.
      if (Result.BaseType() != bdtFloat) Result.Clear(bdtFloat);
      Result.SetAsFloat(std::pow(First.AsFloat(), Second.AsFloat()));
      return Result;
    }
    return Binary(First, Second);
  }
  // Only one-argument operators reach this point, so a null argument gives a null result.
  if (First.IsNull()) {
    Result.Clear(bdtNone);
    return Result;
  }
  switch (Operator) {
    case TExprOperator::opNegate:
      Result.Assign(First, true);
      Result.Negate();
      return Result;
    case TExprOperator::opAbs:
      Result.Assign(First, true);
      // The sign test uses the extended value, while Result keeps the type of First.
      if (First.AsExtended() < 0) Result.Negate();
      return Result;
    case TExprOperator::opSign: {
      const long double X = First.AsExtended();
      if (Result.BaseType() != bdtInteger) Result.Clear(bdtInteger);
      Result.SetAsInteger(X > 0 ? 1 : (X < 0 ? -1 : 0));
      return Result;
    }
    // All other one-argument operators compute on the float value and give a float result.
    default: return Function(First.AsFloat());
  }
}

const TVEVVariant& TVEVExprNodeArithmetic::Binary(const TVEVVariant& Left, const TVEVVariant& Right) {
  // Subtracting one date-time from another gives a float. Other date arithmetic goes through Add
  // on Result.
  if (Operator == TExprOperator::opSubtract && BothDates(Left, Right)) {
    // The distance between two moments, in days.
    if (Result.BaseType() != bdtFloat) Result.Clear(bdtFloat);
    Result.SetAsFloat(Left.AsDateTime() - Right.AsDateTime());
    return Result;
  }
  Result.Assign(Left, true);
  switch (Operator) {
    case TExprOperator::opAdd: Result.Add(Right); break;
    case TExprOperator::opSubtract:
      // The negated copy goes into the member Negated, so Right itself is left unchanged.
      Negated.Assign(Right, true);
      Negated.Negate();
      Result.Add(Negated);
      break;
    case TExprOperator::opMultiply: Result.Multiply(Right); break;
    case TExprOperator::opDivide: Result.Divide(Right); break;
    default:
      throw EVEVException(ExprError::UnknownOperator, "Unknown operator: '%s'",
                          {std::string(OperatorName(Operator))});
  }
  return Result;
}

const TVEVVariant& TVEVExprNodeArithmetic::Function(double Argument) {
  if (Result.BaseType() != bdtFloat) Result.Clear(bdtFloat);
  Result.SetAsFloat(MathFunction(Operator, Argument));
  return Result;
}

const TVEVVariant& TVEVExprNodeArithmetic::Round(TVEVEvalContext& Context, const TVEVVariant& Value) {
  if (Value.IsNull()) {
    Result.Clear(bdtNone);
    return Result;
  }
  const double X = Value.AsFloat();
  if (Children.size() == 1) {
    // One argument rounds to an integer, ties to even. For example, 2.5 gives 2 and 3.5 gives 4,
    // while 2.5e9 is past the int32 range and throws.
    const double Rounded = RoundDecimal(X, 0, TRoundingMode::HalfEven);
    if (std::isfinite(Rounded)) {
      if (Rounded < std::numeric_limits<int32_t>::min() || Rounded > std::numeric_limits<int32_t>::max())
        throw EHostRuntimeError(IntegerOverflowText);
      if (Result.BaseType() != bdtInteger) Result.Clear(bdtInteger);
      Result.SetAsInteger(static_cast<int32_t>(Rounded));
      return Result;
    }
    // NaN and infinities stay what they are.
    if (Result.BaseType() != bdtFloat) Result.Clear(bdtFloat);
    Result.SetAsFloat(Rounded);
    return Result;
  }
  const TVEVVariant& Digits = Children[1]->Evaluate(Context);
  if (Digits.IsNull()) {
    Result.Clear(bdtNone);
    return Result;
  }
  if (Result.BaseType() != bdtFloat) Result.Clear(bdtFloat);
  // With a digits child, the node's RoundingMode applies and the result stays a float.
  Result.SetAsFloat(RoundDecimal(X, Digits.AsInteger(), RoundingMode));
  return Result;
}

// These types match what Evaluate produces: ROUND gives an integer with one child, a date-time
// difference gives a float, and other operators not listed here give a float.
TBaseDataType TVEVExprNodeArithmetic::ResultType() const {
  switch (Operator) {
    case TExprOperator::opNegate:
    case TExprOperator::opAbs: return Children.at(0)->ResultType();
    case TExprOperator::opSign: return bdtInteger;
    case TExprOperator::opRound: return Children.size() == 1 ? bdtInteger : bdtFloat;
    case TExprOperator::opAdd:
    case TExprOperator::opSubtract:
    case TExprOperator::opMultiply:
    case TExprOperator::opDivide: {
      const TBaseDataType Left = Children.at(0)->ResultType();
      const TBaseDataType Right = Children.at(1)->ResultType();
      if (Operator == TExprOperator::opSubtract && IsDateTimeBaseType(Left) && IsDateTimeBaseType(Right))
        return bdtFloat;
      const TBaseDataType Common = GetCommonBaseType(Left, Right, false);
      // When the children have no common type, the base node decides.
      if (Common == bdtNone) return TVEVExprNode::ResultType();
      return Common;
    }
    default: return bdtFloat;
  }
}

}  // namespace vev
