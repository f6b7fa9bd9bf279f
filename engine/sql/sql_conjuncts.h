// A condition as the list of its AND-ed parts, and back: for handing each part to the operator that can answer it.
#pragma once

#include <memory>
#include <vector>

#include "engine/expr/expression.h"

namespace vev {

using TVEVConjuncts = std::vector<std::unique_ptr<TVEVExprNode>>;

// The parts of nested ANDs in their order; the expression is empty afterwards.
TVEVConjuncts SplitConjuncts(TVEVExpression& Condition);
// The parts AND-ed again (nullptr for none).
std::unique_ptr<TVEVExpression> CombineConjuncts(TVEVConjuncts Parts);
// Whether the node or one below it is a subquery.
bool HasSubquery(const TVEVExprNode& Node);

}  // namespace vev
