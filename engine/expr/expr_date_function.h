// Date nodes: EXTRACT, TODATE, TOSTRING and the current date and time.
#pragma once

#include <memory>

#include "engine/base/date_format.h"
#include "engine/expr/expr_node.h"

namespace vev {

enum class TDatePart : uint8_t { Year, Month, Day, Hour, Minute, Second };

class TVEVExprNodeDateFunction : public TVEVExprNode {
 public:
  explicit TVEVExprNodeDateFunction(TExprOperator Operator) : TVEVExprNode(Operator) {}
  const TVEVVariant& Evaluate(TVEVEvalContext& Context) override;
  TBaseDataType ResultType() const override;
  bool MayBeCondition() const override { return false; }
  // The current time changes between evaluations.
  bool IsConstant() const override;

  TDatePart Part = TDatePart::Year;          // EXTRACT
  std::unique_ptr<TDateFormater> Formater;   // TODATE, and TOSTRING when given a format
};

// The local date and time now, as a host date value.
TDateTime CurrentDateTime();

}  // namespace vev
