// Text nodes: "||", UPPER, LOWER, TRIM, LTRIM, RTRIM, SUBSTRING, POSITION / POS and LENGTH.
#pragma once

#include "engine/expr/expr_node.h"

namespace vev {

// Works on 8-bit text, or on 16-bit text when an operand is wide. A null text
// is the empty text to "||" (the engine holds no empty texts); the other
// functions give null for a null operand.
class TVEVExprNodeStringFunction : public TVEVExprNode {
 public:
  explicit TVEVExprNodeStringFunction(TExprOperator Operator) : TVEVExprNode(Operator) {}
  const TVEVVariant& Evaluate(TVEVEvalContext& Context) override;
  TBaseDataType ResultType() const override;
  bool MayBeCondition() const override { return false; }

 private:
  bool AnyWide() const;
};

}  // namespace vev
