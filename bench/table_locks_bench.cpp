// Cost of the table locks around every multi-user operation: a read lock taken and released, and a record lock test
// among many locked records.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/disk/disk_page_manager.h"
#include "engine/disk/table_lock_manager.h"

#include "bench_support.h"

namespace {

using namespace vev_bench;
constexpr int32_t Slots = 500;  // the default number of connections

struct TDatabase {
  explicit TDatabase(const std::string& Name) {
    vev::TVEVDiskPageManager Creating;
    Creating.CreateDatabaseFile(Name, {}, 8, 4096);
    Creating.CloseDatabaseFile();
    bool MultiUser = true, NeedRepair = false, ReadOnly = false;
    Manager.OpenDatabaseFile(Name, {}, MultiUser, false, NeedRepair, ReadOnly);
    vev::TVEVTableLocksFile Created(Manager);
    int32_t LockID = Created.CreateLocksFile(Slots);
    Manager.Commit(vev::SystemSessionID);
    Table.OpenLocksFile(LockID);
  }
  vev::TVEVDiskPageManager Manager;
  vev::TVEVTableLocksFile Table{Manager};
  vev::TVEVDatabaseTableLockManager Locks{Manager, Slots};
};

// Microseconds per read lock taken and released by slot 0.
double ReadLockCycleUs(TDatabase& Db, int Rounds) {
  auto Start = TClock::now();
  for (int r = 0; r < Rounds; ++r) {
    Db.Locks.LockTable(0, vev::tlRead, 1, 40, Db.Table);
    Db.Locks.UnlockTable(0, vev::tlRead, false, false, Db.Table);
  }
  return SecondsSince(Start) * 1e6 / Rounds;
}

// Microseconds per IsRecordLocked of a record nobody holds while Holders slots lock records.
double RecordTestUs(TDatabase& Db, int Holders, int Rounds) {
  for (int32_t Slot = 1; Slot <= Holders; ++Slot)
    Db.Locks.LockRecord(Slot, Db.Table, 0, 1, {Slot, 1});
  auto Start = TClock::now();
  for (int r = 0; r < Rounds; ++r) Db.Locks.IsRecordLocked(0, Db.Table, {999999, 7});
  double Us = SecondsSince(Start) * 1e6 / Rounds;
  for (int32_t Slot = 1; Slot <= Holders; ++Slot) Db.Locks.UnlockRecord(Slot, Db.Table, {Slot, 1});
  return Us;
}

}  // namespace

int main() {
  std::string Name = TempName("vevbench-locks.vev");
  {
    TDatabase Db(Name);
    std::printf("read lock + release, no other holder:        %8.2f us\n", ReadLockCycleUs(Db, 20000));
    for (int32_t Slot = 1; Slot < 50; ++Slot) Db.Locks.LockTable(Slot, vev::tlOpen, 1, 100, Db.Table);
    std::printf("read lock + release, 49 slots hold the table: %8.2f us\n", ReadLockCycleUs(Db, 20000));
    for (int Holders : {0, 10, 100, 499})
      std::printf("record lock test, %3d records locked:        %8.2f us\n", Holders, RecordTestUs(Db, Holders, 2000));
  }
  unlink(Name.c_str());
  return 0;
}
