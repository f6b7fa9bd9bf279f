// vev create, info and check as a user runs them: every page size and cipher, the JSON keys, errors and exit codes.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "disk/disk_table_test_support.h"
#include "support/tool_run.h"

namespace vev {
namespace {

using TRun = test::TToolResult;

// The tests build on DiskTableFile, which supplies Session, Name, Folder, CreateMembers, Open,
// Insert and Table as used here. Each test makes its file with the vev tool and then adds tables
// through the engine, so the tool must read what the engine wrote.
class VevDatabaseCommands : public test::DiskTableFile {
 protected:
  // Runs vev with Args (no shell quoting needed: the tests use plain words).
  static TRun Vev(const std::string& Args) { return test::RunShell(std::string(VEV_TOOL_PATH) + " " + Args); }
  // LEDEN, without records: a required number as its primary key, a
  // required name indexed descending without regard to case on its first 10
  // characters.
  void AddLeden() {
    // The session is attached only while LEDEN is made and is detached at the end, so the vev runs
    // that follow open the file on their own.
    Db->AttachHandle(&Session);
    TVEVFieldDefs Fields;
    TVEVIndexDefs Indexes;
    TVEVConstraintDefs Constraints;
    test::AddField(Fields, "LIDNR", dtInteger);
    test::AddField(Fields, "NAAM", dtString, 40);
    // Each required field gets its own NotNull constraint whose TargetName names it; this is what
    // makes tables print "required" and JSON "Required": true for both LIDNR and NAAM.
    for (const char* Required : {"LIDNR", "NAAM"}) {
      std::unique_ptr<TVEVConstraintDef> NotNull = CreateConstraintDef(ctNotNull);
      NotNull->TargetName = Required;
      Constraints.InternalAdd(std::move(NotNull));
    }
    TVEVIndexDef& Key = Indexes.InternalAddCreated();
    Key.SetName("SLEUTEL");
    Key.SetColumnCount(1);
    Key.Columns[0].FieldName = "LIDNR";
    // Primary and Unique are both set; the expected tables output lists SLEUTEL as "primary
    // unique".
    Key.Primary = Key.Unique = 1;
    TVEVIndexDef& ByName = Indexes.InternalAddCreated();
    ByName.SetName("OP_NAAM");
    ByName.SetColumnCount(2);
    // The brace list sets field name, descending, case-insensitive and indexed length in that
    // order, as the expected output shows: NAAM(10) DESC NO_CASE, and in JSON Descending true,
    // CaseInsensitive true, MaxIndexedSize 10.
    ByName.Columns[0] = {"NAAM", 1, 1, 10};
    ByName.Columns[1].FieldName = "LIDNR";
    test::TTestCursor Creator("LEDEN", &Session);
    Table(Creator).CreateTable(&Creator, Fields, Indexes, Constraints);
    Db->DetachHandle(&Session);
  }

  // Creates the table MEMBERS (see DiskTableFile) in the file, with three members.
  void AddMembers(const TVEVPassword& Password = {}) {
    // A fresh database object on DbFile lets Password be set before AttachHandle. The file must
    // already exist with the same password and cipher, as in TablesListsRecordCounts..., where
    // {"geheim", 2} follows "create --password geheim --cipher 2".
    Db = std::make_unique<TVEVDiskDatabaseData>(DbFile);
    Db->Password = Password;
    Db->AttachHandle(&Session);
    CreateMembers();
    test::TTestCursor Cursor(Members, &Session);
    TVEVDiskTableData& Data = Open(Cursor);
    // Three inserts, which tables later reports as "3 records" for MEMBERS.
    Insert(Cursor, "Jansen", test::NoteText(3000, 1));
    Insert(Cursor, "Visser");
    Insert(Cursor, "Mulder", test::NoteText(40, 2));
    // The cursor is removed from the table data before the session detaches.
    Data.RemoveCursor(&Cursor);
    Db->DetachHandle(&Session);
  }
  static bool Contains(const std::string& Text, const std::string& Part) {
    return Text.find(Part) != std::string::npos;
  }

