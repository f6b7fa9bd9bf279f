/*
 * Computes a select list over its input. When DISTINCT, ORDER BY or Materialize needs it, the
 * computed rows are copied into a result table sorted on the required columns. Without such a
 * table, each read goes straight to the input or evaluates the item. With one, rows come from the
 * table, and DISTINCT drops each row that equals the one before.
 */
#include "engine/sql/ao_table_expr.h"

#include <algorithm>

#include "engine/base/vev_exception.h"
#include "engine/expr/expr_node.h"
#include "engine/sql/ao_errors.h"
#include "engine/value/value_compare.h"

namespace vev {

TVEVAOTableExpr::TVEVAOTableExpr(TVEVAOContext& Context, std::unique_ptr<TVEVAO> Input)
    : TVEVAO(Context), Source(std::move(Input)) {}

TVEVAOTableExpr::~TVEVAOTableExpr() = default;

void TVEVAOTableExpr::AddColumn(std::unique_ptr<TVEVExpression> Expression, std::string Name) {
  Items.push_back({std::move(Expression), std::move(Name), -1});
}

void TVEVAOTableExpr::BuildColumns() {
  OutputColumns.clear();
  // With no entries, the input's columns pass through and GetColumnValue reads them by the same
  // numbers.
  if (Items.empty()) {
    OutputColumns = PassThroughColumns(*Source);
    return;
  }
  for (size_t i = 0; i < Items.size(); ++i) {
    TItem& Item = Items[i];
    Item.Expression->Bind(Source.get());
    Item.InputColumn = -1;
    // A plain column reference reads the input column directly instead of evaluating the
    // expression for each row.
    if (Item.Expression->IsFieldReference()) {
      const int32_t Column = Item.Expression->FieldNode().Column();
      if (Column < 0 || Column >= Source->ColumnCount())
        throw EVEVException(AOError::InvalidFieldLink, "Invalid field link: table name = %s, FieldNo = %d",
                            {Item.Expression->FieldNode().Qualifier, Column});
      Item.InputColumn = Column;
      TVEVAOColumn Shown = Source->Columns()[static_cast<size_t>(Column)];
      Shown.SourceColumnNo = Column;
      if (!Item.Name.empty()) Shown.Name = Shown.DisplayName = Item.Name;
      OutputColumns.push_back(std::move(Shown));
      continue;
    }
    // Unnamed computed columns are numbered from 1 by position, so the third item becomes EXPR_3.
    const std::string Name = Item.Name.empty() ? "EXPR_" + std::to_string(i + 1) : Item.Name;
    OutputColumns.push_back(ComputedColumn(Name, Item.Expression->ResultType()));
  }
}

void TVEVAOTableExpr::ResolveSort(std::vector<int32_t>& Columns, std::vector<bool>& Descending,
                                  std::vector<bool>& NoCase) const {
  for (const TVEVSortItem& Item : SortItems) {
    int32_t Column = 0;
    if (Item.Name.empty()) {
      // Numbers count from 1: ORDER BY 2 sorts on column 1, and 0 or anything above ColumnCount is
      // rejected.
      if (Item.ColumnNo < 1 || Item.ColumnNo > ColumnCount())
        throw EVEVException(AOError::InvalidOrderByNumber, "Invalid field number in ORDER BY clause: %d",
                            {Item.ColumnNo});
      Column = Item.ColumnNo - 1;
    } else {
      Column = FieldByName(Item.Name);
    }
    Columns.push_back(Column);
    Descending.push_back(Item.Descending);
    NoCase.push_back(Item.NoCase);
  }
}

void TVEVAOTableExpr::DoOpen() {
  Source->Open();
  BuildColumns();
  std::vector<int32_t> SortColumns;
  std::vector<bool> Descending, NoCase;
  ResolveSort(SortColumns, Descending, NoCase);
  // When nothing needs a table, Table stays null and the operator streams its input.
  if (!Distinct && SortColumns.empty() && !Materialize) return;
  if (Distinct) {
    // Equal rows must stand together: after the sort columns, every column
    // that they do not already order with regard to case.
    const std::vector<int32_t> Sorting = SortColumns;
    for (int32_t i = 0; i < ColumnCount(); ++i) {
      bool Ordered = false;
      // Example: for columns A, B, C with ORDER BY B NO_CASE, Sorting is [1]. B's entry ignores
      // case, so the loop appends 0, 1 and 2, and the order becomes B, A, B, C.
      for (size_t k = 0; k < Sorting.size(); ++k) Ordered = Ordered || (Sorting[k] == i && !NoCase[k]);
      if (Ordered) continue;
      SortColumns.push_back(i);
      Descending.push_back(false);
      NoCase.push_back(false);
    }
  }
  MaterialiseRows(SortColumns, Descending, NoCase);
  // The rows are read back in the order whose keys PrepareOrder had Append make.
  Table->Order(SortColumns, Descending, NoCase);
}

void TVEVAOTableExpr::MaterialiseRows(const std::vector<int32_t>& SortColumns, const std::vector<bool>& Descending,
                                      const std::vector<bool>& NoCase) {
  Table = std::make_unique<TVEVAOResultTable>(Context, OutputColumns);
  // Under DISTINCT the order holds every column with regard to case: rows of
  // equal keys are equal rows, and a repeated one need not be stored.
  Table->PrepareOrder(SortColumns, Descending, NoCase, Distinct);
  // While the table fills, GetColumnValue reads the input (Table has no rows yet).
  std::unique_ptr<TVEVAOResultTable> Filling = std::move(Table);
  for (bool Found = Source->First(); Found; Found = Source->Next()) Filling->Append(*this);
  Table = std::move(Filling);
}

void TVEVAOTableExpr::DoClose() {
  Table.reset();
  Source->Close();
}

bool TVEVAOTableExpr::SameAsPrevious() {
  for (int32_t i = 0; i < ColumnCount(); ++i) {
    const std::string& Name = OutputColumns[static_cast<size_t>(i)].Name;
    // The check stops at the first column that does not compare equal.
    if (FoldNullResult(CompareForOperator(Reader.Read(*this, i), Previous[i], AOError::SortCompare, Name, Name)) !=
        cmpEqual)
      return false;
  }
  return true;
}

bool TVEVAOTableExpr::SkipDuplicates(bool Found) {
  if (!Distinct) return Found;
  while (Found && HasPrevious && SameAsPrevious()) Found = Table->Next();
  if (Found) {
    Previous.CopyFrom(*this);
    HasPrevious = true;
  }
  return Found;
}

bool TVEVAOTableExpr::DoFirst() {
  if (!Table) return Source->First();
  // A restart forgets the previous row, so the first row is always returned.
  HasPrevious = false;
  return SkipDuplicates(Table->First());
}

bool TVEVAOTableExpr::DoNext() {
  if (!Table) return Source->Next();
  return SkipDuplicates(Table->Next());
}

void TVEVAOTableExpr::GetColumnValue(int32_t Column, TVEVVariant& Value) {
  CheckFieldNo(Column);
  if (Table) {
    Table->Row().GetColumnValue(Column, Value);
    return;
  }
  if (Items.empty()) {
    Source->GetColumnValue(Column, Value);
    return;
  }
  TItem& Item = Items[static_cast<size_t>(Column)];
  if (Item.InputColumn >= 0) {
    Source->GetColumnValue(Item.InputColumn, Value);
    return;
  }
  // Computed columns are evaluated on each read against the input's current row.
  Value.Assign(Item.Expression->Evaluate(), false);
}

}  // namespace vev
