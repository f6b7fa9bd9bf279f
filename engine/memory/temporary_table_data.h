// The table data of the temporary database: append-only work tables that spill to temporary files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/stream.h"
#include "engine/memory/in_process_table_data.h"
#include "engine/memory/temporary_page_manager.h"
#include "engine/memory/temporary_record_manager.h"

namespace vev {

// Records and index pages stay in memory up to a tenth of the available
// memory each and spill to temporary files beyond it (never with
// DisableTempFiles). Records can only be added.
//
// BLOB values are appended to one stream, BlobStream: a 20-byte descriptor
// (BlockSize int32, BlockCount int64, UncompressedSize int64, little-endian)
// followed by the value's block chain. The first 8 bytes of the field's
// reference hold the descriptor's offset.
class TVEVTemporaryTableData : public TVEVInProcessTableData {
 public:
  static constexpr int32_t BlobDescriptorSize = 20;

  // AvailableMemory: what the engine reports free, read once here; a tenth
  // of it may hold records and another tenth index pages.
  TVEVTemporaryTableData(TVEVDatabaseData* Owner, std::string Name, int32_t GrowBy, int32_t RecordsPerBlock,
                         bool DisableFiles, int64_t AvailableMemory);

  void CreateRecordManager() override;
  // 10132 for an empty field list.
  void CreateTable(TVEVCursor* Cursor, const TVEVFieldDefs& Fields, const TVEVIndexDefs& Indexes,
                   const TVEVConstraintDefs& Constraints) override;
  // The BLOB stream, counters and indexes, the records, the pages.
  void EmptyTable(TVEVBaseSession* Session) override;
  int64_t GetRecordPositionCount(TVEVBaseSession* Session) override;
  void WriteBlob(uint8_t* Record, int32_t FieldNo, TVEVStream& Blob) override;
  // The descriptor and the chain; nullptr and Size 0 for a null field.
  void* ReadBlobData(const uint8_t* Record, int32_t FieldNo, int64_t& Size) override;
  // Appends Data, as ReadBlobData gives it, as the field's value.
  void WriteBlobData(uint8_t* Record, int32_t FieldNo, const void* Data, int64_t Size) override;
  bool InsertRecord(TVEVCursor* Cursor) override { return InsertCursorRecord(Cursor); }
  // Append-only: both answer false and change nothing.
  bool DeleteRecord(TVEVCursor* Cursor) override;
  bool UpdateRecord(TVEVCursor* Cursor) override;
  void SetRecNoNatural(TVEVCursor* Cursor, int64_t RecordNo) override;
  int64_t GetRecNoNatural(TVEVCursor* Cursor) override;

  TVEVTemporaryRecordManager& Records();
  TVEVTemporaryPageManager& TemporaryPages() { return static_cast<TVEVTemporaryPageManager&>(*Pages); }

  const int32_t GrowBy;
  const int32_t RecordsPerBlock;
  const int64_t AvailableMemory;
  std::unique_ptr<TVEVStream> BlobStream;

 protected:
  void UndoInsert(TVEVBaseSession* Session, const TVEVRecordID& RecordID) override;
  void LoadStoredBlob(const uint8_t* Record, const TVEVFieldDef& Field, TVEVCompressedStreamHeader& Header,
                      TVEVStream& Work) override;

 private:
  void MakeBlobStream();
  // Appends one stored value (descriptor, then Chain bytes of Source from
  // its position) and returns its offset; the stream is cut back when that fails.
  int64_t AppendBlob(const uint8_t* Descriptor, TVEVStream* Source, const uint8_t* Bytes, int64_t ChainSize);
  // The offset of a field's value, checked against the stream; its
  // descriptor read into Descriptor and its chain size returned.
  int64_t LocateBlob(const uint8_t* Record, const TVEVFieldDef& Field, uint8_t* Descriptor, int64_t& Offset);
};

}  // namespace vev
