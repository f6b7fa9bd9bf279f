// Processes sharing one database file: lock bytes, object ids, page allocation, and a crash inside a commit.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <vector>

#include "disk/disk_test_support.h"
#include "engine/disk/crash_point.h"
#include "engine/disk/free_space_manager.h"
#include "support/child_process.h"
#include "support/error_code.h"

namespace vev {
namespace {

class MultiProcess : public test::DiskFile {
 protected:
  void WriteNumbers(const std::string& File, const std::vector<int32_t>& Numbers) {
    std::ofstream Out(File);
    for (int32_t Number : Numbers) Out << Number << '\n';
  }
  std::vector<int32_t> ReadNumbers(const std::string& File) {
    std::ifstream In(File);
    std::vector<int32_t> Numbers;
    for (int32_t Number; In >> Number;) Numbers.push_back(Number);
    return Numbers;
  }
};

TEST_F(MultiProcess, TheDatabaseLockByteExcludesAnotherProcess) {
  Create();
  // Opened first: opening waits for the database lock that the child will hold.
  TVEVDiskPageManager Manager;
  Open(Manager, {}, true);
  test::TChildProcess Child([&](const test::TChildChannel& Channel) {
    TVEVDiskPageManager Manager;
    Open(Manager, {}, true);
    if (!Manager.LockDatabase()) return 1;
    Channel.Signal();
    Channel.Await();
    Manager.UnlockDatabase();
    Channel.Signal();
    Channel.Await();
    return 0;
  });
  ASSERT_TRUE(Child.AwaitSignal());
  EXPECT_FALSE(Manager.LockDatabase());
  EXPECT_EQ(test::ErrorCodeOf([&] { Manager.GetTotalPageCount(); }), 20236);
  Child.Go();
  ASSERT_TRUE(Child.AwaitSignal());
  EXPECT_TRUE(Manager.LockDatabase());
  Manager.UnlockDatabase();
  Child.Go();
  EXPECT_EQ(Child.Wait(), 0);
}

// Both processes draw ids and allocate pages at the same time.
TEST_F(MultiProcess, ObjectIDsAndPagesNeverCollide) {
  Create({}, 8, 512);
  constexpr int Rounds = 150;
  const std::string ChildIds = Folder.File("child-ids.txt");
  const std::string ChildPages = Folder.File("child-pages.txt");
  auto Work = [&](std::vector<int32_t>& Ids, std::vector<int32_t>& Pages) {
    TVEVDiskPageManager Manager;
    Open(Manager, {}, true);
    for (int i = 0; i < Rounds; ++i) {
      Ids.push_back(Manager.GetNextObjectID());
      Pages.push_back(AddCommittedPage(Manager, "p"));
    }
  };
  test::TChildProcess Child([&](const test::TChildChannel& Channel) {
    Channel.Await();
    std::vector<int32_t> Ids, Pages;
    Work(Ids, Pages);
    WriteNumbers(ChildIds, Ids);
    WriteNumbers(ChildPages, Pages);
    return 0;
  });
  Child.Go();
  std::vector<int32_t> Ids, Pages;
  Work(Ids, Pages);
  ASSERT_EQ(Child.Wait(), 0);
  std::vector<int32_t> TheirIds = ReadNumbers(ChildIds);
  std::vector<int32_t> TheirPages = ReadNumbers(ChildPages);
  ASSERT_EQ(TheirIds.size(), size_t{Rounds});
  ASSERT_EQ(TheirPages.size(), size_t{Rounds});
  std::set<int32_t> AllIds(Ids.begin(), Ids.end());
  AllIds.insert(TheirIds.begin(), TheirIds.end());
  EXPECT_EQ(AllIds.size(), size_t{2 * Rounds});
  EXPECT_EQ(*AllIds.rbegin(), 2 * Rounds);
  std::set<int32_t> AllPages(Pages.begin(), Pages.end());
  AllPages.insert(TheirPages.begin(), TheirPages.end());
  EXPECT_EQ(AllPages.size(), size_t{2 * Rounds});

  // Each page still holds what its owner wrote, and the map agrees.
  TVEVDiskPageManager Manager;
  TOpenResult Result = Open(Manager);
  EXPECT_FALSE(Result.NeedRepair);
  for (int32_t PageNo : AllPages) {
    ASSERT_EQ(PageText(Manager, PageNo, 1), "p") << PageNo;
    ASSERT_TRUE(Manager.FreeSpaceManager()->IsPageUsed(PageNo)) << PageNo;
  }
}

// The child stops itself between the two header writes of a commit and is
// killed there; the file then says a commit was interrupted.
TEST_F(MultiProcess, AKillBetweenTheHeaderWritesOfACommitNeedsRepair) {
  Create();
  test::TChildProcess Child([&](const test::TChildChannel&) {
    TVEVDiskPageManager Manager;
    Open(Manager);
    ArmCrashPoint(CrashPointCommitPagesWritten, [] { raise(SIGSTOP); });
    AddCommittedPage(Manager, "lost");
    return 0;
  });
  ASSERT_TRUE(Child.WaitStopped());
  Child.Kill(SIGKILL);
  EXPECT_EQ(Child.Wait(), 128 + SIGKILL);
  TVEVDiskPageManager Manager;
  EXPECT_TRUE(Open(Manager).NeedRepair);
  EXPECT_EQ(Manager.Header.FileState, FileStateWriting);
}

}  // namespace
}  // namespace vev
