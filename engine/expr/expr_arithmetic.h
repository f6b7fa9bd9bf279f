// Arithmetic nodes: unary minus, + - * /, date arithmetic, the mathematical functions and ROUND.
#pragma once

#include "engine/expr/decimal_rounding.h"
#include "engine/expr/expr_node.h"

namespace vev {

class TVEVExprNodeArithmetic : public TVEVExprNode {
 public:
  explicit TVEVExprNodeArithmetic(TExprOperator Operator) : TVEVExprNode(Operator) {}
  // A null operand gives null.
  const TVEVVariant& Evaluate(TVEVEvalContext& Context) override;
  TBaseDataType ResultType() const override;
  bool MayBeCondition() const override { return false; }
  // RAND differs on every call.
  bool IsConstant() const override { return Operator != TExprOperator::opRand && TVEVExprNode::IsConstant(); }

  // ROUND: the mode, and whether a digits argument was given (it makes the result a float).
  TRoundingMode RoundingMode = TRoundingMode::HalfEven;

 private:
  const TVEVVariant& Binary(const TVEVVariant& Left, const TVEVVariant& Right);
  const TVEVVariant& Function(double Argument);
  const TVEVVariant& Round(TVEVEvalContext& Context, const TVEVVariant& Value);
  TVEVVariant Negated;
};

}  // namespace vev
