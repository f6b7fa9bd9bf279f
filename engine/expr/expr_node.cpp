// The expression tree: the node base, constants, column references and value lists.
#include "engine/expr/expr_node.h"

#include <algorithm>
#include <array>

#include "engine/expr/expr_errors.h"
#include "engine/expr/expr_sources.h"
#include "engine/expr/sql_names.h"

namespace vev {

// The operator's integer value indexes the name table. A value past the table's last entry gives
// "unknown".
std::string_view OperatorName(TExprOperator Operator) {
  static constexpr std::array<std::string_view, 30> Names = {
      "unknown", "NOT", "AND", "OR", "=", "<>", "<", ">", "<=", ">=", "LIKE", "NOT LIKE", "IS NULL", "IS NOT NULL",
      "+", "-", "*", "/", "||", "UPPER", "LOWER", "TRIM", "LTRIM", "RTRIM", "SUM", "AVG", "MIN", "MAX",
      "COUNT", "COUNT(*)"};
  const auto Index = static_cast<size_t>(Operator);
  return Index < Names.size() ? Names[Index] : "unknown";
}

// This is the default truth of a value node: null is Unknown, and anything else is read through
// AsLogical.
TTruth TVEVExprNode::Truth(TVEVEvalContext& Context) {
  const TVEVVariant& Value = Evaluate(Context);
  if (Value.IsNull()) return TTruth::Unknown;
  return Value.AsLogical() ? TTruth::True : TTruth::False;
}

// Nodes that cannot tell their type throw UndeterminedType here. CASE catches exactly this error
// to skip typeless results.
TBaseDataType TVEVExprNode::ResultType() const {
  throw EVEVException(ExprError::UndeterminedType, "Cannot determine expression type");
}

// A leaf with no children counts as constant, since all_of over an empty range is true. Overrides
// exclude operators whose value changes between calls.
bool TVEVExprNode::IsConstant() const {
  return std::all_of(Children.begin(), Children.end(), [](const auto& Child) { return Child->IsConstant(); });
}

bool TVEVExprNode::HasAggregates() const {
  return std::any_of(Children.begin(), Children.end(), [](const auto& Child) { return Child->HasAggregates(); });
}

// The source is passed down to every child. Overrides call this first and then adjust their own
// constants.
void TVEVExprNode::Bind(TVEVRowSource* Source) {
  for (auto& Child : Children) Child->Bind(Source);
}

// Unknown leaves a null of logical type. Otherwise Result is cleared only when its type differs,
// and then set to the truth value.
const TVEVVariant& TVEVExprNode::TruthResult(TTruth T) {
  if (T == TTruth::Unknown) {
    Result.Clear(bdtLogical);
  } else {
    if (Result.BaseType() != bdtLogical) Result.Clear(bdtLogical);
    Result.SetAsLogical(T == TTruth::True);
  }
  return Result;
}

// A NULL literal has no base type, so asking its type throws UndeterminedType.
TBaseDataType TVEVExprNodeConst::ResultType() const {
  if (Result.BaseType() == bdtNone) return TVEVExprNode::ResultType();
  return Result.BaseType();
}

// Only an untyped null or a logical constant may serve as a condition.
bool TVEVExprNodeConst::MayBeCondition() const {
  return Result.BaseType() == bdtNone || Result.BaseType() == bdtLogical;
}

// The first call saves the value as written; later calls restore that copy before converting.
// Repeated binds therefore always start from the written value, not from an earlier conversion.
bool TVEVExprNodeConst::MeetType(TBaseDataType Type) {
  if (Written) {
    Result.Assign(*Written, true);
  } else {
    Written = std::make_unique<TVEVVariant>();
    Written->Assign(Result, true);
  }
  // A null, or a value already of the requested type, needs no conversion.
  if (Result.IsNull() || Result.BaseType() == Type) return true;
  try {
    Result.ConvertTo(Type);
    return true;
  } catch (const EVEVException&) {
    return false;  // ConvertTo left the value as it was
  }
}

const TVEVVariant& TVEVExprNodeField::Evaluate(TVEVEvalContext&) {
  // A field must be bound before evaluation, or NotBound is raised.
  if (!Source) throw EVEVException(ExprError::NotBound, "Dataset and AO not assigned");
  Source->GetColumnValue(ColumnIndex, Result);
  return Result;
}

TBaseDataType TVEVExprNodeField::ResultType() const {
  if (!Source) throw EVEVException(ExprError::NotBound, "Dataset and AO not assigned");
  return Source->ColumnType(ColumnIndex);
}

// The qualifier is shown in error messages only when one was written.
void TVEVExprNodeField::Bind(TVEVRowSource* NewSource) {
  const std::string Shown = Qualifier.empty() ? Name : Qualifier + "." + Name;
  if (!NewSource) throw EVEVException(ExprError::FieldNotFound, "Field '%s' not found", {Shown});
  int32_t Found = -1;
  for (int32_t Column = 0; Column < NewSource->ColumnCount(); ++Column) {
    if (!SameSQLName(NewSource->ColumnName(Column), Name)) continue;
    if (!Qualifier.empty() && !SameSQLName(NewSource->ColumnQualifier(Column), Qualifier)) continue;
    // A second matching column raises AmbiguousField. Name "ID" against columns A.ID and B.ID is
    // ambiguous, while "A.ID" finds one column.
    if (Found >= 0) throw EVEVException(ExprError::AmbiguousField, "Ambiguous field reference to '%s'", {Shown});
    Found = Column;
  }
  if (Found < 0) throw EVEVException(ExprError::FieldNotFound, "Field '%s' not found", {Shown});
  // Source and index change only after a successful search, so a failed rebind keeps the earlier
  // binding.
  Source = NewSource;
  ColumnIndex = Found;
}

// A value list is read only through its children by IN, so evaluating it directly throws
// UnknownOperator.
const TVEVVariant& TVEVExprNodeArray::Evaluate(TVEVEvalContext&) {
  throw EVEVException(ExprError::UnknownOperator, "Unknown operator: '%s'",
                      {std::string(OperatorName(Operator))});
}

}  // namespace vev
