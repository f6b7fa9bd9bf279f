/*
 * Copies the rows of a query's result cursor into a new table of a temporary session, then serves
 * them back one at a time. The constructor creates that table with one column per result column
 * and opens it. It gives one record buffer to both the kept cursor and Reader, so each fetch lands
 * where GetValue reads, then copies every row and rewinds. Release frees BLOB streams, the buffer
 * and the table, both when construction fails and in the destructor.
 */
#include "engine/sql/sql_insert_query_rows.h"

#include <string>

#include "engine/base/vev_exception.h"
#include "engine/index/btree_index_manager.h"
#include "engine/session/local_cursor.h"
#include "engine/sql/sql_errors.h"
#include "engine/table/record_manager.h"

namespace vev {

namespace {

// Each kept table gets this prefix and a fresh unique suffix, so separate inserts do not share
// one.
constexpr char KeptTablePrefix[] = "TmpTableForInsert";

// A record buffer of a cursor, released with the BLOB values it holds.
class TBufferGuard {
 public:
  explicit TBufferGuard(TVEVLocalCursor& Cursor) : Cursor(Cursor), Buffer(Cursor.AllocateBuffer()) {}
  // CurrentRecord is cleared when it still points at the buffer, so the cursor is not left holding
  // a released buffer.
  ~TBufferGuard() {
    if (Cursor.CurrentRecord == Buffer) Cursor.CurrentRecord = nullptr;
    Cursor.ReleaseBuffer(Buffer);
  }
  TBufferGuard(const TBufferGuard&) = delete;
  TBufferGuard& operator=(const TBufferGuard&) = delete;
  uint8_t* Get() const { return Buffer; }

 private:
  TVEVLocalCursor& Cursor;
  uint8_t* Buffer;
};

[[noreturn]] void RaiseCopyError(const std::string& Reason) {
  throw EVEVException(SQLError::InsertQueryCopy, "Error importing table. Cannot copy data due to error: %s\r\n",
                      {Reason});
}

}  // namespace

TVEVInsertQueryRows::TVEVInsertQueryRows(TVEVLocalCursor& Result, TVEVLocalSession& Session)
    : Kept(std::make_unique<TVEVLocalCursor>(&Session, KeptTablePrefix + NewGuidText())) {
  // Runs outside the try, so a failure here does not reach Release.
  CreateKeptTable(Result);
  try {
    Kept->OpenTable();
    Buffer = Kept->AllocateBuffer();
    Kept->CurrentRecord = Buffer;
    Reader.Attach(Kept->Table(), "");
    Reader.Record = Buffer;
    CopyRows(Result);
    // Rewound so that the first Next gives the first kept row.
    Kept->GoBeforeFirst();
  } catch (...) {
    Release();
    throw;
  }
}

TVEVInsertQueryRows::~TVEVInsertQueryRows() { Release(); }

void TVEVInsertQueryRows::Release() noexcept {
  try {
    Kept->FreeBlobStreams(false);
    // Buffer is still null when OpenTable failed in the constructor.
    if (Buffer) {
      if (Kept->CurrentRecord == Buffer) Kept->CurrentRecord = nullptr;
      Kept->ReleaseBuffer(Buffer);
    }
    Kept->DeleteTable();
  } catch (...) {
    // A table that cannot be deleted now goes with the temporary database.
  }
}

void TVEVInsertQueryRows::CreateKeptTable(const TVEVLocalCursor& Result) {
  Columns = static_cast<int32_t>(Result.VisibleFieldNumbers.size());
  TVEVFieldDefs Fields;
  for (int32_t i = 0; i < Columns; ++i) {
    const TVEVFieldDef& Source = Result.PhysicalField(i);
    TVEVFieldDef& Field = Fields.InternalAddCreated();
    // Positions matter here, not names: the query may show one name twice.
    Field.SetName("F" + std::to_string(i + 1));
    // A kept value is a value, not a counter to continue.
    TDataType Type = Source.DataType;
    if (IsAutoIncDataType(Type)) Type = GetDataTypeOfBase(GetBaseDataType(Type));
    Field.SetDataType(Type, Source.Size);
  }
  Kept->CreateTable(Fields, {}, {});
}

void TVEVInsertQueryRows::CopyRows(TVEVLocalCursor& Result) {
  TBufferGuard From(Result);
  // Rewinding makes the copy start at the result's first row, wherever the cursor stood.
  Result.GoBeforeFirst();
  for (;;) {
    // Before each fetch, the previous row's record data is released from the buffer; Result may
    // have no table, hence the check.
    if (Result.Table()) Result.Table()->ReleaseRecord(From.Get());
    Result.CurrentRecord = From.Get();
    const uint8_t Fetched = Result.FetchRecord(grmNext);
    if (Fetched == frEOF) break;
    if (Fetched != frOk) RaiseCopyError(Result.LastErrorText);
    Kept->Table()->ReleaseRecord(Buffer);
    // Each kept row starts from a cleared record.
    Kept->ClearRecord(Buffer, false);
    for (int32_t i = 0; i < Columns; ++i) Kept->CopyFieldFrom(Result, i, i);
    Kept->PostRecord(true);
    // A failed post is read from LastErrorCode after each row.
    if (Kept->LastErrorCode != 0) RaiseCopyError(Kept->LastErrorText);
    ++Rows;
  }
}

bool TVEVInsertQueryRows::Next() {
  Kept->Table()->ReleaseRecord(Buffer);
  // CurrentRecord is set back to Buffer before each fetch, so the row lands where Reader reads it.
  Kept->CurrentRecord = Buffer;
  const uint8_t Fetched = Kept->FetchRecord(grmNext);
  if (Fetched == frEOF) return false;
  if (Fetched != frOk) RaiseCopyError(Kept->LastErrorText);
  return true;
}

void TVEVInsertQueryRows::GetValue(int32_t Column, TVEVVariant& Value) { Reader.GetColumnValue(Column, Value); }

}  // namespace vev
