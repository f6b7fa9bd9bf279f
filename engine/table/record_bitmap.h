// The record bitmap: the set of a table's records that pass a cursor's filter, one bit per position.
#pragma once

#include <cstdint>

#include "engine/meta/bits_array.h"
#include "engine/meta/record_id.h"

namespace vev {

class TVEVBaseSession;
class TVEVTableData;

// Positions are the table data's natural positions (or, with IndexPositions,
// the positions of the cursor's index). The bitmap is stale once the record
// manager's ChangeCount has moved away from the one it was built with.
class TVEVRecordBitmap {
 public:
  explicit TVEVRecordBitmap(TVEVTableData* Owner) : TableData(Owner) {}
  TVEVRecordBitmap(const TVEVRecordBitmap&) = delete;
  TVEVRecordBitmap& operator=(const TVEVRecordBitmap&) = delete;

  // As many bits as the table has positions, all clear.
  void SizeToPositionCount(TVEVBaseSession* Session);
  // Sets or clears the bit of a record; the array grows when the record's
  // position lies beyond it.
  void SetRecordBit(const TVEVRecordID& RecordID, bool Value);
  bool RecordBit(const TVEVRecordID& RecordID);
  int32_t CountSetBits() { return Bits.CountSetBits(); }
  // The record at the K-th set bit (0-based). 10428 when K is not below the count.
  TVEVRecordID RecordAtSetBit(int32_t K);
  // The next / prior set position after / before Position (with FromEnd: the
  // first / last one); -1 when there is none.
  int32_t NextSetBit(int32_t Position, bool FromEnd = false) const {
    return Bits.FindNextSet(FromEnd, true, Position);
  }
  int32_t PriorSetBit(int32_t Position, bool FromEnd = false) const {
    return Bits.FindNextSet(FromEnd, false, Position);
  }
  void ClearAll() { Bits.ClearAll(); }
  // True when the record manager has changed records since ChangeCount was taken.
  bool IsStale() const;
  // Takes the record manager's current ChangeCount.
  void MarkInStep();

  TVEVBitsArray Bits;
  TVEVTableData* const TableData;
  uint8_t Active = 0;
  uint8_t IndexPositions = 0;
  // The record manager's ChangeCount when the bitmap was built.
  int32_t ChangeCount = -1;

 private:
  int32_t PositionOf(const TVEVRecordID& RecordID);
};

}  // namespace vev
