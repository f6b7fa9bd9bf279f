// The record bitmap: the set of a table's records that pass a cursor's filter, one bit per position.
#include "engine/table/record_bitmap.h"

#include <limits>

#include "engine/base/vev_exception.h"
#include "engine/table/table_data.h"

namespace vev {

namespace {

// Bit positions are 32-bit; a table data answering beyond that is refused
// rather than truncated onto another record's bit.
int32_t CheckedPosition(int64_t Position, int32_t Code) {
  if (Position < 0 || Position >= std::numeric_limits<int32_t>::max())
    throw EVEVException(Code, "Invalid bit no");
  return static_cast<int32_t>(Position);
}

}  // namespace

void TVEVRecordBitmap::SizeToPositionCount(TVEVBaseSession* Session) {
  if (!TableData) throw EVEVException(30481, "Nil pointer occured");
  const int64_t Count = TableData->GetRecordPositionCount(Session);
  Bits.SetSize(Count == 0 ? 0 : CheckedPosition(Count - 1, 30483) + 1);
  Bits.ClearAll();
}

int32_t TVEVRecordBitmap::PositionOf(const TVEVRecordID& RecordID) {
  if (!TableData) throw EVEVException(30484, "Nil pointer occured");
  return CheckedPosition(TableData->RecordIDToPosition(RecordID), 30485);
}

void TVEVRecordBitmap::SetRecordBit(const TVEVRecordID& RecordID, bool Value) {
  const int32_t Position = PositionOf(RecordID);
  if (Position >= Bits.BitCount()) {
    if (!Value) return;
    Bits.SetSize(Position + 1);
  }
  Bits.SetBit(Position, Value);
}

bool TVEVRecordBitmap::RecordBit(const TVEVRecordID& RecordID) {
  const int32_t Position = PositionOf(RecordID);
  return Position < Bits.BitCount() && Bits.GetBit(Position);
}

TVEVRecordID TVEVRecordBitmap::RecordAtSetBit(int32_t K) {
  if (!TableData) throw EVEVException(30486, "Nil pointer occured");
  TVEVRecordID RecordID;
  TableData->PositionToRecordID(Bits.SelectSetBit(K), RecordID);
  return RecordID;
}

bool TVEVRecordBitmap::IsStale() const {
  return !TableData || !TableData->RecordManager || TableData->RecordManager->ChangeCount != ChangeCount;
}

void TVEVRecordBitmap::MarkInStep() {
  if (!TableData || !TableData->RecordManager) throw EVEVException(30487, "Nil pointer occured");
  ChangeCount = TableData->RecordManager->ChangeCount;
}

}  // namespace vev
