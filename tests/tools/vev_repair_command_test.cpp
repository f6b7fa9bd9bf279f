// vev repair: a file with one record page overwritten by garbage keeps every record of the other pages, and the result passes the checker.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "session/session_test_support.h"
#include "support/file_bytes.h"
#include "support/temp_file.h"
#include "support/tool_run.h"

namespace vev::test {
namespace {

using TRun = TToolResult;

// 400 members give enough rows for the test to assert at least three record pages.
constexpr int32_t MemberCount = 400;
// Page N is taken to start at 380 + N * 4096 bytes, which must match the layout of the file that
// CreateDatabase makes here.
constexpr int64_t FirstPageOffset = 380;
constexpr int64_t PageSize = 4096;

class VevRepairCommand : public ::testing::Test {
 protected:
  static TRun Vev(const std::string& Args) { return RunShell(std::string(VEV_TOOL_PATH) + " " + Args); }

  // MEMBERS with MemberCount members; answers the record page of each ID.
  std::map<int32_t, int32_t> MakeMembers(const std::string& Password = "") {
    TVEVLocalSession Session;
    Session.DatabaseFileName = FileName;
    Session.Password.Password = Password;
    Session.CreateDatabase();
    Session.SetOpen(true);
    CreateMembers(Session);
    TMembersCursor Members(Session);
    Members.Open();
    for (int32_t ID = 1; ID <= MemberCount; ++ID) {
      const std::string Name = "lid nummer " + std::to_string(ID);
      EXPECT_EQ(Members.Insert(ID, Name.c_str()), 0);
    }
    std::map<int32_t, int32_t> PageOf;
    Members.Cursor.GoBeforeFirst();
    while (Members.Cursor.FetchRecord(grmNext) == frOk) PageOf[Members.IdOf()] = Members.Cursor.CurrentBookmark.PageNo;
    return PageOf;
  }

  // The IDs MEMBERS holds in the file.
  std::set<int32_t> StoredIds() const {
    // A set makes the comparison independent of the order in which the file holds the IDs.
    const std::vector<int32_t> Ids = StoredMemberIds(FileName);
    return {Ids.begin(), Ids.end()};
  }

  TTempFolder Folder;
  std::string FileName = Folder.File("leden.vev");
};

TEST_F(VevRepairCommand, KeepsEveryRecordOfTheUndamagedPages) {
  const std::map<int32_t, int32_t> PageOf = MakeMembers();
  std::set<int32_t> Pages;
  for (const auto& [ID, Page] : PageOf) Pages.insert(Page);
  ASSERT_GE(Pages.size(), 3u);
  // A record page in the middle becomes garbage, its header included.
  const int32_t Damaged = *std::next(Pages.begin());
  std::vector<uint8_t> Bytes = ReadBytes(FileName);
  // Every byte of the page is overwritten with a value computed from its offset, so none of the
  // page's former contents stay in place.
  for (int64_t I = 0; I < PageSize; ++I)
    Bytes.at(static_cast<size_t>(FirstPageOffset + Damaged * PageSize + I)) = static_cast<uint8_t>(0xA5 ^ (I * 7));
  WriteBytes(FileName, Bytes);
  // The damage must be visible to check before repair runs; otherwise the test would prove
  // nothing.
  ASSERT_NE(Vev("check " + FileName).ExitCode, 0);

  // The records expected to survive are exactly those whose page was not overwritten.
  std::set<int32_t> Expected;
  for (const auto& [ID, Page] : PageOf)
    if (Page != Damaged) Expected.insert(ID);
  // Repair in place writes the result over the file, keeps the damaged original as .bak, and
  // leaves no .tmp file behind.
  TRun Repaired = Vev("repair " + FileName);
  ASSERT_EQ(Repaired.ExitCode, 0) << Repaired.Out << Repaired.Err;
  EXPECT_EQ(Repaired.Out, "MEMBERS: " + std::to_string(Expected.size()) + " of " + std::to_string(MemberCount) +
                              " records kept\n" + FileName + ": 1 table copied, " + std::to_string(Expected.size()) +
                              " records kept\nthe original file is kept as " + FileName + ".bak\n");
  EXPECT_EQ(StoredIds(), Expected);
  TRun Checked = Vev("check " + FileName);
  EXPECT_EQ(Checked.ExitCode, 0) << Checked.Out << Checked.Err;
  // The .bak file is byte-for-byte the damaged file as written above.
  EXPECT_EQ(ReadBytes(FileName + ".bak"), Bytes);
  EXPECT_FALSE(std::filesystem::exists(FileName + ".tmp"));

  // A second run would overwrite the kept original: refused.
  TRun Again = Vev("repair " + FileName);
  EXPECT_EQ(Again.ExitCode, 1);
  EXPECT_EQ(Again.Err, "vev repair: " + FileName + ".bak exists already; move it away first\n");
}

// With --output the source stays byte-for-byte unchanged and no .bak line is printed. Because the
// source is plain, the copy passes check without a password even though --password was given.
TEST_F(VevRepairCommand, OutputLeavesTheFileAndTheCopyHasTheFilesOwnPassword) {
  MakeMembers();
  const std::vector<uint8_t> Before = ReadBytes(FileName);
  const std::string Copy = Folder.File("kopie.vev");
  // A password given for a plain file does not make the copy encrypted.
  TRun Repaired = Vev("repair " + FileName + " --output " + Copy + " --password geheim");
  ASSERT_EQ(Repaired.ExitCode, 0) << Repaired.Err;
  EXPECT_EQ(Repaired.Out, "MEMBERS: 400 of 400 records kept\n" + Copy + ": 1 table copied, 400 records kept\n");
  EXPECT_EQ(ReadBytes(FileName), Before);
  EXPECT_EQ(Vev("check " + Copy).ExitCode, 0);

  // A missing input file is reported by path.
  EXPECT_EQ(Vev("repair " + Folder.File("nergens.vev")).Err,
            "vev repair: " + Folder.File("nergens.vev") + ": no such file\n");
}

// A wrong password fails before any copy is written. With the right one, the copy keeps the
// encryption: check fails without the password and passes with it.
TEST_F(VevRepairCommand, AnEncryptedFileNeedsItsPassword) {
  MakeMembers("geheim");
  const std::string Copy = Folder.File("kopie.vev");
  TRun Wrong = Vev("repair " + FileName + " --output " + Copy + " --password fout");
  EXPECT_EQ(Wrong.ExitCode, 1);
  EXPECT_NE(Wrong.Err.find("incorrect password"), std::string::npos) << Wrong.Err;
  EXPECT_FALSE(std::filesystem::exists(Copy));
  TRun Right = Vev("repair " + FileName + " --output " + Copy + " --password geheim");
  ASSERT_EQ(Right.ExitCode, 0) << Right.Err;
  EXPECT_NE(Vev("check " + Copy).ExitCode, 0);
  TRun Checked = Vev("check " + Copy + " --password geheim");
  EXPECT_EQ(Checked.ExitCode, 0) << Checked.Out << Checked.Err;
}

}  // namespace
}  // namespace vev::test
