// Memory record slots: insert at the end, holes on delete, natural numbers by counting live slots.
#include "engine/memory/memory_record_manager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/base/vev_exception.h"

namespace vev {
namespace {

// The number of 0 bits (live slots) of every free-map byte.
constexpr std::array<uint8_t, 256> LiveCounts = [] {
  // Built at compile time. For example, the byte 0x0F has its four low bits set (free slots) and
  // its four high bits clear, which gives 4 live slots.
  std::array<uint8_t, 256> Counts{};
  for (int Value = 0; Value < 256; ++Value) {
    int Live = 0;
    for (int Bit = 0; Bit < 8; ++Bit) Live += ((Value >> Bit) & 1) == 0;
    Counts[static_cast<size_t>(Value)] = static_cast<uint8_t>(Live);
  }
  return Counts;
}();

// Rounds up to whole bytes, computed in 64 bits so that a count near the int32 limit cannot
// overflow; 9 slots give 2 bytes.
int64_t FreeMapBytes(int32_t Slots) { return (static_cast<int64_t>(Slots) + 7) / 8; }

}  // namespace

// A GrowBy below 1 becomes 1, so Grow always adds at least one slot. A negative record size is
// refused as well.
TVEVMemoryRecordManager::TVEVMemoryRecordManager(int32_t RecordSize, int32_t GrowBy)
    : TVEVBaseRecordManager(RecordSize), GrowBy(GrowBy < 1 ? 1 : GrowBy) {
  if (RecordSize <= 0) throw EVEVException(10011, "Invalid record size = %d", {RecordSize});
}

// RecordCount is checked because an empty table also has MinSlot = MaxSlot = 0. The Capacity check
// keeps the bit read inside the free map.
bool TVEVMemoryRecordManager::IsLive(int32_t Slot) const {
  if (Slot < 0 || Slot >= Capacity || RecordCount == 0 || Slot < MinSlot || Slot > MaxSlot) return false;
  return ((FreeMap.Data()[Slot >> 3] >> (Slot & 7)) & 1) == 0;
}

// Slot 10, for example, is bit 2 of byte 1, which is mask 0x04.
void TVEVMemoryRecordManager::SetFree(int32_t Slot, bool Free) {
  uint8_t& Byte = FreeMap.Data()[Slot >> 3];
  const auto Mask = static_cast<uint8_t>(1u << (Slot & 7));
  Byte = Free ? static_cast<uint8_t>(Byte | Mask) : static_cast<uint8_t>(Byte & ~Mask);
}

bool TVEVMemoryRecordManager::Grow() {
  // At least GrowBy slots, and half the array once it is large: a fixed step
  // would copy the whole array again every GrowBy records.
  const int64_t NewCapacity =
      std::min<int64_t>(static_cast<int64_t>(Capacity) + std::max(GrowBy, Capacity / 2), std::numeric_limits<int32_t>::max());
  // With GrowBy 1000: capacity 0 grows to 1000, and 4000 grows to 6000. Once the capacity has
  // reached the int32 maximum there is no larger value, and the insert fails.
  if (NewCapacity <= Capacity) return false;
  // Taken before the resize so that only the bytes the growth adds are marked free. The free bits
  // of the old last byte are already set.
  const int64_t OldBytes = FreeMapBytes(Capacity);
  // Both arrays first, then the capacity: a failed second step leaves a
  // larger slot array that nothing uses yet.
  Slots.Resize(NewCapacity * RecordBufferSize, false);
  FreeMap.Resize(FreeMapBytes(static_cast<int32_t>(NewCapacity)), false);
  // New slots hold no record; the unused bits of the last old byte already say so.
  std::memset(FreeMap.Data() + OldBytes, 0xFF, static_cast<size_t>(FreeMapBytes(static_cast<int32_t>(NewCapacity)) - OldBytes));
  // The capacity changes only after both resizes have succeeded, so IsLive and Grow never see a
  // capacity the arrays do not cover.
  Capacity = static_cast<int32_t>(NewCapacity);
  return true;
}

// Both arrays are released, so the next insert goes to slot 0 and Grow starts again from a
// capacity of 0.
void TVEVMemoryRecordManager::EmptyAllRecords(TVEVBaseSession*) {
  Slots = TVEVMemBlock();
  FreeMap = TVEVMemBlock();
  Capacity = 0;
  RecordCount = 0;
  MinSlot = 0;
  MaxSlot = 0;
  ++ChangeCount;
}

// Holes are never reused. With live slots 0, 1, 3 and 4 (2 deleted), the new record goes to slot
// 5.
bool TVEVMemoryRecordManager::InsertRecord(TVEVBaseSession*, const uint8_t* Record, TVEVRecordID& RecordID) {
  if (!Record) return false;
  const int64_t Slot = RecordCount == 0 ? 0 : static_cast<int64_t>(MaxSlot) + 1;
  if (Slot > std::numeric_limits<int32_t>::max()) return false;
  // An exception thrown while the arrays grow becomes a false result, and the table keeps its old
  // records.
  try {
    while (Slot >= Capacity)
      if (!Grow()) return false;
  } catch (const std::exception&) {
    return false;
  }
  const auto NewSlot = static_cast<int32_t>(Slot);
  // Copies RecordBufferSize bytes, so Record must be at least one record buffer long.
  std::memcpy(SlotData(NewSlot), Record, static_cast<size_t>(RecordBufferSize));
  SetFree(NewSlot, false);
  // MinSlot moves only when the first record goes into an empty table. Inserts never go below
  // MaxSlot.
  if (RecordCount == 0) MinSlot = NewSlot;
  MaxSlot = NewSlot;
  ++RecordCount;
  ++ChangeCount;
  RecordID = {NewSlot, 0};
  return true;
}

bool TVEVMemoryRecordManager::UpdateRecord(TVEVBaseSession*, const uint8_t* Record, const TVEVRecordID& RecordID) {
  // A hole inside the live range is no record either: writing it would bring
  // back a deleted record behind the counts' back.
  if (!Record || !IsLive(RecordID.PageNo)) return false;
  std::memcpy(SlotData(RecordID.PageNo), Record, static_cast<size_t>(RecordBufferSize));
  ++ChangeCount;
  return true;
}

// Deleting a record leaves its slot as a hole. With live slots 3, 5 and 9, deleting 3 makes
// MinSlot 5, and deleting 9 makes MaxSlot 5. A middle slot changes neither bound.
bool TVEVMemoryRecordManager::DeleteRecord(TVEVBaseSession*, const TVEVRecordID& RecordID) {
  const int32_t Slot = RecordID.PageNo;
  if (!IsLive(Slot)) return false;
  SetFree(Slot, true);
  --RecordCount;
  if (RecordCount == 0) {
    MinSlot = 0;
    MaxSlot = 0;
  } else if (Slot == MinSlot) {
    MinSlot = NextLive(Slot);
  } else if (Slot == MaxSlot) {
    MaxSlot = PriorLive(Slot);
  }
  // After any delete, natural numbers are counted from the free map rather than taken from slot
  // numbers. This holds even when the delete at MaxSlot leaves no hole.
  NoHoles = 0;
  ++ChangeCount;
  return true;
}

// Slot itself need not be live, so a navigation can go on from a deleted record. A byte is skipped
// only when S is at its bit 0. From slot 5, slots 6 and 7 are tested bit by bit, and if byte 1 is
// 0xFF the scan jumps from 8 to 16.
int32_t TVEVMemoryRecordManager::NextLive(int32_t Slot) const {
  const uint8_t* Map = FreeMap.Data();
  int64_t S = static_cast<int64_t>(Slot) + 1;
  if (S < MinSlot) S = MinSlot;
  while (S <= MaxSlot) {
    // Whole bytes of holes are passed at once.
    if ((S & 7) == 0 && Map[S >> 3] == 0xFF) {
      S += 8;
      continue;
    }
    if (((Map[S >> 3] >> (S & 7)) & 1) == 0) return static_cast<int32_t>(S);
    ++S;
  }
  return -1;
}

// Mirrors NextLive: a byte of holes is skipped only when S is at its bit 7, and S -= 8 lands on
// bit 7 of the byte before.
int32_t TVEVMemoryRecordManager::PriorLive(int32_t Slot) const {
  const uint8_t* Map = FreeMap.Data();
  int64_t S = static_cast<int64_t>(Slot) - 1;
  if (S > MaxSlot) S = MaxSlot;
  while (S >= MinSlot) {
    if ((S & 7) == 7 && Map[S >> 3] == 0xFF) {
      S -= 8;
      continue;
    }
    if (((Map[S >> 3] >> (S & 7)) & 1) == 0) return static_cast<int32_t>(S);
    --S;
  }
  return -1;
}

// An empty table answers AfterLast in every mode. Next and prior move from the slot in
// Request.RecordID. Any other mode reads that exact slot.
void TVEVMemoryRecordManager::GetRecord(TVEVBaseSession*, TVEVNavigationRequest& Request) {
  if (RecordCount == 0) {
    Request.Answer(grAfterLast);
    return;
  }
  int32_t Slot = -1;
  switch (Request.GetRecordMode) {
    case grmNext:
      // Slot stays -1 here, and the check after the switch answers AfterLast.
      if (Request.AfterLast) break;
      Slot = Request.BeforeFirst ? MinSlot : NextLive(Request.RecordID.PageNo);
      if (Slot < 0) {
        Request.Answer(grAfterLast);
        return;
      }
      break;
    case grmPrior:
      if (Request.BeforeFirst) {
        Request.Answer(grBeforeFirst);
        return;
      }
      Slot = Request.AfterLast ? MaxSlot : PriorLive(Request.RecordID.PageNo);
      if (Slot < 0) {
        Request.Answer(grBeforeFirst);
        return;
      }
      break;
    default:
      Slot = Request.RecordID.PageNo;
      if (!IsLive(Slot)) {
        // Only the result code is set, with no Answer call; the request keeps its record ID.
        Request.ResultCode = grNotFound;
        return;
      }
      break;
  }
  if (Slot < 0) {
    Request.Answer(grAfterLast);
    return;
  }
  if (!Request.RecordBuffer) throw EVEVException(10019, "Error retrieving record");
  std::memcpy(Request.RecordBuffer, SlotData(Slot), static_cast<size_t>(RecordBufferSize));
  Request.RecordID = {Slot, 0};
  Request.Answer(grOk);
}

// Only the slot decides the order, because the second part of a record ID is always 0 here.
int32_t TVEVMemoryRecordManager::CompareRecordIDs(const TVEVRecordID& Left, const TVEVRecordID& Right) {
  return Left.PageNo == Right.PageNo ? 0 : (Left.PageNo > Right.PageNo ? 1 : -1);
}

// The slot need not be live. Example: MinSlot 10, MaxSlot 30, 5 records, slot 20: the share is
// 0.5, and llround(0.5 × 4) = 2 gives 3. The result always lies from 1 to RecordCount.
int64_t TVEVMemoryRecordManager::GetApproxRecordNo(TVEVBaseSession*, const TVEVRecordID& RecordID) {
  const int32_t Slot = RecordID.PageNo;
  if (RecordCount == 0 || Slot < MinSlot || Slot > MaxSlot) return -1;
  // The second test also keeps the division below from dividing by zero.
  if (RecordCount == 1 || MaxSlot == MinSlot) return 1;
  // The slot's share of the live range, spread over the records.
  const double Share = static_cast<double>(Slot - MinSlot) / static_cast<double>(MaxSlot - MinSlot);
  return static_cast<int64_t>(std::llround(Share * static_cast<double>(RecordCount - 1))) + 1;
}

// Without holes, slot 4 is record 5. Otherwise the live bits of all earlier bytes are summed, then
// the bits of the slot's own byte up to the slot. Example: if byte 0 is 0xF0 (4 live) and bits 0
// and 1 of byte 1 are live, slot 9 gives 6.
int64_t TVEVMemoryRecordManager::RecordNumberOf(int32_t Slot) const {
  if (!IsLive(Slot)) return 0;
  if (NoHoles) return static_cast<int64_t>(Slot) + 1;
  const uint8_t* Map = FreeMap.Data();
  int64_t Live = 0;
  const int32_t Byte = Slot >> 3;
  for (int32_t I = 0; I < Byte; ++I) Live += LiveCounts[Map[I]];
  for (int32_t Bit = 0; Bit <= (Slot & 7); ++Bit) Live += ((Map[Byte] >> Bit) & 1) == 0;
  return Live;
}

// The range check ensures a slot is found. Whole bytes are skipped while their live count leaves
// the total below RecordNo. With the map in the example above, RecordNo 6 skips byte 0 (4 live)
// and stops at bit 1 of byte 1, giving slot 9. Bits past Capacity are set, so they are never
// counted.
int32_t TVEVMemoryRecordManager::SlotOfRecordNumber(int64_t RecordNo) const {
  if (RecordNo < 1 || RecordNo > RecordCount) return -1;
  if (NoHoles) return static_cast<int32_t>(RecordNo - 1);
  const uint8_t* Map = FreeMap.Data();
  int64_t Live = 0;
  const int64_t Bytes = FreeMapBytes(Capacity);
  for (int64_t I = 0; I < Bytes; ++I) {
    const int32_t InByte = LiveCounts[Map[I]];
    if (Live + InByte < RecordNo) {
      Live += InByte;
      continue;
    }
    for (int32_t Bit = 0; Bit < 8; ++Bit)
      if (((Map[I] >> Bit) & 1) == 0 && ++Live == RecordNo) return static_cast<int32_t>(I * 8 + Bit);
  }
  return -1;
}

}  // namespace vev
