// A process killed inside the commit of an insert: the next open reports NeedRepair, and a table opened for repair gives back every committed record.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "disk/disk_table_test_support.h"
#include "engine/disk/crash_point.h"
#include "support/child_process.h"
#include "support/error_code.h"

namespace vev::test {
namespace {

class TableRepair : public DiskTableFile {
 protected:
  static constexpr int Committed = 60;

  static std::string MemberName(int I) { return "lid " + std::to_string(1000 + I); }
  // Every third member has a note; some are large.
  static std::string MemberNote(int I) { return I % 3 ? "" : NoteText(I % 2 ? 6000 : 150, I); }

  // A database whose MEMBERS hold the first half of the committed members;
  // a child adds the second half and is killed at the Hit-th pass of Point
  // while it commits one more. False when the child was not killed there.
  bool KillInsideACommit(std::string_view Point, int Hit) {
    MakeDatabase();
    CreateMembers();
    {
      TTestCursor Cursor(Members, &Session);
      Open(Cursor);
      for (int I = 0; I < Committed / 2; ++I) Insert(Cursor, MemberName(I), MemberNote(I));
      Table(Cursor).RemoveCursor(&Cursor);
    }
    Db->DetachHandle(&Session);
    TChildProcess Child([&](const TChildChannel&) {
      Db->AttachHandle(&Session);
      TTestCursor Cursor(Members, &Session);
      Open(Cursor);
      for (int I = Committed / 2; I < Committed; ++I) Insert(Cursor, MemberName(I), MemberNote(I));
      int Passes = 0;
      ArmCrashPoint(Point, [&Passes, Hit] {
        if (++Passes == Hit) raise(SIGKILL);
      });
      Insert(Cursor, MemberName(Committed), NoteText(3000, 77));
      return 0;
    });
    return Child.Wait() == 128 + SIGKILL;
  }
};

TEST_F(TableRepair, EveryCommittedRecordComesBackFromATableOpenedForRepair) {
  struct TCase {
    std::string_view Point;
    int Hit;
  };
  const TCase Cases[] = {
      {CrashPointCommitStateWriting, 1}, {CrashPointCommitPageWritten, 1}, {CrashPointCommitPageWritten, 2},
      {CrashPointCommitPageWritten, 3},  {CrashPointCommitPagesWritten, 1},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Point) + " #" + std::to_string(Case.Hit));
    std::remove(Name.c_str());
    ASSERT_TRUE(KillInsideACommit(Case.Point, Case.Hit));
    Db->AttachHandle(&Session);
    EXPECT_TRUE(Session.NeedRepair);

    TTestCursor Cursor(Members, &Session);
    TVEVDiskTableData& Data = Table(Cursor);
    Data.NeedsRepair = true;
    Open(Cursor);
    std::vector<TMember> Found = ReadAll(Cursor);
    EXPECT_EQ(Data.GetRecordCount(&Cursor), static_cast<int64_t>(Found.size()));
    // Every committed member, whole; the one whose commit was cut off may be there too.
    ASSERT_GE(Found.size(), static_cast<size_t>(Committed));
    ASSERT_LE(Found.size(), static_cast<size_t>(Committed + 1));
    for (int I = 0; I < Committed; ++I) {
      auto Member = std::find_if(Found.begin(), Found.end(), [&](const TMember& M) { return M.ID == I + 1; });
      ASSERT_NE(Member, Found.end()) << MemberName(I);
      EXPECT_EQ(Member->Name, MemberName(I));
      EXPECT_EQ(Member->Note, MemberNote(I));
    }
    // The file awaits its repair: the rebuilt index was not committed into it.
    EXPECT_FALSE(Db->DiskPages().HasFailedCommit());
    Data.RemoveCursor(&Cursor);
    Db->DetachHandle(&Session);
    Db->AttachHandle(&Session);
    EXPECT_TRUE(Session.NeedRepair);
    Db->DetachHandle(&Session);
  }
}

// In a sound file a table marked for repair whose counters and index agree
// is opened as it is; one whose counters are damaged gets its index rebuilt
// and the repair committed.
TEST_F(TableRepair, ASoundFileCommitsTheRepairOfADamagedTable) {
  MakeDatabase();
  CreateMembers();
  TTestCursor Cursor(Members, &Session);
  TVEVDiskTableData& Data = Open(Cursor);
  for (int I = 0; I < Committed; ++I) Insert(Cursor, MemberName(I), MemberNote(I));
  // Counters that no longer match the record pages.
  Data.RecordManager->RecordCount = 7;
  Data.WriteCounters(Session.SessionID);
  Data.CommitChanges(&Session, false);
  Data.RemoveCursor(&Cursor);
  Reattach();
  EXPECT_FALSE(Session.NeedRepair);

  TVEVDiskTableData& Repaired = Table(Cursor);
  Repaired.NeedsRepair = true;
  Open(Cursor);
  EXPECT_EQ(Repaired.GetRecordCount(&Cursor), Committed);
  EXPECT_FALSE(Db->DiskPages().HasSessionChanges(Session.SessionID));
  Repaired.RemoveCursor(&Cursor);
  Reattach();
  TVEVDiskTableData& Reopened = Open(Cursor);
  EXPECT_EQ(Reopened.GetRecordCount(&Cursor), Committed);
  EXPECT_EQ(ReadAll(Cursor).size(), static_cast<size_t>(Committed));
  Reopened.RemoveCursor(&Cursor);
  Db->DetachHandle(&Session);
  EXPECT_EQ(ViolationsOf(Check()), "");
}

}  // namespace
}  // namespace vev::test
