// Nodes that reach outside the row: aggregates, subqueries, ROWNUM and LASTAUTOINC, MIMETOBIN.
#include "engine/expr/expr_query_nodes.h"

#include "engine/expr/expr_errors.h"
#include "engine/expr/expr_sources.h"

namespace vev {

// The group's value is not computed here. The aggregate source fills Result using this node as the
// key, so the node holds only the operator, Distinct and the argument. With no source in the
// context, for example in a WHERE condition, the call raises NoAggregates naming the function.
const TVEVVariant& TVEVExprNodeAggregated::Evaluate(TVEVEvalContext& Context) {
  if (!Context.Aggregates)
    throw EVEVException(ExprError::NoAggregates, "Aggregate function '%s' used where no group of rows is at hand",
                        {std::string(OperatorName(Operator))});
  Context.Aggregates->GetAggregateValue(*this, Result);
  return Result;
}

// Only SUM and AVG are restricted. COUNT, MIN and MAX accept any argument type, so MAX over a text
// column passes this check.
void TVEVExprNodeAggregated::CheckArgumentType(TBaseDataType Type) const {
  if ((Operator == TExprOperator::opSum || Operator == TExprOperator::opAvg) && !IsNumericBaseType(Type))
    throw EVEVException(ExprError::NotNumericArgument, "Not numeric argument in numeric operator '%s'",
                        {std::string(OperatorName(Operator))});
}

// COUNT and COUNT(*) always give a large integer and AVG a float, whatever the argument. SUM, MIN
// and MAX take their argument's type. Children.at throws std::out_of_range for a node without an
// argument, but opCountAll is answered before that.
TBaseDataType TVEVExprNodeAggregated::ResultType() const {
  switch (Operator) {
    case TExprOperator::opCount:
    case TExprOperator::opCountAll: return bdtLargeInt;
    case TExprOperator::opAvg: return bdtFloat;
    default: return Children.at(0)->ResultType();
  }
}

TVEVExprNodeSubquery::TVEVExprNodeSubquery(std::unique_ptr<TVEVSubquery> Query)
    : TVEVExprNode(TExprOperator::opSubquery), Subquery(std::move(Query)) {}

TVEVExprNodeSubquery::~TVEVExprNodeSubquery() = default;

void TVEVExprNodeSubquery::Bind(TVEVRowSource* Source) { Subquery->BindOuter(Source); }

// bdtNone means the query cannot tell its column type, so the base rule decides instead.
TBaseDataType TVEVExprNodeSubquery::ResultType() const {
  const TBaseDataType Type = Subquery->ResultType();
  return Type == bdtNone ? TVEVExprNode::ResultType() : Type;
}

// The checks run in a fixed order: exactly one column, then at least one row, then no second row.
// The value is copied into Result before Next moves the cursor, because the current row may no
// longer be readable afterwards.
const TVEVVariant& TVEVExprNodeSubquery::Evaluate(TVEVEvalContext&) {
  if (Subquery->FieldCount() != 1)
    throw EVEVException(ExprError::SubqueryFields,
                        "Subquery must have only one result field, but subquery's FieldCount=%d",
                        {Subquery->FieldCount()});
  if (!Subquery->First())
    throw EVEVException(ExprError::SubqueryNoRow, "Subquery must have one row, but it contains 0 rows");
  Subquery->GetValue(Result);
  if (Subquery->Next()) throw EVEVException(ExprError::SubqueryRows, "Subquery must have only one row");
  return Result;
}

// The value is fetched again on every call. ROWNUM asks the context's counter for the current row,
// and LASTAUTOINC asks the parser-supplied services with TableName and InMemory. A missing source
// raises its own error rather than giving 0.
const TVEVVariant& TVEVExprNodeSystem::Evaluate(TVEVEvalContext& Context) {
  int64_t Value = 0;
  if (Operator == TExprOperator::opRowNum) {
    if (!Context.RowCounter)
      throw EVEVException(ExprError::NoRowCounter, "ROWNUM used where no result rows are counted");
    Value = Context.RowCounter->CurrentRowNumber();
  } else {
    if (!Services)
      throw EVEVException(ExprError::NoQuery, "LASTAUTOINC of table '%s' used outside a statement", {TableName});
    Value = Services->LastAutoIncValue(TableName, InMemory);
  }
  // The variant is cleared only when its type differs, so later evaluations reuse the large
  // integer already held.
  if (Result.BaseType() != bdtLargeInt) Result.Clear(bdtLargeInt);
  Result.SetAsLargeInt(Value);
  return Result;
}

}  // namespace vev
