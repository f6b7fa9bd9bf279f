// The running value of one aggregate (COUNT(*), COUNT, SUM, AVG, MIN, MAX, with DISTINCT) over the rows of a group.
//
// Nulls are skipped: COUNT counts the values that are not null, SUM, AVG,
// MIN and MAX of a group without such values are null, COUNT of it is 0.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "engine/expr/expr_node.h"
#include "engine/expr/expr_query_nodes.h"

namespace vev {

class TVEVAggregateAccumulator {
 public:
  explicit TVEVAggregateAccumulator(TVEVExprNodeAggregated& Node);
  void Reset();
  // Adds the current row's argument value.
  void Accumulate();
  // The group's value, in the aggregate's result type.
  void GetResult(TVEVVariant& Value) const;

 private:
  struct TLess {
    bool operator()(const std::unique_ptr<TVEVVariant>& A, const std::unique_ptr<TVEVVariant>& B) const;
  };
  void Add(const TVEVVariant& Value);

  TVEVExprNodeAggregated& Node;
  TVEVEvalContext Context;
  int64_t Count = 0;
  bool IntegerSum = true;
  int64_t IntSum = 0;
  long double RealSum = 0;
  TVEVVariant Extreme;
  std::set<std::unique_ptr<TVEVVariant>, TLess> Seen;
};

}  // namespace vev
