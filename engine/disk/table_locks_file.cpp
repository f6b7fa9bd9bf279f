// Table lock files: creating and opening them, the lock bytes of the slots, the record each slot has locked.
#include "engine/disk/table_locks_file.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/base/byte_coding.h"
#include "engine/base/vev_exception.h"
#include "engine/disk/disk_page_manager.h"

namespace vev {
namespace {

// The largest slot count whose 12 x N bytes an internal file can address.
constexpr int32_t MaxSlots = std::numeric_limits<int32_t>::max() / TVEVTableLocksFile::BytesPerSlot;

}  // namespace

TVEVTableLocksFile::TVEVTableLocksFile(TVEVDiskPageManager& Manager) : Manager(Manager) {}

int32_t TVEVTableLocksFile::CreateLocksFile(int32_t MaxConnections) {
  int32_t Slots = std::clamp(MaxConnections, 0, MaxSlots);
  auto Created = std::make_unique<TVEVInternalDBDirectAccessFile>(Manager, ptTableLocks);
  // An open file refuses a second creation with its own error.
  (File ? *File : *Created).CreateFile(Slots * BytesPerSlot);
  File = std::move(Created);
  N = Slots;
  return File->StartPageNo();
}

void TVEVTableLocksFile::OpenLocksFile(int32_t StartPageNo) {
  auto Opening = std::make_unique<TVEVInternalDBDirectAccessFile>(Manager, ptTableLocks);
  Opening->OpenFile(StartPageNo);
  // A one-page file offers its whole page; the slots are those it was made for.
  N = std::clamp(Opening->GetSize(), 0, Opening->OpenedSize()) / BytesPerSlot;
  File = std::move(Opening);
}

void TVEVTableLocksFile::DeleteLocksFile() {
  TVEVInternalDBDirectAccessFile& Direct = Opened(10483);
  Direct.DeleteFile(Direct.StartPageNo());
  File.reset();
  N = 0;
}

TVEVInternalDBDirectAccessFile& TVEVTableLocksFile::Opened(int32_t ErrorCode) {
  if (!File) throw EVEVException(ErrorCode, "Nil pointer occured");
  return *File;
}

void TVEVTableLocksFile::CheckSlot(int32_t Slot) const {
  if (Slot < 0 || Slot >= N)
    throw EVEVException(20200,
                        "Cannot set table lock. Try to repair database or to increase number of allowed connections");
}

bool TVEVTableLocksFile::LockFileMutex() { return File && File->LockFile(); }

bool TVEVTableLocksFile::UnlockFileMutex() { return File && File->UnlockFile(); }

bool TVEVTableLocksFile::SetTableLock(int32_t Slot, uint8_t Kind) {
  TVEVInternalDBDirectAccessFile& Direct = Opened(10489);
  CheckSlot(Slot);
  return Kind < TableLockByteKinds && Direct.LockByte(BytePosition(Kind, Slot));
}

bool TVEVTableLocksFile::ClearTableLock(int32_t Slot, uint8_t Kind) {
  TVEVInternalDBDirectAccessFile& Direct = Opened(10490);
  CheckSlot(Slot);
  return Kind < TableLockByteKinds && Direct.UnlockByte(BytePosition(Kind, Slot));
}

bool TVEVTableLocksFile::IsHeldByOthersIn(TVEVInternalDBDirectAccessFile& Direct, int32_t Slot, uint8_t Kind) {
  if (Kind >= TableLockByteKinds) return false;
  int32_t First = BytePosition(Kind, 0);
  return Direct.IsRegionLocked(First, Slot) || Direct.IsRegionLocked(First + Slot + 1, N - Slot - 1);
}

bool TVEVTableLocksFile::IsHeldByOthers(int32_t Slot, uint8_t Kind) {
  TVEVInternalDBDirectAccessFile& Direct = Opened(10491);
  CheckSlot(Slot);
  return IsHeldByOthersIn(Direct, Slot, Kind);
}

bool TVEVTableLocksFile::CanLock(int32_t Slot, uint8_t Kind) {
  TVEVInternalDBDirectAccessFile& Direct = Opened(10491);
  CheckSlot(Slot);
  for (uint8_t Held = 0; Held < TableLockByteKinds; ++Held)
    if (!TableLockGrantable(Held, Kind) && IsHeldByOthersIn(Direct, Slot, Held)) return false;
  return true;
}

bool TVEVTableLocksFile::LockRecordByte(int32_t Slot, TVEVRecordID Record) {
  TVEVInternalDBDirectAccessFile& Direct = Opened(10492);
  CheckSlot(Slot);
  int32_t Position = BytePosition(tlRecord, Slot);
  if (!Direct.LockByte(Position)) return false;
  uint8_t Bytes[RecordIDSize];
  EncodeI32(Bytes, Record.PageNo);
  EncodeU16(Bytes + 4, Record.SlotNo);
  try {
    Direct.DirectWriteBuffer(Bytes, RecordIDSize, RecordPosition(Slot));
  } catch (...) {
    // Without its record id the byte would announce some other record.
    Direct.UnlockByte(Position);
    throw;
  }
  return true;
}

bool TVEVTableLocksFile::UnlockRecordByte(int32_t Slot) {
  TVEVInternalDBDirectAccessFile& Direct = Opened(10493);
  CheckSlot(Slot);
  return Direct.UnlockByte(BytePosition(tlRecord, Slot));
}

bool TVEVTableLocksFile::IsRecordLockedByOthers(int32_t Slot, TVEVRecordID Record) {
  TVEVInternalDBDirectAccessFile& Direct = Opened(10494);
  CheckSlot(Slot);
  if (!IsHeldByOthersIn(Direct, Slot, tlRecord)) return false;
  // One read of every slot's record id, then a lock test only where the id
  // matches: an id counts only while its slot's byte is locked.
  std::vector<uint8_t> Stored(static_cast<size_t>(RecordIDSize) * static_cast<size_t>(N));
  int32_t Read = Direct.DirectReadBuffer(Stored.data(), RecordIDSize * N, RecordPosition(0));
  for (int32_t Other = 0; Other < N && (Other + 1) * RecordIDSize <= Read; ++Other) {
    const uint8_t* Bytes = Stored.data() + static_cast<size_t>(Other) * RecordIDSize;
    TVEVRecordID Locked{DecodeI32(Bytes), DecodeU16(Bytes + 4)};
    if (Other != Slot && Locked == Record && Direct.IsByteLocked(BytePosition(tlRecord, Other))) return true;
  }
  return false;
}

}  // namespace vev
