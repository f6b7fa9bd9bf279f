// CASE (simple and searched), COALESCE and CAST.
#include "engine/expr/expr_conditional.h"

#include "engine/expr/expr_errors.h"
#include "engine/expr/expr_logic.h"

namespace vev {

// Clears Result to a value with no base type, so a CASE or COALESCE that chooses no branch gives a
// null whose type is unset.
const TVEVVariant& TVEVExprNodeCase::Null() {
  Result.Clear(bdtNone);
  return Result;
}

// COALESCE evaluates its arguments left to right and returns the first non-null one; later
// arguments are not evaluated. For example, COALESCE(NULL, 5, 7) returns the second child's value
// and never touches the third.
const TVEVVariant& TVEVExprNodeCase::Evaluate(TVEVEvalContext& Context) {
  if (Operator == TExprOperator::opCoalesce) {
    for (auto& Child : Children) {
      const TVEVVariant& Value = Child->Evaluate(Context);
      if (!Value.IsNull()) return Value;
    }
    return Null();
  }
  // The simple CASE input is evaluated once, before any pair, and then compared with each WHEN
  // value. Without an input, each WHEN child is a condition.
  const TVEVVariant* Input = HasInput ? &Children[0]->Evaluate(Context) : nullptr;
  for (size_t Pair = 0; Pair < PairCount(); ++Pair) {
    TVEVExprNode& When = *Children[FirstPair() + 2 * Pair];
    // A simple CASE compares strictly (nulls not folded), so a null input never matches any WHEN,
    // not even a WHEN NULL, and falls through to ELSE. A searched CASE takes a branch only on
    // True; False and Unknown both pass on.
    const bool Chosen = Input ? CompareValues(TExprOperator::opEqual, *Input, When.Evaluate(Context), false) ==
                                    TTruth::True
                              : When.Truth(Context) == TTruth::True;
    // Pair index P sits at FirstPair() + 2P (WHEN) and the next child (THEN). With an input, pair
    // 1 is WHEN at child 3 and THEN at child 4.
    if (Chosen) return Children[FirstPair() + 2 * Pair + 1]->Evaluate(Context);
  }
  // When HasElse is set, ELSE is the last child. Without it, an unmatched CASE gives null.
  if (HasElse) return Children.back()->Evaluate(Context);
  return Null();
}

TBaseDataType TVEVExprNodeCase::ResultType() const {
  // The first result whose type is known decides (a NULL result has none).
  for (size_t I = 0; I < Children.size(); ++I) {
    // Result positions are every child for COALESCE, the last child when there is an ELSE, and
    // each odd offset from FirstPair(). With input, two pairs and ELSE (6 children), results are
    // children 2, 4 and 5.
    const bool IsResult = Operator == TExprOperator::opCoalesce || (HasElse && I + 1 == Children.size()) ||
                          (I >= FirstPair() && (I - FirstPair()) % 2 == 1);
    if (!IsResult) continue;
    try {
      return Children[I]->ResultType();
    } catch (const EVEVException& Error) {
      // Only UndeterminedType (a NULL result) moves on to the next result; any other error
      // propagates. If no result has a type, the base call below throws UndeterminedType.
      if (Error.NativeError() != ExprError::UndeterminedType) throw;
    }
  }
  return TVEVExprNode::ResultType();
}

// A CASE may serve as a condition only if each of its result children may. The input, WHEN values
// and conditions are not checked, and with no children it answers true.
bool TVEVExprNodeCase::MayBeCondition() const {
  for (size_t I = 0; I < Children.size(); ++I) {
    const bool IsResult = Operator == TExprOperator::opCoalesce || (HasElse && I + 1 == Children.size()) ||
                          (I >= FirstPair() && (I - FirstPair()) % 2 == 1);
    if (IsResult && !Children[I]->MayBeCondition()) return false;
  }
  return true;
}

TVEVExprNodeCast::TVEVExprNodeCast(TDataType TargetType, int32_t TargetSize)
    : TVEVExprNode(TExprOperator::opCast), TargetType(TargetType), TargetSize(TargetSize) {
  // The base type is worked out once here. None, blob, bytes and varbytes targets are rejected
  // with UnsupportedType before any evaluation.
  TargetBase = GetBaseDataType(TargetType);
  if (TargetBase == bdtNone || IsBlobBaseType(TargetBase) || TargetBase == bdtBytes || TargetBase == bdtVarBytes)
    throw EVEVException(ExprError::UnsupportedType, "Unsupported data type '%s'",
                        {std::string(GetDataTypeName(TargetType))});
}

const TVEVVariant& TVEVExprNodeCast::Evaluate(TVEVEvalContext& Context) {
  const TVEVVariant& Value = Children.at(0)->Evaluate(Context);
  // A null argument still gives a value typed with the target base type, so callers see the cast's
  // type.
  if (Value.IsNull()) {
    Result.Clear(TargetBase);
    return Result;
  }
  // The conversion runs in this node's own Result, so the child's value is left as it was.
  Result.Assign(Value, true);
  try {
    Result.ConvertTo(TargetBase);
  } catch (const EVEVException& Error) {
    // Only the native codes 30051 and 30052 are reported as CannotConvert with the target type's
    // name; every other error passes through unchanged.
    if (Error.NativeError() != 30051 && Error.NativeError() != 30052) throw;
    throw EVEVException(ExprError::CannotConvert, "Cannot convert an expression to specified type: '%s'",
                        {std::string(GetDataTypeName(TargetType))});
  }
  // Cutting applies only for a positive TargetSize and a text result. Wide text is cut in 16-bit
  // units. For example, CAST('abcdef' AS a text type of size 3) gives 'abc'.
  if (TargetSize > 0 && Result.IsText() && Result.TextLength() > TargetSize) {
    if (Result.IsWideText()) {
      Result.SetAsWideString(Result.AsWideString().substr(0, TargetSize));
    } else {
      Result.SetAsString(Result.AsString().substr(0, TargetSize));
    }
  }
  return Result;
}

}  // namespace vev
