// A write that fails anywhere in a single-record insert: never reported as success, refused afterwards, and the file sound or marked for repair.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "disk/table_crash_test_support.h"
#include "engine/disk/crash_point.h"
#include "support/error_code.h"
#include "support/fault_file_system.h"

namespace vev::test {
namespace {

class TableCommitFault : public TableCrashFile {
 protected:
  // Members committed before the insert under test; 4 has a small note.
  const std::vector<int> Earlier{1, 2, 3, 4, 5, 6};
  static constexpr int Later = 9;

  // The writes of inserting Key into the file as Earlier left it, and the
  // number of the first write of its commit (the header that says a commit
  // is writing).
  struct TWrites {
    int64_t Count = 0;
    int64_t FirstOfCommit = 0;
  };
  TWrites CountWrites(int Key) {
    TWrites Writes;
    TFaultFileSystem Counter;
    Db->AttachHandle(&Session);
    {
      TTestCursor Cursor(Members, &Session);
      TVEVDiskTableData& Data = Open(Cursor);
      {
        TFileSystemScope Scope(Counter);
        ArmCrashPoint(CrashPointCommitStateWriting,
                      [&] { Writes.FirstOfCommit = Counter.Calls(TFaultFileSystem::TCall::Write); });
        Insert(Cursor, KeyName(Key), KeyNote(Key));
        ArmCrashPoint(CrashPointCommitStateWriting, {});
      }
      Writes.Count = Counter.Calls(TFaultFileSystem::TCall::Write);
      Data.RemoveCursor(&Cursor);
    }
    Db->DetachHandle(&Session);
    return Writes;
  }
};

TEST_F(TableCommitFault, EveryFailedWriteOfAnInsertIsReportedAndLeavesTheFileSoundOrMarked) {
  struct TCase {
    const char* Insert;
    int Key;
    // Pages are allocated (and the map written) before the commit.
    bool TakesPages;
  };
  const TCase Cases[] = {
      {"a member whose note takes new pages", 8, true},
      {"a member on the existing record page", 7, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Insert);
    MakeMembersFile();
    InsertKeys(Earlier);
    const std::vector<uint8_t> Before = FileBytes();
    const TWrites Writes = CountWrites(Case.Key);
    ASSERT_GT(Writes.FirstOfCommit, 0);
    EXPECT_EQ(Writes.FirstOfCommit > 1, Case.TakesPages);
    for (int64_t N = 1; N <= Writes.Count; ++N) {
      SCOPED_TRACE("failing write " + std::to_string(N) + " of " + std::to_string(Writes.Count) +
                   ", the commit's from " + std::to_string(Writes.FirstOfCommit));
      SetFileBytes(Before);
      Db->AttachHandle(&Session);
      bool LaterKept = false;
      {
        TTestCursor Cursor(Members, &Session);
        TVEVDiskTableData& Data = Open(Cursor);
        TFaultFileSystem Faults;
        TFileSystemScope Scope(Faults);
        // The database file repeats a failed write once: both attempts fail.
        Faults.Fail(TFaultFileSystem::TCall::Write, N, EIO, 2);
        // A failed insert is cancelled as a dataset cancels it: the values
        // cached for its record buffer are released.
        auto TryInsert = [&](int Key) {
          const int32_t Code = ErrorCodeOf([&] { Insert(Cursor, KeyName(Key), KeyNote(Key)); });
          if (Code != 0) Data.ReleaseRecord(Cursor.CurrentRecord);
          return Code;
        };
        EXPECT_NE(TryInsert(Case.Key), 0) << "the failed insert reported success";
        if (N >= Writes.FirstOfCommit) {
          // Whatever of the commit reached the file stays under its mark:
          // nothing more may be written.
          EXPECT_EQ(TryInsert(Later), 30495);
        } else {
          // A failure before the commit began wrote nothing the file needs;
          // the next insert may go on.
          LaterKept = TryInsert(Later) == 0;
        }
        Data.RemoveCursor(&Cursor);
      }
      Db->DetachHandle(&Session);

      const TSurvey Found = Survey();
      EXPECT_EQ(Found.Violations, "");
      std::vector<int> Expected = Earlier;
      if (LaterKept) Expected.push_back(Later);
      // The failed member may be there (its commit wrote its record page
      // before the failure): whole, or unreadable and left out by the repair.
      EXPECT_EQ(Problems(Found, Expected, 1), "");
    }
  }
}

}  // namespace
}  // namespace vev::test
