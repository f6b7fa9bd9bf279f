// A table's lock file: the lock bytes of every connection slot and the record each slot has locked.
//
// A direct internal file of page type 7, 12 x N content bytes, where N is the
// number of connection slots the database had when the table was created.
// Its StartPageNo is the table's lock id. Content layout, for slot s (0 <= s < N):
//
//   position           size  meaning
//   k x N + s          1     lock byte of kind k (0 to 5) held by slot s
//   6 x N + 6 x s      6     the record slot s has locked: i32 page, u16 slot
//
// Only the locks of the bytes count, never their values; the record id is
// valid while the slot's kind 5 byte is locked. Kind 6 (exclusive) has no
// byte: its holder keeps the file lock (byte 0 of the first page). Otherwise
// the file lock is a short mutex around every change of the lock bytes, so
// that testing compatibility and taking a byte are one step for every process.
//
// Lock bytes belong to the database file's open file description: they vanish
// when the process ends or closes the file. A lock test also answers "locked"
// for a byte held through this process's own file, so that two slots of one
// process exclude each other like two processes.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/disk/direct_internal_file.h"
#include "engine/disk/table_lock_kinds.h"
#include "engine/meta/record_id.h"

namespace vev {

class TVEVTableLocksFile {
 public:
  // Bytes per connection slot: six lock bytes and a record id.
  static constexpr int32_t BytesPerSlot = 12;
  static constexpr int32_t RecordIDSize = 6;

  explicit TVEVTableLocksFile(TVEVDiskPageManager& Manager);

  // Creates the file for MaxConnections slots in the system session, which
  // must commit before the file is used; returns its StartPageNo. This is the
  // step a new table's files are made with.
  int32_t CreateLocksFile(int32_t MaxConnections);
  // Opens an existing file; N is its stored size div 12, at most what its chain holds.
  void OpenLocksFile(int32_t StartPageNo);
  // Passes the chain to the system session's removed pages. Throws 10483 when closed.
  void DeleteLocksFile();

  // The file lock, without waiting; false also when closed.
  bool LockFileMutex();
  bool UnlockFileMutex();

  // Every slot-taking operation throws 20200 for a slot outside 0 to N - 1 and
  // "Nil pointer occured" (its own code) when the file is closed.

  // Locks the slot's byte of Kind; false when it cannot, and for kind 6.
  bool SetTableLock(int32_t Slot, uint8_t Kind);
  bool ClearTableLock(int32_t Slot, uint8_t Kind);
  // Whether another slot holds a lock of Kind (0 to 5; false for other kinds).
  bool IsHeldByOthers(int32_t Slot, uint8_t Kind);
  // Whether no other slot holds a kind that excludes Kind. Requires the file lock,
  // or the answer may be stale at once. Kind 6 is excluded by every lock byte.
  bool CanLock(int32_t Slot, uint8_t Kind);
  // Locks the slot's kind 5 byte and then stores Record as the slot's record.
  bool LockRecordByte(int32_t Slot, TVEVRecordID Record);
  bool UnlockRecordByte(int32_t Slot);
  // Whether another slot has Record locked.
  bool IsRecordLockedByOthers(int32_t Slot, TVEVRecordID Record);

  // The table's lock id: the file's StartPageNo, -1 when closed.
  int32_t LockID() const { return File ? File->StartPageNo() : -1; }
  int32_t Connections() const { return N; }
  bool IsOpen() const { return File != nullptr; }

 private:
  TVEVInternalDBDirectAccessFile& Opened(int32_t ErrorCode);
  void CheckSlot(int32_t Slot) const;
  int32_t BytePosition(uint8_t Kind, int32_t Slot) const { return Kind * N + Slot; }
  int32_t RecordPosition(int32_t Slot) const { return TableLockByteKinds * N + RecordIDSize * Slot; }
  // Whether any slot but Slot holds the byte of Kind: the slots before and after it.
  bool IsHeldByOthersIn(TVEVInternalDBDirectAccessFile& Direct, int32_t Slot, uint8_t Kind);

  TVEVDiskPageManager& Manager;
  std::unique_ptr<TVEVInternalDBDirectAccessFile> File;
  int32_t N = 0;
};

}  // namespace vev
