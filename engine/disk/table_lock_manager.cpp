// Table and record locks of an open database: requests with their waits, covering, releases, the locks of a commit.
#include "engine/disk/table_lock_manager.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "engine/base/vev_exception.h"
#include "engine/disk/disk_page_manager.h"

namespace vev {
namespace {

using TClock = std::chrono::steady_clock;

// A sleep of SleepBaseMs div 2 to SleepBaseMs - 1 ms: processes that met at
// one lock do not retry in step.
int32_t RandomSleepMs(int32_t SleepBaseMs) {
  thread_local std::minstd_rand Random(std::random_device{}());
  // Example: a base of 100 gives 50 to 99 ms. A base of 0 or 1 gives Low 0 and High 0. High is
  // raised to at least Low so the distribution's range stays valid.
  int32_t Low = std::max(SleepBaseMs / 2, 0);
  int32_t High = std::max(SleepBaseMs - 1, Low);
  return std::uniform_int_distribution<int32_t>(Low, High)(Random);
}

// Runs Attempt up to Attempts times and answers whether one succeeded.
// Between attempts it leaves the section for SleepMs() milliseconds; it stops
// before a sleep once Deadline has passed.
template <typename TGuard, typename TSleep, typename TAttempt>
bool RetryOutsideSection(TGuard& Guard, int32_t Attempts, TSleep&& SleepMs, TAttempt&& Attempt,
                         TClock::time_point Deadline = TClock::time_point::max()) {
  // With Attempts of 0 or less, Attempt never runs and the answer is false.
  for (int32_t Tried = 0; Tried < Attempts; ++Tried) {
    if (Tried > 0) {
      // The deadline is tested only before a sleep, so the first attempt always runs and an
      // attempt that has begun always finishes.
      if (TClock::now() >= Deadline) return false;
      // While this thread sleeps, other threads may change the slot lists, so pointers taken
      // before the call may be stale afterwards.
      Guard.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(SleepMs()));
      Guard.lock();
    }
    if (Attempt()) return true;
  }
  return false;
}

int32_t ReleaseSleepMs() { return LockRetrySleepMs; }

// Holds a lock file's file lock taken by the caller and releases it on every
// exit unless told to keep it (an exclusive lock keeps it while it lasts).
class TFileLockHold {
 public:
  explicit TFileLockHold(TVEVTableLocksFile& File) : File(File) {}
  // Runs on every exit, including an exception from SetTableLock inside an attempt.
  ~TFileLockHold() {
    if (!Kept) File.UnlockFileMutex();
  }
  TFileLockHold(const TFileLockHold&) = delete;
  TFileLockHold& operator=(const TFileLockHold&) = delete;
  void Keep() { Kept = true; }

 private:
  TVEVTableLocksFile& File;
  bool Kept = false;
};

void CheckFileOpen(const TVEVTableLocksFile& File, int32_t ErrorCode) {
  if (!File.IsOpen()) throw EVEVException(ErrorCode, "Nil pointer occured");
}

}  // namespace

TVEVDatabaseTableLockManager::TVEVDatabaseTableLockManager(TVEVDiskPageManager& Manager, int32_t MaxConnections)
    : Manager(Manager), Lists(static_cast<size_t>(std::max(MaxConnections, 0))) {}

bool TVEVDatabaseTableLockManager::DatabaseIsExclusive() const { return Manager.Exclusive(); }

TVEVTableLockList& TVEVDatabaseTableLockManager::ListOf(int32_t Slot) {
  if (Slot < 0 || Slot >= MaxConnections())
    throw EVEVException(20200,
                        "Cannot set table lock. Try to repair database or to increase number of allowed connections");
  return Lists[static_cast<size_t>(Slot)];
}

