// Record pages: fixed-size record slots behind an occupancy map, and the geometry that sizes them.
//
// Record page (page type 10; offsets within the page's data area):
//
//   offset                      size         content
//   0                           BitmapSize   occupancy map: slot i is in use when bit
//                                            (i mod 8) of byte (i div 8) is 1
//   BitmapSize + i x RecordSize RecordSize   slot i, for i = 0 .. RecordsPerPage - 1
//
// Every record costs its size plus one bit of the map, and one byte is kept
// for rounding the map up: RecordsPerPage = trunc((PageDataSize - 1) /
// (RecordSize + 1/8)), BitmapSize = ceil(RecordsPerPage / 8). Map bits of
// slots at or past RecordsPerPage mean nothing and are never read.
#pragma once

#include <cstdint>

#include "engine/meta/record_id.h"
#include "engine/page/page.h"

namespace vev {

// Records of RecordSize bytes that fit one data area of PageDataSize bytes;
// 0 when not even one does.
int32_t RecordsPerPageFor(int32_t PageDataSize, int32_t RecordSize);
int32_t RecordBitmapSize(int32_t RecordsPerPage);

// Reads and changes the slots of one pinned record page; it neither pins nor
// owns the page. Slot numbers past the page's slots are simply not in use.
class TVEVSmallRecordPage {
 public:
  // Throws 20140 when the data area cannot hold the map and the slots.
  TVEVSmallRecordPage(TVEVPage* Page, int32_t RecordsPerPage, int32_t RecordSize);

  // Clears the occupancy map of a page that has just been allocated.
  void InitEmpty();
  // The first slot not in use; false when the page is full.
  bool FindFreeSlot(uint16_t& SlotNo) const;
  int64_t CountRecords() const;
  bool IsInUse(uint16_t SlotNo) const;
  // Takes the first free slot (20141 when the page is full), copies the
  // record in and marks the page dirty.
  TVEVRecordID AddRecord(const uint8_t* Record);
  // Each answers whether the slot was in use; only then is anything copied
  // or changed.
  bool UpdateRecord(const uint8_t* Record, const TVEVRecordID& RecordID);
  bool DeleteRecord(const TVEVRecordID& RecordID);
  bool ReadRecord(const TVEVRecordID& RecordID, uint8_t* Record) const;
  // The lowest / highest slot in use; 20143 / 20144 on an empty page.
  TVEVRecordID FirstRecord() const;
  TVEVRecordID LastRecord() const;
  // Moves RecordID to the next higher / lower slot in use; false at the end.
  bool NextRecord(TVEVRecordID& RecordID) const;
  bool PriorRecord(TVEVRecordID& RecordID) const;
  // The Index-th slot in use, counted from 0; 20146 when there are fewer.
  TVEVRecordID RecordByIndex(int64_t Index) const;
  // Slots in use below the record's slot.
  int64_t CountBefore(const TVEVRecordID& RecordID) const;

  int32_t PageNo() const { return Page->PageNo; }

 private:
  void SetInUse(uint16_t SlotNo, bool InUse);
  uint8_t* Slot(uint16_t SlotNo) const;
  // The map byte of Byte with the bits of slots past the last one cleared.
  uint8_t MapByte(int32_t Byte) const;
  // The first slot in use at or above From; -1 when none is.
  int32_t FirstInUseFrom(int32_t From) const;
  // The last slot in use at or below From; -1 when none is.
  int32_t LastInUseUpTo(int32_t From) const;
  TVEVRecordID IDOf(int32_t SlotNo) const;

  TVEVPage* Page;
  int32_t RecordsPerPage;
  int32_t RecordSize;
  int32_t BitmapSize;
};

}  // namespace vev
