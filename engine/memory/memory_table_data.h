// The table data of in-memory databases: records, index pages and BLOBs in process memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/base/memory_manager.h"
#include "engine/memory/in_process_table_data.h"
#include "engine/memory/memory_record_manager.h"
#include "engine/page/memory_page_manager.h"

namespace vev {

// A memory table keeps its content for as long as its database data keeps it.
//
// BLOB values. The first 4 bytes of a BLOB field's reference hold a handle
// (1, 2, ...; 0 is none) of a block this table owns: a 12-byte header
// (BlockSize int32, BlockCount int64, little-endian) followed by the value's
// stored block chain. A handle rather than the block's address: a record
// buffer is data a caller can change, and a handle that names no block is
// refused where a wrong address would be followed.
class TVEVMemoryTableData : public TVEVInProcessTableData {
 public:
  static constexpr int32_t BlobHeaderSize = 12;

  TVEVMemoryTableData(TVEVDatabaseData* Owner, std::string Name, int32_t GrowBy);

  void CreateRecordManager() override;
  // 10025 for an empty field list.
  void CreateTable(TVEVCursor* Cursor, const TVEVFieldDefs& Fields, const TVEVIndexDefs& Indexes,
                   const TVEVConstraintDefs& Constraints) override;
  // Counters, indexes, then every BLOB and every record.
  void EmptyTable(TVEVBaseSession* Session) override;
  int64_t GetRecordPositionCount(TVEVBaseSession* Session) override;
  // Stores a modified stream's value in the field (null when empty), freeing
  // the old one. 10117 when the stream's stored form cannot be read.
  void WriteBlob(uint8_t* Record, int32_t FieldNo, TVEVStream& Blob) override;
  // 10118 for a field that names no block.
  void FreeBlob(uint8_t* Record, int32_t FieldNo) override;
  // The stored block (header and chain); nullptr and Size 0 for a null field.
  void* ReadBlobData(const uint8_t* Record, int32_t FieldNo, int64_t& Size) override;
  // Stores Data, a block as ReadBlobData gives it, as the field's value.
  void WriteBlobData(uint8_t* Record, int32_t FieldNo, const void* Data, int64_t Size) override;
  bool InsertRecord(TVEVCursor* Cursor) override { return InsertCursorRecord(Cursor); }
  bool DeleteRecord(TVEVCursor* Cursor) override { return DeleteCursorRecord(Cursor); }
  bool UpdateRecord(TVEVCursor* Cursor) override { return UpdateCursorRecord(Cursor); }
  void SetRecNoNatural(TVEVCursor* Cursor, int64_t RecordNo) override;
  int64_t GetRecNoNatural(TVEVCursor* Cursor) override;

  TVEVMemoryRecordManager& Records();
  int64_t BlobCount() const { return static_cast<int64_t>(Blobs.size()); }

  const int32_t GrowBy;

 protected:
  void LoadStoredBlob(const uint8_t* Record, const TVEVFieldDef& Field, TVEVCompressedStreamHeader& Header,
                      TVEVStream& Work) override;

 private:
  // The block a field names; 10118 when it names none.
  const TVEVMemBlock& BlobBlock(const uint8_t* Record, const TVEVFieldDef& Field) const;
  // Takes Block as the field's value.
  void StoreBlob(uint8_t* Record, int32_t FieldNo, const TVEVFieldDef& Field, TVEVMemBlock Block);

  std::unordered_map<uint32_t, TVEVMemBlock> Blobs;
  uint32_t LastBlobHandle = 0;
};

}  // namespace vev
