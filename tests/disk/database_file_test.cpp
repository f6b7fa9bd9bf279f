// The database file handle: states, positioned I/O, share modes and byte-range locks across handles and processes.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "engine/disk/database_file.h"
#include "support/child_process.h"
#include "support/error_code.h"
#include "support/fault_file_system.h"
#include "support/temp_file.h"

namespace vev {
namespace {

using test::ErrorCodeOf;
using test::ErrorMessageOf;

class DatabaseFile : public ::testing::Test {
 protected:
  test::TTempFolder Folder;
  std::string Name = Folder.File("data.vev");
};

TEST_F(DatabaseFile, OperationsCheckTheOpenState) {
  TVEVDatabaseFile File;
  EXPECT_EQ(ErrorMessageOf([&] { File.GetSize(); }),
            "Cannot perform this operation (GetSize) on a closed file - Native error: 30376");
  EXPECT_EQ(ErrorCodeOf([&] { File.LockByte(1, 0); }), 30376);
  EXPECT_EQ(ErrorCodeOf([&] { File.CreateFile(""); }), 30374);
  File.CreateFile(Name);
  EXPECT_EQ(ErrorMessageOf([&] { File.OpenFile(Name, 1, 1); }),
            "Cannot perform this operation (OpenFile) on a opened file - Native error: 30377");
  File.CloseFile();
  EXPECT_FALSE(File.IsOpen());
  EXPECT_EQ(File.Handle(), -1);
  EXPECT_EQ(ErrorCodeOf([&] { File.OpenFile(Name, 2, 1); }), 30366);
  EXPECT_EQ(ErrorCodeOf([&] { File.OpenFile(Name, 1, 3); }), 30367);
  std::string Missing = Folder.File("missing.vev");
  std::string Message = ErrorMessageOf([&] { File.OpenFile(Missing, 1, 1); });
  EXPECT_EQ(Message, "Cannot open file:'" + Missing + "' Error code: 2. ErrorMessage: No such file or directory"
                     " - Native error: 30364");
}

TEST_F(DatabaseFile, ReadsAndWritesAt64BitPositions) {
  TVEVDatabaseFile File;
  File.CreateFile(Name);
  // (5 << 30) + 7 is 5368709127, a position that does not fit in 32 bits, so both the write and
  // the read must carry the full 64-bit offset.
  const int64_t Far = (int64_t{5} << 30) + 7;  // beyond 4 GiB, a sparse file
  const char Text[] = "far away";
  // The second argument is the code a failed call raises, as the SetPosition check in the next
  // test shows with 777.
  File.WriteBuffer(Text, 1234, Far, sizeof Text);
  // sizeof Text is 9, counting the terminating zero, so the file grows to 5368709136 bytes and the
  // position ends just past the written bytes.
  EXPECT_EQ(File.GetSize(), Far + static_cast<int64_t>(sizeof Text));
  EXPECT_EQ(File.GetPosition(), Far + static_cast<int64_t>(sizeof Text));
  char Back[sizeof Text] = {};
  File.ReadBuffer(Back, 1234, Far, sizeof Back);
  EXPECT_STREQ(Back, Text);
  // SetSize also shrinks: the far bytes are cut off and the size drops to exactly 100.
  File.SetSize(100);
  EXPECT_EQ(File.GetSize(), 100);
}

TEST_F(DatabaseFile, ReadingAtOrBeyondTheEndSucceedsWithZeroes) {
  TVEVDatabaseFile File;
  File.CreateFile(Name);
  File.WriteBuffer("abc", 1, 0, 3);
  // On the 3-byte file these positions give 2 bytes, 0 bytes (exactly at the end) and 0 bytes (far
  // past it).
  for (int64_t Position : {int64_t{1}, int64_t{3}, int64_t{1000}}) {
    std::vector<uint8_t> Buffer(8, 0xEE);
    int64_t Got = -1;
    // TryReadBuffer still returns true when fewer than 8 bytes exist; Got reports how many were
    // really in the file.
    ASSERT_TRUE(File.TryReadBuffer(Buffer.data(), Position, 8, &Got));
    EXPECT_EQ(Got, std::max<int64_t>(3 - Position, 0));
    // The buffer starts as 0xEE, so any byte the read did not zero after the real data would fail
    // here.
    for (int64_t i = Got; i < 8; ++i) EXPECT_EQ(Buffer[i], 0) << Position;
  }
  // A negative position is refused with the caller's code rather than a fixed one.
  EXPECT_EQ(ErrorCodeOf([&] { File.SetPosition(-1, 777); }), 777);
}

TEST_F(DatabaseFile, CreateReplacesAReadOnlyFile) {
  { std::ofstream(Name) << "old contents"; }
  ASSERT_EQ(chmod(Name.c_str(), 0444), 0);
  TVEVDatabaseFile File;
  // CreateFile replaces a file even when its mode is 0444: the old contents are gone and the
  // handle can still write.
  File.CreateFile(Name);
  EXPECT_EQ(File.GetSize(), 0);
  EXPECT_TRUE(File.IsWritable());
}

TEST_F(DatabaseFile, CreateRefusesAFileInUse) {
  TVEVDatabaseFile First;
  First.CreateFile(Name);
  TVEVDatabaseFile Second;
  // First still holds the file open, so a second create of the same path is refused instead of
  // truncating it.
  EXPECT_EQ(ErrorCodeOf([&] { Second.CreateFile(Name); }), 30361);
}

TEST_F(DatabaseFile, ShareModesExcludeEachOther) {
  { TVEVDatabaseFile Maker; Maker.CreateFile(Name); }
  // An exclusive open excludes every other, also when either side can only read.
  constexpr uint8_t R = TVEVDatabaseFile::AccessRead, RW = TVEVDatabaseFile::AccessReadWrite;
  constexpr uint8_t Shared = TVEVDatabaseFile::ShareReadWrite, Exclusive = TVEVDatabaseFile::ShareExclusive;
  struct TCase {
    uint8_t FirstAccess, FirstShare, SecondAccess, SecondShare;
    bool SecondOpens;
  };
  // Each row holds the first handle's access and share, the second handle's access and share, and
  // whether the second open must succeed; only the two rows where both sides share succeed.
  const TCase Cases[] = {
      {RW, Shared, RW, Shared, true},     {RW, Shared, RW, Exclusive, false}, {RW, Exclusive, RW, Shared, false},
      {RW, Exclusive, RW, Exclusive, false}, {R, Shared, R, Shared, true},  {R, Exclusive, R, Shared, false},
      {R, Shared, R, Exclusive, false},   {R, Exclusive, R, Exclusive, false}, {R, Exclusive, RW, Shared, false},
      {RW, Shared, R, Exclusive, false},
  };
  for (const TCase& Case : Cases) {
    // Both handles are local to the iteration, so they go out of scope before the next case opens
    // the file again.
    TVEVDatabaseFile First, Second;
    First.OpenFile(Name, Case.FirstAccess, Case.FirstShare);
    // ErrorCodeOf yields 0 when the call raises nothing, which is what the rows that may open
    // expect.
    int32_t Code = ErrorCodeOf([&] { Second.OpenFile(Name, Case.SecondAccess, Case.SecondShare); });
    EXPECT_EQ(Code, Case.SecondOpens ? 0 : 30364) << int(Case.FirstAccess) << int(Case.FirstShare) << "/"
                                                  << int(Case.SecondAccess) << int(Case.SecondShare);
  }
  // A refused open leaves nothing behind: the first one can be reopened exclusively.
  TVEVDatabaseFile Again;
  // This open raises if a refused open or an earlier case left a share lock behind, so it needs no
  // assertion.
  Again.OpenFile(Name, R, Exclusive);
}

// Two handles of one process exclude each other: the locks belong to the
// open file, not to the process (classic POSIX locks would let both succeed).
TEST_F(DatabaseFile, LocksOfTwoHandlesInOneProcessExcludeEachOther) {
  TVEVDatabaseFile A, B;
  A.CreateFile(Name);
  A.CloseFile();
  // A reopens with the same access and share as B, so the two handles differ only in which one
  // locks first.
  A.OpenFile(Name, 1, 1);
  B.OpenFile(Name, 1, 1);
  ASSERT_TRUE(A.LockByte(1, 360));
  EXPECT_FALSE(B.LockByte(1, 360));
  EXPECT_TRUE(B.IsByteLocked(360));
  // The region arguments are count then start: 10 bytes from 355 cover 355 to 364 and include A's
  // byte 360, while 5 bytes cover only 355 to 359.
  EXPECT_TRUE(B.IsRegionLocked(10, 355));
  EXPECT_FALSE(B.IsRegionLocked(5, 355));
  // The holder sees its own lock as taken, and locking it again is refused.
  EXPECT_TRUE(A.IsByteLocked(360));
  EXPECT_FALSE(A.LockByte(1, 360));
  // Closing another descriptor of the same file must not drop A's lock.
  { TVEVDatabaseFile C; C.OpenFile(Name, 0, 1); }
  EXPECT_FALSE(B.LockByte(1, 360));
  // Unlocking a byte A never locked reports false; only the exact byte A holds can be released,
  // after which B can take it.
  EXPECT_FALSE(A.UnlockByte(1, 361));
  EXPECT_TRUE(A.UnlockByte(1, 360));
  EXPECT_TRUE(B.LockByte(1, 360));
  // Every result above came from real locks, not from the mode where locking is given up.
  EXPECT_FALSE(A.LockingUnavailable());
}

// A read-only handle can take only read locks, yet a lock byte stays
// exclusive between any two handles, whatever the access of either.
TEST_F(DatabaseFile, ALockIsExclusiveWhateverTheAccessOfEitherHandle) {
  { TVEVDatabaseFile Maker; Maker.CreateFile(Name); }
  // All four pairs of read-only and read-write handles are tried.
  for (uint8_t First : {TVEVDatabaseFile::AccessRead, TVEVDatabaseFile::AccessReadWrite}) {
    for (uint8_t Second : {TVEVDatabaseFile::AccessRead, TVEVDatabaseFile::AccessReadWrite}) {
      SCOPED_TRACE(testing::Message() << int(First) << "/" << int(Second));
      TVEVDatabaseFile A, B;
      A.OpenFile(Name, First, TVEVDatabaseFile::ShareReadWrite);
      B.OpenFile(Name, Second, TVEVDatabaseFile::ShareReadWrite);
      ASSERT_TRUE(A.LockByte(1, 376));
      EXPECT_FALSE(B.LockByte(1, 376));
      // The 4 bytes from 374 cover 374 to 377 and overlap A's byte 376, so the whole request is
      // refused.
      EXPECT_FALSE(B.LockByte(4, 374));
      EXPECT_TRUE(B.IsByteLocked(376));
      // B's refused claims left no lock behind.
      EXPECT_TRUE(A.UnlockByte(1, 376));
      // After A's unlock no byte from 374 to 377 is locked, which shows B's refused claim took no
      // partial lock on 374, 375 or 377.
      EXPECT_FALSE(A.IsRegionLocked(4, 374));
      ASSERT_TRUE(B.LockByte(1, 376));
      // With the roles reversed B now blocks A on 376, while the neighbouring byte 377 stays free.
      EXPECT_FALSE(A.LockByte(1, 376));
      EXPECT_TRUE(A.LockByte(1, 377));
      EXPECT_FALSE(A.LockingUnavailable() || B.LockingUnavailable());
    }
  }
}

TEST_F(DatabaseFile, LocksExcludeAnotherProcess) {
  { TVEVDatabaseFile Maker; Maker.CreateFile(Name); }
  // The lambda runs in a child process; it returns 1 if it cannot take the lock, signals once it
  // holds it, and waits for Go so the lock stays held while the parent checks.
  test::TChildProcess Child([&](const test::TChildChannel& Channel) {
    TVEVDatabaseFile File;
    File.OpenFile(Name, 1, 1);
    if (!File.LockByte(1, 360)) return 1;
    Channel.Signal();
    Channel.Await();
    return 0;
  });
  // The parent checks the byte only after the child reports that it holds the lock.
  ASSERT_TRUE(Child.AwaitSignal());
  TVEVDatabaseFile File;
  File.OpenFile(Name, 1, 1);
  EXPECT_TRUE(File.IsByteLocked(360));
  EXPECT_FALSE(File.LockByte(1, 360));
  EXPECT_TRUE(File.LockByte(1, 361));
  Child.Go();
  // Exit code 0 means the child really took its lock before the checks above.
  EXPECT_EQ(Child.Wait(), 0);
  // The child's exit released its lock.
  EXPECT_TRUE(File.LockByte(1, 360));
}

TEST_F(DatabaseFile, LockingUnavailableIsStickyOnlyForMediaWithoutLocks) {
  struct TCase {
    int Error;
    bool Unavailable;
  };
  // EAGAIN and EACCES are the errors POSIX gives for a lock held by someone else, so they must
  // stay ordinary refusals; the other four mark the medium as lacking locks.
  const TCase Cases[] = {{ENOLCK, true}, {EOPNOTSUPP, true}, {EINVAL, true}, {EBADF, true},
                         {EAGAIN, false}, {EACCES, false}};
  { TVEVDatabaseFile Maker; Maker.CreateFile(Name); }
  for (const TCase& Case : Cases) {
    // A new fault file system per case, made active by the scope, so an earlier case's failures
    // cannot carry over.
    test::TFaultFileSystem Failing;
    test::TFileSystemScope Scope(Failing);
    TVEVDatabaseFile File;
    File.OpenFile(Name, 1, 1);
    // From here on every lock call fails with the case's error.
    Failing.Fail(test::TFaultFileSystem::TCall::Lock, 1, Case.Error, test::TFaultFileSystem::Always);
    // When locking is unavailable the request reports success, so callers carry on as if they held
    // the byte; an ordinary refusal reports false.
    EXPECT_EQ(File.LockByte(1, 360), Case.Unavailable) << Case.Error;
    EXPECT_EQ(File.LockingUnavailable(), Case.Unavailable) << Case.Error;
    // From then on every request succeeds, or keeps failing.
    EXPECT_EQ(File.LockByte(1, 500), Case.Unavailable) << Case.Error;
    EXPECT_EQ(File.UnlockByte(1, 360), Case.Unavailable) << Case.Error;
    File.CloseFile();
  }
}

TEST_F(DatabaseFile, AFailedCallIsRetriedOnceThenReported) {
  test::TFaultFileSystem Disk;
  test::TFileSystemScope Scope(Disk);
  TVEVDatabaseFile File;
  File.CreateFile(Name);
  // One failing write: the single retry succeeds, so nothing is raised.
  Disk.Fail(test::TFaultFileSystem::TCall::Write, 1, ENOSPC);
  EXPECT_EQ(ErrorCodeOf([&] { File.WriteBuffer("x", 10475, 0, 1); }), 0);
  // Two failures in a row: the retry fails too and the error is raised.
  Disk.Fail(test::TFaultFileSystem::TCall::Write, 1, ENOSPC, 2);
  std::string Message = ErrorMessageOf([&] { File.WriteBuffer("x", 10475, 5, 1); });
  // The file is 1 byte long after the first write, and the failing write was at position 5 for 1
  // byte, which the message reports with the errno and its text.
  EXPECT_EQ(Message, "Cannot Write to file: '" + Name +
                         "' Position = 5, Count = 1, FilePosition = 5, FileSize = 1, ErrorCode:28. ErrorMessage: "
                         "No space left on device - Native error: 10475");
}

// A handle whose size query fails is broken: it is closed and the file opened again.
class TBrokenHandle : public test::TFaultFileSystem {
 public:
  // Number of size queries still to fail; each failure sets errno to EIO and returns -1.
  int FailSizeQueries = 0;
  // Counts every open made through this file system, so a reopen shows as one more.
  int Opens = 0;
  int Open(const char* Path, int Flags, int Mode) override {
    ++Opens;
    return test::TFaultFileSystem::Open(Path, Flags, Mode);
  }
  int64_t FileSize(int Fd) override {
    if (FailSizeQueries > 0) {
      --FailSizeQueries;
      errno = EIO;
      return -1;
    }
    return test::TFaultFileSystem::FileSize(Fd);
  }
};

TEST_F(DatabaseFile, ABrokenHandleIsReopenedAndTheCallRepeated) {
  TBrokenHandle Broken;
  test::TFileSystemScope Scope(Broken);
  TVEVDatabaseFile File;
  File.CreateFile(Name);
  int OpensBefore = Broken.Opens;
  // The write fails with EIO and the size query made after it fails too, so the handle counts as
  // broken and the file is opened once more.
  Broken.Fail(test::TFaultFileSystem::TCall::Write, 1, EIO);
  Broken.FailSizeQueries = 1;
  File.WriteBuffer("abc", 10475, 0, 3);
  // Exactly one extra open, and the repeated write left the 3 bytes in place.
  EXPECT_EQ(Broken.Opens, OpensBefore + 1);
  EXPECT_TRUE(File.IsOpen());
  EXPECT_EQ(File.GetSize(), 3);
  // The reopened handle still holds the exclusive share lock.
  TVEVDatabaseFile Other;
  // The refusal shows the new handle took the same exclusive share as the one it replaced.
  EXPECT_EQ(ErrorCodeOf([&] { Other.OpenFile(Name, 1, 1); }), 30364);
}

TEST(RetryCall, StopsAtTheFirstSuccessAndCountsAttempts) {
  int Calls = 0;
  // RetryCall stops as soon as the callable returns true: with up to 5 attempts and success on the
  // third, Calls ends at 3.
  EXPECT_TRUE(RetryCall(5, 0, [&] { return ++Calls == 3; }));
  EXPECT_EQ(Calls, 3);
  Calls = 0;
  // The callable never returns true for a positive count, so all 4 attempts are made and false is
  // returned.
  EXPECT_FALSE(RetryCall(4, 0, [&] { return ++Calls == 0; }));
  EXPECT_EQ(Calls, 4);
}

}  // namespace
}  // namespace vev
