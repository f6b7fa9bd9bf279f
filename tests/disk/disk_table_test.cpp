// Disk tables and their database: records through reopen, rename and delete; refused creations; emptying; commit, flush and rollback.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "disk/disk_table_test_support.h"
#include "engine/base/file_system.h"
#include "support/error_code.h"
#include "support/fault_file_system.h"

namespace vev::test {
namespace {

// Exercises a disk database through its table objects: SetUp creates the database, and each test
// creates MEMBERS when it needs it, opens tables through test cursors and removes every cursor
// before detaching. Results are checked against record contents, catalog names, used-page counts
// from a database check, and whether the page store still holds a session's changes. Error paths
// are driven by refused creations, cursors in conflict and a patched file, and a counting file
// system observes syncs during commits.
class DiskTables : public DiskTableFile {
 protected:
  void SetUp() override { MakeDatabase(); }

  std::vector<std::string> TableNames() {
    std::vector<std::string> Names;
    Db->GetTableNames(Names);
    return Names;
  }
};

TEST_F(DiskTables, RecordsIndexesBlobsAndConstraintsSurviveReopenRenameAndDelete) {
  // Page count of the file with no tables; the end of the test requires the same count once the
  // table is deleted.
  const int64_t EmptyFilePages = UsedPages(Check());
  CreateMembers();
  const std::string Long = NoteText(20000, 2), Short = NoteText(300, 1), Edited = NoteText(5000, 3);
  {
    TTestCursor Cursor(Members, &Session);
    TVEVDiskTableData& Data = Open(Cursor);
    Insert(Cursor, "Jansen", Short);
    Insert(Cursor, "de Vries", Long);
    Insert(Cursor, "Bakker");
    GoTo(Cursor, "Bakker");
    Fill(Data, Cursor, "Bakker-Smit", Edited);
    // Bakker, inserted third as ID 3, keeps its ID through the update; Jansen (ID 1) is then
    // deleted.
    EXPECT_TRUE(Data.UpdateRecord(&Cursor));
    GoTo(Cursor, "Jansen");
    EXPECT_TRUE(Data.DeleteRecord(&Cursor));
    Data.RemoveCursor(&Cursor);
  }
  Reattach();
  {
    TTestCursor Cursor(Members, &Session);
    TVEVDiskTableData& Data = Open(Cursor);
    const std::vector<TMember> Expected{{2, "de Vries", Long}, {3, "Bakker-Smit", Edited}};
    EXPECT_EQ(ReadAll(Cursor), Expected);
    // In name order Bakker-Smit comes before de Vries.
    EXPECT_EQ(ReadAll(Cursor, IndexId(Data, "BY_NAME")), (std::vector<TMember>{Expected[1], Expected[0]}));
    EXPECT_EQ(Data.GetRecordCount(&Cursor), 2);
    // The constraint came back linked to its index, the counter where it was.
    ClearRecordBuffer(Data.FieldManager->FieldDefs, Cursor.CurrentRecord);
    Fill(Data, Cursor, "de Vries", "");
    ExpectError(30320, "UNIQUE_NAME", [&] {
      Data.ConstraintManager->CheckRecord(Cursor.CurrentRecord, true, true, &Session, {}, nullptr);
    });
    Insert(Cursor, "Smit");
    // The new record gets ID 4, not the freed ID 1: the counter goes on past the highest ID
    // issued.
    EXPECT_EQ(Current(Data, Cursor).ID, 4);
    Data.RemoveCursor(&Cursor);
  }
  TTestCursor Renamer(Members, &Session);
  Table(Renamer).RenameTable("LEDEN", &Session);
  EXPECT_EQ(TableNames(), std::vector<std::string>{"LEDEN"});
  Reattach();
  {
    // The lowercase name opens the table renamed LEDEN; the lookup ignores case, as the "members"
    // row of the next test also relies on.
    TTestCursor Cursor("leden", &Session);
    TVEVDiskTableData& Data = Open(Cursor);
    // de Vries, Bakker-Smit and Smit.
    EXPECT_EQ(ReadAll(Cursor).size(), 3u);
    Data.RemoveCursor(&Cursor);
    Data.DeleteTable(&Session, false);
  }
  EXPECT_TRUE(TableNames().empty());
  Db->DetachHandle(&Session);
  const TVEVDatabaseReport Report = Check();
  EXPECT_EQ(ViolationsOf(Report), "");
  // Deleting the only table gives back every page it used.
  EXPECT_EQ(UsedPages(Report), EmptyFilePages);
}

// Each row is a creation the table refuses; none of them may leave a page,
// a catalog entry or a change of the system session behind.
TEST_F(DiskTables, ARefusedCreationLeavesNothingBehind) {
  // MEMBERS has to exist so that the "members" row collides with it.
  CreateMembers();
  const int64_t PagesBefore = UsedPages(Check());
  struct TCase {
    const char* What;
    std::string TableName;
    std::function<void(TVEVFieldDefs&)> Fields;
    int32_t Code;
    const char* Fragment;
  };
  const TCase Cases[] = {
      {"no fields", "EMPTY", [](TVEVFieldDefs&) {}, 20128, "no fields were specified"},
      {"a record larger than a page", "WIDE", [](TVEVFieldDefs& F) { AddField(F, "TEXT", dtString, 5000); }, 20174,
       "Record is too large"},
      {"a BLOB field without block size", "NOBLOCK",
       [](TVEVFieldDefs& F) { AddField(F, "DATA", dtBlob).BlobBlockSize = 0; }, 10421, "block size"},
      {"a name in use", "members", [](TVEVFieldDefs& F) { AddField(F, "ID", dtInteger); }, 30395, ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TTestCursor Creator(Case.TableName, &Session);
    TVEVFieldDefs Fields;
    Case.Fields(Fields);
    ExpectError(Case.Code, Case.Fragment, [&] { Table(Creator).CreateTable(&Creator, Fields, {}, {}); });
    // A failed creation leaves no system-session changes waiting for a commit.
    EXPECT_FALSE(Db->DiskPages().HasSessionChanges(SystemSessionID));
    EXPECT_EQ(TableNames(), std::vector<std::string>{Members});
    EXPECT_EQ(UsedPages(Check()), PagesBefore);
  }
  // The table whose name was asked for again is untouched.
  TTestCursor Cursor(Members, &Session);
  TVEVDiskTableData& Data = Open(Cursor);
  // The attempt to create "members" did not touch the existing table's name.
  EXPECT_EQ(Data.TableName, Members);
  Insert(Cursor, "Jansen");
  Data.RemoveCursor(&Cursor);
}

TEST_F(DiskTables, OpeningIsRefusedForAMissingTableAndAnExclusiveCursorBesideOthers) {
  CreateMembers();
  TTestCursor Missing("BEGROTING", &Session);
  ExpectError(30396, "BEGROTING", [&] { Table(Missing).AddCursor(&Missing); });

  TTestCursor Shared(Members, &Session);
  TVEVDiskTableData& Data = Open(Shared);
  TTestCursor Exclusive(Members, &Session);
  Exclusive.Exclusive = true;
  // While a shared cursor is open, an exclusive cursor, deletion and renaming are each refused,
  // and the cursor list stays at one.
  ExpectError(20242, "Table is open by another cursors", [&] { Data.AddCursor(&Exclusive); });
  ExpectError(20017, "Table is open by another dataset", [&] { Data.DeleteTable(&Session, false); });
  ExpectError(10150, "Table is open by another dataset", [&] { Data.RenameTable("LEDEN", &Session); });
  EXPECT_EQ(Data.Cursors.size(), 1u);
  Data.RemoveCursor(&Shared);

  // Opened exclusively first, the table takes more cursors of the process.
  TVEVDiskTableData& Again = Open(Exclusive);
  TTestCursor Second(Members, &Session);
  Again.AddCursor(&Second);
  Again.RemoveCursor(&Second);
  Again.RemoveCursor(&Exclusive);
  // The table closes when its last cursor is removed.
  EXPECT_FALSE(Again.IsOpen());
}

TEST_F(DiskTables, EmptyingLeavesNoRecordsNoBlobPagesAndACountOfZero) {
  CreateMembers();
  // As a table component empties a table: through a cursor of its own.
  TTestCursor Cursor(Members, &Session);
  Cursor.Exclusive = true;
  TVEVDiskTableData& Data = Open(Cursor);
  // Forty records; the odd ones carry 9000-character notes, the even ones 200.
  for (int I = 0; I < 40; ++I) Insert(Cursor, "lid " + std::to_string(I), NoteText(I % 2 ? 9000 : 200, I));
  const int32_t ChangeCountBefore = Data.RecordManager->ChangeCount;
  Data.EmptyTable(&Session);
  Data.RemoveCursor(&Cursor);
  Reattach();

  TVEVDiskTableData& Reopened = Open(Cursor);
  // The stored counters are read for this session before the record manager's fields are
  // inspected.
  Reopened.ReadCounters(Session.SessionID);
  EXPECT_EQ(Reopened.RecordManager->RecordCount, 0);
  // A new change count, never an old one again: caches and other processes
  // that knew the table under an earlier count must not trust it.
  EXPECT_NE(Reopened.RecordManager->ChangeCount, ChangeCountBefore);
  EXPECT_TRUE(ReadAll(Cursor).empty());
  Insert(Cursor, "nieuw");
  // After emptying, IDs start again at 1.
  EXPECT_EQ(Current(Reopened, Cursor).ID, 1);
  Reopened.RemoveCursor(&Cursor);
  const TVEVDatabaseReport Report = Check();
  EXPECT_EQ(ViolationsOf(Report), "");
  EXPECT_EQ(Report.PageTypeCounts[ptTableBlob], 0);
  // No BLOB pages and exactly one record page remain.
  EXPECT_EQ(Report.PageTypeCounts[ptTableRecord], 1);
}

// Counts the file syncs that reach the operating system.
class TSyncCounter : public TVEVFileSystem {
 public:
  int Sync(int Fd) override {
    ++Syncs;
    // Counting happens before delegating, so the file is still synced as usual.
    return TVEVFileSystem::Sync(Fd);
  }
  int Syncs = 0;
};

TEST_F(DiskTables, ACommitSyncsTheFileOnceWithFlushAndNeverWithout) {
  CreateMembers();
  TTestCursor Cursor(Members, &Session);
  TVEVDiskTableData& Data = Open(Cursor);
  TSyncCounter Counter;
  TFileSystemScope Scope(Counter);
  for (bool Flush : {true, false}) {
    SCOPED_TRACE(Flush);
    Counter.Syncs = 0;
    // Inside a transaction the inserts collect as session changes until the commit.
    Session.InTransaction = true;
    // The flag goes into the names to keep them unique across both passes: the first insert is
    // "lid 10" with flush and "lid 00" without.
    for (int I = 0; I < 3; ++I) Insert(Cursor, "lid " + std::to_string(Flush) + std::to_string(I), NoteText(8000, I));
    Session.InTransaction = false;
    Db->Commit(&Session, Flush);
    EXPECT_FALSE(Db->DiskPages().HasSessionChanges(Session.SessionID));
    // With flush a commit syncs exactly once; without it, never.
    EXPECT_EQ(Counter.Syncs, Flush ? 1 : 0);
  }
  // Record changes outside a transaction commit at once, unflushed.
  Counter.Syncs = 0;
  // Outside a transaction the insert commits at once and nothing is left pending.
  Insert(Cursor, "los");
  EXPECT_FALSE(Db->DiskPages().HasSessionChanges(Session.SessionID));
  EXPECT_EQ(Counter.Syncs, 0);
  Data.RemoveCursor(&Cursor);
}

TEST_F(DiskTables, RollingBackATransactionReturnsItsPagesAndItsCounts) {
  CreateMembers();
  TTestCursor Cursor(Members, &Session);
  TVEVDiskTableData& Data = Open(Cursor);
  Insert(Cursor, "blijft", NoteText(100, 9));
  // Used pages with one committed record, the level the rollback has to restore.
  const int64_t PagesBefore = MarkedUsed();
  Session.InTransaction = true;
  for (int I = 0; I < 300; ++I) Insert(Cursor, "weg " + std::to_string(I), NoteText(I % 3 ? 50 : 7000, I));
  // 300 inserts, every third with a 7000-character note, take more than 20 further pages.
  EXPECT_GT(MarkedUsed(), PagesBefore + 20);
  Session.InTransaction = false;
  Db->Rollback(&Session);
  EXPECT_EQ(MarkedUsed(), PagesBefore);
  EXPECT_EQ(Data.GetRecordCount(&Cursor), 1);
  // Only the record committed before the transaction is left.
  EXPECT_EQ(ReadAll(Cursor), (std::vector<TMember>{{1, "blijft", NoteText(100, 9)}}));
  // The table goes on from its committed state.
  Insert(Cursor, "daarna");
  EXPECT_EQ(Data.GetRecordCount(&Cursor), 2);
  Data.RemoveCursor(&Cursor);
  Db->DetachHandle(&Session);
  EXPECT_EQ(ViolationsOf(Check()), "");
}

// Deleting a table removes its pages, files and catalog entry in one commit:
// a deletion that meets damage halfway changes nothing.
TEST_F(DiskTables, ADeletionThatFailsHalfwayLeavesTheTableWhole) {
  CreateMembers();
  TTestCursor Cursor(Members, &Session);
  TVEVDiskTableData& Data = Open(Cursor);
  Insert(Cursor, "Jansen", NoteText(100, 1));
  Insert(Cursor, "de Vries", NoteText(30000, 2));
  GoTo(Cursor, "de Vries");
  // The large note's first page, with its page list location.
  TVEVMemBlock Stored(Data.RecordManager->RecordBufferSize, true);
  const TVEVFieldDef& Note = Data.FieldManager->FieldDefs.Item(NoteField);
  // The note field holds the number of the note's first page as a 32-bit value at the field's
  // offset.
  const int32_t NotePage = DecodeI32(Cursor.CurrentRecord + Note.MemoryOffset);
  const int64_t ListLocation = Db->DiskPages().GetPagePosition(NotePage) + PageHeaderSize + 22;
  Data.RemoveCursor(&Cursor);
  // Detached before patching, so the damage is written while the file is closed.
  Db->DetachHandle(&Session);
  Patch(ListLocation, I32Bytes(0x7fff0000));
  Db->AttachHandle(&Session);
  // Used pages after the damage, which the failed deletion must leave as they are.
  const int64_t PagesBefore = MarkedUsed();

  // Reading the damaged page list makes the deletion fail.
  ExpectError(CorruptPageErrorCode, "", [&] { Table(Cursor).DeleteTable(&Session, false); });
  EXPECT_EQ(TableNames(), std::vector<std::string>{Members});
  // The catalog, the pending system-session changes and the used pages all stay as they were
  // before the deletion.
  EXPECT_FALSE(Db->DiskPages().HasSessionChanges(SystemSessionID));
  EXPECT_EQ(MarkedUsed(), PagesBefore);
  TVEVDiskTableData& Again = Open(Cursor);
  GoTo(Cursor, "Jansen");
  // Records outside the damaged note still read back whole.
  EXPECT_EQ(Current(Again, Cursor).Note, NoteText(100, 1));
  Again.RemoveCursor(&Cursor);
}

TEST_F(DiskTables, ADatabaseIsClosedAfterCreationAndOpensOnTheFirstAttach) {
  Db->DetachHandle(&Session);
  EXPECT_FALSE(Db->IsOpen());
  TVEVDiskDatabaseData Fresh(Folder.File("nieuw.vev"));
  Fresh.CreateDatabase();
  // Creating a database leaves it closed.
  EXPECT_FALSE(Fresh.IsOpen());
  TVEVBaseSession First, Second;
  Fresh.AttachHandle(&First);
  Fresh.AttachHandle(&Second);
  EXPECT_EQ(First.SessionID, 0);
  EXPECT_EQ(Second.SessionID, 0);
  EXPECT_FALSE(First.NeedRepair);
  // The directory at page 2 names the sessions file and the catalog.
  EXPECT_EQ(Fresh.SystemFiles().Directory().Entries().size(), 2u);
  Fresh.DetachHandle(&First);
  // The database stays open while any session is attached and closes when the last one detaches.
  EXPECT_TRUE(Fresh.IsOpen());
  Fresh.DetachHandle(&Second);
  EXPECT_FALSE(Fresh.IsOpen());
}

}  // namespace
}  // namespace vev::test
