// Condition nodes: NOT, AND, OR, the predicates, and the comparisons with their null rules.
#include "engine/expr/expr_logic.h"

#include "engine/expr/expr_errors.h"
#include "engine/expr/expr_query_nodes.h"
#include "engine/expr/expr_sources.h"
#include "engine/expr/like_pattern.h"
#include "engine/value/value_compare.h"
#include "engine/value/value_conversion.h"

namespace vev {

namespace {

TTruth Of(bool Value) { return Value ? TTruth::True : TTruth::False; }

// Three-valued AND and OR over a sequence, stopping at the deciding value.
template <typename TNext>
TTruth Combine(bool IsAnd, size_t Count, TNext Next) {
  // AND stops at the first False and OR at the first True, so later operands are not evaluated.
  // Otherwise any Unknown makes the result Unknown, or it stays the identity (True for AND, False
  // for OR, also when Count is 0). AND of True, Unknown, False returns False at the third; AND of
  // True, Unknown gives Unknown.
  const TTruth Decisive = IsAnd ? TTruth::False : TTruth::True;
  TTruth Result = IsAnd ? TTruth::True : TTruth::False;
  for (size_t I = 0; I < Count; ++I) {
    const TTruth T = Next(I);
    if (T == Decisive) return Decisive;
    if (T == TTruth::Unknown) Result = TTruth::Unknown;
  }
  return Result;
}

// LIKE accepts narrow or wide text and both memo types. Any other non-null operand raises
// NotStringArgument.
bool IsLikeText(const TVEVVariant& Value) {
  return Value.IsText() || Value.BaseType() == bdtMemo || Value.BaseType() == bdtWideMemo;
}

// If even one operand is wide, the whole match runs on 16-bit text.
bool IsWideLikeText(const TVEVVariant& Value) {
  return Value.IsWideText() || Value.BaseType() == bdtWideMemo;
}

// A constant compared with a column is converted to the column's type once,
// when that is the type the two meet in anyway; every row then compares in
// place, without converting (and allocating) again. A constant that does not
// convert is left for the comparison to report.
void MeetColumnType(TVEVExprNode& Constant, const TVEVExprNode& Column, bool ConstantIsLeft) {
  // Only a constant compared with a column qualifies; any other pair is left untouched.
  if (Constant.Operator != TExprOperator::opConst || Column.Operator != TExprOperator::opField) return;
  auto& Const = static_cast<TVEVExprNodeConst&>(Constant);
  const TBaseDataType ColumnType = Column.ResultType();
  const TBaseDataType ConstType = Const.WrittenType();
  // GetCommonBaseType is called with the types in the comparison's own left-to-right order, so the
  // constant's side decides which argument it fills.
  const TBaseDataType Common = ConstantIsLeft ? GetCommonBaseType(ConstType, ColumnType, true)
                                              : GetCommonBaseType(ColumnType, ConstType, true);
  // When the common type is the column's, the constant is converted to it; otherwise it is
  // restored to its written type. MeetType's result is ignored, so a constant that fails to
  // convert stays as written.
  Const.MeetType(Common == ColumnType ? ColumnType : ConstType);
}

const TVEVExprNodeConst* AsConst(const TVEVExprNode& Node) {
  return Node.Operator == TExprOperator::opConst ? static_cast<const TVEVExprNodeConst*>(&Node) : nullptr;
}

bool IsField(const TVEVExprNode& Node) { return Node.Operator == TExprOperator::opField; }

// A node known, before binding, to give text.
bool IsTextOperand(const TVEVExprNode& Node) {
  // A constant answers from its own value. Otherwise only the listed string-producing operators
  // count as text; fields and everything else do not.
  if (const TVEVExprNodeConst* Const = AsConst(Node)) return Const->Result.IsText();
  switch (Node.Operator) {
    case TExprOperator::opConcat:
    case TExprOperator::opUpper:
    case TExprOperator::opLower:
    case TExprOperator::opTrim:
    case TExprOperator::opLTrim:
    case TExprOperator::opRTrim:
    case TExprOperator::opSubstring:
    case TExprOperator::opToString: return true;
    default: return false;
  }
}

bool IsNullConst(const TVEVExprNode& Node) {
  const TVEVExprNodeConst* Const = AsConst(Node);
  return Const && Const->Result.IsNull();
}

}  // namespace

std::unique_ptr<TVEVExprNode> MakeComparison(TExprOperator Operator, std::unique_ptr<TVEVExprNode> Left,
                                             std::unique_ptr<TVEVExprNode> Right) {
  const bool LeftField = IsField(*Left), RightField = IsField(*Right);
  const TVEVExprNodeConst* Const = LeftField ? AsConst(*Right) : (RightField ? AsConst(*Left) : nullptr);
  // An empty text constant is held as a null with a text type. Compared with a column by "=" it
  // becomes IS NULL on that column, and by "<>" it becomes IS NOT NULL; other operators are not
  // rewritten.
  if (Const && Const->Result.IsNull() && Const->Result.IsText() &&
      (Operator == TExprOperator::opEqual || Operator == TExprOperator::opNotEqual)) {
    const bool Equal = Operator == TExprOperator::opEqual;
    auto Test = std::make_unique<TVEVExprNodeBoolean>(Equal ? TExprOperator::opIsNull : TExprOperator::opIsNotNull);
    // The new test keeps only the column side, and the constant node is dropped.
    Test->Children.push_back(LeftField ? std::move(Left) : std::move(Right));
    return Test;
  }
  // Folded cases are: a column against a null or text constant, or a known-text operand against a
  // null constant. Two columns, or a column against a number, stay strict, so a null there gives
  // Unknown.
  const bool Folded = (Const && (Const->Result.IsNull() || Const->Result.IsText())) ||
                      (IsTextOperand(*Left) && IsNullConst(*Right)) ||
                      (IsTextOperand(*Right) && IsNullConst(*Left));
  auto Node = std::make_unique<TVEVExprNodeComparison>(Operator, Folded);
  Node->Children.push_back(std::move(Left));
  Node->Children.push_back(std::move(Right));
  return Node;
}

TTruth CompareValues(TExprOperator Operator, const TVEVVariant& Left, const TVEVVariant& Right, bool NullsFolded) {
  // Codes at or above cmpLeftNull mean a null took part. A strict comparison then gives Unknown,
  // while a folded one maps the code through FoldNullResult to an ordinary ordering.
  int32_t Code = Left.Compare(Right, true, false, false);
  if (Code >= cmpLeftNull) {
    if (!NullsFolded) return TTruth::Unknown;
    Code = FoldNullResult(Code);
  }
  switch (Operator) {
    case TExprOperator::opEqual: return Of(Code == cmpEqual);
    case TExprOperator::opNotEqual: return Of(Code != cmpEqual);
    case TExprOperator::opLess: return Of(Code == cmpLess);
    case TExprOperator::opGreater: return Of(Code == cmpGreater);
    // "<=" and ">=" are the negations of the opposite strict order, so a folded equal pair of
    // nulls satisfies both.
    case TExprOperator::opLessOrEqual: return Of(Code != cmpGreater);
    case TExprOperator::opGreaterOrEqual: return Of(Code != cmpLess);
    default:
      throw EVEVException(ExprError::UnknownOperator, "Unknown operator: '%s'",
                          {std::string(OperatorName(Operator))});
  }
}

// EXISTS runs a subquery, so it is never constant, whatever its children report.
bool TVEVExprNodeBoolean::IsConstant() const {
  return Operator != TExprOperator::opExists && TVEVExprNode::IsConstant();
}

TTruth TVEVExprNodeBoolean::Truth(TVEVEvalContext& Context) {
  switch (Operator) {
    case TExprOperator::opNot: return Not(Children.at(0)->Truth(Context));
    case TExprOperator::opAnd:
    case TExprOperator::opOr:
      // AND and OR take any number of children in order, stopping early through Combine.
      return Combine(Operator == TExprOperator::opAnd, Children.size(),
                     [&](size_t I) { return Children[I]->Truth(Context); });
    case TExprOperator::opIsNull: return Of(Children.at(0)->Evaluate(Context).IsNull());
    case TExprOperator::opIsNotNull: return Of(!Children.at(0)->Evaluate(Context).IsNull());
    case TExprOperator::opLike: return Like(Context);
    case TExprOperator::opNotLike: return Not(Like(Context));
    case TExprOperator::opBetween: return Between(Context);
    case TExprOperator::opNotBetween: return Not(Between(Context));
    case TExprOperator::opIn: return In(Context);
    case TExprOperator::opNotIn: return Not(In(Context));
    case TExprOperator::opExists:
      // EXISTS is True when the subquery's First finds a row and False otherwise; it is never
      // Unknown.
      return Of(static_cast<TVEVExprNodeSubquery&>(*Children.at(0)).Query().First());
    case TExprOperator::opIsTruth: {
      // The child's truth is compared exactly, so the result is never Unknown. For NULL IS NOT
      // TRUE: Unknown differs from True, so Same is false, and negation makes it True.
      const bool Same = Children.at(0)->Truth(Context) == TestedTruth;
      return Of(Same != TestNegated);
    }
    default:
      throw EVEVException(ExprError::UnknownOperator, "Unknown operator: '%s'",
                          {std::string(OperatorName(Operator))});
  }
}

// Children are bound first, because a field's ResultType throws NotBound until it is bound.
// Children[0] is the tested value; the bounds or list items are the constants brought to its type.
void TVEVExprNodeBoolean::Bind(TVEVRowSource* Source) {
  TVEVExprNode::Bind(Source);
  if (Operator == TExprOperator::opBetween || Operator == TExprOperator::opNotBetween) {
    MeetColumnType(*Children[1], *Children[0], false);
    MeetColumnType(*Children[2], *Children[0], false);
  } else if ((Operator == TExprOperator::opIn || Operator == TExprOperator::opNotIn) &&
             Children[1]->Operator == TExprOperator::opArray) {
    // This applies only to a literal value list. A subquery list is left as is.
    for (auto& Item : Children[1]->Children) MeetColumnType(*Item, *Children[0], false);
  }
}

TTruth TVEVExprNodeBoolean::Like(TVEVEvalContext& Context) {
  const TVEVVariant& Text = Children.at(0)->Evaluate(Context);
  const TVEVVariant& Pattern = Children.at(1)->Evaluate(Context);
  const TVEVVariant* Escape = Children.size() > 2 ? &Children[2]->Evaluate(Context) : nullptr;
  // Each operand is type-checked before any null test, so a non-text operand raises even when
  // another operand is null. The null pointer standing for an absent escape is skipped.
  for (const TVEVVariant* Operand : {&Text, &Pattern, Escape}) {
    if (Operand && !Operand->IsNull() && !IsLikeText(*Operand))
      throw EVEVException(ExprError::NotStringArgument, "Not string argument in function '%s'", {"LIKE"});
  }
  // Any null operand (text, pattern or a given escape) makes the match Unknown.
  if (Text.IsNull() || Pattern.IsNull() || (Escape && Escape->IsNull())) return TTruth::Unknown;
  if (IsWideLikeText(Text) || IsWideLikeText(Pattern) || (Escape && IsWideLikeText(*Escape))) {
    // Only the first character of the escape is used, and an empty escape means no escape
    // character.
    const std::u16string EscapeText = Escape ? Escape->AsWideString() : std::u16string();
    return Of(MatchLike(Text.AsWideString(), Pattern.AsWideString(), EscapeText.empty() ? 0 : EscapeText[0],
                        false));
  }
  // 8-bit text is matched in place, without copies.
  const std::string_view EscapeText = Escape ? AnsiTextOf(Escape->Data(), Escape->DataSize()) : "";
  return Of(MatchLike(AnsiTextOf(Text.Data(), Text.DataSize()), AnsiTextOf(Pattern.Data(), Pattern.DataSize()),
                      EscapeText.empty() ? '\0' : EscapeText[0], false));
}

TTruth TVEVExprNodeBoolean::Between(TVEVEvalContext& Context) {
  const TVEVVariant& Value = Children.at(0)->Evaluate(Context);
  // Value is evaluated once, then tested as Value >= low AND Value <= high. A False low test stops
  // before the high bound is evaluated. So 5 BETWEEN 7 AND NULL is False, while 5 BETWEEN 1 AND
  // NULL is Unknown.
  return Combine(true, 2, [&](size_t I) {
    const TVEVVariant& Bound = Children.at(I + 1)->Evaluate(Context);
    return CompareValues(I == 0 ? TExprOperator::opGreaterOrEqual : TExprOperator::opLessOrEqual, Value, Bound,
                         false);
  });
}

TTruth TVEVExprNodeBoolean::In(TVEVEvalContext& Context) {
  const TVEVVariant& Value = Children.at(0)->Evaluate(Context);
  TVEVExprNode& List = *Children.at(1);
  // Rows are read one by one into the subquery node's Result and compared for equality. The first
  // True stops, and an Unknown is remembered. An empty subquery gives False.
  if (List.Operator == TExprOperator::opSubquery) {
    TVEVSubquery& Query = static_cast<TVEVExprNodeSubquery&>(List).Query();
    TTruth Result = TTruth::False;
    for (bool Row = Query.First(); Row; Row = Query.Next()) {
      Query.GetValue(List.Result);
      const TTruth T = CompareValues(TExprOperator::opEqual, Value, List.Result, false);
      if (T == TTruth::True) return T;
      if (T == TTruth::Unknown) Result = T;
    }
    return Result;
  }
  // A value list is an OR of strict equalities. 2 IN (1, NULL) is Unknown, and 2 IN (2, NULL) is
  // True.
  return Combine(false, List.Children.size(), [&](size_t I) {
    return CompareValues(TExprOperator::opEqual, Value, List.Children[I]->Evaluate(Context), false);
  });
}

void TVEVExprNodeComparison::Bind(TVEVRowSource* Source) {
  TVEVExprNode::Bind(Source);
  // A quantified comparison's right side is a subquery, so no constant conversion is attempted.
  if (Quantifier != TComparisonQuantifier::None) return;
  // Both orders are tried; each one acts only when its first argument is a constant and the other
  // is a field.
  MeetColumnType(*Children[0], *Children[1], true);
  MeetColumnType(*Children[1], *Children[0], false);
}

TTruth TVEVExprNodeComparison::Truth(TVEVEvalContext& Context) {
  const TVEVVariant& Left = Children.at(0)->Evaluate(Context);
  if (Quantifier == TComparisonQuantifier::None)
    return CompareValues(Operator, Left, Children.at(1)->Evaluate(Context), NullsFolded);
  auto& Node = static_cast<TVEVExprNodeSubquery&>(*Children.at(1));
  TVEVSubquery& Query = Node.Query();
  // ANY stops at the first True and ALL at the first False. An empty subquery gives True for ALL
  // and False for ANY. For example, 5 > ALL over rows 1 and NULL is Unknown.
  const bool All = Quantifier == TComparisonQuantifier::All;
  const TTruth Decisive = All ? TTruth::False : TTruth::True;
  TTruth Result = All ? TTruth::True : TTruth::False;
  for (bool Row = Query.First(); Row; Row = Query.Next()) {
    Query.GetValue(Node.Result);
    const TTruth T = CompareValues(Operator, Left, Node.Result, NullsFolded);
    if (T == Decisive) return T;
    if (T == TTruth::Unknown) Result = T;
  }
  return Result;
}

}  // namespace vev
