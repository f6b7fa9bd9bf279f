/*
 * Reads an open cursor through one record buffer that the cursor fetches into and a row source
 * reads from. First rewinds and fetches, and Next stops once the end was met. Columns are numbered
 * by visible position and mapped to record columns through VisibleFieldNumbers.
 */
#include "engine/sql/sql_result_rows.h"

#include "engine/base/vev_exception.h"
#include "engine/session/local_cursor.h"

namespace vev {

TVEVSQLResultRows::TVEVSQLResultRows(TVEVLocalCursor& Cursor) : Cursor(Cursor) {
  Buffer = Cursor.AllocateBuffer();
  Cursor.CurrentRecord = Buffer;
  Reader.Attach(Cursor.Table(), "");
}

TVEVSQLResultRows::~TVEVSQLResultRows() {
  try {
    ReleaseRowBlobs();
    // The buffer is unset as the current record before it is released, so the cursor does not keep
    // a released buffer.
    if (Cursor.CurrentRecord == Buffer) Cursor.CurrentRecord = nullptr;
    Cursor.ReleaseBuffer(Buffer);
  } catch (...) {
    // Releasing a read buffer has nothing to lose.
  }
}

int32_t TVEVSQLResultRows::ColumnCount() const { return static_cast<int32_t>(Cursor.VisibleFieldNumbers.size()); }

const std::string& TVEVSQLResultRows::ColumnName(int32_t Column) const {
  Cursor.PhysicalField(Column);  // checks the number
  return Cursor.VisibleFieldDefs.Item(Column).Name();
}

TDataType TVEVSQLResultRows::ColumnType(int32_t Column) const { return Cursor.PhysicalField(Column).DataType; }

void TVEVSQLResultRows::ReleaseRowBlobs() {
  // A disk table keeps the BLOB values of a read record attached to the buffer.
  if (Buffer && Cursor.IsOpen() && Cursor.IsDiskTable()) Cursor.Table()->FreeRecordBlobs(Buffer);
}

bool TVEVSQLResultRows::Fetch() {
  ReleaseRowBlobs();
  // Any fetch result other than frOk, an error included, ends the reading; with Reader.Record
  // null, GetValue has no row to read.
  AtEnd = Cursor.FetchRecord(grmNext) != frOk;
  Reader.Record = AtEnd ? nullptr : Buffer;
  return !AtEnd;
}

bool TVEVSQLResultRows::First() {
  Cursor.GoBeforeFirst();
  return Fetch();
}

bool TVEVSQLResultRows::Next() {
  if (AtEnd) return false;
  return Fetch();
}

void TVEVSQLResultRows::GetValue(int32_t Column, TVEVVariant& Value) {
  Cursor.PhysicalField(Column);  // checks the number
  Reader.GetColumnValue(Cursor.VisibleFieldNumbers[static_cast<size_t>(Column)], Value);
}

}  // namespace vev
