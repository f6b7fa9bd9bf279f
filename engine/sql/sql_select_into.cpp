/*
 * Copies the rows of an operator tree into a new table of the session. CopyQueryIntoTable refuses
 * an existing name and opens the tree. TIntoWriter then creates the table from the tree's shown
 * columns and copies each row through a write-locked cursor. A failed copy deletes the table and
 * rethrows. After a successful copy, the writer's destructor frees the buffer, unlocks the table
 * and closes it.
 */
#include "engine/sql/sql_select_into.h"

#include <vector>

#include "engine/base/vev_exception.h"
#include "engine/disk/table_lock_kinds.h"
#include "engine/session/local_cursor.h"
#include "engine/sql/relational_operator.h"
#include "engine/sql/sql_errors.h"
#include "engine/table/table_blob_stream.h"

namespace vev {

namespace {

class TIntoWriter {
 public:
  TIntoWriter(TVEVAO& Top, TVEVLocalSession& Session, const std::string& TableName)
      : Top(Top), Cursor(&Session, TableName) {}
  ~TIntoWriter() {
    if (!Cursor.IsOpen()) return;
    try {
      Cursor.FreeBlobStreams(false);
      Cursor.ReleaseBuffer(Buffer);
      if (Locked) Cursor.UnlockTable(tlWrite);
      Cursor.CloseTable();
    } catch (...) {
      // Closing what the copy opened; the rows are written or the table goes.
    }
  }

  void Create() {
    TVEVFieldDefs Fields;
    for (int32_t i = 0; i < Top.ColumnCount(); ++i) {
      const TVEVAOColumn& Column = Top.Columns()[static_cast<size_t>(i)];
      if (Column.Hidden) continue;
      std::string Name = Column.Name;
      // A duplicate name gets a suffix on the column's own name: a second "ID" becomes "ID_1", and
      // a third becomes "ID_2".
      for (int32_t Suffix = 1; Fields.FindByName(Name); ++Suffix) Name = Column.Name + "_" + std::to_string(Suffix);
      TVEVFieldDef& Field = Fields.InternalAddCreated();
      Field.SetName(Name);
      TDataType Type = Column.DataType;
      // The new table counts nothing itself: it takes the values as they are.
      if (IsAutoIncDataType(Type)) Type = GetDataTypeOfBase(GetBaseDataType(Type));
      Field.SetDataType(Type, Column.Size);
      // Shown maps field positions to tree columns: with column 0 hidden and columns 1 and 2 shown
      // it is {1, 2}, so field 0 takes column 1.
      Shown.push_back(i);
    }
    Cursor.CreateTable(Fields, {}, {});
  }

  int64_t Copy() {
    Cursor.OpenTable();
    // Without the write lock no row is written; the exception reaches CopyQueryIntoTable, which
    // deletes the empty table.
    Locked = Cursor.LockTable(tlWrite, 3, 10);
    if (!Locked) throw EVEVException(SQLError::IntoTableLocked, "Table is locked");
    Buffer = Cursor.AllocateBuffer();
    Cursor.CurrentRecord = Buffer;
    int64_t Rows = 0;
    for (bool Found = Top.First(); Found; Found = Top.Next()) {
      Cursor.ClearRecord(Buffer, false);
      for (size_t i = 0; i < Shown.size(); ++i) WriteValue(static_cast<int32_t>(i), Shown[i]);
      // A failed post shows up in LastErrorCode and is turned into an exception, which ends the
      // copy at that row.
      Cursor.PostRecord(true);
      if (Cursor.LastErrorCode != 0)
        throw EVEVException(SQLError::IntoCopyFailed, "Error importing table. Cannot copy data due to error: %s\r\n",
                            {Cursor.LastErrorText});
      ++Rows;
    }
    return Rows;
  }

  void Delete() noexcept {
    try {
      if (Cursor.IsOpen()) {
        Cursor.FreeBlobStreams(false);
        Cursor.ReleaseBuffer(Buffer);
        if (Locked) Cursor.UnlockTable(tlWrite);
        Locked = false;
        Cursor.CloseTable();
      }
      Cursor.DeleteTable();
    } catch (...) {
      // The failure that brought us here is the one to report.
    }
  }

 private:
  void WriteValue(int32_t Field, int32_t Column) {
    Top.GetFieldValue(Column, Value);
    if (Value.IsNull()) {
      Cursor.WriteField(Buffer, Field, nullptr, 0);
      return;
    }
    const TBaseDataType Target = Cursor.PhysicalField(Field).BaseDataType;
    // Blob columns are filled through a stream and closed field by field, with no conversion.
    if (IsBlobBaseType(Target)) {
      TVEVLocalBLOBStream& Stream = Cursor.OpenBlobStream(Field, bmWrite);
      Stream.Write(Value.Data(), Value.DataSize());
      Cursor.CloseBlobField(Field);
      return;
    }
    const TVEVVariant* Source = &Value;
    // A value of another base type is converted into a second variant, so Value stays as the tree
    // gave it.
    if (Value.BaseType() != Target) {
      Converted.Assign(Value, true);
      Converted.ConvertTo(Target);
      Source = &Converted;
    }
    // A text longer than its column would lose its end: refused, not cut.
    if (IsTextBaseType(Target)) {
      const int32_t Width = IsWideTextBaseType(Target) ? 2 : 1;
      // One character unit of the column is not counted: a narrow column of MemorySize 21 holds 20
      // characters, and a wide one of MemorySize 42 also holds 20.
      const int32_t Room = Cursor.PhysicalField(Field).MemorySize / Width - 1;
      if (Source->TextLength() > Room)
        throw EVEVException(SQLError::IntoCopyFailed, "Error importing table. Cannot copy data due to error: %s\r\n",
                            {"Value of column '" + Cursor.PhysicalField(Field).Name() + "' is too long: " +
                             std::to_string(Source->TextLength()) + " characters, the column holds " +
                             std::to_string(Room)});
    }
    Cursor.WriteField(Buffer, Field, Source->Data(), Source->DataSize());
  }

  TVEVAO& Top;
  TVEVLocalCursor Cursor;
  std::vector<int32_t> Shown;
  uint8_t* Buffer = nullptr;
  bool Locked = false;
  TVEVVariant Value, Converted;
};

}  // namespace

int64_t CopyQueryIntoTable(TVEVAO& Top, TVEVLocalSession& Session, const std::string& TableName) {
  // This is checked before anything is created, so the delete on failure can only remove a table
  // this call made.
  if (Session.TableExists(TableName))
    throw EVEVException(SQLError::IntoTableExists, "Cannot create table. Table '%s' already exists", {TableName});
  // The tree is opened before the table exists, so a failure here creates nothing.
  Top.Open();
  TIntoWriter Writer(Top, Session, TableName);
  // Create stays outside the try: if it fails, Delete is not called.
  Writer.Create();
  try {
    return Writer.Copy();
  } catch (...) {
    // Delete swallows its own errors, so the rethrow carries the copy's failure.
    Writer.Delete();
    throw;
  }
}

}  // namespace vev
