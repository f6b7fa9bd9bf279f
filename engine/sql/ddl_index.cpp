// CREATE INDEX (refused over rows that share a unique key) and DROP INDEX.
#include "engine/sql/ddl_index.h"

#include <utility>

#include "engine/base/memory_manager.h"
#include "engine/base/vev_exception.h"
#include "engine/expr/expr_errors.h"
#include "engine/session/local_cursor.h"
#include "engine/sql/sql_errors.h"
#include "engine/table/record_manager.h"
#include "engine/table/record_row_source.h"

namespace vev {

namespace {

// The engine builds a unique index over whatever the rows hold; rows that
// already share a key must refuse the index instead. In an order by the key
// columns, rows that share a key are neighbours.
void CheckKeysUnique(TVEVLocalCursor& Cursor, const std::string& IndexName,
                     const std::vector<TVEVIndexColumn>& Columns) {
  // For each key column, the name, direction and case strings for AddIndexForFields, plus the
  // field number that Row reads the value from.
  std::vector<std::string> Names, Directions, Cases;
  std::vector<int32_t> FieldNos;
  for (const TVEVIndexColumn& Column : Columns) {
    Names.push_back(Column.FieldName);
    Directions.emplace_back(Column.Descending ? ColumnDescending : ColumnAscending);
    Cases.emplace_back(Column.CaseInsensitive ? ColumnCaseInsensitive : ColumnCaseSensitive);
    FieldNos.push_back(Cursor.PhysicalFieldDefs.IndexOfName(Column.FieldName));
  }
  // Selecting an index on exactly the key columns, with their directions and case, makes rows with
  // equal keys fetch one after another.
  Cursor.SelectIndex(Cursor.AddIndexForFields(Names, Directions, Cases));
  TVEVMemBlock Record(Cursor.RecordBufferSize, true);
  TVEVRecordRowSource Row;
  Row.Attach(Cursor.Table(), Cursor.TableName);
  Row.Record = Record.Data();
  // The cursor's current record is swapped for this buffer so each fetch fills it and Row reads
  // it. The old pointer is put back on both paths below.
  uint8_t* const Saved = std::exchange(Cursor.CurrentRecord, Record.Data());
  std::vector<std::unique_ptr<TVEVVariant>> Previous;
  bool Duplicate = false;
  try {
    Cursor.GoBeforeFirst();
    // Stops at the first duplicate or when a fetch gives anything but frOk; an empty table finds
    // none.
    while (!Duplicate && Cursor.FetchRecord(grmNext) == frOk) {
      // The first row can never be a duplicate. Later rows stay duplicates only while every key
      // column compares equal to the previous row.
      Duplicate = !Previous.empty();
      for (size_t I = 0; I < Columns.size(); ++I) {
        TVEVVariant Value;
        Row.GetColumnValue(FieldNos[I], Value);
        if (Previous.size() <= I) Previous.push_back(std::make_unique<TVEVVariant>());
        // NOCASE columns compare without case, so "ab" followed by "AB" counts as a duplicate
        // there but not on a case-sensitive column.
        Duplicate = Duplicate && Value.Compare(*Previous[I], false, false, Columns[I].CaseInsensitive != 0) == 0;
        // Stored even after a mismatch, so Previous always holds the last fetched row's key.
        Previous[I]->Assign(Value, true);
      }
      // Each fetched record is released before the next fetch reuses the buffer.
      Cursor.Table()->ReleaseRecord(Record.Data());
    }
  } catch (...) {
    // On failure, the buffer is released and the current record restored before the error goes on.
    Cursor.Table()->ReleaseRecord(Record.Data());
    Cursor.CurrentRecord = Saved;
    throw;
  }
  Cursor.CurrentRecord = Saved;
  Cursor.SelectIndex("");
  if (Duplicate)
    throw EVEVException(SQLError::DuplicateKeys, "Cannot create unique index '%s'. Table '%s' holds duplicate keys",
                        {IndexName, Cursor.TableName});
}

}  // namespace

void TVEVDDLCreateIndex::Parse() {
  ExpectWord(RW("CREATE"));
  Unique = TakeWord(RW("UNIQUE"));
  ExpectWord(RW("INDEX"));
  IndexName = ParseName(SQLError::IndexNameExpected, "index name expected, but '%s' found at line %d, column %d");
  if (!TakeWord(RW("ON")))
    RaiseAtCurrent(SQLError::OnKeywordExpected, "'ON' keyword expected, but '%s' found at line %d, column %d");
  ParseTableReference(TableRef, false);
  Columns = ParseIndexColumns(SQLError::IndexFieldExpected);
  ExpectEnd();
}

int64_t TVEVDDLCreateIndex::Execute() {
  // Columns are verified first so CheckKeysUnique only looks up fields that exist.
  std::unique_ptr<TVEVLocalCursor> Cursor = OpenEngineCursor(TableRef, TableRef.TableName);
  // The engine would only find an unknown column while building the keys.
  for (const TVEVIndexColumn& Column : Columns)
    if (!Cursor->PhysicalFieldDefs.FindByName(Column.FieldName))
      throw EVEVException(SQLError::IndexFieldNotFound, "Field '%s' not found", {Column.FieldName});
  // Duplicates are refused before the index is added.
  if (Unique) CheckKeysUnique(*Cursor, IndexName, Columns);
  TVEVIndexDefs Defs;
  // The definition is built in a scratch list and handed to the cursor, which adds the index to
  // the opened table.
  TVEVIndexDef& Index = Defs.InternalAddCreated();
  Index.SetName(IndexName);
  Index.Columns = Columns;
  Index.Unique = Unique ? 1 : 0;
  Cursor->AddIndex(Index);
  return 0;
}

void TVEVDDLDropIndex::Parse() {
  ExpectWord(RW("DROP"));
  ExpectWord(RW("INDEX"));
  ParseTableReference(TableRef, false);
  // "db.table.index": the reference took db.table, and the dot introduces the index name.
  if (IsType(tktDot)) {
    Skip();
    IndexName = ParseName(SQLError::IndexNameExpected, "index name expected, but '%s' found at line %d, column %d");
  } else if (!TableRef.DatabaseName.empty()) {
    // "table.index" reads as a database and a table.
    IndexName = std::move(TableRef.TableName);
    TableRef.TableName = std::move(TableRef.DatabaseName);
    TableRef.DatabaseName.clear();
  } else {
    // A bare table name with no dot raises the "." expected error.
    ExpectSymbol(".");
  }
  ExpectEnd();
}

int64_t TVEVDDLDropIndex::Execute() {
  OpenEngineCursor(TableRef, TableRef.TableName)->DeleteIndex(IndexName);
  return 0;
}

}  // namespace vev
