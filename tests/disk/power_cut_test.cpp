// Power cuts: what a flush forced to the disk survives; a cut during a commit without flush is measured, not promised.
#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "disk/crash_test_support.h"
#include "support/fault_file_system.h"

namespace vev {
namespace {

using test::TFaultFileSystem;

class PowerCut : public test::CrashFile {
 protected:
  void SetUp() override {
    CreateDatabase();
    Pages = AddPages({"old-a", "old-b", "old-c", "old-d"});
  }
  std::vector<int32_t> Pages;
  const std::vector<std::string> Old{"old-a", "old-b", "old-c", "old-d"};
  const std::vector<std::string> New{"new-a", "new-b", "new-c", "new-d"};
};

TEST_F(PowerCut, OnlyWhatAFlushForcedToTheDiskSurvives) {
  TFaultFileSystem Faults;
  {
    test::TFileSystemScope Scope(Faults);
    TVEVDiskPageManager Manager;
    Open(Manager);
    Manager.DatabaseFile().FlushFileBuffers();
    Change(Manager, {Pages[0]}, "new");
    Manager.Commit(0);
    Manager.DatabaseFile().FlushFileBuffers();
    Change(Manager, {Pages[1]}, "new");
    Manager.Commit(0);
    Manager.CloseDatabaseFile();
  }
  ASSERT_EQ(Texts(Pages, 5), (std::vector<std::string>{"new-a", "new-b", "old-c", "old-d"}));
  Faults.PowerCut();
  TVEVDiskPageManager Manager;
  EXPECT_FALSE(Open(Manager).NeedRepair);
  Manager.CloseDatabaseFile();
  EXPECT_EQ(Texts(Pages, 5), (std::vector<std::string>{"new-a", "old-b", "old-c", "old-d"}));
  EXPECT_EQ(Violations(), "");
}

// The cut falls after a random number of the commit's writes; of the writes
// made until then, each reached the disk or not (the cache writes back in any
// order). Counted: how often the file opens without NeedRepair, passes the
// checker, and yet holds neither the old nor the new pages.
TEST_F(PowerCut, ACutDuringACommitWithoutFlushIsCounted) {
  constexpr int Trials = 400;
  std::mt19937 Random(20240611);
  int OldState = 0, NewState = 0, NeedsRepair = 0, CleanButWrong = 0, Damaged = 0;
  {
    TVEVDiskPageManager Manager;
    Open(Manager);
    Manager.DatabaseFile().FlushFileBuffers();
  }
  const std::vector<uint8_t> Synced = FileBytes();
  for (int Trial = 0; Trial < Trials; ++Trial) {
    SetFileBytes(Synced);
    TFaultFileSystem Faults;
    int64_t Made = 0;
    {
      test::TFileSystemScope Scope(Faults);
      TVEVDiskPageManager Manager;
      Open(Manager);
      Change(Manager, Pages, "new");
      Manager.Commit(0);
      Manager.CloseDatabaseFile();
      Made = Faults.PendingOperations(Name);
    }
    int64_t CutAfter = std::uniform_int_distribution<int64_t>(0, Made)(Random);
    Faults.PowerCut([&](const std::string&, int64_t Index) { return Index < CutAfter && Random() % 2 == 0; });
    bool NeedRepair = false;
    {
      TVEVDiskPageManager Manager;
      // Whatever the cut left, the file opens.
      ASSERT_NO_THROW(NeedRepair = Open(Manager).NeedRepair) << Trial;
    }
    std::vector<std::string> Found = Texts(Pages, 5);
    if (NeedRepair)
      ++NeedsRepair;
    else if (!Violations().empty())
      ++Damaged;
    else if (Found == Old)
      ++OldState;
    else if (Found == New)
      ++NewState;
    else
      ++CleanButWrong;
  }
  std::cout << "Power cut during a commit of 4 pages without flush, " << Trials << " cuts: old state " << OldState
            << ", new state " << NewState << ", needs repair " << NeedsRepair << ", clean but wrong "
            << CleanButWrong << " (" << 100.0 * CleanButWrong / Trials << "%), damaged without mark " << Damaged
            << "\n";
  EXPECT_EQ(OldState + NewState + NeedsRepair + CleanButWrong + Damaged, Trials);
}

}  // namespace
}  // namespace vev
