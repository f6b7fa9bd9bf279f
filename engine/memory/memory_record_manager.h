// The record manager of memory tables: one array of record slots with a free map.
#pragma once

#include <cstdint>

#include "engine/base/memory_manager.h"
#include "engine/table/record_manager.h"

namespace vev {

// Records live in one array of slots, one memory record buffer per slot; the
// record ID of a record is (slot, 0). New records always go after the highest
// live slot, so natural order is insert order, and deleted slots stay holes
// until the table empties. The free map has one bit per slot, set for a slot
// that holds no record (deleted, or never used), laid out as a null bitmap.
class TVEVMemoryRecordManager : public TVEVBaseRecordManager {
 public:
  // 10011 for a record size of 0.
  TVEVMemoryRecordManager(int32_t RecordSize, int32_t GrowBy);

  void EmptyAllRecords(TVEVBaseSession* Session) override;
  // The new slot is MaxSlot + 1, or 0 in an empty table; false when the
  // slot array cannot grow. The array grows by GrowBy slots, or by half its
  // size once that is more.
  bool InsertRecord(TVEVBaseSession* Session, const uint8_t* Record, TVEVRecordID& RecordID) override;
  // False for a slot outside the live range or not live.
  bool UpdateRecord(TVEVBaseSession* Session, const uint8_t* Record, const TVEVRecordID& RecordID) override;
  bool DeleteRecord(TVEVBaseSession* Session, const TVEVRecordID& RecordID) override;
  void GetRecord(TVEVBaseSession* Session, TVEVNavigationRequest& Request) override;
  int32_t CompareRecordIDs(const TVEVRecordID& Left, const TVEVRecordID& Right) override;
  // -1 for an empty table or a slot outside the live range.
  int64_t GetApproxRecordNo(TVEVBaseSession* Session, const TVEVRecordID& RecordID) override;

  bool IsLive(int32_t Slot) const;
  // The 1-based natural number of the record in Slot; 0 when the slot holds none.
  int64_t RecordNumberOf(int32_t Slot) const;
  // The slot of the RecordNo-th (1-based) live record; -1 when there is none.
  int32_t SlotOfRecordNumber(int64_t RecordNo) const;

  int32_t Capacity = 0;
  const int32_t GrowBy;
  int32_t MinSlot = 0;
  int32_t MaxSlot = 0;
  // All bits set until the first delete: natural numbers are slot numbers.
  uint8_t NoHoles = 0xFF;

 private:
  uint8_t* SlotData(int32_t Slot) const { return Slots.Data() + static_cast<int64_t>(Slot) * RecordBufferSize; }
  void SetFree(int32_t Slot, bool Free);
  bool Grow();
  // The next live slot after Slot up to MaxSlot / the prior one down to
  // MinSlot; -1 when there is none.
  int32_t NextLive(int32_t Slot) const;
  int32_t PriorLive(int32_t Slot) const;

  TVEVMemBlock Slots;
  TVEVMemBlock FreeMap;
};

}  // namespace vev
