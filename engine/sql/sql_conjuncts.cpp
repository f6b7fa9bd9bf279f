/*
 * Turns a condition into its AND-ed parts and back. Split takes the root out of the expression and
 * descends through every AND node, keeping each other node whole in left-to-right order: A AND (B
 * AND C) gives A, B, C.
 */
#include "engine/sql/sql_conjuncts.h"

#include "engine/expr/expr_logic.h"

namespace vev {

namespace {

void Collect(std::unique_ptr<TVEVExprNode> Node, TVEVConjuncts& Parts) {
  if (Node->Operator != TExprOperator::opAnd) {
    Parts.push_back(std::move(Node));
    return;
  }
  for (auto& Child : Node->Children) Collect(std::move(Child), Parts);
}

}  // namespace

TVEVConjuncts SplitConjuncts(TVEVExpression& Condition) {
  TVEVConjuncts Parts;
  if (auto Root = Condition.ReleaseRoot()) Collect(std::move(Root), Parts);
  return Parts;
}

std::unique_ptr<TVEVExpression> CombineConjuncts(TVEVConjuncts Parts) {
  if (Parts.empty()) return nullptr;
  // A single part becomes the new root alone, with no AND node above it.
  if (Parts.size() == 1) return std::make_unique<TVEVExpression>(std::move(Parts.front()));
  auto All = std::make_unique<TVEVExprNodeBoolean>(TExprOperator::opAnd);
  All->Children = std::move(Parts);
  return std::make_unique<TVEVExpression>(std::move(All));
}

bool HasSubquery(const TVEVExprNode& Node) {
  if (Node.Operator == TExprOperator::opSubquery) return true;
  for (const auto& Child : Node.Children)
    if (HasSubquery(*Child)) return true;
  return false;
}

}  // namespace vev
