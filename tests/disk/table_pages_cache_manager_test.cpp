// Lock periods and epochs that let a multi-user session trust its cached pages without a version read.
#include <gtest/gtest.h>

#include "disk/disk_test_support.h"
#include "engine/disk/table_pages_cache_manager.h"
#include "support/fault_file_system.h"

namespace vev {
namespace {

// Stand-ins for table data objects: only their identity matters here.
const auto* const TableA = reinterpret_cast<const TVEVDiskTableData*>(0x1000);
const auto* const TableB = reinterpret_cast<const TVEVDiskTableData*>(0x2000);

using TEpoch = TVEVDiskTablePagesCacheManager::TEpoch;

// Compares both the epoch number and its validity, so that {-1, false} and {5, true} are checked
// as whole pairs.
bool Same(TEpoch Left, TEpoch Right) { return Left.Epoch == Right.Epoch && Left.Valid == Right.Valid; }

TEST(TablePagesCache, AnEpochIsValidOnlyInsideALockPeriodOfTheInnermostTable) {
  TVEVDiskTablePagesCacheManager Cache;
  // A session that has entered no table reports epoch -1 and invalid.
  EXPECT_TRUE(Same(Cache.GetCurrentEpoch(3), {-1, false}));
  Cache.EnterTable(3, TableA);
  Cache.SetEpoch(3, TableA, 5);
  // No lock held: the epoch says nothing.
  EXPECT_FALSE(Cache.GetCurrentEpoch(3).Valid);
  Cache.AddReadLock(3, TableA);
  EXPECT_FALSE(Cache.IsEpochValid(3, TableA));
  // The epoch set before the lock does not carry over; only an epoch set inside the lock period
  // counts.
  Cache.SetEpoch(3, TableA, 5);
  // A second SetEpoch in the same period does not replace the first, so 5 stays rather than 6.
  Cache.SetEpoch(3, TableA, 6);
  EXPECT_TRUE(Same(Cache.GetCurrentEpoch(3), {5, true}));
  // Taking the write lock before dropping the read lock keeps one lock held throughout, so the
  // period and its epoch 5 survive.
  Cache.AddWriteLock(3, TableA);
  Cache.RemoveReadLock(3, TableA);
  EXPECT_TRUE(Same(Cache.GetCurrentEpoch(3), {5, true}));
  Cache.RemoveWriteLock(3, TableA);
  Cache.RemoveWriteLock(3, TableA);
  // With no lock left the period ends and the epoch falls back to -1, invalid.
  EXPECT_TRUE(Same(Cache.GetCurrentEpoch(3), {-1, false}));
  Cache.AddReadLock(3, TableA);
  // A new lock opens a new period, which is invalid until an epoch is set in it.
  EXPECT_FALSE(Cache.GetCurrentEpoch(3).Valid);

  // TableB is now the innermost table, so its lock and epoch 9 decide GetCurrentEpoch.
  Cache.EnterTable(3, TableB);
  Cache.AddReadLock(3, TableB);
  Cache.SetEpoch(3, TableB, 9);
  EXPECT_TRUE(Same(Cache.GetCurrentEpoch(3), {9, true}));
  // An unknown session gives an invalid epoch.
  EXPECT_FALSE(Cache.GetCurrentEpoch(-2).Valid);
  Cache.LeaveTable(3, TableB);
  // With TableB left, TableA is innermost again; its read lock from the new period is still held,
  // so epoch 4 is valid.
  Cache.SetEpoch(3, TableA, 4);
  EXPECT_TRUE(Same(Cache.GetCurrentEpoch(3), {4, true}));
  Cache.LeaveTable(3, TableA);
  EXPECT_FALSE(Cache.GetCurrentEpoch(3).Valid);
}

// Counts the reads of one page's version field.
class TVersionReads : public TVEVFileSystem {
 public:
  // -1 matches no read until the test sets a position.
  int64_t Position = -1;
  int Count = 0;
  int64_t PRead(int Fd, void* Buffer, int64_t Size, int64_t At) override {
    // Only 4-byte reads at Position are counted; every read is still passed through.
    if (At == Position && Size == 4) ++Count;
    return TVEVFileSystem::PRead(Fd, Buffer, Size, At);
  }
};

class TablePagesCacheOnDisk : public test::DiskFile {};

TEST_F(TablePagesCacheOnDisk, CachedPagesValidatedUnderTheSameEpochAreTrustedWithoutAVersionRead) {
  Create({}, 8, 512);
  TVEVDiskPageManager Manager;
  Open(Manager, {}, true);
  int32_t PageNo = AddCommittedPage(Manager, "x");
  TVersionReads Reads;
  // The version field is taken to lie 4 bytes past the page's start.
  Reads.Position = Manager.GetPagePosition(PageNo) + 4;
  test::TFileSystemScope Scope(Reads);
  TVEVDiskTablePagesCacheManager& Cache = Manager.TablePagesCache();
  const int32_t Session = 1;
  Cache.EnterTable(Session, TableA);
  Cache.AddReadLock(Session, TableA);
  Cache.SetEpoch(Session, TableA, 12);
  PageText(Manager, PageNo, 1, Session);  // validates once and remembers the epoch
  PageText(Manager, PageNo, 1, Session);
  PageText(Manager, PageNo, 1, Session);
  // Three reads under epoch 12 cost one version read.
  EXPECT_EQ(Reads.Count, 1);
  Cache.RemoveReadLock(Session, TableA);
  PageText(Manager, PageNo, 1, Session);
  PageText(Manager, PageNo, 1, Session);
  // Without a lock the epoch is invalid, so each of the two reads rereads the version: 1 + 2 = 3.
  EXPECT_EQ(Reads.Count, 3);
  Cache.LeaveTable(Session, TableA);
}

}  // namespace
}  // namespace vev
