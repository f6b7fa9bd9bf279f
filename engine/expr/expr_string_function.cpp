// Text nodes: "||", UPPER, LOWER, TRIM, LTRIM, RTRIM, SUBSTRING, POSITION / POS and LENGTH.
#include "engine/expr/expr_string_function.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <string>

#include "engine/base/code_page.h"
#include "engine/base/user_locale.h"
#include "engine/expr/expr_errors.h"

namespace vev {

namespace {

// ICU maps case under the user's locale. The buffer starts 8 code units longer than the input
// because mapping can lengthen text, as German ß becomes SS. On overflow ICU reports the length it
// needs, and the second attempt is sized to that plus one. Any other failure, or a second
// overflow, returns the text unchanged.
std::u16string MapCase(std::u16string_view Text, bool Upper) {
  std::u16string Out(Text.size() + 8, u'\0');
  for (int Attempt = 0; Attempt < 2; ++Attempt) {
    UErrorCode Status = U_ZERO_ERROR;
    const auto Source = reinterpret_cast<const UChar*>(Text.data());
    auto Target = reinterpret_cast<UChar*>(Out.data());
    const int32_t Capacity = static_cast<int32_t>(Out.size());
    const int32_t Length = static_cast<int32_t>(Text.size());
    const char* Locale = UserLocaleName().c_str();
    const int32_t Needed = Upper ? u_strToUpper(Target, Capacity, Source, Length, Locale, &Status)
                                 : u_strToLower(Target, Capacity, Source, Length, Locale, &Status);
    if (Status == U_BUFFER_OVERFLOW_ERROR) {
      Out.assign(static_cast<size_t>(Needed) + 1, u'\0');
      continue;
    }
    if (U_FAILURE(Status)) return std::u16string(Text);
    Out.resize(static_cast<size_t>(Needed));
    return Out;
  }
  return std::u16string(Text);
}

template <typename TString>
TString Trimmed(const TString& Text, bool Left, bool Right) {
  size_t First = 0, Last = Text.size();
  if (Left)
    while (First < Last && Text[First] == ' ') ++First;
  if (Right)
    while (Last > First && Text[Last - 1] == ' ') --Last;
  return Text.substr(First, Last - First);
}

// SQL SUBSTRING: the characters from Start (1-based) for Length of them; the
// part before the first character counts against the length.
template <typename TString>
TString Substring(const TString& Text, int64_t Start, bool HasLength, int64_t Length) {
  // Worked example on "abcdef": Start 0 with Length 3 gives End 3 and From 1, so the result is
  // "ab", because position 0 used up one of the three. Start 2 without a length gives End 7 and
  // the result "bcdef". A negative length sets End to Start, which gives empty text. A start past
  // the end also gives empty text.
  int64_t End = HasLength ? Start + Length : static_cast<int64_t>(Text.size()) + 1;
  if (HasLength && Length < 0) End = Start;
  const int64_t From = std::max<int64_t>(Start, 1);
  End = std::min<int64_t>(End, static_cast<int64_t>(Text.size()) + 1);
  if (End <= From) return TString();
  return Text.substr(static_cast<size_t>(From - 1), static_cast<size_t>(End - From));
}

template <typename TString>
int32_t PositionOf(const TString& Part, const TString& Text) {
  // The result is a 1-based position, or 0 when Part is absent. An empty Part is found at offset 0
  // and gives 1.
  const size_t Found = Text.find(Part);
  return Found == TString::npos ? 0 : static_cast<int32_t>(Found + 1);
}

}  // namespace

// This reads the children's Result values, so it is valid only after they have been evaluated for
// this row. The width therefore follows the actual values, not ResultType.
bool TVEVExprNodeStringFunction::AnyWide() const {
  return std::any_of(Children.begin(), Children.end(), [](const auto& Child) {
    return Child->Result.IsWideText() || Child->Result.BaseType() == bdtWideMemo;
  });
}

const TVEVVariant& TVEVExprNodeStringFunction::Evaluate(TVEVEvalContext& Context) {
  bool AnyNull = false;
  // Every child is evaluated, even after a null, so that each child's Result is current for
  // AnyWide and the checks below. Evaluate comes first in the expression, so the short-circuiting
  // || cannot skip it.
  for (auto& Child : Children) AnyNull = Child->Evaluate(Context).IsNull() || AnyNull;
  const bool Wide = AnyWide();
  const TVEVVariant& First = Children.at(0)->Result;

  if (Operator == TExprOperator::opConcat) {
    const TVEVVariant& Second = Children.at(1)->Result;
    // For "||", a null acts as empty text and only two nulls give null. For example, 'ab' || NULL
    // gives 'ab'.
    if (First.IsNull() && Second.IsNull()) {
      Result.Clear(Wide ? bdtWideString : bdtString);
    } else if (Wide) {
      Result.Clear(bdtWideString);
      Result.SetAsWideString(First.AsWideString() + Second.AsWideString());
    } else {
      Result.Clear(bdtString);
      Result.SetAsString(First.AsString() + Second.AsString());
    }
    return Result;
  }
  // For the other functions, a null in any argument, including SUBSTRING's start or length, gives
  // a null of the function's result type.
  if (AnyNull) {
    Result.Clear(Operator == TExprOperator::opLength || Operator == TExprOperator::opPosition ? bdtInteger
                                                                                              : bdtString);
    return Result;
  }
  switch (Operator) {
    case TExprOperator::opLength: {
      // Length counts code units of the 8-bit or 16-bit form. In wide mode, a character outside
      // the basic plane therefore counts as 2.
      const int64_t Length = Wide ? First.AsWideString().size() : First.AsString().size();
      Result.Clear(bdtInteger);
      Result.SetAsInteger(static_cast<int32_t>(Length));
      return Result;
    }
    case TExprOperator::opPosition: {
      const TVEVVariant& Text = Children.at(1)->Result;
      const int32_t Position = Wide ? PositionOf(First.AsWideString(), Text.AsWideString())
                                    : PositionOf(First.AsString(), Text.AsString());
      Result.Clear(bdtInteger);
      Result.SetAsInteger(Position);
      return Result;
    }
    default: break;
  }
  // These functions always work on 16-bit text. When no operand is wide, the result is converted
  // back to 8-bit through Utf16ToWin1252.
  std::u16string Text = First.AsWideString();
  switch (Operator) {
    case TExprOperator::opUpper: Text = MapCase(Text, true); break;
    case TExprOperator::opLower: Text = MapCase(Text, false); break;
    case TExprOperator::opTrim: Text = Trimmed(Text, true, true); break;
    case TExprOperator::opLTrim: Text = Trimmed(Text, true, false); break;
    case TExprOperator::opRTrim: Text = Trimmed(Text, false, true); break;
    case TExprOperator::opSubstring: {
      // The third child exists only when the parser found FOR or a second comma.
      const bool HasLength = Children.size() > 2;
      Text = Substring(Text, Children.at(1)->Result.AsLargeInt(), HasLength,
                       HasLength ? Children[2]->Result.AsLargeInt() : 0);
      break;
    }
    default:
      throw EVEVException(ExprError::UnknownOperator, "Unknown operator: '%s'",
                          {std::string(OperatorName(Operator))});
  }
  if (Wide) {
    Result.Clear(bdtWideString);
    Result.SetAsWideString(Text);
  } else {
    Result.Clear(bdtString);
    Result.SetAsString(Utf16ToWin1252(Text));
  }
  return Result;
}

// LENGTH and POSITION are integers. "||" is wide when any child's type is wide, while the other
// functions look only at the first child because the loop stops after it.
TBaseDataType TVEVExprNodeStringFunction::ResultType() const {
  if (Operator == TExprOperator::opLength || Operator == TExprOperator::opPosition) return bdtInteger;
  for (const auto& Child : Children) {
    const TBaseDataType Type = Child->ResultType();
    if (IsWideTextBaseType(Type) || Type == bdtWideMemo) return bdtWideString;
    if (Operator != TExprOperator::opConcat) break;
  }
  return bdtString;
}

}  // namespace vev