bool TVEVDatabaseTableLockManager::LockTable(int32_t Slot, uint8_t Kind, int32_t Attempts, int32_t SleepBaseMs,
                                             TVEVTableLocksFile& File) {
  // No entry is recorded, so the lists stay empty while the database is exclusive.
  if (DatabaseIsExclusive()) return true;
  CheckFileOpen(File, 10484);
  TSectionGuard Guard(Section);
  return LockTableInSection(Guard, Slot, Kind, Attempts, SleepBaseMs, File);
}

bool TVEVDatabaseTableLockManager::LockTableInSection(TSectionGuard& Guard, int32_t Slot, uint8_t Kind,
                                                      int32_t Attempts, int32_t SleepBaseMs,
                                                      TVEVTableLocksFile& File) {
  TVEVTableLockList& List = ListOf(Slot);
  const int32_t LockID = File.LockID();
  if (TVEVTableLockEntry* Held = List.Find(Kind, LockID)) {
    // One edit at a time: an edit lock is not nested.
    if (Kind == tlEdit) return false;
    // Nesting only counts; no byte or file lock is touched.
    ++Held->Count;
    return true;
  }
  if (List.FindCovering(Kind, LockID)) {
    // A covered lock takes no byte now. It gets its byte from GiveCoveredLocksTheirBytes when the
    // lock covering it is released.
    List.Add({Kind, LockID, 1, false, {}});
    return true;
  }
  bool Granted = RetryOutsideSection(Guard, Attempts, [&] { return RandomSleepMs(SleepBaseMs); }, [&] {
    if (!File.LockFileMutex()) return false;
    TFileLockHold Hold(File);
    // When another slot blocks Kind, Hold gives back the file lock and the attempt is retried
    // after a sleep.
    if (!File.CanLock(Slot, Kind)) return false;
    if (Kind == tlExclusive)
      Hold.Keep();
    else if (!File.SetTableLock(Slot, Kind))
      throw EVEVException(20203, "Cannot set table lock");
    return true;
  });
  // The entry is added only after the loop, so a failed request leaves nothing listed.
  if (Granted) List.Add({Kind, LockID, 1, true, {}});
  return Granted;
}

bool TVEVDatabaseTableLockManager::UnlockTable(int32_t Slot, uint8_t Kind, bool IgnoreMissing, bool RemoveAll,
                                               TVEVTableLocksFile& File) {
  if (DatabaseIsExclusive()) return true;
  CheckFileOpen(File, 10485);
  TSectionGuard Guard(Section);
  return UnlockTableInSection(Guard, Slot, Kind, IgnoreMissing, RemoveAll, File);
}

bool TVEVDatabaseTableLockManager::UnlockTableInSection(TSectionGuard& Guard, int32_t Slot, uint8_t Kind,
                                                        bool IgnoreMissing, bool RemoveAll,
                                                        TVEVTableLocksFile& File) {
  TVEVTableLockList& List = ListOf(Slot);
  const int32_t LockID = File.LockID();
  TVEVTableLockEntry* Held = List.Find(Kind, LockID);
  if (!Held) {
    if (IgnoreMissing) return true;
    throw EVEVException(20202, "Cannot remove table lock. Lock not found");
  }
  // RemoveAll drops every nesting count at once. Example: Count 3 with RemoveAll false leaves 2.
  if (!RemoveAll && Held->Count > 1) {
    --Held->Count;
    return true;
  }
  // The entry stays listed until its byte is gone, so that a failure leaves it held.
  if (Held->Physical && !ReleasePhysicalLock(Guard, Slot, Kind, File)) return false;
  List.Remove(Kind, LockID);
  return true;
}

