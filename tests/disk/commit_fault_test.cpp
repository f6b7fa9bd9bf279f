// Faults inside a commit: the mark for repair stays, the page manager refuses further writes, the cache serves what the file holds.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "disk/crash_test_support.h"
#include "support/error_code.h"
#include "support/fault_file_system.h"

namespace vev {
namespace {

using test::ExpectError;
using test::TFaultFileSystem;

class CommitFault : public test::CrashFile {
 protected:
  void SetUp() override {
    CreateDatabase();
    Pages = AddPages({"old-a", "old-b", "old-c"});
  }
  std::vector<int32_t> Pages;
};

// The writes of a commit of two pages: the FileState 1 header, page a, page b,
// the final header. The database file repeats a failed write once, so each
// fault covers two calls.
TEST_F(CommitFault, AFailedWriteLeavesTheFileMarkedAndTheManagerRefusingWrites) {
  struct TCase {
    const char* Failing;
    int64_t Write;
    bool NeedRepair;
    std::vector<std::string> OnDisk;
  };
  const TCase Cases[] = {
      {"the FileState 1 header", 1, false, {"old-a", "old-b", "old-c"}},
      {"the second page", 3, true, {"new-a", "old-b", "old-c"}},
      {"the final header", 4, true, {"new-a", "new-b", "old-c"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Failing);
    SetUp();
    TVEVDiskPageManager Manager;
    Open(Manager, {}, true);
    TVEVDiskPageManager Other;
    Open(Other, {}, true);
    Change(Manager, {Pages[0], Pages[1]}, "new", 1);
    {
      TFaultFileSystem Faults;
      test::TFileSystemScope Scope(Faults);
      Faults.Fail(TFaultFileSystem::TCall::Write, Case.Write, EIO, 2);
      EXPECT_NE(test::ErrorCodeOf([&] { Manager.Commit(1); }), 0);
    }
    EXPECT_TRUE(Manager.HasFailedCommit());
    // Another session of this process, and another connection to the file,
    // both try to commit afterwards: neither may clear the mark.
    Change(Manager, {Pages[2]}, "new", 2);
    ExpectError(30495, "close the database and repair", [&] { Manager.Commit(2); });
    ExpectError(30495, "", [&] { Manager.PinNewPage(2, ptTableRecord); });
    Change(Other, {Pages[2]}, "new", 0);
    if (Case.NeedRepair)
      ExpectError(30496, "needs repair", [&] { Other.Commit(0); });
    else
      Other.Commit(0);
    // What another session of the failed manager reads is what the file holds.
    std::vector<std::string> OnDisk = Texts(Pages, 5);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(PageText(Manager, Pages[i], 5, 3), OnDisk[i]) << i;
    Manager.Rollback(1);
    Manager.Rollback(2);
    Other.Rollback(0);
    Manager.CloseDatabaseFile();
    Other.CloseDatabaseFile();

    TVEVDiskPageManager Again;
    EXPECT_EQ(Open(Again).NeedRepair, Case.NeedRepair);
    std::vector<std::string> Expected = Case.OnDisk;
    if (!Case.NeedRepair) Expected[2] = "new-c";
    EXPECT_EQ(OnDisk, Expected);
  }
}

// The mark survives a process too: a file left with FileState 1 by anyone
// refuses commits until it is repaired, but can still be read.
TEST_F(CommitFault, ACommitRefusesAFileMarkedForRepair) {
  Patch(42, {FileStateWriting});
  TVEVDiskPageManager Manager;
  ASSERT_TRUE(Open(Manager).NeedRepair);
  EXPECT_EQ(PageText(Manager, Pages[0], 5), "old-a");
  Change(Manager, {Pages[0]}, "new");
  ExpectError(30496, "an earlier commit did not finish", [&] { Manager.Commit(0); });
  EXPECT_FALSE(Manager.HasFailedCommit());
  Manager.Rollback(0);
  Manager.CloseDatabaseFile();
  EXPECT_EQ(FileBytes()[42], FileStateWriting);
  EXPECT_EQ(Texts(Pages, 5), (std::vector<std::string>{"old-a", "old-b", "old-c"}));
}

TEST_F(CommitFault, ClosingTheFileEndsTheRefusal) {
  TVEVDiskPageManager Manager;
  Open(Manager);
  Change(Manager, {Pages[0]}, "new");
  {
    TFaultFileSystem Faults;
    test::TFileSystemScope Scope(Faults);
    Faults.Fail(TFaultFileSystem::TCall::Write, 2, ENOSPC, 2);
    ExpectError(10469, "No space left on device", [&] { Manager.Commit(0); });
  }
  Manager.Rollback(0);
  Manager.CloseDatabaseFile();
  // Repaired by hand, as a repair would: the file is consistent again.
  Patch(42, {FileStateConsistent});
  Open(Manager);
  EXPECT_FALSE(Manager.HasFailedCommit());
  Change(Manager, {Pages[1]}, "new");
  Manager.Commit(0);
  EXPECT_EQ(Texts({Pages[1]}, 5)[0], "new-b");
}

// The other faults of the layer reach the engine as its errors.
TEST(FaultFileSystem, SyncLockAndReadFaultsReachTheCaller) {
  test::TTempFolder Folder;
  const std::string Name = Folder.File("faults.vev");
  TFaultFileSystem Faults;
  test::TFileSystemScope Scope(Faults);
  TVEVDatabaseFile File;
  File.CreateFile(Name);
  File.WriteBuffer("abcdef", 10475, 0, 6);
  Faults.Fail(TFaultFileSystem::TCall::Sync, 1, EIO, 2);
  ExpectError(30379, "ErrorCode:5. ErrorMessage: Input/output error", [&] { File.FlushFileBuffers(); });
  File.FlushFileBuffers();
  Faults.Fail(TFaultFileSystem::TCall::Lock, 1, EAGAIN, 2);
  EXPECT_FALSE(File.LockByte(1, 360));
  EXPECT_TRUE(File.LockByte(1, 360));
  Faults.FlipOnRead(2, 0x20);
  char Read[6];
  File.ReadBuffer(Read, 10474, 0, 6);
  EXPECT_EQ(std::string(Read, 6), "abCdef");
}

// A flipped byte on the way from the disk is caught by an encrypted page's CRC.
TEST_F(CommitFault, AFlippedByteOfAnEncryptedPageIsCaught) {
  const TVEVPassword Password{"geheim", 0};
  {
    TVEVDiskPageManager Manager;
    Manager.CreateDatabaseFile(Name, Password, 8, SmallPages);
    TVEVDatabaseSystemFiles(Manager).CreateSystemFiles(4);
  }
  int32_t PageNo;
  {
    TVEVDiskPageManager Manager;
    Open(Manager, Password);
    PageNo = AddCommittedPage(Manager, "secret");
  }
  TFaultFileSystem Faults;
  test::TFileSystemScope Scope(Faults);
  TVEVDiskPageManager Manager;
  Open(Manager, Password);
  Faults.FlipOnRead(Manager.GetPagePosition(PageNo) + PageHeaderSize + 3, 0x01);
  ExpectError(30446, "PageNo: " + std::to_string(PageNo), [&] { PageText(Manager, PageNo, 6); });
}

}  // namespace
}  // namespace vev
