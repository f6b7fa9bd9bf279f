// Record pages: slot search, counting and stepping over the occupancy map, and the slot copies.
#include "engine/disk/small_record_page.h"

#include <bit>
#include <cstring>

#include "engine/base/vev_exception.h"

namespace vev {

// 64-bit arithmetic keeps the products from overflowing. For example, 4000-byte data and 100-byte
// records give 3999 × 8 / 801 = 39 records. Their map takes 5 bytes, and 39 × 100 + 5 = 3905 fits.
int32_t RecordsPerPageFor(int32_t PageDataSize, int32_t RecordSize) {
  if (PageDataSize < 1 || RecordSize < 1) return 0;
  // (D - 1) / (R + 1/8) in whole numbers: eight times both sides.
  return static_cast<int32_t>((int64_t{PageDataSize} - 1) * 8 / (int64_t{RecordSize} * 8 + 1));
}

// Rounds up to whole bytes, so 39 slots take 5 bytes.
int32_t RecordBitmapSize(int32_t RecordsPerPage) { return (RecordsPerPage + 7) / 8; }

// Up to 65536 slots are allowed, numbered 0 to 65535. The test also refuses a layout whose map
// plus slots do not fit in the data area.
TVEVSmallRecordPage::TVEVSmallRecordPage(TVEVPage* Page, int32_t RecordsPerPage, int32_t RecordSize)
    : Page(Page),
      RecordsPerPage(RecordsPerPage),
      RecordSize(RecordSize),
      BitmapSize(RecordBitmapSize(RecordsPerPage)) {
  // Slot numbers are 16-bit.
  if (RecordsPerPage < 1 || RecordsPerPage > UINT16_MAX + 1 || RecordSize < 1 ||
      int64_t{RecordSize} * RecordsPerPage + BitmapSize > Page->DataSize())
    throw EVEVException(20140, "Invalid number of records on page");
}

// Only the map is cleared. The slot bytes keep whatever they held, since no slot is in use.
void TVEVSmallRecordPage::InitEmpty() {
  std::memset(Page->GetData(), 0, static_cast<size_t>(BitmapSize));
  Page->IsDirty = true;
}

// With 39 slots, byte 4 covers slots 32 to 39. Here SlotsInByte is 7, and the mask 0x7F drops the
// bit of slot 39. Bytes before the last one have 8 or more slots and are returned whole.
uint8_t TVEVSmallRecordPage::MapByte(int32_t Byte) const {
  uint8_t Bits = Page->GetData()[Byte];
  int32_t SlotsInByte = RecordsPerPage - Byte * 8;
  if (SlotsInByte < 8) Bits &= static_cast<uint8_t>((1u << SlotsInByte) - 1);
  return Bits;
}

bool TVEVSmallRecordPage::IsInUse(uint16_t SlotNo) const {
  // The range test comes first, so the map is never read past its last byte.
  return SlotNo < RecordsPerPage && (Page->GetData()[SlotNo / 8] >> (SlotNo % 8) & 1) != 0;
}

// No range check is made here. Callers pass a slot found by FindFreeSlot or already accepted by
// IsInUse.
void TVEVSmallRecordPage::SetInUse(uint16_t SlotNo, bool InUse) {
  uint8_t& Byte = Page->GetData()[SlotNo / 8];
  uint8_t Bit = static_cast<uint8_t>(1u << (SlotNo % 8));
  Byte = InUse ? static_cast<uint8_t>(Byte | Bit) : static_cast<uint8_t>(Byte & ~Bit);
  Page->IsDirty = true;
}

uint8_t* TVEVSmallRecordPage::Slot(uint16_t SlotNo) const {
  return Page->GetData() + BitmapSize + static_cast<size_t>(SlotNo) * static_cast<size_t>(RecordSize);
}

TVEVRecordID TVEVSmallRecordPage::IDOf(int32_t SlotNo) const {
  return TVEVRecordID{Page->PageNo, static_cast<uint16_t>(SlotNo)};
}

// The raw bytes are read. countr_one gives the first zero bit, and full bytes are skipped. With 39
// slots, bytes 0 to 3 at 0xFF and byte 4 at 0x7F, the first zero is slot 39. That slot is past the
// last one, and every earlier slot is taken, so the page is full.
bool TVEVSmallRecordPage::FindFreeSlot(uint16_t& SlotNo) const {
  for (int32_t Byte = 0; Byte < BitmapSize; ++Byte) {
    uint8_t Bits = Page->GetData()[Byte];
    if (Bits == 0xFF) continue;
    int32_t Free = Byte * 8 + std::countr_one(Bits);
    if (Free >= RecordsPerPage) return false;
    SlotNo = static_cast<uint16_t>(Free);
    return true;
  }
  return false;
}

int64_t TVEVSmallRecordPage::CountRecords() const {
  int64_t Count = 0;
  // MapByte masks the last byte, so stray bits past the last slot are never counted.
  for (int32_t Byte = 0; Byte < BitmapSize; ++Byte) Count += std::popcount(MapByte(Byte));
  return Count;
}

// A negative From starts at slot 0. In the first byte, the bits below From are cleared: From 10
// gives byte 1 with mask 0xFF << 2.
int32_t TVEVSmallRecordPage::FirstInUseFrom(int32_t From) const {
  if (From < 0) From = 0;
  for (int32_t Byte = From / 8; Byte < BitmapSize; ++Byte) {
    uint8_t Bits = MapByte(Byte);
    if (Byte == From / 8) Bits &= static_cast<uint8_t>(0xFFu << (From % 8));
    if (Bits != 0) return Byte * 8 + std::countr_zero(Bits);
  }
  return -1;
}

// From is lowered to the last slot. A From of -1, as PriorRecord passes for slot 0, fails the loop
// test and gives -1. From 10 keeps slots 8 to 10 of byte 1, using mask 0xFF >> 5.
int32_t TVEVSmallRecordPage::LastInUseUpTo(int32_t From) const {
  if (From >= RecordsPerPage) From = RecordsPerPage - 1;
  for (int32_t Byte = From / 8; Byte >= 0 && From >= 0; --Byte) {
    uint8_t Bits = MapByte(Byte);
    if (Byte == From / 8) Bits &= static_cast<uint8_t>(0xFFu >> (7 - From % 8));
    // The highest set bit in the byte is at position 7 minus the count of leading zeros.
    if (Bits != 0) return Byte * 8 + 7 - std::countl_zero(Bits);
  }
  return -1;
}

TVEVRecordID TVEVSmallRecordPage::AddRecord(const uint8_t* Record) {
  uint16_t SlotNo = 0;
  if (!FindFreeSlot(SlotNo)) throw EVEVException(20141, "Cannot add record to page. Page is full");
  // The record is copied before the slot is marked. SetInUse then marks the page dirty for both
  // changes.
  std::memcpy(Slot(SlotNo), Record, static_cast<size_t>(RecordSize));
  SetInUse(SlotNo, true);
  return IDOf(SlotNo);
}

bool TVEVSmallRecordPage::UpdateRecord(const uint8_t* Record, const TVEVRecordID& RecordID) {
  if (!IsInUse(RecordID.SlotNo)) return false;
  std::memcpy(Slot(RecordID.SlotNo), Record, static_cast<size_t>(RecordSize));
  Page->IsDirty = true;
  return true;
}

bool TVEVSmallRecordPage::DeleteRecord(const TVEVRecordID& RecordID) {
  if (!IsInUse(RecordID.SlotNo)) return false;
  // Only the map bit is cleared; the slot's bytes stay on the page until it is reused.
  SetInUse(RecordID.SlotNo, false);
  return true;
}

bool TVEVSmallRecordPage::ReadRecord(const TVEVRecordID& RecordID, uint8_t* Record) const {
  if (!IsInUse(RecordID.SlotNo)) return false;
  std::memcpy(Record, Slot(RecordID.SlotNo), static_cast<size_t>(RecordSize));
  return true;
}

TVEVRecordID TVEVSmallRecordPage::FirstRecord() const {
  int32_t SlotNo = FirstInUseFrom(0);
  if (SlotNo < 0)
    throw EVEVException(20143, "Record not found. PageNo=%d, PageRecordCount=%d", {Page->PageNo, CountRecords()});
  return IDOf(SlotNo);
}

TVEVRecordID TVEVSmallRecordPage::LastRecord() const {
  int32_t SlotNo = LastInUseUpTo(RecordsPerPage - 1);
  if (SlotNo < 0) throw EVEVException(20144, "Record not found");
  return IDOf(SlotNo);
}

bool TVEVSmallRecordPage::NextRecord(TVEVRecordID& RecordID) const {
  // The step is made in 32 bits, so slot 65535 + 1 does not wrap to 0.
  int32_t SlotNo = FirstInUseFrom(int32_t{RecordID.SlotNo} + 1);
  if (SlotNo < 0) return false;
  RecordID = IDOf(SlotNo);
  return true;
}

bool TVEVSmallRecordPage::PriorRecord(TVEVRecordID& RecordID) const {
  int32_t SlotNo = LastInUseUpTo(int32_t{RecordID.SlotNo} - 1);
  if (SlotNo < 0) return false;
  RecordID = IDOf(SlotNo);
  return true;
}

// Take Index 5 with map bytes 0x0F and then 0x16. Byte 0 holds 4 records, which leaves Index 1.
// Clearing the lowest bit of 0x16 once gives 0x14, whose lowest set bit is slot 10. A negative
// Index goes straight to the throw.
TVEVRecordID TVEVSmallRecordPage::RecordByIndex(int64_t Index) const {
  if (Index >= 0) {
    for (int32_t Byte = 0; Byte < BitmapSize; ++Byte) {
      uint8_t Bits = MapByte(Byte);
      int32_t InByte = std::popcount(Bits);
      if (Index < InByte) {
        for (; Index > 0; --Index) Bits &= static_cast<uint8_t>(Bits - 1);  // drop the lowest set bit
        return IDOf(Byte * 8 + std::countr_zero(Bits));
      }
      Index -= InByte;
    }
  }
  throw EVEVException(20146, "Record not found");
}

int64_t TVEVSmallRecordPage::CountBefore(const TVEVRecordID& RecordID) const {
  // A slot number past the last slot counts every record on the page.
  int32_t Below = RecordID.SlotNo < RecordsPerPage ? RecordID.SlotNo : RecordsPerPage;
  int64_t Count = 0;
  for (int32_t Byte = 0; Byte * 8 < Below; ++Byte) {
    uint8_t Bits = MapByte(Byte);
    int32_t SlotsHere = Below - Byte * 8;
    // Only slots below Below count. For slot 10, byte 0 counts whole and byte 1 keeps mask 0x03,
    // which covers slots 8 and 9.
    if (SlotsHere < 8) Bits &= static_cast<uint8_t>((1u << SlotsHere) - 1);
    Count += std::popcount(Bits);
  }
  return Count;
}

}  // namespace vev
