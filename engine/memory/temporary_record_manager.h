// The record manager of temporary tables: records in memory up to a share of the available memory, then in a spill file.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/file_stream.h"
#include "engine/base/memory_manager.h"
#include "engine/table/record_manager.h"

namespace vev {

// Append-only: records are numbered 0, 1, ... in insert order and the record
// ID of record n is (n, 0). The first MaxMemoryRecords records stay in
// memory; later ones collect in a block of RecordsPerBlock records that is
// written to a temporary spill file when full. Record r of the file part lies
// at byte (r - MaxMemoryRecords) x record size of the file. With MemoryOnly no
// file is ever made.
class TVEVTemporaryRecordManager : public TVEVBaseRecordManager {
 public:
  // AvailableMemory is the memory the engine reports free; a tenth of it may
  // hold records. 10124 for a record size of 0.
  TVEVTemporaryRecordManager(int32_t RecordSize, int32_t GrowBy, int32_t RecordsPerBlock, bool MemoryOnly,
                             int64_t AvailableMemory);

  void EmptyAllRecords(TVEVBaseSession* Session) override;
  // Appends. A block that cannot be written raises, leaving the records as
  // they were before the call.
  bool InsertRecord(TVEVBaseSession* Session, const uint8_t* Record, TVEVRecordID& RecordID) override;
  // Temporary tables are append-only: both answer false.
  bool UpdateRecord(TVEVBaseSession* Session, const uint8_t* Record, const TVEVRecordID& RecordID) override;
  bool DeleteRecord(TVEVBaseSession* Session, const TVEVRecordID& RecordID) override;
  void GetRecord(TVEVBaseSession* Session, TVEVNavigationRequest& Request) override;
  int32_t CompareRecordIDs(const TVEVRecordID& Left, const TVEVRecordID& Right) override;
  int64_t GetApproxRecordNo(TVEVBaseSession* Session, const TVEVRecordID& RecordID) override;

  // Takes back the record just appended (its keys could not be added).
  void RemoveLastRecord();
  bool HasSpillFile() const { return SpillFile != nullptr; }

  int64_t MemoryCount = 0;
  int64_t MemoryCapacity = 0;
  const int64_t MaxMemoryRecords;
  const int32_t GrowBy;
  const int32_t RecordsPerBlock;
  // Records waiting in Block for their write.
  int32_t BlockCount = 0;
  const bool MemoryOnly;

 private:
  uint8_t* MemoryRecord(int64_t N) const { return MemoryRecords.Data() + N * RecordBufferSize; }
  // Records written to the spill file so far.
  int64_t FileCount() const { return RecordCount - MemoryCount - BlockCount; }
  bool GrowMemory();
  void WriteBlock();
  // Copies record N into Record; false when it cannot be read back.
  bool ReadRecordAt(int64_t N, uint8_t* Record);

  TVEVMemBlock MemoryRecords;
  TVEVMemBlock Block;
  std::unique_ptr<TVEVFileStream> SpillFile;
};

}  // namespace vev
