/*
 * Reads one base table through a local cursor on the session the context gives for its database.
 * Its physical fields become the operator's columns, qualified by the alias or else the table
 * name. Opening builds the cursor and the column list and applies any condition as a cursor
 * filter. SetOrder can leave a temporary index behind, and closing or destruction deletes it and
 * closes the cursor, swallowing errors from either step.
 */
#include "engine/sql/ao_table.h"

#include "engine/base/vev_exception.h"
#include "engine/index/btree_index_manager.h"
#include "engine/session/local_cursor.h"
#include "engine/sql/ao_errors.h"

namespace vev {

TVEVAOTable::TVEVAOTable(TVEVAOContext& Context, std::string TableName, std::string Alias, bool InMemory)
    : TVEVAO(Context), Name(std::move(TableName)), AliasName(std::move(Alias)), Memory(InMemory) {}

TVEVAOTable::~TVEVAOTable() { ReleaseCursor(); }

// This runs from the destructor and from DoClose, so it must not throw. The index is deleted
// before the buffer is released and the table closed, and the cursor is dropped even when both
// steps fail.
void TVEVAOTable::ReleaseCursor() noexcept {
  if (!Cursor) return;
  try {
    ReleaseRowBlobs();
    if (!MadeIndex.empty()) Cursor->DeleteIndex(MadeIndex);
  } catch (...) {
    // A temporary index left behind goes with the session.
  }
  MadeIndex.clear();
  try {
    Cursor->ReleaseBuffer(Buffer);
    Cursor->CloseTable();
  } catch (...) {
    // Closing a read cursor has nothing to lose.
  }
  Cursor.reset();
}

void TVEVAOTable::OpenCursor() {
  TVEVLocalSession& Session = Context.SessionFor(Memory, Name);
  Cursor = std::make_unique<TVEVLocalCursor>(&Session, Name);
  Cursor->OpenTable();
  Buffer = Cursor->AllocateBuffer();
  Cursor->CurrentRecord = Buffer;
}

void TVEVAOTable::DoOpen() {
  try {
    OpenCursor();
  } catch (const EVEVException&) {
    ReleaseCursor();
    throw EVEVException(AOError::CannotOpenTable, "Cannot open table %s, InMemory = %d",
                        {Name, static_cast<int32_t>(Memory)});
  }
  const std::string Qualifier = AliasName.empty() ? Name : AliasName;
  Reader.Attach(Cursor->Table(), Qualifier);
  Reader.Record = Buffer;
  OutputColumns.clear();
  for (int32_t i = 0; i < Cursor->PhysicalFieldDefs.Count(); ++i) {
    const TVEVFieldDef& Field = Cursor->PhysicalFieldDefs.Item(i);
    TVEVAOColumn Column;
    Column.Name = Field.Name();
    Column.DisplayName = Field.Name();
    Column.TableName = Qualifier;
    Column.SourceColumnNo = i;
    Column.DataType = Field.DataType;
    Column.BaseType = Field.BaseDataType;
    Column.Size = Field.Size;
    OutputColumns.push_back(std::move(Column));
  }
  // A condition set before opening is applied here, and SetCondition covers a table that is
  // already open.
  if (Condition) Cursor->ApplyFilter(*Condition, Qualifier);
}

void TVEVAOTable::DoClose() { ReleaseCursor(); }

void TVEVAOTable::SetCondition(std::unique_ptr<TVEVExpression> NewCondition) {
  if (Cursor) {
    if (NewCondition)
      Cursor->ApplyFilter(*NewCondition, AliasName.empty() ? Name : AliasName);
    else
      Cursor->ClearFilter();
  }
  Condition = std::move(NewCondition);
}

void TVEVAOTable::ReleaseRowBlobs() {
  // Memory tables and closed cursors are skipped.
  if (Buffer && Cursor->IsOpen() && Cursor->IsDiskTable()) Cursor->Table()->FreeRecordBlobs(Buffer);
}

void TVEVAOTable::SetOrder(const std::vector<int32_t>& Columns, const std::vector<bool>& Descending,
                           const std::vector<bool>& NoCase) {
  std::vector<std::string> Fields, Directions, Cases;
  for (size_t i = 0; i < Columns.size(); ++i) {
    CheckFieldNo(Columns[i]);
    Fields.push_back(OutputColumns[static_cast<size_t>(Columns[i])].Name);
    Directions.push_back(i < Descending.size() && Descending[i] ? "DESC" : "ASC");
    Cases.push_back(i < NoCase.size() && NoCase[i] ? "NO_CASE" : "CASE");
  }
  // The lookup runs before SetRangeIndex. When it finds no index name, the index now current is
  // taken as one SetRangeIndex built, and it is kept in MadeIndex for ReleaseCursor to delete.
  const bool Served = !Cursor->IndexForFieldsOperation(Fields, Directions, Cases).empty();
  Cursor->SetRangeIndex(Fields, Directions, Cases);
  if (!Served) MadeIndex = Cursor->CurrentIndexName;
}

bool TVEVAOTable::HasIndexFor(const std::vector<int32_t>& Columns) const {
  std::vector<std::string> Fields;
  for (int32_t Column : Columns) {
    CheckFieldNo(Column);
    Fields.push_back(OutputColumns[static_cast<size_t>(Column)].Name);
  }
  const std::string Found = Cursor->IndexForFieldsOperation(Fields);
  // rfind at position 0 is a starts-with test, so a temporary index does not count as one of the
  // table's own.
  return !Found.empty() && Found.rfind(TemporaryIndexPrefix, 0) != 0;
}

bool TVEVAOTable::DoFirst() {
  ReleaseRowBlobs();
  // Positions before the first row so that DoNext's fetch lands on it.
  Cursor->GoBeforeFirst();
  return DoNext();
}

bool TVEVAOTable::DoNext() {
  ReleaseRowBlobs();
  return Cursor->FetchRecord(grmNext) == frOk;
}

void TVEVAOTable::GetColumnValue(int32_t Column, TVEVVariant& Value) { Reader.GetColumnValue(Column, Value); }

}  // namespace vev
