/*
 * Groups the rows of its input and yields one row per group, computing the select items and HAVING
 * from the group values and the aggregates. Items are added with AddColumn before opening. DoOpen
 * resolves the group columns, binds each expression to a group row and checks for ungrouped
 * fields. It then builds an input ordered on the group columns and one accumulator per aggregate
 * node. Reading feeds consecutive rows with equal group values to the accumulators, filters by
 * HAVING and copies the items into Output; without group columns the whole input is one group.
 */
#include "engine/sql/ao_group_by.h"

#include <algorithm>

#include "engine/base/vev_exception.h"
#include "engine/sql/ao_errors.h"
#include "engine/value/value_compare.h"

namespace vev {

TVEVAOGroupBy::TVEVAOGroupBy(TVEVAOContext& Context, std::unique_ptr<TVEVAO> Input, TVEVFields GroupFields)
    : TVEVAO(Context), Source(std::move(Input)), GroupFields(std::move(GroupFields)) {}

TVEVAOGroupBy::~TVEVAOGroupBy() = default;

void TVEVAOGroupBy::AddColumn(std::unique_ptr<TVEVExpression> Expression, std::string Name) {
  Items.push_back({std::move(Expression), std::move(Name)});
}

// Columns in the group list return the current group's values; any other column reads as a null of
// its type.
void TVEVAOGroupBy::TGroupRow::GetColumnValue(int32_t Column, TVEVVariant& Value) {
  const auto& Columns = Owner.GroupColumns;
  const auto Found = std::find(Columns.begin(), Columns.end(), Column);
  if (Found == Columns.end()) {
    Value.Clear(ColumnType(Column));
    return;
  }
  Value.Assign(Owner.GroupValues[static_cast<int32_t>(Found - Columns.begin())], false);
}

// Fields beneath an aggregate are allowed. For GROUP BY A, "A, SUM(B)" passes, "B" raises 10310
// and "B+1" raises 10311 naming the item, or "HAVING" for the HAVING clause.
void TVEVAOGroupBy::CheckGrouped(TVEVExprNode& Node, const TItem* Item, bool InsideAggregate) {
  if (dynamic_cast<TVEVExprNodeAggregated*>(&Node)) InsideAggregate = true;
  if (auto* Field = dynamic_cast<TVEVExprNodeField*>(&Node); Field && !InsideAggregate) {
    const int32_t Column = Field->Column();
    if (std::find(GroupColumns.begin(), GroupColumns.end(), Column) != GroupColumns.end()) return;
    if (Item && Item->Expression->IsFieldReference()) {
      const TVEVAOColumn& Found = Source->Columns()[static_cast<size_t>(Column)];
      throw EVEVException(AOError::FieldNotGrouped,
                          "Field is not included in GROUP BY list. Table name = '%s', Field name = '%s', "
                          "FieldNo = %d, Found field name = '%s'",
                          {Found.TableName, Field->Name, Column, Found.Name});
    }
    const std::string Name = Item ? Item->Name : std::string("HAVING");
    throw EVEVException(AOError::ExpressionNotGrouped,
                        "Expression (Name=\"%s\", DisplayName=\"%s\") cannot be used with GROUP BY. Possibly "
                        "expression is not aggregate, but it uses fields not included into group fields",
                        {Name, Name});
  }
  for (auto& Child : Node.Children) CheckGrouped(*Child, Item, InsideAggregate);
}

// Collects every bound field, including those inside aggregates; duplicates are kept.
void TVEVAOGroupBy::CollectColumns(TVEVExprNode& Node, std::vector<int32_t>& Columns) {
  if (auto* Field = dynamic_cast<TVEVExprNodeField*>(&Node); Field && Field->Column() >= 0)
    Columns.push_back(Field->Column());
  for (auto& Child : Node.Children) CollectColumns(*Child, Columns);
}

void TVEVAOGroupBy::CollectAggregates(TVEVExprNode& Node) {
  if (auto* Aggregate = dynamic_cast<TVEVExprNodeAggregated*>(&Node)) {
    // The argument reads the input's rows as they pass, not the group's.
    if (Aggregate->Argument())
      Aggregate->Argument()->Bind(Ordered ? static_cast<TVEVRowSource*>(Ordered.get()) : Source.get());
    // GetAggregateValue finds the accumulator by the node's address through this map.
    AccumulatorOf[Aggregate] = Accumulators.size();
    Accumulators.push_back(std::make_unique<TVEVAggregateAccumulator>(*Aggregate));
    return;
  }
  for (auto& Child : Node.Children) CollectAggregates(*Child);
}

void TVEVAOGroupBy::Prepare(TVEVExpression& Expression, const TItem* Item) {
  // A plain column that the input lacks.
  if (Expression.IsFieldReference() && Source->FindField(Expression.FieldNode().Name) < 0 &&
      Expression.FieldNode().Qualifier.empty()) {
    const std::string Table = Source->Columns().empty() ? std::string() : Source->Columns().front().TableName;
    throw EVEVException(AOError::FieldNotInTable, "Cannot find field %s in table %s",
                        {Expression.FieldNode().Name, Table});
  }
  // Binding must come before CheckGrouped, which reads each field's resolved column number.
  Expression.Bind(&GroupRow);
  Expression.SetAggregateSource(this);
  CheckGrouped(*Expression.Root(), Item, false);
}

void TVEVAOGroupBy::DoOpen() {
  Source->Open();
  GroupColumns = GroupFields.ResolveGroupFields(*Source);
  // Cleared so that reopening does not keep a previous open's accumulators or columns.
  Accumulators.clear();
  AccumulatorOf.clear();
  OutputColumns.clear();
  GroupValues.Resize(static_cast<int32_t>(GroupColumns.size()));
  for (size_t i = 0; i < Items.size(); ++i) {
    TItem& Item = Items[i];
    Prepare(*Item.Expression, &Item);
    if (Item.Expression->IsFieldReference()) {
      // A plain field keeps the input column's description, with SourceColumnNo pointing at it.
      TVEVAOColumn Column = Source->Columns()[static_cast<size_t>(Item.Expression->FieldNode().Column())];
      Column.SourceColumnNo = Item.Expression->FieldNode().Column();
      if (!Item.Name.empty()) Column.Name = Column.DisplayName = Item.Name;
      OutputColumns.push_back(std::move(Column));
    } else {
      // Unnamed computed items are named by their 1-based position; for example, the third item
      // becomes EXPR_3.
      const std::string Name = Item.Name.empty() ? "EXPR_" + std::to_string(i + 1) : Item.Name;
      OutputColumns.push_back(ComputedColumn(Name, Item.Expression->ResultType()));
    }
  }
  if (Having) Prepare(*Having, nullptr);
  Output.Resize(ColumnCount());
  // Ordered only once the select list is known to be sound, keeping only
  // the columns the select list and HAVING read.
  Ordered.reset();
  if (!GroupColumns.empty()) {
    std::vector<int32_t> Needed = GroupColumns;
    for (TItem& Item : Items) CollectColumns(*Item.Expression->Root(), Needed);
    if (Having) CollectColumns(*Having->Root(), Needed);
    Ordered = std::make_unique<TVEVAOOrderedInput>(Context, *Source, GroupColumns, Needed);
  }
  // Aggregates are collected only after Ordered exists, so that their arguments bind to it; with
  // no group columns they bind to the input directly.
  for (TItem& Item : Items) CollectAggregates(*Item.Expression->Root());
  if (Having) CollectAggregates(*Having->Root());
}

void TVEVAOGroupBy::DoClose() {
  // Ordered is built over Source, so it goes first.
  Ordered.reset();
  Source->Close();
}

void TVEVAOGroupBy::GetAggregateValue(const TVEVExprNodeAggregated& Node, TVEVVariant& Value) {
  // at() throws for an aggregate node that was not collected in DoOpen.
  Accumulators[AccumulatorOf.at(&Node)]->GetResult(Value);
}

// Group values compare equal column by column, two nulls included.
bool TVEVAOGroupBy::SameGroup() {
  // When the ordered input has keys, the key saved at the group's start is compared instead of
  // each column.
  if (Ordered->HasKeys()) return Ordered->CurrentKey() == GroupKey;
  for (size_t i = 0; i < GroupColumns.size(); ++i) {
    const std::string& Name = Source->Columns()[static_cast<size_t>(GroupColumns[i])].Name;
    const int32_t Result = CompareForOperator(Reader.Read(*Ordered, GroupColumns[i]),
                                              GroupValues[static_cast<int32_t>(i)], AOError::GroupCompare, Name, Name);
    // cmpBothNull counts as equal, so rows with null group values form one group.
    if (Result != cmpEqual && Result != cmpBothNull) return false;
  }
  return true;
}

bool TVEVAOGroupBy::ReadGroup() {
  for (auto& Accumulator : Accumulators) Accumulator->Reset();
  // With no group columns exactly one group is produced, even from an empty input, so COUNT(*)
  // yields 0 rather than no row.
  if (GroupColumns.empty()) {
    if (SingleGroupDone) return false;
    SingleGroupDone = true;
    for (bool Found = Source->First(); Found; Found = Source->Next())
      for (auto& Accumulator : Accumulators) Accumulator->Accumulate();
    return true;
  }
  if (InputEof) return false;
  // The group's values and key are taken from its first row before the loop advances.
  GroupValues.CopyFrom(*Ordered, GroupColumns);
  if (Ordered->HasKeys()) GroupKey.assign(Ordered->CurrentKey());
  do {
    for (auto& Accumulator : Accumulators) Accumulator->Accumulate();
    // The row that ends a group stays current and starts the next one; InputEof tells whether such
    // a row exists.
    InputEof = !Ordered->Next();
  } while (!InputEof && SameGroup());
  return true;
}

bool TVEVAOGroupBy::NextGroup() {
  while (ReadGroup()) {
    // A group failing HAVING is dropped, and the loop reads the next one.
    if (Having && !Having->IsTrue()) continue;
    for (size_t i = 0; i < Items.size(); ++i)
      Output[static_cast<int32_t>(i)].Assign(Items[i].Expression->Evaluate(), true);
    return true;
  }
  return false;
}

bool TVEVAOGroupBy::DoFirst() {
  SingleGroupDone = false;
  // Without Ordered, InputEof is set, but the single-group path of ReadGroup never reads it.
  InputEof = Ordered ? !Ordered->First() : true;
  return NextGroup();
}

bool TVEVAOGroupBy::DoNext() { return NextGroup(); }

void TVEVAOGroupBy::GetColumnValue(int32_t Column, TVEVVariant& Value) {
  // The column number is checked before Output is indexed.
  CheckFieldNo(Column);
  Value.Assign(Output[Column], false);
}

}  // namespace vev
