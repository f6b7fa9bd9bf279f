// Temporary records: a memory part, then blocks of records appended to a spill file.
#include "engine/memory/temporary_record_manager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "engine/base/vev_exception.h"

namespace vev {

// MaxMemoryRecords is a tenth of AvailableMemory divided by RecordSize. For example, 1,000,000
// bytes available and 100-byte records give 1000 records in memory. The size check runs only after
// the initializers, which is why the divisor is guarded here. GrowBy and RecordsPerBlock below 1
// become 1.
TVEVTemporaryRecordManager::TVEVTemporaryRecordManager(int32_t RecordSize, int32_t GrowBy, int32_t RecordsPerBlock,
                                                       bool MemoryOnly, int64_t AvailableMemory)
    : TVEVBaseRecordManager(RecordSize),
      MaxMemoryRecords(RecordSize > 0 ? (AvailableMemory / 10) / RecordSize : 0),
      GrowBy(GrowBy < 1 ? 1 : GrowBy),
      RecordsPerBlock(RecordsPerBlock < 1 ? 1 : RecordsPerBlock),
      MemoryOnly(MemoryOnly) {
  if (RecordSize <= 0) throw EVEVException(10124, "Invalid record size = %d", {RecordSize});
}

// Drops the memory array, the block buffer and the spill file together, so all counts restart at
// zero and the next insert rebuilds each part on demand. ChangeCount still increases, as on every
// insert and removal.
void TVEVTemporaryRecordManager::EmptyAllRecords(TVEVBaseSession*) {
  MemoryRecords = TVEVMemBlock();
  Block = TVEVMemBlock();
  SpillFile.reset();
  MemoryCount = 0;
  MemoryCapacity = 0;
  BlockCount = 0;
  RecordCount = 0;
  ++ChangeCount;
}

// For example, capacity 0 with GrowBy 16 grows to 16, and capacity 1000 grows to 1500. Without
// MemoryOnly the result is capped at MaxMemoryRecords. When the cap allows no growth at all, false
// sends InsertRecord to the spill path.
bool TVEVTemporaryRecordManager::GrowMemory() {
  // At least GrowBy slots, and half the array once it is large (see the memory record manager).
  int64_t NewCapacity = MemoryCapacity + std::max<int64_t>(GrowBy, MemoryCapacity / 2);
  if (!MemoryOnly) NewCapacity = std::min(NewCapacity, MaxMemoryRecords);
  if (NewCapacity <= MemoryCapacity) return false;
  MemoryRecords.Resize(NewCapacity * RecordBufferSize, false);
  MemoryCapacity = NewCapacity;
  return true;
}

// The block's records are already counted in RecordCount but excluded by FileCount(), so the
// position is just past the blocks written before.
void TVEVTemporaryRecordManager::WriteBlock() {
  if (BlockCount > RecordsPerBlock)
    throw EVEVException(10126, "Invalid record count = %d. Limit is %d", {BlockCount, RecordsPerBlock});
  if (!SpillFile) throw EVEVException(10130, "Nil pointer occured");
  SetStreamPosition(*SpillFile, 10125, FileCount() * RecordBufferSize);
  WriteStreamBuffer(Block.Data(), static_cast<int64_t>(BlockCount) * RecordBufferSize, *SpillFile, 10128);
}

bool TVEVTemporaryRecordManager::InsertRecord(TVEVBaseSession*, const uint8_t* Record, TVEVRecordID& RecordID) {
  // Record IDs number the records in 32 bits.
  if (!Record || RecordCount >= INT32_MAX) return false;
  // The memory part stays a prefix of the records. Capacity moves only in GrowMemory, and
  // RemoveLastRecord shrinks memory only when no file records exist. Once growth fails,
  // MemoryCount equals MemoryCapacity for good, and every later record goes to the block.
  if (MemoryCount < MemoryCapacity || ((MemoryOnly || MemoryCapacity < MaxMemoryRecords) && GrowMemory())) {
    std::memcpy(MemoryRecord(MemoryCount), Record, static_cast<size_t>(RecordBufferSize));
    ++MemoryCount;
  } else {
    // The spill file is made on the first record that does not fit in memory. Its
    // std::system_error is reported as 10129.
    if (!SpillFile) {
      try {
        SpillFile = CreateTemporaryFileStream();
      } catch (const std::system_error& Error) {
        throw EVEVException(10129, "Cannot create a temporary file: %s", {std::string(Error.what())});
      }
    }
    // The block buffer is allocated once, sized for RecordsPerBlock records, and reused after each
    // write.
    if (!Block.Data()) Block = TVEVMemBlock(static_cast<int64_t>(RecordsPerBlock) * RecordBufferSize);
    if (BlockCount == RecordsPerBlock) {
      // A failed write leaves the block full and every count as it was; the
      // next append writes the same bytes to the same place again.
      WriteBlock();
      BlockCount = 0;
    }
    std::memcpy(Block.Data() + static_cast<int64_t>(BlockCount) * RecordBufferSize, Record,
                static_cast<size_t>(RecordBufferSize));
    ++BlockCount;
  }
  // The ID is the record's 0-based position; IDs stay dense because records are never deleted.
  RecordID = {static_cast<int32_t>(RecordCount), 0};
  ++RecordCount;
  ++ChangeCount;
  return true;
}

// Three cases: the last record waits in the block, lies in memory with no file part, or went out
// with a written block. For example, with RecordsPerBlock 4, 10 in memory, 4 in the file and
// BlockCount 0, the block is read back from byte 0 and BlockCount becomes 3. The file is not
// truncated; the next WriteBlock overwrites from FileCount().
void TVEVTemporaryRecordManager::RemoveLastRecord() {
  if (RecordCount == 0) return;
  if (BlockCount > 0) {
    --BlockCount;
  } else if (RecordCount == MemoryCount) {
    --MemoryCount;
  } else {
    // The last record went out with a full block: take the block back.
    const int64_t Start = (FileCount() - RecordsPerBlock) * RecordBufferSize;
    SetStreamPosition(*SpillFile, 10125, Start);
    ReadStreamBuffer(Block.Data(), static_cast<int64_t>(RecordsPerBlock) * RecordBufferSize, *SpillFile, 10127);
    BlockCount = RecordsPerBlock - 1;
  }
  --RecordCount;
  ++ChangeCount;
}

bool TVEVTemporaryRecordManager::UpdateRecord(TVEVBaseSession*, const uint8_t*, const TVEVRecordID&) { return false; }

bool TVEVTemporaryRecordManager::DeleteRecord(TVEVBaseSession*, const TVEVRecordID&) { return false; }

// For example, with MemoryCount 1000 and FileCount() 8, N = 1010 gives InFile 10, which is at
// least 8, so the record is read from block slot 2. Callers keep N below RecordCount.
bool TVEVTemporaryRecordManager::ReadRecordAt(int64_t N, uint8_t* Record) {
  if (N < MemoryCount) {
    std::memcpy(Record, MemoryRecord(N), static_cast<size_t>(RecordBufferSize));
    return true;
  }
  const int64_t InFile = N - MemoryCount;
  if (InFile >= FileCount()) {
    std::memcpy(Record, Block.Data() + (InFile - FileCount()) * RecordBufferSize, static_cast<size_t>(RecordBufferSize));
    return true;
  }
  if (!SpillFile || SpillFile->Seek(InFile * RecordBufferSize, TSeekOrigin::Beginning) != InFile * RecordBufferSize)
    return false;
  return SpillFile->Read(Record, RecordBufferSize) == RecordBufferSize;
}

void TVEVTemporaryRecordManager::GetRecord(TVEVBaseSession*, TVEVNavigationRequest& Request) {
  if (RecordCount == 0) {
    Request.Answer(grAfterLast);
    return;
  }
  // The stored position is the current record; Next and Prior step from it unless the request sits
  // before the first or after the last record.
  int64_t N = Request.RecordID.PageNo;
  switch (Request.GetRecordMode) {
    case grmNext:
      if (Request.AfterLast) {
        Request.Answer(grAfterLast);
        return;
      }
      // A negative stored position moved forward lands on record 0.
      N = Request.BeforeFirst ? 0 : std::max<int64_t>(N + 1, 0);
      if (N >= RecordCount) {
        Request.Answer(grAfterLast);
        return;
      }
      break;
    case grmPrior:
      if (Request.BeforeFirst) {
        Request.Answer(grBeforeFirst);
        return;
      }
      // Prior from after the last record, or from a position past the end, lands on the last
      // record.
      N = Request.AfterLast ? RecordCount - 1 : std::min<int64_t>(N - 1, RecordCount - 1);
      if (N < 0) {
        Request.Answer(grBeforeFirst);
        return;
      }
      break;
    default:
      // Other modes read exactly the given record; an ID outside 0..RecordCount-1 sets grNotFound
      // without Answer.
      if (N < 0 || N >= RecordCount) {
        Request.ResultCode = grNotFound;
        return;
      }
      break;
  }
  if (!Request.RecordBuffer || !ReadRecordAt(N, Request.RecordBuffer))
    throw EVEVException(10127, "Error retrieving record");
  Request.RecordID = {static_cast<int32_t>(N), 0};
  Request.Answer(grOk);
}

int32_t TVEVTemporaryRecordManager::CompareRecordIDs(const TVEVRecordID& Left, const TVEVRecordID& Right) {
  return Left.PageNo == Right.PageNo ? 0 : (Left.PageNo > Right.PageNo ? 1 : -1);
}

// Gives the 1-based record number, -1 for an ID outside the table.
int64_t TVEVTemporaryRecordManager::GetApproxRecordNo(TVEVBaseSession*, const TVEVRecordID& RecordID) {
  if (RecordID.PageNo < 0 || RecordID.PageNo >= RecordCount) return -1;
  return static_cast<int64_t>(RecordID.PageNo) + 1;
}

}  // namespace vev