  // The database file is the one the base fixture names.
  std::string DbFile = Name;
};

// Six page sizes (1024 doubling to 32768) times nine cipher choices, where -1 stands for an
// unencrypted file: 54 files, each created and checked.
TEST_F(VevDatabaseCommands, CreateThenCheckPassesForEveryPageSizeAndCipher) {
  for (int PageSize = 1024; PageSize <= 32768; PageSize *= 2) {
    for (int Cipher = -1; Cipher < 8; ++Cipher) {
      // create refuses a file that exists already (see FailuresAndUsageErrors), so each round
      // deletes the previous one first.
      std::remove(DbFile.c_str());
      std::string Encryption = Cipher < 0 ? "" : " --password geheim --cipher " + std::to_string(Cipher);
      std::string Case = "page size " + std::to_string(PageSize) + Encryption;
      TRun Created = Vev("create " + DbFile + " --page-size " + std::to_string(PageSize) + Encryption);
      ASSERT_EQ(Created.ExitCode, 0) << Case << "\n" << Created.Err;
      TRun Checked = Vev("check " + DbFile + (Cipher < 0 ? "" : " --password geheim"));
      EXPECT_EQ(Checked.ExitCode, 0) << Case << "\n" << Checked.Out << Checked.Err;
      EXPECT_TRUE(Contains(Checked.Out, "ok")) << Case;
      if (Cipher < 0) continue;
      // Only encrypted files reach this point; info must open them with the password and report
      // the chosen cipher number.
      TRun Info = Vev("info " + DbFile + " --password geheim --json");
      EXPECT_TRUE(Contains(Info.Out, "\"Encrypted\": 255, \"CipherId\": " + std::to_string(Cipher))) << Info.Out;
    }
  }
}

TEST_F(VevDatabaseCommands, InfoJsonReportsWhatTheFileHolds) {
  ASSERT_EQ(Vev("create " + DbFile + " --page-size 2048 --extent-size 4 --max-connections 3000").ExitCode, 0);
  AddMembers();
  TRun Info = Vev("info " + DbFile + " --json");
  ASSERT_EQ(Info.ExitCode, 0) << Info.Err;
  EXPECT_EQ(Info.Err, "");
  std::ifstream In(DbFile, std::ios::binary | std::ios::ate);
  // The page count comes from the file size: the bytes after the first 380 divided by the
  // 2048-byte page size. A file of 380 + 30 * 2048 bytes gives 30.
  int64_t Pages = (static_cast<int64_t>(In.tellg()) - 380) / 2048;
  // Each expected fragment is searched as a substring, so key order elsewhere and any extra keys
  // do not fail the test; only these values are pinned.
  for (const std::string& Expected :
       {std::string("\"Signature\": \"KESTRELDATASTORE\""), std::string("\"FormatVersion\": 6.09"),
        std::string("\"PageSize\": 2048"), std::string("\"ExtentSize\": 4"),
        "\"TotalPageCount\": " + std::to_string(Pages), std::string("\"FileState\": 2"),
        std::string("\"Encrypted\": 0"), std::string("\"BaseOffset\": 0"), std::string("\"MaxConnections\": 3000"),
        std::string("\"NextObjectID\": 6"), std::string("\"PFS Page\": 1"), std::string("\"ActiveSessionList Page\": 2"),
        std::string("\"SystemDirectory\": [{\"Kind\": 2, \"StartPageNo\": 3}, {\"Kind\": 1, \"StartPageNo\": 5}]"),
        std::string("\"Tables\": [{\"Name\": \"MEMBERS\", \"TableID\": 1, \"MetadataStartPageNo\": 24, "
                    "\"CountersStartPageNo\": 25, \"LockFileStartPageNo\": 6}]")})
    EXPECT_TRUE(Contains(Info.Out, Expected)) << Expected << "\n" << Info.Out;
  TRun Text = Vev("info " + DbFile);
  EXPECT_TRUE(Contains(Text.Out, "MEMBERS  TableID 1")) << Text.Out;
  EXPECT_EQ(Vev("check " + DbFile).ExitCode, 0);
}

TEST_F(VevDatabaseCommands, FailuresAndUsageErrors) {
  ASSERT_EQ(Vev("create " + DbFile + " --password geheim --cipher Twofish_256").ExitCode, 0);
  // A wrong password is a runtime failure (exit 1), not a usage error, and the message carries the
  // engine's native error number.
  TRun Wrong = Vev("info " + DbFile + " --password fout");
  EXPECT_EQ(Wrong.ExitCode, 1);
  EXPECT_EQ(Wrong.Err, "vev info: Cannot open database - incorrect password - Native error: 30445\n");
  // check without any password also fails on the encrypted file.
  EXPECT_EQ(Vev("check " + DbFile).ExitCode, 1);

  std::string Text = Folder.File("notes.txt");
  std::ofstream(Text) << "not a database at all\n";
  TRun NotDb = Vev("check " + Text);
  EXPECT_EQ(NotDb.ExitCode, 1);
  EXPECT_EQ(NotDb.Err, "vev check: " + Text + ": not a database file (no database signature)\n");
  EXPECT_EQ(Vev("info " + Folder.File("missing.vev")).ExitCode, 1);

  // A second create on an existing file fails with exit 1. The check that follows, with the right
  // password, shows the existing file was left intact.
  TRun Exists = Vev("create " + DbFile);
  EXPECT_EQ(Exists.ExitCode, 1);
  EXPECT_TRUE(Contains(Exists.Err, "exists already"));
  EXPECT_EQ(Vev("check " + DbFile + " --password geheim").ExitCode, 0);

  std::string Fresh = Folder.File("new.vev");
  // Every one of these is a usage error, with exit 2 and the help hint. Among them are a page size
  // of 1000 or 65536, a cipher without a password, cipher 8, an unknown cipher name, a connection
  // limit of 0, an option without its value, an unknown option and an unknown command.
  for (const std::string& Args : std::vector<std::string>{
           "create", "create " + Fresh + " --page-size 1000", "create " + Fresh + " --page-size 65536",
        "create " + Fresh + " --cipher 3", "create " + Fresh + " --password x --cipher 8",
        "create " + Fresh + " --password x --cipher Enigma", "create " + Fresh + " --max-connections 0",
        "create " + Fresh + " --extent-size", "info " + DbFile + " --verbose", "check", "tables", "frobnicate"}) {
    TRun Usage = Vev(Args);
    EXPECT_EQ(Usage.ExitCode, 2) << Args;
    EXPECT_TRUE(Contains(Usage.Err, "Try 'vev --help'")) << Args;
  }
  // None of the refused create commands may leave the file behind, so usage errors are found
  // before anything is written.
  EXPECT_NE(access(Fresh.c_str(), F_OK), 0);
  // A folder that does not exist is a runtime failure (1), not a usage error (2).
  EXPECT_EQ(Vev("create " + Folder.File("no-such-folder/new.vev")).ExitCode, 1);
  for (const char* Command : {"create", "info", "check", "tables"}) EXPECT_EQ(Vev(std::string(Command) + " --help").ExitCode, 0);
}

// With 1024-byte pages, page 3 starts at byte 380 + 3 * 1024; the second write changes byte 8 of
// that page.
TEST_F(VevDatabaseCommands, CheckListsEveryViolationWithItsPage) {
  ASSERT_EQ(Vev("create " + DbFile + " --page-size 1024").ExitCode, 0);
  {
    // The stream is closed at the end of the block, before vev opens the file.
    std::fstream File(DbFile, std::ios::binary | std::ios::in | std::ios::out);
    File.seekp(42);
    File.put(1);  // FileState: a commit did not finish
    File.seekp(380 + 3 * 1024 + 8);
    File.put(6);  // the sessions file's first page becomes a table list page
  }
  TRun Checked = Vev("check " + DbFile);
  EXPECT_EQ(Checked.ExitCode, 1);
  EXPECT_TRUE(Contains(Checked.Out, "file: FileState is 1")) << Checked.Out;
  EXPECT_TRUE(Contains(Checked.Out, "page 3: belongs to the sessions file but is not a 'ActiveSessionList Page'"))
      << Checked.Out;
  // The count must be exactly the two planted faults, not more.
  EXPECT_TRUE(Contains(Checked.Out, "2 problems found")) << Checked.Out;
  // info still succeeds (exit 0) on a damaged file but reports the check result on stderr.
  TRun Info = Vev("info " + DbFile);
  EXPECT_EQ(Info.ExitCode, 0);
  EXPECT_TRUE(Contains(Info.Err, "2 problems found"));
}

// The text and JSON outputs are compared in full, so column widths, field order and index flags
// are all fixed by this test.
TEST_F(VevDatabaseCommands, TablesListsRecordCountsFieldsAndIndexes) {
  ASSERT_EQ(Vev("create " + DbFile + " --password geheim --cipher 2").ExitCode, 0);
  AddMembers({"geheim", 2});
  AddLeden();
  TRun Text = Vev("tables " + DbFile + " --password geheim");
  EXPECT_EQ(Text.ExitCode, 0) << Text.Err;
  EXPECT_EQ(Text.Out,
            "MEMBERS  (TableID 1, 3 records)\n"
            "  field  ID                   AUTOINC\n"
            "  field  NAME                 STRING(30)\n"
            "  field  NOTE                 MEMO\n"
            "  index  BY_NAME              (NAME)  unique\n"
            "LEDEN  (TableID 7, 0 records)\n"
            "  field  LIDNR                INTEGER          required\n"
            "  field  NAAM                 STRING(40)       required\n"
            "  index  SLEUTEL              (LIDNR)  primary  unique\n"
            "  index  OP_NAAM              (NAAM(10) DESC NO_CASE, LIDNR)\n"
            "2 tables\n");
  TRun Json = Vev("tables " + DbFile + " --password geheim --json");
  EXPECT_EQ(Json.ExitCode, 0) << Json.Err;
  EXPECT_EQ(Json.Out,
            "{\"Tables\": [{\"Name\": \"MEMBERS\", \"TableID\": 1, \"RecordCount\": 3, \"Fields\": ["
            "{\"Name\": \"ID\", \"Type\": \"AUTOINC\", \"Size\": 0, \"Required\": false}, "
            "{\"Name\": \"NAME\", \"Type\": \"STRING\", \"Size\": 30, \"Required\": false}, "
            "{\"Name\": \"NOTE\", \"Type\": \"MEMO\", \"Size\": 0, \"Required\": false}], \"Indexes\": ["
            "{\"Name\": \"BY_NAME\", \"Columns\": [{\"Field\": \"NAME\", \"Descending\": false, "
            "\"CaseInsensitive\": false, \"MaxIndexedSize\": 0}], \"Unique\": true, \"Primary\": false}]}, "
            "{\"Name\": \"LEDEN\", \"TableID\": 7, \"RecordCount\": 0, \"Fields\": ["
            "{\"Name\": \"LIDNR\", \"Type\": \"INTEGER\", \"Size\": 0, \"Required\": true}, "
            "{\"Name\": \"NAAM\", \"Type\": \"STRING\", \"Size\": 40, \"Required\": true}], \"Indexes\": ["
            "{\"Name\": \"SLEUTEL\", \"Columns\": [{\"Field\": \"LIDNR\", \"Descending\": false, "
            "\"CaseInsensitive\": false, \"MaxIndexedSize\": 0}], \"Unique\": true, \"Primary\": true}, "
            "{\"Name\": \"OP_NAAM\", \"Columns\": [{\"Field\": \"NAAM\", \"Descending\": true, "
            "\"CaseInsensitive\": true, \"MaxIndexedSize\": 10}, {\"Field\": \"LIDNR\", \"Descending\": false, "
            "\"CaseInsensitive\": false, \"MaxIndexedSize\": 0}], \"Unique\": false, \"Primary\": false}]}]}\n");
  // Without the password the encrypted file cannot be listed.
  EXPECT_EQ(Vev("tables " + DbFile).ExitCode, 1);
  EXPECT_EQ(Vev("check " + DbFile + " --password geheim").ExitCode, 0);
}

}  // namespace
}  // namespace vev
