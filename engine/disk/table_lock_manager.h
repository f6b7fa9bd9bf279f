// The table and record locks of one open database: granting, nesting, covering and releasing them, with bounded waits.
//
// Each connection slot has a list of the locks its session holds (kind, table,
// nesting count). A lock takes a byte in the table's lock file only when no
// other lock of the slot on that table covers it (table_lock_kinds.h); such a
// lock is Physical. Releasing a Physical lock first gives its own byte to
// every lock it covered, so a covered lock never outlives its protection:
//
//   request kind K on table T for slot s
//     (K, T) in s's list       -> count + 1 (kind 2 is not nested: false)
//     covered by s's lock on T -> entry, not Physical
//     otherwise, per attempt   -> file lock; CanLock; lock byte of K (kind 6
//                                 keeps the file lock instead); Physical
//   release (K, T)
//     count > 1 and not all    -> count - 1
//     not Physical             -> entry removed
//     Physical                 -> under the file lock: covered entries get
//                                 their bytes, K's byte is cleared (kind 6:
//                                 the file lock is released); entry removed
//
// Waiting. A request that cannot be granted is retried after a pseudo-random
// sleep of SleepBase div 2 to SleepBase - 1 ms (record locks sleep the given
// time); releases retry the file lock 4500 x 20 ms. The section is left while
// sleeping, so other slots of the process go on meanwhile.
//
// A database opened exclusively takes no lock at all: every operation answers
// success (and no record is locked by others).
//
// Thread safety: the section guards the slot lists and orders this object's
// use of the lock files. Requires: the calls of one slot come from one thread
// at a time (its session), and no other thread uses the page manager's file
// meanwhile (the database lock).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/disk/table_lock_list.h"
#include "engine/disk/table_locks_file.h"

namespace vev {

class TVEVDatabaseTableLockManager {
 public:
  // The waits of the engine's requests: attempts and sleep base in ms.
  static constexpr int32_t OpenLockAttempts = 50;  // kinds 0 and 6, opening a table
  static constexpr int32_t OpenLockSleepMs = 100;
  static constexpr int32_t ReadLockAttempts = 2250;  // kind 1, around a read
  static constexpr int32_t ReadLockSleepMs = 40;
  static constexpr int32_t EditLockAttempts = 900;  // kinds 2, 3, 4 and the locks at commit
  static constexpr int32_t EditLockSleepMs = 100;

  struct TLockWait {
    int32_t Attempts;
    int32_t SleepBaseMs;
  };

  TVEVDatabaseTableLockManager(TVEVDiskPageManager& Manager, int32_t MaxConnections);

  // Every operation taking a slot throws 20200 for a slot outside 0 to N - 1,
  // and "Nil pointer occured" (its own code) for a closed lock file.

  // Grants Kind on File's table to Slot within Attempts tries; false when it
  // cannot. Throws 20203 when the lock byte cannot be taken after CanLock.
  bool LockTable(int32_t Slot, uint8_t Kind, int32_t Attempts, int32_t SleepBaseMs, TVEVTableLocksFile& File);
  // Releases one count of Kind (every count with RemoveAll). A missing lock
  // answers true with IgnoreMissing and throws 20202 otherwise. False, with the
  // lock still held, when the file lock cannot be had. Throws 20204.
  bool UnlockTable(int32_t Slot, uint8_t Kind, bool IgnoreMissing, bool RemoveAll, TVEVTableLocksFile& File);
  // Locks Record for Slot, at most one record per table and slot (a second
  // answers false); tries Attempts times, SleepMs apart, for at most
  // Attempts x SleepMs in all. Throws 20205.
  bool LockRecord(int32_t Slot, TVEVTableLocksFile& File, int32_t SleepMs, int32_t Attempts, TVEVRecordID Record);
  // Releases the slot's record lock on the table; false when it holds none or
  // the file lock cannot be had (the lock stays). Throws 20206.
  bool UnlockRecord(int32_t Slot, TVEVTableLocksFile& File, TVEVRecordID Record);
  // Whether another slot has Record locked.
  bool IsRecordLocked(int32_t Slot, TVEVTableLocksFile& File, TVEVRecordID Record);
  // Before a transaction's changes are written: a write lock (kind 4) on every
  // table the slot changed in it (kind 3). When one cannot be had, the write
  // locks taken here are given back and the answer is false. Throws 20234
  // when one of them stays.
  bool LockModifiedTables(int32_t Slot);
  // After a commit or rollback: an edit lock (kind 2) on every table where the
  // slot still locks a record, then every kind 3 and kind 4 lock released.
  // False, releasing nothing, when such an edit lock cannot be had.
  bool ReleaseCommitLocks(int32_t Slot);

  // The wait of the locks taken at commit (edit lock wait by default); a
  // caller that must not wait long, or a test, shortens it.
  void SetCommitLockWait(TLockWait Wait) { CommitWait = Wait; }

  // Throws 20201 while any slot holds a lock.
  void CheckNoLocks() const;
  int32_t MaxConnections() const { return static_cast<int32_t>(Lists.size()); }

 private:
  using TSectionGuard = std::unique_lock<std::recursive_mutex>;

  TVEVTableLockList& ListOf(int32_t Slot);
  bool LockTableInSection(TSectionGuard& Guard, int32_t Slot, uint8_t Kind, int32_t Attempts,
                          int32_t SleepBaseMs, TVEVTableLocksFile& File);
  bool UnlockTableInSection(TSectionGuard& Guard, int32_t Slot, uint8_t Kind, bool IgnoreMissing, bool RemoveAll,
                            TVEVTableLocksFile& File);
  // Gives the slot's locks on File's table that Kind covers and that have no
  // byte of their own their bytes. Requires the file lock. Throws 20203, 20205.
  void GiveCoveredLocksTheirBytes(int32_t Slot, uint8_t Kind, TVEVTableLocksFile& File);
  // Releases the byte (or file lock) of the slot's Physical lock of Kind after
  // giving the locks it covered their bytes; false when the file lock cannot be had.
  bool ReleasePhysicalLock(TSectionGuard& Guard, int32_t Slot, uint8_t Kind, TVEVTableLocksFile& File);
  bool DatabaseIsExclusive() const;

  TVEVDiskPageManager& Manager;
  mutable std::recursive_mutex Section;
  std::vector<TVEVTableLockList> Lists;
  TLockWait CommitWait{EditLockAttempts, EditLockSleepMs};
};

}  // namespace vev
