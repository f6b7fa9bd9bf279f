// Memory tables: creation, emptying and deletion, natural record numbers, BLOB blocks owned by the table.
#include "engine/memory/memory_table_data.h"

#include <algorithm>
#include <cstring>

#include "engine/base/byte_coding.h"
#include "engine/base/vev_exception.h"
#include "engine/memory/blob_field.h"
#include "engine/table/base_session.h"
#include "engine/table/database_data.h"
#include "engine/table/record_layout.h"
#include "engine/table/table_blob_stream.h"
#include "engine/table/table_cursor.h"

namespace vev {

// Memory tables never use temporary files.
TVEVMemoryTableData::TVEVMemoryTableData(TVEVDatabaseData* Owner, std::string Name, int32_t GrowBy)
    : TVEVInProcessTableData(Owner, std::move(Name), std::make_unique<TVEVMemoryPageManager>()), GrowBy(GrowBy) {
  DisableTempFiles = 1;
}

// Throws 30650 until CreateRecordManager has run. The cast relies on that method having made a
// memory record manager.
TVEVMemoryRecordManager& TVEVMemoryTableData::Records() {
  if (!RecordManager) throw EVEVException(30650, "Nil pointer occured");
  return static_cast<TVEVMemoryRecordManager&>(*RecordManager);
}

// The slot size comes from the table's field definitions, so the fields must be set before this is
// called.
void TVEVMemoryTableData::CreateRecordManager() {
  RecordManager = std::make_unique<TVEVMemoryRecordManager>(Fields().FieldDefs.MemoryRecordSize(), GrowBy);
}

void TVEVMemoryTableData::CreateTable(TVEVCursor* Cursor, const TVEVFieldDefs& Fields, const TVEVIndexDefs& Indexes,
                                      const TVEVConstraintDefs& Constraints) {
  // Checked before any storage is made, so a refused table leaves nothing behind.
  if (Fields.Count() == 0) throw EVEVException(10025, "Error creating table - no fields were specified");
  CreateStorage(Cursor, Fields, Indexes, Constraints);
}

// The database lock is held throughout. The commit passes on whether the session is in a
// transaction.
void TVEVMemoryTableData::EmptyTable(TVEVBaseSession* Session) {
  auto Guard = LockDatabase();
  TVEVTableData::EmptyTable(Session);
  // Every block belongs to a record of this table, so all of them go at once.
  Blobs.clear();
  Records().EmptyAllRecords(Session);
  CommitChanges(Session, Session->InTransaction);
}

// Holes count, so that any record ID maps to a position below this count. Live slots 0, 2 and 7
// give 8.
int64_t TVEVMemoryTableData::GetRecordPositionCount(TVEVBaseSession*) {
  auto Guard = LockDatabase();
  const TVEVMemoryRecordManager& Manager = Records();
  return Manager.RecordCount == 0 ? 0 : static_cast<int64_t>(Manager.MaxSlot) + 1;
}

void TVEVMemoryTableData::SetRecNoNatural(TVEVCursor* Cursor, int64_t RecordNo) {
  auto Guard = LockDatabase();
  TVEVMemoryRecordManager& Manager = Records();
  if (Manager.RecordCount == 0) {
    Cursor->AtBOF = false;
    Cursor->AtEOF = true;
    return;
  }
  // Out-of-range numbers go to the nearest end: with 5 records, 0 selects the first and 9 the
  // fifth. With a nonempty table the slot is therefore always found.
  const int32_t Slot = Manager.SlotOfRecordNumber(std::clamp<int64_t>(RecordNo, 1, Manager.RecordCount));
  if (!Cursor->CurrentRecord || !ReadRecord(Cursor->Session, {Slot, 0}, Cursor->CurrentRecord))
    throw EVEVException(10019, "Error retrieving record");
  Cursor->CurrentBookmark = {Slot, 0};
  Cursor->AtBOF = false;
  Cursor->AtEOF = false;
}

// A bookmark whose record was deleted gives 0, because RecordNumberOf finds no live slot there.
int64_t TVEVMemoryTableData::GetRecNoNatural(TVEVCursor* Cursor) {
  auto Guard = LockDatabase();
  if (Cursor->AtBOF || Cursor->AtEOF) return 0;
  return Records().RecordNumberOf(Cursor->CurrentBookmark.PageNo);
}

// BLOBs.

const TVEVMemBlock& TVEVMemoryTableData::BlobBlock(const uint8_t* Record, const TVEVFieldDef& Field) const {
  // Handle 0 is never looked up, since no stored block has that handle.
  const uint32_t Handle = DecodeU32(Record + Field.MemoryOffset);
  auto Found = Handle == 0 ? Blobs.end() : Blobs.find(Handle);
  if (Found == Blobs.end()) throw EVEVException(10118, "Nil pointer occured");
  return Found->second;
}

// The callers hold the database lock. The loop skips 0 when the counter wraps, and skips any
// handle still in use. The whole field is zeroed first, so the bytes after the 4-byte handle are
// 0.
void TVEVMemoryTableData::StoreBlob(uint8_t* Record, int32_t FieldNo, const TVEVFieldDef& Field, TVEVMemBlock Block) {
  // Handles are not reused while their block lives, so a stale copy of a
  // record buffer never names another record's value.
  do {
    ++LastBlobHandle;
  } while (LastBlobHandle == 0 || Blobs.count(LastBlobHandle) != 0);
  Blobs.emplace(LastBlobHandle, std::move(Block));
  std::memset(Record + Field.MemoryOffset, 0, static_cast<size_t>(Field.MemorySize));
  EncodeU32(Record + Field.MemoryOffset, LastBlobHandle);
  SetFieldNull(Record, FieldNo, false);
}

// Nothing happens for a table without BLOB fields or for a null field. Otherwise the field ends up
// zeroed and null.
void TVEVMemoryTableData::FreeBlob(uint8_t* Record, int32_t FieldNo) {
  auto Guard = LockDatabase();
  if (!Fields().HasBlobFields()) return;
  const TVEVFieldDef& Field = BlobField(Fields().FieldDefs, FieldNo);
  if (IsFieldNull(Record, FieldNo)) return;
  const uint32_t Handle = DecodeU32(Record + Field.MemoryOffset);
  if (Handle == 0 || Blobs.erase(Handle) == 0) throw EVEVException(10118, "Nil pointer occured");
  std::memset(Record + Field.MemoryOffset, 0, static_cast<size_t>(Field.MemorySize));
  SetFieldNull(Record, FieldNo, true);
}

// Only table BLOB streams are accepted. An unmodified stream writes nothing.
void TVEVMemoryTableData::WriteBlob(uint8_t* Record, int32_t FieldNo, TVEVStream& Blob) {
  auto Guard = LockDatabase();
  auto* Value = dynamic_cast<TVEVTableBlobStream*>(&Blob);
  if (!Value) throw EVEVException(10119, "Invalid BLOB stream");
  if (!Value->Modified) return;
  const TVEVFieldDef& Field = BlobField(Fields().FieldDefs, FieldNo);
  TVEVStream& Work = Value->Work();
  const TVEVCompressedStreamHeader& Header = Value->Header();
  TVEVMemBlock Block;
  if (Value->GetSize() > 0) {
    // The new block is complete before the old one goes.
    const int64_t ChainSize = Work.GetSize() - Header.StartPosition;
    Block = TVEVMemBlock(BlobHeaderSize + ChainSize);
    EncodeI32(Block.Data(), Header.BlockSize);
    EncodeI64(Block.Data() + 4, Header.BlockCount);
    Work.SetPosition(Header.StartPosition);
    const int64_t Got = ChainSize > 0 ? Work.Read(Block.Data() + BlobHeaderSize, ChainSize) : 0;
    if (Got != ChainSize)
      throw EVEVException(10117, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                          {Header.StartPosition, Work.GetSize(), ChainSize, Got});
  }
  // The old value is freed only after the new block has been read, so a 10117 leaves the field as
  // it was. An empty stream leaves the field null.
  FreeBlob(Record, FieldNo);
  if (Block.Data()) StoreBlob(Record, FieldNo, Field, std::move(Block));
  // Cleared so that writing the same unchanged stream again does nothing.
  Value->Modified = false;
}

// A block shorter than its 12-byte header is refused with 10118.
void TVEVMemoryTableData::LoadStoredBlob(const uint8_t* Record, const TVEVFieldDef& Field,
                                         TVEVCompressedStreamHeader& Header, TVEVStream& Work) {
  const TVEVMemBlock& Block = BlobBlock(Record, Field);
  const int64_t ChainSize = Block.Size() - BlobHeaderSize;
  if (ChainSize < 0) throw EVEVException(10118, "Nil pointer occured");
  Header.BlockSize = DecodeI32(Block.Data());
  Header.BlockCount = DecodeI64(Block.Data() + 4);
  // Uncompressed values are the chain itself.
  Header.UncompressedSize = ChainSize;
  WriteStreamBuffer(Block.Data() + BlobHeaderSize, ChainSize, Work, 10120);
}

// The caller gets its own copy, header included, and gives it back through FreeBlobData; the
// table's block stays in place.
void* TVEVMemoryTableData::ReadBlobData(const uint8_t* Record, int32_t FieldNo, int64_t& Size) {
  auto Guard = LockDatabase();
  const TVEVFieldDef& Field = BlobField(Fields().FieldDefs, FieldNo);
  Size = 0;
  if (IsFieldNull(Record, FieldNo)) return nullptr;
  const TVEVMemBlock& Block = BlobBlock(Record, Field);
  TVEVMemBlock Copy(Block.Size());
  std::memcpy(Copy.Data(), Block.Data(), static_cast<size_t>(Block.Size()));
  Size = Block.Size();
  return Copy.Release();
}

// A Size of 0 or less makes the field null. A positive Size below 12, or a null Data, is refused
// before the old value is freed.
void TVEVMemoryTableData::WriteBlobData(uint8_t* Record, int32_t FieldNo, const void* Data, int64_t Size) {
  auto Guard = LockDatabase();
  const TVEVFieldDef& Field = BlobField(Fields().FieldDefs, FieldNo);
  if (Size > 0 && (!Data || Size < BlobHeaderSize))
    throw EVEVException(10121, "Invalid BLOB data size = %d", {Size});
  TVEVMemBlock Block;
  if (Size > 0) {
    Block = TVEVMemBlock(Size);
    std::memcpy(Block.Data(), Data, static_cast<size_t>(Size));
  }
  FreeBlob(Record, FieldNo);
  if (Block.Data()) StoreBlob(Record, FieldNo, Field, std::move(Block));
}

}  // namespace vev
