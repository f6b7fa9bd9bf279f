// Record storage of a table: the abstract record manager and the navigation request it answers.
#pragma once

#include <cstdint>

#include "engine/meta/record_id.h"

namespace vev {

class TVEVBaseSession;

// Navigation modes.
constexpr uint8_t grmCurrent = 0;
constexpr uint8_t grmNext = 1;
constexpr uint8_t grmPrior = 2;

// Navigation results.
constexpr uint8_t grOk = 0;
constexpr uint8_t grBeforeFirst = 1;
constexpr uint8_t grAfterLast = 2;
constexpr uint8_t grNotFound = 3;

// One step through a table, passed to GetRecord of record managers and
// indexes. RecordID, BeforeFirst and AfterLast go in and come back out.
struct TVEVNavigationRequest {
  uint8_t GetRecordMode = grmCurrent;
  // -1: natural order.
  int32_t IndexID = -1;
  TVEVRecordID RecordID;
  // A memory record buffer that receives the record.
  uint8_t* RecordBuffer = nullptr;
  uint8_t BeforeFirst = 0;
  uint8_t AfterLast = 0;
  // grOk positioned on a record, grBeforeFirst, grAfterLast, grNotFound.
  uint8_t ResultCode = grOk;

  // Sets ResultCode and the end flags that go with it.
  void Answer(uint8_t Code) {
    ResultCode = Code;
    BeforeFirst = Code == grBeforeFirst ? 1 : 0;
    AfterLast = Code == grAfterLast ? 1 : 0;
  }
};

// Keeps a table's records; one implementation per storage kind. Records come
// in and go out as memory record buffers of RecordBufferSize bytes.
class TVEVBaseRecordManager {
 public:
  explicit TVEVBaseRecordManager(int32_t BufferSize) : RecordBufferSize(BufferSize) {}
  TVEVBaseRecordManager(const TVEVBaseRecordManager&) = delete;
  TVEVBaseRecordManager& operator=(const TVEVBaseRecordManager&) = delete;
  virtual ~TVEVBaseRecordManager() = default;

  // In slot order.
  virtual void EmptyAllRecords(TVEVBaseSession* Session) = 0;
  // Stores a new record and returns its ID; true on success.
  virtual bool InsertRecord(TVEVBaseSession* Session, const uint8_t* Record, TVEVRecordID& RecordID) = 0;
  virtual bool UpdateRecord(TVEVBaseSession* Session, const uint8_t* Record, const TVEVRecordID& RecordID) = 0;
  virtual bool DeleteRecord(TVEVBaseSession* Session, const TVEVRecordID& RecordID) = 0;
  // Reads a record in natural order.
  virtual void GetRecord(TVEVBaseSession* Session, TVEVNavigationRequest& Request) = 0;
  // 1 when Left comes after Right in natural order, -1 before, 0 the same.
  virtual int32_t CompareRecordIDs(const TVEVRecordID& Left, const TVEVRecordID& Right) = 0;
  // An approximate 1-based natural position, for scroll positions.
  virtual int64_t GetApproxRecordNo(TVEVBaseSession* Session, const TVEVRecordID& RecordID) = 0;

  int64_t RecordCount = 0;
  // Increased by every record change; record bitmaps and temporary indexes
  // compare it with the value they were built with to see that they are stale.
  int32_t ChangeCount = 0;
  // The memory record size.
  int32_t RecordBufferSize = 0;
};

}  // namespace vev
