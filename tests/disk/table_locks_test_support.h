// Shared fixture of the table lock tests: a multi-user database with table lock files and a lock manager.
#pragma once

#include <cstdint>

#include "disk/disk_test_support.h"
#include "engine/disk/table_lock_manager.h"
#include "engine/disk/table_locks_file.h"

namespace vev::test {

class TableLockFixture : public DiskFile {
 protected:
  // Small pages and 100 slots: every lock file spans two pages, and the
  // record id of slot 62 (content 972 to 977) crosses the page border.
  static constexpr uint16_t PageSize = 1024;
  static constexpr int32_t Slots = 100;

  void SetUp() override {
    Create({}, 8, PageSize);
    Open(Manager, {}, true);
    FirstTable.OpenLocksFile(CreateLockFile(Manager, Slots));
    SecondTable.OpenLocksFile(CreateLockFile(Manager, Slots));
  }

  // A new table's lock file, committed; returns its lock id.
  static int32_t CreateLockFile(TVEVDiskPageManager& On, int32_t Connections) {
    TVEVTableLocksFile Created(On);
    int32_t LockID = Created.CreateLocksFile(Connections);
    On.Commit(SystemSessionID);
    return LockID;
  }

  TVEVDiskPageManager Manager;
  TVEVTableLocksFile FirstTable{Manager};
  TVEVTableLocksFile SecondTable{Manager};
  TVEVDatabaseTableLockManager Locks{Manager, Slots};
};

}  // namespace vev::test