void TVEVDatabaseTableLockManager::GiveCoveredLocksTheirBytes(int32_t Slot, uint8_t Kind, TVEVTableLocksFile& File) {
  // Runs under the file lock. Each lock on this table that Kind covers and that has no byte yet
  // takes one now and becomes Physical, so releasing it later clears its own byte.
  for (TVEVTableLockEntry& Covered : ListOf(Slot).Entries()) {
    if (Covered.LockID != File.LockID() || Covered.Kind == Kind || Covered.Physical ||
        !TableLockCovers(Kind, Covered.Kind))
      continue;
    if (Covered.Kind == tlRecord) {
      // A record lock stores its saved record id along with the kind 5 byte; other kinds take the
      // byte of their own kind.
      if (!File.LockRecordByte(Slot, Covered.Record)) throw EVEVException(20205, "Cannot lock record");
    } else if (!File.SetTableLock(Slot, Covered.Kind)) {
      throw EVEVException(20203, "Cannot set table lock");
    }
    Covered.Physical = true;
  }
}

bool TVEVDatabaseTableLockManager::ReleasePhysicalLock(TSectionGuard& Guard, int32_t Slot, uint8_t Kind,
                                                       TVEVTableLocksFile& File) {
  if (Kind == tlExclusive) {
    // The holder has the file lock already: nobody else can change a byte.
    GiveCoveredLocksTheirBytes(Slot, Kind, File);
    // Covered locks get their bytes once, before the retries. Only the release of the file lock is
    // retried.
    return RetryOutsideSection(Guard, LockRetryAttempts, ReleaseSleepMs, [&] { return File.UnlockFileMutex(); });
  }
  return RetryOutsideSection(Guard, LockRetryAttempts, ReleaseSleepMs, [&] {
    if (!File.LockFileMutex()) return false;
    TFileLockHold Hold(File);
    // Covered locks get their bytes before this lock's byte is cleared, so the table is never left
    // unprotected between the two.
    GiveCoveredLocksTheirBytes(Slot, Kind, File);
    bool Cleared = Kind == tlRecord ? File.UnlockRecordByte(Slot) : File.ClearTableLock(Slot, Kind);
    if (!Cleared) {
      if (Kind == tlRecord) throw EVEVException(20206, "Cannot unlock record");
      throw EVEVException(20204, "Cannot unlock table");
    }
    return true;
  });
}

bool TVEVDatabaseTableLockManager::LockRecord(int32_t Slot, TVEVTableLocksFile& File, int32_t SleepMs,
                                              int32_t Attempts, TVEVRecordID Record) {
  if (DatabaseIsExclusive()) return true;
  // The deadline is fixed before the section is entered, so time spent waiting for the section
  // also counts. The product is taken in 64 bits.
  const TClock::time_point Deadline = TClock::now() + std::chrono::milliseconds(int64_t{SleepMs} * Attempts);
  CheckFileOpen(File, 10486);
  TSectionGuard Guard(Section);
  TVEVTableLockList& List = ListOf(Slot);
  const int32_t LockID = File.LockID();
  // Record locks do not nest: a second record lock on the same table answers false.
  if (List.Find(tlRecord, LockID)) return false;
  if (List.Find(tlExclusive, LockID)) {
    // An exclusive lock covers the record. Record is saved so the byte can be taken once the
    // exclusive lock goes.
    List.Add({tlRecord, LockID, 1, false, Record});
    return true;
  }
  bool Locked = RetryOutsideSection(Guard, Attempts, [&] { return SleepMs; }, [&] {
    if (!File.LockFileMutex()) return false;
    TFileLockHold Hold(File);
    // If another slot has this record, the file lock is released and the attempt retried.
    if (File.IsRecordLockedByOthers(Slot, Record)) return false;
    if (!File.LockRecordByte(Slot, Record)) throw EVEVException(20205, "Cannot lock record");
    return true;
  }, Deadline);
  if (Locked) List.Add({tlRecord, LockID, 1, true, Record});
  return Locked;
}

// The record argument is ignored: the slot's one record lock on this table is released.
bool TVEVDatabaseTableLockManager::UnlockRecord(int32_t Slot, TVEVTableLocksFile& File, TVEVRecordID) {
  if (DatabaseIsExclusive()) return true;
  CheckFileOpen(File, 10487);
  TSectionGuard Guard(Section);
  if (!ListOf(Slot).Find(tlRecord, File.LockID())) return false;
  // A record entry never nests, so this removes it.
  return UnlockTableInSection(Guard, Slot, tlRecord, true, false, File);
}

