// Condition nodes: NOT, AND, OR, the predicates, and the comparisons with their null rules.
#pragma once

#include <memory>

#include "engine/expr/expr_node.h"

namespace vev {

// NOT, AND, OR (any number of operands, taken in order), IS [NOT] NULL,
// [NOT] LIKE, [NOT] BETWEEN, [NOT] IN, EXISTS and IS [NOT] TRUE / FALSE /
// UNKNOWN. A negated predicate is the negation of its positive form.
class TVEVExprNodeBoolean : public TVEVExprNode {
 public:
  explicit TVEVExprNodeBoolean(TExprOperator Operator) : TVEVExprNode(Operator) {}
  const TVEVVariant& Evaluate(TVEVEvalContext& Context) override { return TruthResult(Truth(Context)); }
  TTruth Truth(TVEVEvalContext& Context) override;
  TBaseDataType ResultType() const override { return bdtLogical; }
  bool IsConstant() const override;
  // Also brings the constants of BETWEEN and IN to their column's type.
  void Bind(TVEVRowSource* Source) override;

  // IS [NOT] TRUE / FALSE / UNKNOWN: the truth asked for, and NOT.
  TTruth TestedTruth = TTruth::True;
  bool TestNegated = false;

 private:
  TTruth Like(TVEVEvalContext& Context);
  TTruth Between(TVEVEvalContext& Context);
  TTruth In(TVEVEvalContext& Context);
};

enum class TComparisonQuantifier : uint8_t { None, Any, All };

// "=", "<>", "<", ">", "<=", ">=", optionally over the rows of a subquery with
// ANY / SOME or ALL. Strict comparisons are Unknown when a null is involved;
// folded ones order a null before every value and equal to a null.
class TVEVExprNodeComparison : public TVEVExprNode {
 public:
  TVEVExprNodeComparison(TExprOperator Operator, bool NullsFolded)
      : TVEVExprNode(Operator), NullsFolded(NullsFolded) {}
  const TVEVVariant& Evaluate(TVEVEvalContext& Context) override { return TruthResult(Truth(Context)); }
  TTruth Truth(TVEVEvalContext& Context) override;
  TBaseDataType ResultType() const override { return bdtLogical; }
  // Also brings a constant compared with a column to the column's type.
  void Bind(TVEVRowSource* Source) override;

  const bool NullsFolded;
  TComparisonQuantifier Quantifier = TComparisonQuantifier::None;
};

// Left Operator Right, with the null rules chosen now: "=" and "<>" between a
// column and an empty (null) text constant test the column for null; a column
// against a null or text constant, and a text against a null, order nulls
// first; every other comparison is strict.
std::unique_ptr<TVEVExprNode> MakeComparison(TExprOperator Operator, std::unique_ptr<TVEVExprNode> Left,
                                             std::unique_ptr<TVEVExprNode> Right);

// The truth of Left Operator Right, Operator one of the six comparisons.
TTruth CompareValues(TExprOperator Operator, const TVEVVariant& Left, const TVEVVariant& Right, bool NullsFolded);

}  // namespace vev
