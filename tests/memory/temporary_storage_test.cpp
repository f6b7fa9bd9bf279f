// Temporary records and pages: the memory share, spill files that vanish, failed spills that change nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/memory/temporary_page_manager.h"
#include "engine/memory/temporary_record_manager.h"
#include "engine/page/page.h"
#include "engine/table/base_session.h"
#include "memory/memory_test_support.h"
#include "support/error_code.h"
#include "support/fault_file_system.h"

namespace vev::test {
namespace {

constexpr int64_t MiB = 1048576;

// Records whose first 8 bytes are their number.
std::vector<uint8_t> Numbered(int32_t Size, int64_t Number) {
  std::vector<uint8_t> Record(static_cast<size_t>(Size), static_cast<uint8_t>(Number));
  std::memcpy(Record.data(), &Number, 8);
  return Record;
}

void Append(TVEVTemporaryRecordManager& Records, int64_t Number) {
  std::vector<uint8_t> Record = Numbered(Records.RecordBufferSize, Number);
  TVEVRecordID RecordID;
  ASSERT_TRUE(Records.InsertRecord(nullptr, Record.data(), RecordID));
  ASSERT_EQ(RecordID, (TVEVRecordID{static_cast<int32_t>(Number), 0}));
}

// Every record read back, by number and by a walk forward.
void ExpectRecords(TVEVTemporaryRecordManager& Records, int64_t Count) {
  ASSERT_EQ(Records.RecordCount, Count);
  std::vector<uint8_t> Buffer(static_cast<size_t>(Records.RecordBufferSize));
  TVEVNavigationRequest Request;
  Request.GetRecordMode = grmNext;
  Request.BeforeFirst = 1;
  Request.RecordBuffer = Buffer.data();
  for (int64_t N = 0; N < Count; ++N) {
    Records.GetRecord(nullptr, Request);
    ASSERT_EQ(Request.ResultCode, grOk) << N;
    ASSERT_EQ(Buffer, Numbered(Records.RecordBufferSize, N)) << N;
  }
  Records.GetRecord(nullptr, Request);
  EXPECT_EQ(Request.ResultCode, grAfterLast);
}

TEST(TemporaryRecordManager, SpillsAfterATenthOfTheAvailableMemory) {
  TTempDirScope TempDir;
  // 1000-byte records and 100 MiB available: 10 485 records stay in memory.
  TVEVTemporaryRecordManager Records(1000, 1000, 10, false, 100 * MiB);
  ASSERT_EQ(Records.MaxMemoryRecords, 10485);
  for (int64_t N = 0; N < 10485; ++N) Append(Records, N);
  EXPECT_FALSE(Records.HasSpillFile());
  Append(Records, 10485);
  EXPECT_TRUE(Records.HasSpillFile());
  EXPECT_EQ(Records.MemoryCount, 10485);
  // Two blocks written and a part-filled one.
  for (int64_t N = 10486; N < 10510; ++N) Append(Records, N);
  ExpectRecords(Records, 10510);
  // The spill file has no name: nothing is left behind, even if the process is killed.
  EXPECT_EQ(TempDir.NamesInFolder(), 0);
  EXPECT_EQ(TempDir.OpenFiles(), 1);
  Records.EmptyAllRecords(nullptr);
  EXPECT_EQ(TempDir.OpenFiles(), 0);
  Append(Records, 0);
  ExpectRecords(Records, 1);
}

TEST(TemporaryRecordManager, IsAppendOnly) {
  TVEVTemporaryRecordManager Records(16, 10, 10, true, 0);
  for (int64_t N = 0; N < 3; ++N) Append(Records, N);
  std::vector<uint8_t> Other = Numbered(16, 99);
  EXPECT_FALSE(Records.UpdateRecord(nullptr, Other.data(), {1, 0}));
  EXPECT_FALSE(Records.DeleteRecord(nullptr, {1, 0}));
  ExpectRecords(Records, 3);
  test::ExpectError(10124, "Invalid record size = 0", [] { TVEVTemporaryRecordManager None(0, 10, 10, false, MiB); });
}

TEST(TemporaryRecordManager, AFailedBlockWriteLeavesTheRecordsAsTheyWere) {
  TTempDirScope TempDir;
  TFaultFileSystem FileSystem;
  TFileSystemScope Scope(FileSystem);
  // Five records in memory, then blocks of ten.
  TVEVTemporaryRecordManager Records(16, 10, 10, false, 16 * 10 * 5);
  ASSERT_EQ(Records.MaxMemoryRecords, 5);
  for (int64_t N = 0; N < 15; ++N) Append(Records, N);
  // The sixteenth record writes the full block out, and the disk is full.
  FileSystem.Fail(TFaultFileSystem::TCall::Write, 1, ENOSPC);
  std::vector<uint8_t> Record = Numbered(16, 15);
  TVEVRecordID RecordID;
  test::ExpectError(10128, "Cannot write to stream", [&] { Records.InsertRecord(nullptr, Record.data(), RecordID); });
  ExpectRecords(Records, 15);
  // The next attempt writes the same block again.
  for (int64_t N = 15; N < 40; ++N) Append(Records, N);
  ExpectRecords(Records, 40);
}

TEST(TemporaryRecordManager, MemoryOnlyNeverMakesAFile) {
  TTempDirScope TempDir;
  TVEVTemporaryRecordManager Records(16, 10, 10, true, 0);
  for (int64_t N = 0; N < 50; ++N) Append(Records, N);
  EXPECT_FALSE(Records.HasSpillFile());
  EXPECT_EQ(TempDir.OpenFiles(), 0);
  ExpectRecords(Records, 50);
}

// Pages of a temporary page manager filled with their page number.
class TemporaryPageManagerTest : public ::testing::Test {
 protected:
  static constexpr int32_t Session = 3;

