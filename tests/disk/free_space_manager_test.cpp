// Free space maps: allocation order, growth, system pages, release, shrinking and rollback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <vector>

#include "disk/disk_test_support.h"
#include "engine/disk/free_space_manager.h"
#include "support/error_code.h"
#include "support/fault_file_system.h"

namespace vev {
namespace {

using test::ErrorCodeOf;

class FreeSpace : public test::DiskFile {
 protected:
  // Allocates one page in session 0 and returns its number (not committed).
  int32_t Allocate(TVEVDiskPageManager& Manager) {
    TVEVPageGuard Page = Manager.PinNewPage(0, ptTableRecord);
    return Page->PageNo;
  }
  uint16_t PageTypeOnDisk(int32_t PageNo, int32_t PageSize) {
    return DecodeU16(FileBytes().data() + 380 + int64_t{PageNo} * PageSize + 8);
  }
  // The pages the maps of the file mark used, system pages left out, as a fresh connection reads them.
  std::set<int32_t> UsedPagesInFile() {
    TVEVDiskPageManager Manager;
    Open(Manager, {}, false, true);
    const int64_t PagesInFile = (static_cast<int64_t>(FileBytes().size()) - Manager.PageAreaOffset) / Manager.PageSize;
    EXPECT_EQ(PagesInFile, Manager.Header.TotalPageCount);
    std::set<int32_t> Used;
    TVEVDatabaseFreeSpaceManager& Map = *Manager.FreeSpaceManager();
    for (int32_t PageNo = 0; PageNo < Manager.Header.TotalPageCount; ++PageNo)
      if (!Map.IsSystemPage(PageNo) && Map.IsPageUsed(PageNo)) Used.insert(PageNo);
    return Used;
  }
};

// Records where every read of a database file starts.
class TReadLog : public TVEVFileSystem {
 public:
  int64_t PRead(int Fd, void* Buffer, int64_t Count, int64_t Position) override {
    Positions.push_back(Position);
    return TVEVFileSystem::PRead(Fd, Buffer, Count, Position);
  }
  std::vector<int64_t> Positions;
};

TEST_F(FreeSpace, ANewDatabaseHandsOutTwoToFiveThenGrows) {
  Create();
  TVEVDiskPageManager Manager;
  Open(Manager);
  std::vector<int32_t> PageNos;
  std::vector<int32_t> Totals;
  for (int i = 0; i < 5; ++i) {
    PageNos.push_back(Allocate(Manager));
    Totals.push_back(Manager.Header.TotalPageCount);
  }
  EXPECT_EQ(PageNos, (std::vector<int32_t>{2, 3, 4, 5, 6}));
  // 6 pages at first, then max(6 div 10, ExtentSize 8) more.
  EXPECT_EQ(Totals, (std::vector<int32_t>{6, 6, 6, 6, 14}));
  EXPECT_EQ(FileBytes().size(), 380u + 14 * 4096);
  EXPECT_EQ(PageTypeOnDisk(0, 4096), ptPFS);
  EXPECT_EQ(PageTypeOnDisk(1, 4096), ptEAM);
  EXPECT_EQ(Manager.FreeSpaceManager()->LastUsedPageNo(), 6);
  Manager.Commit(0);
}

// Small pages put many map pages in reach: PFS every 704 pages, EAM every 352.
TEST_F(FreeSpace, SystemPagesAreNeverHandedOutAndNeverEndTheFile) {
  Create({}, 1, 128);
  TVEVDiskPageManager Manager;
  Open(Manager);
  const TVEVDatabaseFreeSpaceManager& Map = *Manager.FreeSpaceManager();
  ASSERT_EQ(Map.PagesPerPFS(), 704);
  ASSERT_EQ(Map.PagesPerEAM(), 352);
  std::set<int32_t> Seen;
  for (int i = 0; i < 1500; ++i) {
    int32_t PageNo = Allocate(Manager);
    ASSERT_FALSE(Map.IsSystemPage(PageNo)) << PageNo;
    ASSERT_TRUE(Seen.insert(PageNo).second) << PageNo;
    ASSERT_FALSE(Map.IsSystemPage(Manager.Header.TotalPageCount - 1)) << Manager.Header.TotalPageCount;
    if (i % 100 == 99) Manager.Commit(0);
  }
  Manager.Commit(0);
  for (int32_t PageNo : {0, 704, 1408}) EXPECT_EQ(PageTypeOnDisk(PageNo, 128), ptPFS) << PageNo;
  for (int32_t PageNo : {1, 352, 705, 1056, 1409}) EXPECT_EQ(PageTypeOnDisk(PageNo, 128), ptEAM) << PageNo;
  for (int32_t PageNo : {0, 1, 352, 704, 705, 1056, 1408, 1409}) {
    EXPECT_EQ(ErrorCodeOf([&] { Manager.RemovePage(0, PageNo); }), 30434) << PageNo;
    EXPECT_EQ(ErrorCodeOf([&] { Manager.GetPage(0, PageNo, true, AnyPageType); }), 30434) << PageNo;
  }
  EXPECT_EQ(test::ErrorMessageOf([&] { Manager.RemovePage(0, 1); }),
            "Cannot delete PFS or EAM page. PageNo=1 - Native error: 30434");
}

TEST_F(FreeSpace, FreedPagesAreReusedAndFreeingTwiceFails) {
  Create();
  TVEVDiskPageManager Manager;
  Open(Manager);
  for (int i = 0; i < 4; ++i) Allocate(Manager);
  Manager.Commit(0);
  Manager.RemovePage(0, 3);
  Manager.Commit(0);
  EXPECT_FALSE(Manager.FreeSpaceManager()->IsPageUsed(3));
  EXPECT_EQ(test::ErrorMessageOf([&] { Manager.FreeSpaceManager()->FreePage(3); }),
            "Page: 3 already free - Native error: 30427");
  EXPECT_EQ(Allocate(Manager), 3);
  Manager.Commit(0);
}

// A header whose LastUsedPageNo lags behind the map cannot make a used page
// be handed out again; the grown page count is still written back.
TEST_F(FreeSpace, AllocatingOverAUsedPageIsRefused) {
  Create();
  {
    TVEVDiskPageManager Manager;
    Open(Manager);
    for (int i = 0; i < 4; ++i) Allocate(Manager);
    Manager.Commit(0);
  }
  Patch(34, I32Bytes(3));
  TVEVDiskPageManager Manager;
  Open(Manager);
  EXPECT_EQ(test::ErrorMessageOf([&] { Allocate(Manager); }), "Page: 4 already used - Native error: 30425");
  EXPECT_EQ(DecodeI32(FileBytes().data() + 30), 14);
  EXPECT_FALSE(Manager.HasSessionChanges(0));
}

TEST_F(FreeSpace, RollbackReturnsTheSessionsPages) {
  Create();
  TVEVDiskPageManager Manager;
  Open(Manager);
  Allocate(Manager);
  Manager.Commit(0);
  std::vector<int32_t> Rolled{Allocate(Manager), Allocate(Manager)};
  Manager.Rollback(0);
  for (int32_t PageNo : Rolled) EXPECT_FALSE(Manager.FreeSpaceManager()->IsPageUsed(PageNo)) << PageNo;
  EXPECT_EQ(Allocate(Manager), Rolled[0]);
  Manager.Commit(0);
}

TEST_F(FreeSpace, ShrinksOnlyByWholeMultiplesOfGrowBy) {
  Create({}, 8, 512);
  TVEVDiskPageManager Manager;
  Open(Manager);
  std::vector<int32_t> PageNos;
  for (int i = 0; i < 200; ++i) PageNos.push_back(Allocate(Manager));
  Manager.Commit(0);
  const TVEVDatabaseFreeSpaceManager& Map = *Manager.FreeSpaceManager();
  int32_t Total = Manager.Header.TotalPageCount;
  for (auto It = PageNos.rbegin(); It != PageNos.rend(); ++It) {
    int32_t GrowBy = Map.GrowBy();
    Manager.RemovePage(0, *It);
    Manager.Commit(0);
    int32_t NewTotal = Manager.Header.TotalPageCount;
    ASSERT_EQ((Total - NewTotal) % GrowBy, 0) << *It;
    ASSERT_LT(NewTotal - Map.LastUsedPageNo() - 1, std::max(Map.GrowBy(), GrowBy)) << *It;
    ASSERT_EQ(static_cast<int64_t>(FileBytes().size()), 380 + int64_t{NewTotal} * 512);
    Total = NewTotal;
  }
  EXPECT_EQ(Map.LastUsedPageNo(), -1);
  // An emptied file starts over like a new one.
  EXPECT_EQ(Allocate(Manager), 2);
  Manager.Commit(0);
}

// Another connection allocated the pages this one still counts as trailing.
TEST_F(FreeSpace, TruncatingTrailingPagesReadsTheHeaderFirst) {
  Create({}, 8, 512);
  TVEVDiskPageManager Other;
  Open(Other, {}, true);
  for (int i = 0; i < 5; ++i) Allocate(Other);
  Other.Commit(0);
  TVEVDiskPageManager Stale;
  Open(Stale, {}, true);
  ASSERT_EQ(Stale.Header.LastUsedPageNo, 6);
  for (int i = 0; i < 7; ++i) Allocate(Other);
  Other.Commit(0);
  ASSERT_EQ(Other.Header.TotalPageCount, 14);
  Stale.TruncateTrailingPages();
  EXPECT_EQ(DecodeI32(FileBytes().data() + 30), 14);
  EXPECT_EQ(static_cast<int64_t>(FileBytes().size()), 380 + 14 * 512);
}

// A grow that a killed process did not finish can leave map bits of pages past
// the page count. They are no pages: the last used page ignores them, and the
// next grow takes them over instead of failing with 30425.
TEST_F(FreeSpace, MapBitsPastThePageCountAreTakenOver) {
  Create({}, 8, 512);
  {
    TVEVDiskPageManager Manager;
    Open(Manager);
    for (int i = 0; i < 4; ++i) Allocate(Manager);
    Manager.Commit(0);
  }
  ASSERT_EQ(DecodeI32(FileBytes().data() + 30), 6);
  Patch(380 + PageHeaderSize, {0xFF, 0x03});  // pages 0 to 9 marked used
  TVEVDiskPageManager Manager;
  Open(Manager);
  Manager.RemovePage(0, 5);
  Manager.Commit(0);
  EXPECT_EQ(Manager.Header.LastUsedPageNo, 4);
  EXPECT_EQ(Allocate(Manager), 5);
  EXPECT_EQ(Allocate(Manager), 6);
  Manager.Commit(0);
  EXPECT_EQ(Manager.Header.TotalPageCount, 14);
  for (int32_t PageNo : {7, 8, 9}) EXPECT_FALSE(Manager.FreeSpaceManager()->IsPageUsed(PageNo)) << PageNo;
  EXPECT_EQ(Allocate(Manager), 7);
  Manager.Commit(0);
}

// The header and the maps are read from the file once per hold of the
// database lock in multi-user mode, and not at all in single-user mode, where
// this process is the only writer and every change is written through.
TEST_F(FreeSpace, AnAllocationReadsTheHeaderAndEachMapPageAtMostOnce) {
  for (bool MultiUser : {false, true}) {
    SCOPED_TRACE(MultiUser ? "multi-user" : "single-user");
    Create({}, 8, 512);
    TVEVDiskPageManager Manager;
    Open(Manager, {}, MultiUser);
    // Not the first allocation: that one reads the maps in either mode.
    AddCommittedPage(Manager, "first");
    TReadLog Reads;
    {
      test::TFileSystemScope Scope(Reads);
      AddCommittedPage(Manager, "second");
    }
    std::sort(Reads.Positions.begin(), Reads.Positions.end());
    // Once for the allocation, once for the commit; PFS page 0 and EAM page 1 once each.
    const std::vector<int64_t> Expected = {0, 0, 380, 380 + 512};
    EXPECT_EQ(Reads.Positions, MultiUser ? Expected : std::vector<int64_t>{});
  }
}

// A write of the maps fails after the copy in memory was changed: the next
// allocation works from the file, which does not mark the page used.
TEST_F(FreeSpace, AFailedMapWriteLeavesNoChangeInMemoryThatTheFileLacks) {
  Create({}, 8, 512);
  TVEVDiskPageManager Manager;
  Open(Manager);
  std::vector<int32_t> PageNos{Allocate(Manager), Allocate(Manager)};
  Manager.Commit(0);
  {
    test::TFaultFileSystem Faults;
    test::TFileSystemScope Scope(Faults);
    // The writes of an allocation from free pages: the header's mark for a
    // page not yet committed, then the PFS page (the file repeats a failed
    // write once).
    Faults.Fail(test::TFaultFileSystem::TCall::Write, 2, EIO, 2);
    test::ExpectError(10469, "Input/output error", [&] { Allocate(Manager); });
  }
  EXPECT_FALSE(Manager.HasSessionChanges(0));
  PageNos.push_back(Allocate(Manager));
  EXPECT_EQ(PageNos.back(), 4);
  Manager.Commit(0);
  Manager.CloseDatabaseFile();
  EXPECT_EQ(UsedPagesInFile(), std::set<int32_t>(PageNos.begin(), PageNos.end()));
}

// Two connections of one process, each with its own open file, take turns:
// each sees what the other allocated, freed and grew while it held the lock.
TEST_F(FreeSpace, ConnectionsTakingTurnsNeverShareAPage) {
  Create({}, 1, 128);
  TVEVDiskPageManager A, B;
  Open(A, {}, true);
  Open(B, {}, true);
  std::set<int32_t> InUse;
  auto Take = [&](TVEVDiskPageManager& Manager) {
    int32_t PageNo = AddCommittedPage(Manager, "x");
    EXPECT_TRUE(InUse.insert(PageNo).second) << PageNo;
  };
  // Enough turns to grow the file several times and to cross map pages.
  for (int i = 0; i < 400; ++i) Take(i % 2 ? A : B);
  // A frees a few pages; B must find them free and hand them out again.
  std::vector<int32_t> Freed(std::next(InUse.begin(), 10), std::next(InUse.begin(), 15));
  for (int32_t PageNo : Freed) {
    A.RemovePage(0, PageNo);
    InUse.erase(PageNo);
  }
  A.Commit(0);
  for (size_t i = 0; i < Freed.size(); ++i) Take(B);
  EXPECT_TRUE(std::includes(InUse.begin(), InUse.end(), Freed.begin(), Freed.end()));
  A.CloseDatabaseFile();
  B.CloseDatabaseFile();
  EXPECT_EQ(UsedPagesInFile(), InUse);
}

}  // namespace
}  // namespace vev
