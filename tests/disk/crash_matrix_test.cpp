// Killed at every named step of commit, grow and shrink: the file reopens as the old state, the new state, or marked for repair.
#include <signal.h>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "disk/crash_test_support.h"
#include "engine/disk/crash_point.h"
#include "engine/disk/free_space_manager.h"
#include "support/child_process.h"

namespace vev {
namespace {

enum class TOutcome { OldState, NewState, NeedsRepair, CleanButWrong, Damaged };

const char* OutcomeName(TOutcome Outcome) {
  switch (Outcome) {
    case TOutcome::OldState: return "old state";
    case TOutcome::NewState: return "new state";
    case TOutcome::NeedsRepair: return "needs repair";
    case TOutcome::CleanButWrong: return "clean but wrong";
    case TOutcome::Damaged: return "damaged, not marked";
  }
  return "?";
}

enum class TScenario { Commit, Grow, Shrink };

class CrashMatrix : public test::CrashFile {
 protected:
  // Kills a child at the Hit-th pass of Point while it runs Work on an open
  // page manager. False when the child was not killed there.
  bool KillAt(std::string_view Point, int Hit, const std::function<void(TVEVDiskPageManager&)>& Work,
              bool MultiUser) {
    test::TChildProcess Child([&](const test::TChildChannel&) {
      TVEVDiskPageManager Manager;
      Open(Manager, {}, MultiUser);
      int Passes = 0;
      ArmCrashPoint(Point, [&Passes, Hit] {
        if (++Passes == Hit) raise(SIGKILL);
      });
      Work(Manager);
      return 0;
    });
    return Child.Wait() == 128 + SIGKILL;
  }

  // The pages in use (map bits below the page count), system pages left out.
  std::vector<int32_t> UsedPages() {
    TVEVDiskPageManager Manager;
    Open(Manager, {}, false, true);
    TVEVDatabaseFreeSpaceManager& Map = *Manager.FreeSpaceManager();
    std::vector<int32_t> Used;
    for (int32_t PageNo = 0; PageNo < Manager.Header.TotalPageCount; ++PageNo)
      if (!Map.IsSystemPage(PageNo) && Map.IsPageUsed(PageNo)) Used.push_back(PageNo);
    return Used;
  }

