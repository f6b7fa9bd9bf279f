// Temporary tables: creation, append-only records, emptying, BLOB values appended to one stream.
#include "engine/memory/temporary_table_data.h"

#include <algorithm>
#include <cstring>

#include "engine/base/byte_coding.h"
#include "engine/base/compressed_blob_stream.h"
#include "engine/base/temporary_stream.h"
#include "engine/base/vev_exception.h"
#include "engine/memory/blob_field.h"
#include "engine/table/base_session.h"
#include "engine/table/database_data.h"
#include "engine/table/record_layout.h"
#include "engine/table/table_blob_stream.h"
#include "engine/table/table_cursor.h"

namespace vev {
namespace {

// One megabyte: the copy block of the in-memory BLOB stream.
constexpr int32_t MemoryBlobStreamBlockSize = 1048576;

}  // namespace

// The page manager gets the same file switch and the same AvailableMemory, so index pages take
// their own tenth. DisableTempFiles is stored as 0 or 1 and read later by CreateRecordManager and
// MakeBlobStream.
TVEVTemporaryTableData::TVEVTemporaryTableData(TVEVDatabaseData* Owner, std::string Name, int32_t GrowBy,
                                               int32_t RecordsPerBlock, bool DisableFiles, int64_t AvailableMemory)
    : TVEVInProcessTableData(Owner, std::move(Name),
                             std::make_unique<TVEVTemporaryPageManager>(DisableFiles, AvailableMemory)),
      GrowBy(GrowBy),
      RecordsPerBlock(RecordsPerBlock),
      AvailableMemory(AvailableMemory) {
  DisableTempFiles = DisableFiles ? 1 : 0;
}

// The static_cast relies on CreateRecordManager having made the record manager; before that, this
// raises 30651.
TVEVTemporaryRecordManager& TVEVTemporaryTableData::Records() {
  if (!RecordManager) throw EVEVException(30651, "Nil pointer occured");
  return static_cast<TVEVTemporaryRecordManager&>(*RecordManager);
}

// The record manager takes the in-memory record size from the field definitions, along with this
// table's growth, block and memory settings.
void TVEVTemporaryTableData::CreateRecordManager() {
  RecordManager = std::make_unique<TVEVTemporaryRecordManager>(
      Fields().FieldDefs.MemoryRecordSize(), GrowBy, RecordsPerBlock, DisableTempFiles != 0, AvailableMemory);
}

// Replacing the stream discards every stored BLOB value at once, which EmptyTable relies on. With
// temporary files disabled, values stay in a memory stream copied in 1 MB blocks.
void TVEVTemporaryTableData::MakeBlobStream() {
  if (DisableTempFiles) {
    auto Memory = std::make_unique<TVEVMemoryStream>();
    Memory->BlockSize = MemoryBlobStreamBlockSize;
    BlobStream = std::move(Memory);
  } else {
    BlobStream = std::make_unique<TVEVTemporaryStream>();
  }
}

void TVEVTemporaryTableData::CreateTable(TVEVCursor* Cursor, const TVEVFieldDefs& Fields,
                                         const TVEVIndexDefs& Indexes, const TVEVConstraintDefs& Constraints) {
  if (Fields.Count() == 0) throw EVEVException(10132, "Error creating table - no fields were specified");
  CreateStorage(Cursor, Fields, Indexes, Constraints);
  // Only tables with a BLOB field get a stream. Elsewhere BlobStream stays null, and the BLOB
  // methods raise 30652 or 30653.
  if (FieldManager->HasBlobFields()) MakeBlobStream();
}

// Under the database lock: a fresh BLOB stream (only if one existed), the base emptying, then the
// records, then a commit matching whether the session is in a transaction.
void TVEVTemporaryTableData::EmptyTable(TVEVBaseSession* Session) {
  auto Guard = LockDatabase();
  if (BlobStream) MakeBlobStream();
  TVEVTableData::EmptyTable(Session);
  Records().EmptyAllRecords(Session);
  CommitChanges(Session, Session->InTransaction);
}

int64_t TVEVTemporaryTableData::GetRecordPositionCount(TVEVBaseSession*) {
  auto Guard = LockDatabase();
  // Records are numbered densely from 0, so the count of positions is RecordCount.
  return Records().RecordCount;
}

bool TVEVTemporaryTableData::DeleteRecord(TVEVCursor*) { return false; }

bool TVEVTemporaryTableData::UpdateRecord(TVEVCursor*) { return false; }

// Undo can only drop the newest record, so it assumes the insert being undone was the last append;
// the record ID is not used.
void TVEVTemporaryTableData::UndoInsert(TVEVBaseSession*, const TVEVRecordID&) { Records().RemoveLastRecord(); }

// RecordNo is clamped to 1..Count and made 0-based. For example, 0 reads record ID 0, and 7 with 5
// records reads ID 4. An empty table just sets EOF without reading.
void TVEVTemporaryTableData::SetRecNoNatural(TVEVCursor* Cursor, int64_t RecordNo) {
  auto Guard = LockDatabase();
  const int64_t Count = Records().RecordCount;
  if (Count == 0) {
    Cursor->AtBOF = false;
    Cursor->AtEOF = true;
    return;
  }
  const TVEVRecordID RecordID{static_cast<int32_t>(std::clamp<int64_t>(RecordNo, 1, Count) - 1), 0};
  if (!Cursor->CurrentRecord || !ReadRecord(Cursor->Session, RecordID, Cursor->CurrentRecord))
    throw EVEVException(10127, "Error retrieving record");
  Cursor->CurrentBookmark = RecordID;
  Cursor->AtBOF = false;
  Cursor->AtEOF = false;
}

// The inverse of SetRecNoNatural: bookmark n gives n + 1. The result is 0 at BOF or EOF, or for a
// bookmark beyond the current count, such as after emptying.
int64_t TVEVTemporaryTableData::GetRecNoNatural(TVEVCursor* Cursor) {
  auto Guard = LockDatabase();
  if (Cursor->AtBOF || Cursor->AtEOF) return 0;
  const int64_t N = Cursor->CurrentBookmark.PageNo;
  return N >= 0 && N < Records().RecordCount ? N + 1 : 0;
}

// BLOBs.

int64_t TVEVTemporaryTableData::AppendBlob(const uint8_t* Descriptor, TVEVStream* Source, const uint8_t* Bytes,
                                           int64_t ChainSize) {
  if (!BlobStream) throw EVEVException(30652, "Nil pointer occured");
  // The value starts at the current end of the stream, and this offset is what the record stores.
  const int64_t Offset = BlobStream->Seek(0, TSeekOrigin::End);
  try {
    WriteStreamBuffer(Descriptor, BlobDescriptorSize, *BlobStream, 10142);
    if (Bytes) {
      WriteStreamBuffer(Bytes, ChainSize, *BlobStream, 10143);
    } else {
      // Without Bytes, the chain is copied from Source's current position in chunks of at most
      // DefaultBlockSize. The floor of 1 keeps the buffer non-empty when ChainSize is 0; then the
      // loop does not run and only the descriptor is written.
      TVEVMemBlock Chunk(std::min<int64_t>(std::max<int64_t>(ChainSize, 1), TVEVStream::DefaultBlockSize));
      for (int64_t Left = ChainSize; Left > 0;) {
        const int64_t Part = std::min<int64_t>(Left, Chunk.Size());
        ReadStreamBuffer(Chunk.Data(), Part, *Source, 10117);
        WriteStreamBuffer(Chunk.Data(), Part, *BlobStream, 10143);
        Left -= Part;
      }
    }
  } catch (...) {
    // Nothing refers to the partial value; cutting it keeps the stream tidy.
    try {
      // A failure to truncate is swallowed, so the error that stopped the append is the one
      // rethrown.
      BlobStream->SetSize(Offset);
    } catch (const std::exception&) {
    }
    throw;
  }
  return Offset;
}

int64_t TVEVTemporaryTableData::LocateBlob(const uint8_t* Record, const TVEVFieldDef& Field, uint8_t* Descriptor,
                                           int64_t& Offset) {
  if (!BlobStream) throw EVEVException(30653, "Nil pointer occured");
  Offset = DecodeI64(Record + Field.MemoryOffset);
  const int64_t Size = BlobStream->GetSize();
  // The whole 20-byte descriptor must lie inside the stream. For example, with a size of 100,
  // offset 80 passes and 81 raises 10141.
  if (Offset < 0 || Offset > Size - BlobDescriptorSize)
    throw EVEVException(10141, "Cannot set stream position to %d. Position = %d, Size = %d",
                        {Offset, BlobStream->GetPosition(), Size});
  SetStreamPosition(*BlobStream, 10141, Offset);
  ReadStreamBuffer(Descriptor, BlobDescriptorSize, *BlobStream, 10144);
  // The descriptor fills the header at bytes 0, 4 and 12, and the chain starts right after it.
  TVEVCompressedStreamHeader Header = NewBlobHeader(Field);
  Header.BlockSize = DecodeI32(Descriptor);
  Header.BlockCount = DecodeI64(Descriptor + 4);
  Header.UncompressedSize = DecodeI64(Descriptor + 12);
  Header.StartPosition = Offset + BlobDescriptorSize;
  if (Header.CompressionAlgorithm == 0) {
    // An uncompressed chain is exactly UncompressedSize bytes long, and it must end within the
    // stream.
    if (Header.UncompressedSize < 0 || Header.UncompressedSize > Size - Header.StartPosition)
      throw EVEVException(10145, "Stream size = %d too small. Should be at least = %d",
                          {Size, Header.StartPosition + Header.UncompressedSize});
    return Header.UncompressedSize;
  }
  // The chain's length is where its last block ends; opening it checks every block header.
  TVEVCompressedBLOBStream Chain(*BlobStream, false, false, Header);
  const auto& Blocks = Chain.BlockHeaders();
  // An empty block list means a chain of length 0.
  if (Blocks.Count() == 0) return 0;
  const auto& Last = Blocks[Blocks.Count() - 1];
  // For example, a last block at 500 with NextBlockOffset 40 ends at 540; with StartPosition 120
  // the chain is 420 bytes.
  const int64_t End = Last.Position + Last.Header.NextBlockOffset;
  if (End > Size) throw EVEVException(10145, "Stream size = %d too small. Should be at least = %d", {Size, End});
  return End - Header.StartPosition;
}

void TVEVTemporaryTableData::WriteBlob(uint8_t* Record, int32_t FieldNo, TVEVStream& Blob) {
  auto Guard = LockDatabase();
  // Only table BLOB streams carry the header and work stream used here. An unmodified value
  // appends nothing and keeps the record's reference.
  auto* Value = dynamic_cast<TVEVTableBlobStream*>(&Blob);
  if (!Value) throw EVEVException(10605, "Invalid BLOB stream");
  if (!Value->Modified) return;
  const TVEVFieldDef& Field = BlobField(Fields().FieldDefs, FieldNo);
  // An empty value is stored as a null field, with nothing appended.
  if (Value->GetSize() == 0) {
    SetFieldNull(Record, FieldNo, true);
    Value->Modified = false;
    return;
  }
  const TVEVCompressedStreamHeader& Header = Value->Header();
  uint8_t Descriptor[BlobDescriptorSize];
  EncodeI32(Descriptor, Header.BlockSize);
  EncodeI64(Descriptor + 4, Header.BlockCount);
  EncodeI64(Descriptor + 12, Header.UncompressedSize);
  TVEVStream& Work = Value->Work();
  // The chain is the work stream from StartPosition to its end. The previous value's bytes stay in
  // BlobStream unreferenced, since appends never overwrite.
  Work.SetPosition(Header.StartPosition);
  const int64_t Offset = AppendBlob(Descriptor, &Work, nullptr, Work.GetSize() - Header.StartPosition);
  // The whole reference is zeroed before the offset goes into its first 8 bytes, so the remaining
  // bytes are always zero.
  std::memset(Record + Field.MemoryOffset, 0, static_cast<size_t>(Field.MemorySize));
  EncodeI64(Record + Field.MemoryOffset, Offset);
  SetFieldNull(Record, FieldNo, false);
  Value->Modified = false;
}

void TVEVTemporaryTableData::LoadStoredBlob(const uint8_t* Record, const TVEVFieldDef& Field,
                                            TVEVCompressedStreamHeader& Header, TVEVStream& Work) {
  uint8_t Descriptor[BlobDescriptorSize];
  int64_t Offset = 0;
  // LocateBlob has already checked the offset and the chain's end against the stream size before
  // this read.
  const int64_t ChainSize = LocateBlob(Record, Field, Descriptor, Offset);
  Header.BlockSize = DecodeI32(Descriptor);
  Header.BlockCount = DecodeI64(Descriptor + 4);
  Header.UncompressedSize = DecodeI64(Descriptor + 12);
  SetStreamPosition(*BlobStream, 10141, Offset + BlobDescriptorSize);
  // The whole chain is read into memory, then written to Work at Work's current position. The
  // floor of 1 avoids a zero-size block.
  TVEVMemBlock Chain(std::max<int64_t>(ChainSize, 1));
  ReadStreamBuffer(Chain.Data(), ChainSize, *BlobStream, 10144);
  WriteStreamBuffer(Chain.Data(), ChainSize, Work, 10606);
}

void* TVEVTemporaryTableData::ReadBlobData(const uint8_t* Record, int32_t FieldNo, int64_t& Size) {
  auto Guard = LockDatabase();
  const TVEVFieldDef& Field = BlobField(Fields().FieldDefs, FieldNo);
  Size = 0;
  if (IsFieldNull(Record, FieldNo)) return nullptr;
  uint8_t Descriptor[BlobDescriptorSize];
  int64_t Offset = 0;
  const int64_t ChainSize = LocateBlob(Record, Field, Descriptor, Offset);
  // The caller owns the released buffer. It holds the descriptor, then the chain; for example, a
  // 300-byte chain gives Size 320. WriteBlobData accepts this form.
  TVEVMemBlock Copy(BlobDescriptorSize + ChainSize);
  std::memcpy(Copy.Data(), Descriptor, BlobDescriptorSize);
  SetStreamPosition(*BlobStream, 10141, Offset + BlobDescriptorSize);
  ReadStreamBuffer(Copy.Data() + BlobDescriptorSize, ChainSize, *BlobStream, 10144);
  Size = Copy.Size();
  return Copy.Release();
}

void TVEVTemporaryTableData::WriteBlobData(uint8_t* Record, int32_t FieldNo, const void* Data, int64_t Size) {
  auto Guard = LockDatabase();
  const TVEVFieldDef& Field = BlobField(Fields().FieldDefs, FieldNo);
  // Size 0 stores a null field. Otherwise the first 20 bytes are appended as the descriptor, as
  // given, and the rest as the chain.
  if (Size == 0) {
    SetFieldNull(Record, FieldNo, true);
    return;
  }
  if (!Data || Size < BlobDescriptorSize) throw EVEVException(10607, "Invalid BLOB data size = %d", {Size});
  const auto* Bytes = static_cast<const uint8_t*>(Data);
  const int64_t Offset = AppendBlob(Bytes, nullptr, Bytes + BlobDescriptorSize, Size - BlobDescriptorSize);
  std::memset(Record + Field.MemoryOffset, 0, static_cast<size_t>(Field.MemorySize));
  EncodeI64(Record + Field.MemoryOffset, Offset);
  SetFieldNull(Record, FieldNo, false);
}

}  // namespace vev
