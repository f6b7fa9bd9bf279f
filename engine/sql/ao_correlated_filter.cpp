/*
 * Filters its input by a condition that may read the enclosing query's row. Binding first tries
 * the input alone. Only when a field is missing and an outer row exists does it bind node by node,
 * sending missing fields to the outer row and setting Outer.Used. First and Next then skip input
 * rows until the condition holds.
 */
#include "engine/sql/ao_correlated_filter.h"

#include "engine/expr/expr_errors.h"

namespace vev {

TVEVAOCorrelatedFilter::TVEVAOCorrelatedFilter(TVEVAOContext& Context, std::unique_ptr<TVEVAO> Input,
                                               std::unique_ptr<TVEVExpression> Condition, TVEVOuterRow& Outer)
    : TVEVAO(Context), Source(std::move(Input)), Condition(std::move(Condition)), Outer(Outer) {}

void TVEVAOCorrelatedFilter::DoOpen() {
  Source->Open();
  OutputColumns = PassThroughColumns(*Source);
  try {
    Condition->Bind(Source.get());
  } catch (const EVEVException& Error) {
    // Any other error, or a missing field with no outer row, propagates unchanged.
    if (Error.NativeError() != ExprError::FieldNotFound || !Outer.Source) throw;
    BindNode(*Condition->Root());
    Outer.Used = true;
  }
}

void TVEVAOCorrelatedFilter::BindNode(TVEVExprNode& Node) {
  if (Node.Operator == TExprOperator::opField) {
    try {
      Node.Bind(Source.get());
    } catch (const EVEVException& Error) {
      if (Error.NativeError() != ExprError::FieldNotFound) throw;
      Node.Bind(Outer.Source);
    }
    return;
  }
  // A subquery node is bound as a whole to the input and not descended into.
  if (Node.Operator == TExprOperator::opSubquery) {
    Node.Bind(Source.get());
    return;
  }
  for (auto& Child : Node.Children) BindNode(*Child);
}

bool TVEVAOCorrelatedFilter::Skip(bool Found) {
  while (Found && !Condition->IsTrue()) Found = Source->Next();
  return Found;
}

}  // namespace vev
