// CASE (simple and searched), COALESCE and CAST.
#pragma once

#include <string>

#include "engine/expr/expr_node.h"

namespace vev {

// Simple CASE: children input, then WHEN value / THEN result pairs, then the
// ELSE result. Searched CASE: the pairs hold conditions. COALESCE: the
// arguments. The value is the chosen child's own value (no copy).
class TVEVExprNodeCase : public TVEVExprNode {
 public:
  explicit TVEVExprNodeCase(TExprOperator Operator) : TVEVExprNode(Operator) {}
  const TVEVVariant& Evaluate(TVEVEvalContext& Context) override;
  TBaseDataType ResultType() const override;
  bool MayBeCondition() const override;

  bool HasInput = false;
  bool HasElse = false;

 private:
  size_t FirstPair() const { return HasInput ? 1 : 0; }
  size_t PairCount() const { return (Children.size() - FirstPair() - (HasElse ? 1 : 0)) / 2; }
  const TVEVVariant& Null();
};

// CAST(expression AS type): the value converted to the type's base type;
// text types with a size are cut to it.
class TVEVExprNodeCast : public TVEVExprNode {
 public:
  // Throws 30612 for a type that cannot be a target (BLOB, MEMO, byte types).
  TVEVExprNodeCast(TDataType TargetType, int32_t TargetSize);
  const TVEVVariant& Evaluate(TVEVEvalContext& Context) override;
  TBaseDataType ResultType() const override { return TargetBase; }
  bool MayBeCondition() const override { return TargetBase == bdtLogical; }

  const TDataType TargetType;
  const int32_t TargetSize;  // 0: no size given

 private:
  TBaseDataType TargetBase;
};

}  // namespace vev