  // Opening, the checker and the content decide the outcome; Old and New are
  // the texts of Pages before and after the interrupted work.
  TOutcome Outcome(const std::vector<int32_t>& Pages, const std::vector<std::string>& Old,
                   const std::vector<std::string>& New, const std::vector<int32_t>& OldUsed,
                   const std::vector<int32_t>& NewUsed) {
    {
      TVEVDiskPageManager Manager;
      if (Open(Manager).NeedRepair) return TOutcome::NeedsRepair;
    }
    if (!Violations().empty()) return TOutcome::Damaged;
    std::vector<std::string> Found = Texts(Pages, Old.front().size());
    std::vector<int32_t> Used = UsedPages();
    if (Found == Old && Used == OldUsed) return TOutcome::OldState;
    if (Found == New && Used == NewUsed) return TOutcome::NewState;
    return TOutcome::CleanButWrong;
  }
};

TEST_F(CrashMatrix, EveryCrashPointLeavesTheOldStateTheNewStateOrAMarkForRepair) {
  struct TCase {
    TScenario Scenario;
    std::string_view Point;
    int Hit;
    TOutcome Expected;
    // The child opens the file shared with other processes.
    bool MultiUser = false;
  };
  // The commit changes three pages, adds one and removes one: four page writes.
  const TCase Cases[] = {
      {TScenario::Commit, CrashPointCommitStateWriting, 1, TOutcome::NeedsRepair},
      {TScenario::Commit, CrashPointCommitPageWritten, 1, TOutcome::NeedsRepair},
      {TScenario::Commit, CrashPointCommitPageWritten, 2, TOutcome::NeedsRepair},
      {TScenario::Commit, CrashPointCommitPageWritten, 3, TOutcome::NeedsRepair},
      {TScenario::Commit, CrashPointCommitPageWritten, 4, TOutcome::NeedsRepair},
      {TScenario::Commit, CrashPointCommitPagesWritten, 1, TOutcome::NeedsRepair},
      {TScenario::Commit, CrashPointCommitDone, 1, TOutcome::NewState},
      {TScenario::Grow, CrashPointGrowFileExtended, 1, TOutcome::OldState},
      {TScenario::Grow, CrashPointGrowMapsWritten, 1, TOutcome::OldState},
      {TScenario::Grow, CrashPointGrowHeaderWritten, 1, TOutcome::OldState},
      // The rollback has returned every page it took, but in single-user
      // mode the mark the file got when they were taken is still there.
      {TScenario::Shrink, CrashPointShrinkHeaderWritten, 1, TOutcome::NeedsRepair},
      {TScenario::Shrink, CrashPointShrinkHeaderWritten, 1, TOutcome::OldState, true},
  };
  std::string Matrix;
  for (const TCase& Case : Cases) {
    std::string Row = std::string(Case.Point) + " #" + std::to_string(Case.Hit) + (Case.MultiUser ? " shared" : "");
    SCOPED_TRACE(Row);
    CreateDatabase();
    std::vector<int32_t> Pages;
    std::vector<std::string> Old, New;
    std::vector<int32_t> OldUsed, NewUsed;
    std::function<void(TVEVDiskPageManager&)> Work;
    switch (Case.Scenario) {
      case TScenario::Commit: {
        Pages = AddPages({"old-a", "old-b", "old-c", "old-d"});
        Old = {"old-a", "old-b", "old-c"};
        New = {"new-a", "new-b", "new-c"};
        OldUsed = UsedPages();
        // The added page takes the number the removed one frees only after the commit.
        Work = [&](TVEVDiskPageManager& Manager) {
          Change(Manager, {Pages[0], Pages[1], Pages[2]}, "new");
          AddCommittedPage(Manager, "new-e");
        };
        {
          // The new state, made once by a run that is not killed.
          TVEVDiskPageManager Manager;
          Open(Manager);
          std::vector<uint8_t> Before = FileBytes();
          Manager.RemovePage(0, Pages[3]);
          Work(Manager);
          Manager.CloseDatabaseFile();
          NewUsed = UsedPages();
          SetFileBytes(Before);
        }
        Work = [&, Inner = Work](TVEVDiskPageManager& Manager) {
          Manager.RemovePage(0, Pages[3]);
          Inner(Manager);
        };
        Pages.resize(3);
        break;
      }
      case TScenario::Grow:
        // Every page of the file is in use: the next allocation grows it.
        Pages = AddPages({"old-a", "old-b"});
        while (true) {
          TVEVDiskPageManager Manager;
          Open(Manager);
          if (Manager.Header.LastUsedPageNo == Manager.Header.TotalPageCount - 1) break;
          Pages.push_back(AddCommittedPage(Manager, "old-x"));
        }
        Pages.resize(2);
        Old = New = {"old-a", "old-b"};
        OldUsed = NewUsed = UsedPages();
        Work = [](TVEVDiskPageManager& Manager) { Manager.PinNewPage(0, ptTableRecord); };
        break;
      case TScenario::Shrink:
        // Rolling back many new pages frees the end of the file.
        Pages = AddPages({"old-a", "old-b"});
        Old = New = {"old-a", "old-b"};
        OldUsed = NewUsed = UsedPages();
        Work = [](TVEVDiskPageManager& Manager) {
          for (int i = 0; i < 60; ++i) Manager.PinNewPage(0, ptTableRecord);
          Manager.Rollback(0);
        };
        break;
    }
    ASSERT_TRUE(KillAt(Case.Point, Case.Hit, Work, Case.MultiUser));
    TOutcome Found = Outcome(Pages, Old, New, OldUsed, NewUsed);
    EXPECT_EQ(OutcomeName(Found), std::string(OutcomeName(Case.Expected))) << Violations();
    Matrix += "  " + Row + std::string(32 - Row.size(), ' ') + OutcomeName(Found) + "\n";
    if (Found == TOutcome::NeedsRepair) continue;
    // The file goes on: the next allocations take over what the killed process left.
    TVEVDiskPageManager Manager;
    Open(Manager);
    for (int i = 0; i < 40; ++i) AddCommittedPage(Manager, "after");
    EXPECT_EQ(static_cast<int64_t>(FileBytes().size()), Manager.PageAreaOffset +
                                                            int64_t{Manager.Header.TotalPageCount} * SmallPages);
    Manager.CloseDatabaseFile();
    EXPECT_EQ(Violations(), "");
  }
  std::cout << "Crash-point matrix (point #pass: outcome after reopening)\n" << Matrix;
}

}  // namespace
}  // namespace vev