  void AddPages(TVEVTemporaryPageManager& Pages, int32_t Count) {
    for (int32_t I = 0; I < Count; ++I) {
      TVEVPageGuard Page = Pages.PinNewPage(Session, ptTableIndex);
      std::memset(Page->Buffer + PageHeaderSize, Page->PageNo + 1, 16);
      Added.push_back(Page->PageNo);
    }
  }
  void ExpectPages(TVEVTemporaryPageManager& Pages) {
    for (int32_t PageNo : Added) {
      TVEVPageGuard Page = Pages.PinPage(Session, PageNo, false, ptTableIndex);
      EXPECT_EQ(Page->Buffer[PageHeaderSize + 15], PageNo + 1) << PageNo;
    }
  }

  std::vector<int32_t> Added;
};

TEST_F(TemporaryPageManagerTest, PagesBeyondTheMemoryShareLiveInTheSpillFile) {
  TTempDirScope TempDir;
  TVEVTemporaryPageManager Pages(false, 3 * 4096 * 10, 4096);
  ASSERT_EQ(Pages.MaxMemoryPages, 3);
  // Nothing cached: every read after the commit comes from where the page lives.
  Pages.SetMaxCachedPages(0);
  AddPages(Pages, 5);
  EXPECT_EQ(Added, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(Pages.HasSpillFile());
  Pages.Commit(Session);
  EXPECT_EQ(Pages.Inner.UsedCount, 3);
  EXPECT_EQ(Pages.UsedCount, 2);
  ExpectPages(Pages);
  EXPECT_EQ(TempDir.NamesInFolder(), 0);

  // A freed file page is given out again.
  Pages.RemovePage(Session, 3);
  Pages.Commit(Session);
  test::ExpectError(10396, "Page allocation not released", [&] { Pages.PinPage(Session, 3, false, ptTableIndex); });
  Added.clear();
  AddPages(Pages, 1);
  EXPECT_EQ(Added, std::vector<int32_t>{3});
  Pages.Commit(Session);
}

TEST_F(TemporaryPageManagerTest, MemoryOnlyNeverMakesAFile) {
  TTempDirScope TempDir;
  TVEVTemporaryPageManager Pages(true, 0, 4096);
  AddPages(Pages, 5);
  Pages.Commit(Session);
  EXPECT_FALSE(Pages.HasSpillFile());
  EXPECT_EQ(TempDir.OpenFiles(), 0);
  ExpectPages(Pages);
}

TEST_F(TemporaryPageManagerTest, AFailedPageWriteIsSticky) {
  TTempDirScope TempDir;
  TFaultFileSystem FileSystem;
  TFileSystemScope Scope(FileSystem);
  TVEVTemporaryPageManager Pages(false, 0, 4096);
  AddPages(Pages, 2);
  FileSystem.Fail(TFaultFileSystem::TCall::Write, 1, EIO);
  test::ExpectError(10604, "Cannot write to stream", [&] { Pages.Commit(Session); });
  // The file may hold one page of the commit and not the other: nothing is served from it any more.
  test::ExpectError(10604, "Cannot write to stream", [&] { Pages.PinNewPage(Session, ptTableIndex); });
  Pages.Rollback(Session);
  test::ExpectError(10604, "Cannot write to stream", [&] { Pages.PinPage(Session, 0, false, ptTableIndex); });
}

}  // namespace
}  // namespace vev::test
