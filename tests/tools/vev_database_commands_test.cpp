// vev create, info and check as a user runs them: every page size and cipher, the JSON keys, errors and exit codes.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/disk/database_system_files.h"
#include "engine/disk/disk_page_manager.h"
#include "engine/disk/direct_internal_file.h"
#include "support/temp_file.h"

namespace vev {
namespace {

struct TRun {
  int Exit;
  std::string Out;
  std::string Err;
};

class VevDatabaseCommands : public ::testing::Test {
 protected:
  // Runs vev with Args (no shell quoting needed: the tests use plain words).
  TRun Vev(const std::string& Args) {
    std::string Out = Folder.File("stdout"), Err = Folder.File("stderr");
    std::string Command = std::string(VEV_TOOL_PATH) + " " + Args + " >" + Out + " 2>" + Err + " </dev/null";
    int Status = std::system(Command.c_str());
    return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, Read(Out), Read(Err)};
  }
  static std::string Read(const std::string& File) {
    std::ifstream In(File, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
  }
  // Adds a table with its three files through the engine.
  void AddTable(const std::string& Table) {
    TVEVDiskPageManager Manager;
    bool MultiUser = false, NeedRepair = false, ReadOnly = false;
    Manager.OpenDatabaseFile(Db, {}, MultiUser, false, NeedRepair, ReadOnly);
    TVEVDatabaseSystemFiles Files(Manager);
    Files.OpenSystemFiles();
    TVEVInternalDBTransactedAccessFile Metadata(Manager, ptTableMetaData), Counters(Manager, ptTableMostUpdated);
    Metadata.CreateFile(SystemSessionID);
    Counters.CreateFile(SystemSessionID);
    TVEVInternalDBDirectAccessFile Locks(Manager, ptTableLocks);
    Locks.CreateFile(Files.MaxConnections());
    Files.TableList().AddTable(Manager.GetNextObjectID(), Table, Metadata.StartPageNo(), Counters.StartPageNo(),
                               Locks.StartPageNo());
    Files.TableList().SaveTableList();
    Manager.Commit(SystemSessionID);
  }
  static bool Contains(const std::string& Text, const std::string& Part) {
    return Text.find(Part) != std::string::npos;
  }

  test::TTempFolder Folder;
  std::string Db = Folder.File("reruvovi.vev");
};

TEST_F(VevDatabaseCommands, CreateThenCheckPassesForEveryPageSizeAndCipher) {
  for (int PageSize = 1024; PageSize <= 32768; PageSize *= 2) {
    for (int Cipher = -1; Cipher < 8; ++Cipher) {
      std::remove(Db.c_str());
      std::string Encryption = Cipher < 0 ? "" : " --password geheim --cipher " + std::to_string(Cipher);
      std::string Case = "page size " + std::to_string(PageSize) + Encryption;
      TRun Created = Vev("create " + Db + " --page-size " + std::to_string(PageSize) + Encryption);
      ASSERT_EQ(Created.Exit, 0) << Case << "\n" << Created.Err;
      TRun Checked = Vev("check " + Db + (Cipher < 0 ? "" : " --password geheim"));
      EXPECT_EQ(Checked.Exit, 0) << Case << "\n" << Checked.Out << Checked.Err;
      EXPECT_TRUE(Contains(Checked.Out, "ok")) << Case;
      if (Cipher < 0) continue;
      TRun Info = Vev("info " + Db + " --password geheim --json");
      EXPECT_TRUE(Contains(Info.Out, "\"Encrypted\": 255, \"CipherId\": " + std::to_string(Cipher))) << Info.Out;
    }
  }
}

TEST_F(VevDatabaseCommands, InfoJsonReportsWhatTheFileHolds) {
  ASSERT_EQ(Vev("create " + Db + " --page-size 2048 --extent-size 4 --max-connections 3000").Exit, 0);
  AddTable("leden");
  TRun Info = Vev("info " + Db + " --json");
  ASSERT_EQ(Info.Exit, 0) << Info.Err;
  EXPECT_EQ(Info.Err, "");
  std::ifstream In(Db, std::ios::binary | std::ios::ate);
  int64_t Pages = (static_cast<int64_t>(In.tellg()) - 380) / 2048;
  for (const std::string& Expected :
       {std::string("\"Signature\": \"KESTRELDATASTORE\""), std::string("\"FormatVersion\": 6.09"),
        std::string("\"PageSize\": 2048"), std::string("\"ExtentSize\": 4"),
        "\"TotalPageCount\": " + std::to_string(Pages), std::string("\"FileState\": 2"),
        std::string("\"Encrypted\": 0"), std::string("\"BaseOffset\": 0"), std::string("\"MaxConnections\": 3000"),
        std::string("\"NextObjectID\": 1"), std::string("\"PFS Page\": 1"), std::string("\"ActiveSessionList Page\": 2"),
        std::string("\"SystemDirectory\": [{\"Kind\": 2, \"StartPageNo\": 3}, {\"Kind\": 1, \"StartPageNo\": 5}]"),
        std::string("\"Tables\": [{\"Name\": \"leden\", \"TableID\": 1, \"MetadataStartPageNo\": 6, "
                    "\"CountersStartPageNo\": 7, \"LockFileStartPageNo\": 8}]")})
    EXPECT_TRUE(Contains(Info.Out, Expected)) << Expected << "\n" << Info.Out;
  TRun Text = Vev("info " + Db);
  EXPECT_TRUE(Contains(Text.Out, "leden  TableID 1")) << Text.Out;
  EXPECT_EQ(Vev("check " + Db).Exit, 0);
}

TEST_F(VevDatabaseCommands, FailuresAndUsageErrors) {
  ASSERT_EQ(Vev("create " + Db + " --password geheim --cipher Twofish_256").Exit, 0);
  TRun Wrong = Vev("info " + Db + " --password fout");
  EXPECT_EQ(Wrong.Exit, 1);
  EXPECT_EQ(Wrong.Err, "vev info: Cannot open database - incorrect password - Native error: 30445\n");
  EXPECT_EQ(Vev("check " + Db).Exit, 1);

  std::string Text = Folder.File("notes.txt");
  std::ofstream(Text) << "not a database at all\n";
  TRun NotDb = Vev("check " + Text);
  EXPECT_EQ(NotDb.Exit, 1);
  EXPECT_EQ(NotDb.Err, "vev check: " + Text + ": not a database file (no database signature)\n");
  EXPECT_EQ(Vev("info " + Folder.File("missing.vev")).Exit, 1);

  TRun Exists = Vev("create " + Db);
  EXPECT_EQ(Exists.Exit, 1);
  EXPECT_TRUE(Contains(Exists.Err, "exists already"));
  EXPECT_EQ(Vev("check " + Db + " --password geheim").Exit, 0);

  std::string Fresh = Folder.File("new.vev");
  for (const std::string& Args : std::vector<std::string>{
           "create", "create " + Fresh + " --page-size 1000", "create " + Fresh + " --page-size 65536",
        "create " + Fresh + " --cipher 3", "create " + Fresh + " --password x --cipher 8",
        "create " + Fresh + " --password x --cipher Enigma", "create " + Fresh + " --max-connections 0",
        "create " + Fresh + " --extent-size", "info " + Db + " --verbose", "check", "frobnicate"}) {
    TRun Usage = Vev(Args);
    EXPECT_EQ(Usage.Exit, 2) << Args;
    EXPECT_TRUE(Contains(Usage.Err, "Try 'vev --help'")) << Args;
  }
  EXPECT_NE(access(Fresh.c_str(), F_OK), 0);
  EXPECT_EQ(Vev("create " + Folder.File("no-such-folder/new.vev")).Exit, 1);
  for (const char* Command : {"create", "info", "check"}) EXPECT_EQ(Vev(std::string(Command) + " --help").Exit, 0);
}

TEST_F(VevDatabaseCommands, CheckListsEveryViolationWithItsPage) {
  ASSERT_EQ(Vev("create " + Db + " --page-size 1024").Exit, 0);
  {
    std::fstream File(Db, std::ios::binary | std::ios::in | std::ios::out);
    File.seekp(42);
    File.put(1);  // FileState: a commit did not finish
    File.seekp(380 + 3 * 1024 + 8);
    File.put(6);  // the sessions file's first page becomes a table list page
  }
  TRun Checked = Vev("check " + Db);
  EXPECT_EQ(Checked.Exit, 1);
  EXPECT_TRUE(Contains(Checked.Out, "file: FileState is 1")) << Checked.Out;
  EXPECT_TRUE(Contains(Checked.Out, "page 3: belongs to the sessions file but is not a 'ActiveSessionList Page'"))
      << Checked.Out;
  EXPECT_TRUE(Contains(Checked.Out, "2 problems found")) << Checked.Out;
  TRun Info = Vev("info " + Db);
  EXPECT_EQ(Info.Exit, 0);
  EXPECT_TRUE(Contains(Info.Err, "2 problems found"));
}

}  // namespace
}  // namespace vev
