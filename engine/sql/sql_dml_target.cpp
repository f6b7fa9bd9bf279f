#include "engine/sql/sql_dml_target.h"

#include "engine/base/vev_exception.h"
#include "engine/components/field.h"
#include "engine/components/vev_table.h"
#include "engine/expr/expression.h"
#include "engine/session/local_cursor.h"
#include "engine/sql/sql_errors.h"

namespace vev {

TVEVDMLTarget::TVEVDMLTarget(std::unique_ptr<TVEVTable> Table, std::string Name)
    : TableComponent(std::move(Table)), Qualifier(std::move(Name)) {
  TableComponent->Open();
  Row.Attach(Cursor().Table(), Qualifier);
}

TVEVDMLTarget::~TVEVDMLTarget() {
  try {
    TableComponent->Cancel();
  } catch (...) {
    // The row is dropped with the batch or the table below.
  }
  if (Batch) {
    try {
      Cursor().CancelBatch();
    } catch (...) {
      // A batch that cannot be rolled back is never committed either.
    }
  }
  try {
    TableComponent->Close();
  } catch (...) {
    // The component frees its cursor when it goes.
  }
}

TVEVLocalCursor& TVEVDMLTarget::Cursor() const {
  TVEVLocalCursor* Engine = TableComponent->Cursor();
  if (Engine == nullptr)
    throw EVEVException(SQLError::DMLTableNotOpen, "Table '%s' is not open", {TableComponent->TableName()});
  return *Engine;
}

int32_t TVEVDMLTarget::FieldCount() const { return TableComponent->FieldCount(); }

TField& TVEVDMLTarget::Field(const std::string& ColumnName) const {
  TField* Found = TableComponent->FindField(ColumnName);
  if (Found == nullptr) throw EVEVException(SQLError::DMLFieldNotFound, "Field '%s' not found", {ColumnName});
  return *Found;
}

TField& TVEVDMLTarget::Field(int32_t Index) const { return TableComponent->Fields(Index); }

void TVEVDMLTarget::BindToRow(TVEVExpression& Expression) { Expression.Bind(&Row); }

std::vector<TBookmark> TVEVDMLTarget::MatchingRows(TVEVExpression* Condition) {
  TVEVLocalCursor& Engine = Cursor();
  if (Condition) Engine.ApplyFilter(*Condition, Qualifier);
  std::vector<TBookmark> Rows;
  try {
    for (TableComponent->First(); !TableComponent->Eof(); TableComponent->Next())
      Rows.push_back(TableComponent->GetBookmark());
  } catch (...) {
    Engine.ClearFilter();
    throw;
  }
  // The condition is the statement's; the cursor must not keep it.
  Engine.ClearFilter();
  return Rows;
}

bool TVEVDMLTarget::GoTo(const TBookmark& Bookmark) {
  // Another session may have deleted the row since it was found.
  if (!TableComponent->BookmarkValid(Bookmark)) return false;
  TableComponent->GotoBookmark(Bookmark);
  return TableComponent->GetBookmark() == Bookmark;
}

void TVEVDMLTarget::Edit() {
  TableComponent->Edit();
  Row.Record = Cursor().CurrentRecord;
}

void TVEVDMLTarget::Begin() {
  Cursor().BeginBatch();
  Batch = Cursor().InBatch;
}

void TVEVDMLTarget::Commit() {
  if (!Batch) return;
  Batch = false;
  TVEVLocalCursor& Engine = Cursor();
  try {
    Engine.EndBatch();
  } catch (...) {
    // A commit that failed must not leave the session in a transaction
    // nobody started.
    try {
      if (Engine.LocalSession().InTransaction) Engine.LocalSession().RollbackTransaction();
    } catch (...) {
    }
    throw;
  }
}

}  // namespace vev