bool TVEVDatabaseTableLockManager::IsRecordLocked(int32_t Slot, TVEVTableLocksFile& File, TVEVRecordID Record) {
  if (DatabaseIsExclusive()) return false;
  CheckFileOpen(File, 10488);
  TSectionGuard Guard(Section);
  // Called only for its slot range check, which throws 20200.
  ListOf(Slot);
  return File.IsRecordLockedByOthers(Slot, Record);
}

bool TVEVDatabaseTableLockManager::LockModifiedTables(int32_t Slot) {
  if (DatabaseIsExclusive()) return true;
  TSectionGuard Guard(Section);
  TVEVTableLockList& List = ListOf(Slot);
  std::vector<int32_t> Taken;
  bool All = true;
  // Works on a copy of the ids, because LockTableInSection adds kind 4 entries to List during the
  // loop.
  for (int32_t LockID : List.LockIDsOf(tlTransactionEdit)) {
    // Tables already write-locked, or covered, are skipped and not added to Taken, so a rollback
    // never releases a lock held from before.
    if (List.Find(tlWrite, LockID) || List.FindCovering(tlWrite, LockID)) continue;
    TVEVTableLocksFile File(Manager);
    File.OpenLocksFile(LockID);
    if (!LockTableInSection(Guard, Slot, tlWrite, CommitWait.Attempts, CommitWait.SleepBaseMs, File)) {
      All = false;
      break;
    }
    Taken.push_back(LockID);
  }
  if (All) return true;
  // Half the tables locked would block their readers for nothing.
  for (int32_t LockID : Taken) {
    TVEVTableLocksFile File(Manager);
    File.OpenLocksFile(LockID);
    // If the release fails, the write lock stays listed, and the check below turns that into
    // 20234.
    UnlockTableInSection(Guard, Slot, tlWrite, true, false, File);
    if (List.Find(tlWrite, LockID)) throw EVEVException(20234, "Some table locks still exist");
  }
  return false;
}

bool TVEVDatabaseTableLockManager::ReleaseCommitLocks(int32_t Slot) {
  if (DatabaseIsExclusive()) return true;
  TSectionGuard Guard(Section);
  TVEVTableLockList& List = ListOf(Slot);
  // A record still locked after the commit stays protected by an edit lock;
  // it is covered by the transaction's locks and takes its byte as they go.
  for (int32_t LockID : List.LockIDsOf(tlRecord)) {
    // An edit lock is not nested, so requesting one already held would answer false. It is skipped
    // instead.
    if (List.Find(tlEdit, LockID)) continue;
    TVEVTableLocksFile File(Manager);
    File.OpenLocksFile(LockID);
    // If any edit lock fails, nothing is released yet. Edit locks taken earlier in this loop stay
    // held.
    if (!LockTableInSection(Guard, Slot, tlEdit, CommitWait.Attempts, CommitWait.SleepBaseMs, File)) return false;
  }
  bool All = true;
  // Kind 3 locks are released before kind 4 locks.
  for (uint8_t Kind : {tlTransactionEdit, tlWrite}) {
    for (int32_t LockID : List.LockIDsOf(Kind)) {
      TVEVTableLocksFile File(Manager);
      File.OpenLocksFile(LockID);
      // The release is called first, so one failure does not stop the rest from being released.
      All = UnlockTableInSection(Guard, Slot, Kind, true, true, File) && All;
    }
  }
  return All;
}

void TVEVDatabaseTableLockManager::CheckNoLocks() const {
  // Checks every slot in order; the first slot that still holds a lock throws.
  std::lock_guard<std::recursive_mutex> Guard(Section);
  for (const TVEVTableLockList& List : Lists) List.CheckNoLocks();
}

}  // namespace vev
