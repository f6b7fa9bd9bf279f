// Sessions and cursors: opening by file name, record round trips on each database kind, refused changes, BLOB streams, lock order and concurrent posts.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/base/lock_order.h"
#include "engine/base/vev_exception.h"
#include "engine/disk/disk_database_data.h"
#include "engine/session/cursor_result.h"
#include "session/session_test_support.h"
#include "support/child_process.h"
#include "support/error_code.h"

namespace vev::test {
namespace {

// Tests branch on FileName to pick out the temporary kind, which refuses updates and deletes.
const TDatabaseKind Disk{"Disk", ""};
const TDatabaseKind Memory{"Memory", "MEMORY"};
const TDatabaseKind Temporary{"Temporary", "TEMP"};

class CursorRoundTrip : public ::testing::TestWithParam<TDatabaseKind> {};

TEST_P(CursorRoundTrip, InsertEditDeleteAndCancelReachTheTable) {
  TSessionOn On(GetParam());
  CreateMembers(On.Session);
  TMembersCursor M(On.Session);
  M.Open();
  ASSERT_EQ(M.Insert(1, "Anna"), 0);
  ASSERT_EQ(M.Insert(2, "Bram"), 0);
  // The byte 6 past the record data carries the buffer's state, which reads bfInserted after an
  // insert is posted.
  EXPECT_EQ(M.Buffer[M.Cursor.RecordSize + 6], bfInserted);
  EXPECT_EQ(M.Cursor.CountRecords(), 2);

  // A cancelled insert leaves nothing behind.
  M.Cursor.ClearRecord(M.Buffer, true);
  M.Cursor.CancelChange(true);
  EXPECT_EQ(M.Cursor.CountRecords(), 2);

  ASSERT_TRUE(M.Find(2));
  const int32_t EditCode = M.Rename("Bert");
  // The temporary kind returns here, so the cancelled edit and the delete below run only on disk
  // and memory tables.
  if (GetParam().FileName == "TEMP") {
    // A temporary table takes no updates or deletes.
    EXPECT_EQ(EditCode, crTemporaryUpdate);
    M.Cursor.DeleteRecord();
    EXPECT_EQ(M.Cursor.LastErrorCode, crTemporaryDelete);
    EXPECT_EQ(M.Cursor.LastErrorText, "Cannot delete record in temporary mode");
    return;
  }
  ASSERT_EQ(EditCode, 0) << M.Cursor.LastErrorText;
  ASSERT_TRUE(M.Find(2));
  EXPECT_EQ(M.NameOf(), "Bert");

  // An edit that is cancelled keeps the stored record.
  M.Cursor.BeginEdit();
  // The length 6 counts the terminating zero of "Xaver".
  M.Cursor.WriteField(M.Buffer, 1, "Xaver", 6);
  M.Cursor.CancelChange(false);
  ASSERT_TRUE(M.Find(2));
  EXPECT_EQ(M.NameOf(), "Bert");

  ASSERT_TRUE(M.Find(1));
  // DeleteRecord reports failure through LastErrorCode without throwing, as the temporary branch
  // shows, so the code is checked.
  M.Cursor.DeleteRecord();
  ASSERT_EQ(M.Cursor.LastErrorCode, 0) << M.Cursor.LastErrorText;
  EXPECT_EQ(M.Cursor.CountRecords(), 1);
  EXPECT_FALSE(M.Find(1));

  // What a second cursor reads after the first closes.
  M.Cursor.CloseTable();
  TMembersCursor Reader(On.Session);
  Reader.Open();
  ASSERT_TRUE(Reader.Find(2));
  EXPECT_EQ(Reader.NameOf(), "Bert");
}

TEST_P(CursorRoundTrip, FailedConstraintLeavesTheRecordAndReportsTheCheck) {
  TSessionOn On(GetParam());
  CreateMembers(On.Session);
  TMembersCursor M(On.Session);
  M.Open();
  ASSERT_EQ(M.Insert(1, "Anna"), 0);
  if (GetParam().FileName == "TEMP") return;  // temporary tables check no constraints

  // The check's own message, as the constraint raises it.
  M.Cursor.ClearRecord(M.Buffer, true);
  std::string Expected;
  try {
    // On a cleared record the check throws; its text is kept so the failed posts below can be
    // compared with it.
    M.Cursor.CheckConstraints(true);
  } catch (const EVEVException& Error) {
    Expected = Error.what();
  }
  ASSERT_FALSE(Expected.empty());

  // A post that breaks the constraint does not throw: it returns crPostFailed and carries the
  // check's own message in LastErrorText.
  EXPECT_EQ(M.Insert(2, nullptr), crPostFailed);
  EXPECT_EQ(M.Cursor.LastErrorText, Expected);
  EXPECT_EQ(M.Cursor.CountRecords(), 1);

  ASSERT_TRUE(M.Find(1));
  // Old receives the record as read before the edit, as the other edits posted with
  // PostRecord(false) here do.
  std::memcpy(M.Old, M.Buffer, static_cast<size_t>(M.Cursor.RecordBufferSize));
  M.Cursor.BeginEdit();
  // A null name, written with no bytes, fails the same check, and the stored record keeps Anna.
  M.Cursor.WriteField(M.Buffer, 1, nullptr, 0);
  M.Cursor.PostRecord(false);
  EXPECT_EQ(M.Cursor.LastErrorCode, crPostFailed);
  EXPECT_EQ(M.Cursor.LastErrorText, Expected);
  ASSERT_TRUE(M.Find(1));
  EXPECT_EQ(M.NameOf(), "Anna");
}

TEST_P(CursorRoundTrip, SecondOfTwoEditsOfOneRecordIsRefused) {
  // Skipped before any session is opened, since temporary tables refuse the edit this test needs.
  if (GetParam().FileName == "TEMP") GTEST_SKIP() << "temporary tables take no updates";
  TSessionOn On(GetParam());
  CreateMembers(On.Session);
  TMembersCursor First(On.Session), Second(On.Session);
  First.Open();
  Second.Open();
  ASSERT_EQ(First.Insert(1, "Anna"), 0);
  ASSERT_TRUE(First.Find(1));
  ASSERT_TRUE(Second.Find(1));
  // Second's Old image is taken before First renames the record, so Second's post meets a record
  // changed since it was read.
  std::memcpy(Second.Old, Second.Buffer, static_cast<size_t>(Second.Cursor.RecordBufferSize));
  ASSERT_EQ(First.Rename("Anke"), 0);
  Second.Cursor.WriteField(Second.Buffer, 1, "Anja", 5);
  Second.Cursor.PostRecord(false);
  EXPECT_EQ(Second.Cursor.LastErrorCode, crUpdateModified);
  EXPECT_EQ(Second.Cursor.LastErrorText, "Error updating record - record was modified by other process");
  // A delete of a record changed since it was read is refused the same way.
  Second.Cursor.DeleteRecord();
  EXPECT_EQ(Second.Cursor.LastErrorCode, crDeleteModified);
  ASSERT_TRUE(Second.Find(1));
  EXPECT_EQ(Second.NameOf(), "Anke");
}

// A multi-user session on FileName.
void OpenShared(TVEVLocalSession& Session, const std::string& FileName) {
  Session.DatabaseFileName = FileName;
  Session.MultiUser = true;
  Session.MaxConnections = 8;
  Session.SetOpen(true);
}

TEST(TwoProcesses, SecondPostOfARecordBothEditedIsRefused) {
  TTempFolder Folder;
  const std::string FileName = Folder.File("members.vev");
  {
    TVEVLocalSession Setup;
    Setup.DatabaseFileName = FileName;
    Setup.CreateDatabase();
    OpenShared(Setup, FileName);
    CreateMembers(Setup);
    TMembersCursor M(Setup);
    M.Open();
    ASSERT_EQ(M.Insert(1, "Anna"), 0);
  }
  // The child reads the record before this process changes it, and posts
  // its own change after. Forked before this process opens the file, so
  // that it opens the file (and takes its locks) on its own.
  TChildProcess Child([&](const TChildChannel& Channel) {
    TVEVLocalSession Session;
    OpenShared(Session, FileName);
    TMembersCursor M(Session);
    M.Open();
    if (!M.Find(1)) return 1;
    std::memcpy(M.Old, M.Buffer, static_cast<size_t>(M.Cursor.RecordBufferSize));
    // Signal tells the parent the record has been read; Await holds the child until the parent has
    // renamed it and called Go.
    Channel.Signal();
    Channel.Await();
    M.Cursor.WriteField(M.Buffer, 1, "Anja", 5);
    M.Cursor.PostRecord(false);
    // The exit value is the negated LastErrorCode: 0 if the post went through, -crUpdateModified
    // if it was refused.
    return -M.Cursor.LastErrorCode;
  });
  ASSERT_TRUE(Child.AwaitSignal());
  TVEVLocalSession Session;
  OpenShared(Session, FileName);
  TMembersCursor M(Session);
  M.Open();
  ASSERT_TRUE(M.Find(1));
  // This change lands between the child's read and its post.
  ASSERT_EQ(M.Rename("Anke"), 0);
  Child.Go();
  EXPECT_EQ(Child.Wait(), -crUpdateModified);
  ASSERT_TRUE(M.Find(1));
  EXPECT_EQ(M.NameOf(), "Anke");
  // The refused post left no lock behind that would hold up the next edit.
  EXPECT_EQ(M.Rename("Anouk"), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CursorRoundTrip, ::testing::Values(Disk, Memory, Temporary),
                         [](const auto& Info) { return Info.param.Name; });

class BlobAlgorithm : public ::testing::TestWithParam<uint8_t> {};

TEST_P(BlobAlgorithm, StreamWrittenThroughTheCursorReadsBack) {
  TSessionOn On(Disk);
  // The parameter, 0 to 3, goes to CreateMembers, so the same round trip runs once for each value.
  CreateMembers(On.Session, GetParam());
  std::string Note;
  // The note grows until it holds at least 5000 bytes; the number in each piece changes with I, so
  // the text is not one short string repeated.
  for (int I = 0; Note.size() < 5000; ++I) Note += "contributie " + std::to_string(I * 7919 % 1000) + " voldaan; ";
  {
    // The writing cursor goes out of scope at the end of this block, so the read below goes
    // through a fresh cursor.
    TMembersCursor M(On.Session);
    M.Open();
    M.Cursor.ClearRecord(M.Buffer, true);
    int32_t ID = 1;
    M.Cursor.WriteField(M.Buffer, 0, &ID, 4);
    M.Cursor.WriteField(M.Buffer, 1, "Anna", 5);
    TVEVLocalBLOBStream& Stream = M.Cursor.OpenBlobStream(2, bmWrite);
    Stream.Write(Note.data(), static_cast<int64_t>(Note.size()));
    // The stream written above is stored with the record by this post.
    M.Cursor.PostRecord(true);
    ASSERT_EQ(M.Cursor.LastErrorCode, 0) << M.Cursor.LastErrorText;
  }
  TMembersCursor R(On.Session);
  R.Open();
  ASSERT_TRUE(R.Find(1));
  TVEVLocalBLOBStream& Stream = R.Cursor.OpenBlobStream(2, bmRead);
  std::string Read(static_cast<size_t>(Stream.GetSize()), '\0');
  EXPECT_EQ(Stream.Read(Read.data(), static_cast<int64_t>(Read.size())), static_cast<int64_t>(Note.size()));
  EXPECT_EQ(Read, Note);
  ExpectError(10115, "Cannot write to read only stream", [&] { Stream.Write("x", 1); });
  // SetSize is refused like Write, with the same text but its own code, 10116.
  ExpectError(10116, "Cannot write to read only stream", [&] { Stream.SetSize(0); });
  R.Cursor.CloseBlobField(2);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, BlobAlgorithm, ::testing::Values(0, 1, 2, 3),
                         [](const auto& Info) { return std::to_string(Info.param); });

TEST(Session, SessionsOfOneFileShareItsDatabaseDataUntilTheLastCloses) {
  TSessionOn First(Disk);
  TVEVLocalSession Second;
  Second.DatabaseFileName = First.Session.DatabaseFileName;
  Second.SetOpen(true);
  // Both sessions point at one shared database data object for the file.
  EXPECT_EQ(Second.DatabaseData, First.Session.DatabaseData);
  TVEVDatabaseData* Shared = First.Session.DatabaseData;

  // Creating a file that is open, or opening it with another password, is refused.
  ExpectError(20092, "Database is already open", [&] { Second.CreateDatabase(); });
  // Committing with no transaction begun is refused with 20229.
  ExpectError(20229, "not within a transaction", [&] { Second.CommitTransaction(false); });

  First.Session.SetOpen(false);
  // The data outlives the first close while Second still has the file open, and leaves the list
  // only when the last session closes.
  EXPECT_TRUE(DatabaseDataList().Contains(Shared));
  Second.SetOpen(false);
  EXPECT_FALSE(DatabaseDataList().Contains(Shared));
}

TEST(Session, EncryptedDatabaseRefusesAnotherPassword) {
  TTempFolder Folder;
  TVEVLocalSession Owner;
  Owner.DatabaseFileName = Folder.File("secret.vev");
  Owner.Password = {"geheim", 0};
  Owner.CreateDatabase();
  Owner.SetOpen(true);
  TVEVLocalSession Stranger;
  Stranger.DatabaseFileName = Owner.DatabaseFileName;
  Stranger.Password = {"anders", 0};
  // A wrong password is refused and leaves the session closed; the owner's password then opens it.
  ExpectError(20298, "Database password is invalid.", [&] { Stranger.SetOpen(true); });
  EXPECT_FALSE(Stranger.IsOpen());
  Stranger.Password = Owner.Password;
  Stranger.SetOpen(true);
  EXPECT_TRUE(Stranger.IsOpen());
}

TEST(Session, RolledBackTransactionLeavesNoRecord) {
  TSessionOn On(Disk);
  CreateMembers(On.Session);
  TMembersCursor M(On.Session);
  M.Open();
  On.Session.BeginTransaction();
  ASSERT_EQ(M.Insert(1, "Anna"), 0);
  // The rollback takes back the insert, so the count returns to 0; the committed insert below
  // stays.
  On.Session.RollbackTransaction();
  EXPECT_EQ(M.Cursor.CountRecords(), 0);
  On.Session.BeginTransaction();
  ASSERT_EQ(M.Insert(2, "Bram"), 0);
  On.Session.CommitTransaction(true);
  EXPECT_EQ(M.Cursor.CountRecords(), 1);
}

TEST(LockOrder, TableDataBeforeDatabaseDataIsCaught) {
  TSessionOn On(Memory);
  CreateMembers(On.Session, 1, "ORDERED");
  TMembersCursor M(On.Session, "ORDERED");
  M.Open();
  {
    // The way the cursor works: database data, then table data.
    TVEVLocalCursor::TTableGuard Guard(M.Cursor);
    // The table is empty, so fetching next under the guard gives grAfterLast.
    EXPECT_EQ(M.Cursor.Table()->GetRecord(&M.Cursor, grmNext), grAfterLast);
  }
  // The reverse: a table slot asks for the database data lock under the table's.
  TVEVOrderedLock<std::recursive_mutex> TableFirst(M.Cursor.Table()->Lock, TVEVLockLevel::TableData);
  ExpectError(30990, "database data lock requested while holding a table data lock",
              [&] { M.Cursor.Table()->GetRecord(&M.Cursor, grmNext); });
}

// Adds Rounds to the count (field 2) of record 1 of COUNTER by editing it,
// again when another session changed it in between.
void CountUp(TVEVLocalSession& Session, int Rounds, std::atomic<int>& Refused, std::atomic<bool>& Failed) {
  TMembersCursor M(Session, "COUNTER");
  M.Open();
  // Done counts only posts that went through, so a refused round is repeated until Rounds edits
  // have landed or a thread has failed.
  for (int Done = 0; Done < Rounds && !Failed;) {
    // Each round reads the record again, so the count it raises is the latest stored one.
    if (!M.Find(1)) {
      Failed = true;
      return;
    }
    int32_t Count = 0;
    M.Cursor.ReadField(M.Buffer, 2, &Count, 4);
    std::memcpy(M.Old, M.Buffer, static_cast<size_t>(M.Cursor.RecordBufferSize));
    // BeginEdit can fail; then nothing is written and its code is judged below like a post's.
    M.Cursor.BeginEdit();
    if (M.Cursor.LastErrorCode == 0) {
      ++Count;
      M.Cursor.WriteField(M.Buffer, 2, &Count, 4);
      M.Cursor.PostRecord(false);
    }
    const int32_t Code = M.Cursor.LastErrorCode;
    // Only a record changed or locked by the other session counts as a refusal and is retried; any
    // other code stops both threads.
    if (Code == 0)
      ++Done;
    else if (Code == crUpdateModified || Code == crRecordLocked)
      ++Refused;
    else
      Failed = true;
  }
}

TEST(Concurrency, TwoThreadsPostingThroughTwoSessionsLoseNoUpdate) {
  // The same race runs once with single-user and once with multi-user sessions.
  for (bool MultiUser : {false, true}) {
    SCOPED_TRACE(MultiUser ? "multi-user" : "single-user");
    TSessionOn First(Disk, MultiUser);
    {
      // The creating and inserting cursors go out of scope at the end of this block, before the
      // threads start.
      TVEVLocalCursor Creator(&First.Session, "COUNTER");
      TVEVFieldDefs Fields;
      AddField(Fields, "ID", dtInteger);
      AddField(Fields, "NAME", dtString, 20);
      AddField(Fields, "CNT", dtInteger);
      Creator.CreateTable(Fields, {}, {});
      TMembersCursor M(First.Session, "COUNTER");
      M.Open();
      // A null count reads as 0.
      ASSERT_EQ(M.Insert(1, "Teller"), 0);
    }
    TVEVLocalSession Second;
    Second.DatabaseFileName = First.Session.DatabaseFileName;
    Second.MultiUser = MultiUser;
    Second.SetOpen(true);

    constexpr int Rounds = 30;
    std::atomic<int> Refused{0};
    std::atomic<bool> Failed{false};
    std::thread A([&] { CountUp(First.Session, Rounds, Refused, Failed); });
    std::thread B([&] { CountUp(Second, Rounds, Refused, Failed); });
    A.join();
    B.join();
    ASSERT_FALSE(Failed);

    TMembersCursor M(First.Session, "COUNTER");
    M.Open();
    ASSERT_TRUE(M.Find(1));
    int32_t Count = 0;
    M.Cursor.ReadField(M.Buffer, 2, &Count, 4);
    // Each accepted post adds one to the value it read, so 60 from two threads of 30 shows no
    // update was lost; the refusal count is printed on failure.
    EXPECT_EQ(Count, 2 * Rounds) << Refused << " edits were refused and repeated";
  }
}

}  // namespace
}  // namespace vev::test
