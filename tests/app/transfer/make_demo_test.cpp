// overzetten --make-demo: the demo drive C: transfers in batch mode into sound files, and is never written over.
#include "app/make_demo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/temp_file.h"
#include "support/tool_run.h"

namespace vev {
namespace {

namespace fs = std::filesystem;

// Every file below Folder by its relative path, with its bytes.
std::map<std::string, std::vector<uint8_t>> FilesBelow(const fs::path& Folder) {
  std::map<std::string, std::vector<uint8_t>> Files;
  for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Folder))
    if (Entry.is_regular_file()) Files[fs::relative(Entry.path(), Folder).string()] = test::ReadBytes(Entry.path());
  return Files;
}

size_t LineCount(const std::string& Text) { return static_cast<size_t>(std::count(Text.begin(), Text.end(), '\n')); }

#if defined(VEV_OVERZETTEN_PATH) && defined(VEV_TOOL_PATH)
class MakeDemoProgramTest : public ::testing::Test {
 protected:
  // The program as a user runs it, without a display and with an alias store of its own.
  test::TToolResult Overzetten(const std::string& Arguments) const {
    return test::RunShell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME='" + Config.Path() +
                          "' '" VEV_OVERZETTEN_PATH "' " + Arguments);
  }
  test::TToolResult Vev(const std::vector<std::string>& Arguments) const {
    return test::RunProgram(VEV_TOOL_PATH, Arguments);
  }
  std::string Database(const std::string& Folder) const { return (DriveC / Folder / "reruvovi.vev").string(); }

  test::TTempFolder Config;
  test::TTempFolder Root;
  fs::path DriveC = fs::path(Root.Path()) / "demo drive";  // made by the program; a blank to quote
};

TEST_F(MakeDemoProgramTest, TheDemoTransfersInBatchModeIntoSoundFiles) {
  const test::TToolResult Made = Overzetten("--make-demo '" + DriveC.string() + "'");
  ASSERT_EQ(Made.ExitCode, 0) << Made.Err;
  EXPECT_NE(Made.Out.find("--batch 0 --drive-c '" + DriveC.string() + "'"), std::string::npos) << Made.Out;
  for (const char* Folder : {"quil+", "quil+01", "reruvovi", "reruvovi01"})
    EXPECT_NE(Made.Out.find(Folder), std::string::npos) << Folder;

  for (const char* Administration : {"1", "0"}) {
    const test::TToolResult Run =
        Overzetten("--batch " + std::string(Administration) + " --drive-c '" + DriveC.string() + "'");
    EXPECT_EQ(Run.ExitCode, 0) << Administration << ": " << Run.Err;
    EXPECT_NE(Run.Out.find("Administratie overgezet"), std::string::npos) << Run.Out;
  }
  for (const char* Folder : {"reruvovi", "reruvovi01"}) {
    const test::TToolResult Check = Vev({"check", Database(Folder)});
    EXPECT_EQ(Check.ExitCode, 0) << Folder << ": " << Check.Out << Check.Err;
  }

  // The deleted member is not copied; the four extra accounts are; the side files came along.
  const test::TToolResult Members = Vev({"dump", Database("reruvovi"), "leden"});
  EXPECT_EQ(LineCount(Members.Out), 1u + 36u) << Members.Err;
  EXPECT_EQ(Members.Out.find("Oud-lid"), std::string::npos);
  EXPECT_EQ(LineCount(Vev({"dump", Database("reruvovi"), "rekeningen"}).Out), 1u + 14u + 4u);
  EXPECT_EQ(LineCount(Vev({"dump", Database("reruvovi01"), "journaal"}).Out), 1u + 150u);
  // The blank date arrives as 30 December 1899; accented text and memos arrive whole.
  EXPECT_NE(Vev({"dump", Database("reruvovi"), "teontvangen"}).Out.find("1899-12-30,Subsidie gemeente Zuidbroek"),
            std::string::npos);
  const std::string Mails = Vev({"dump", Database("reruvovi01"), "mailtjes"}).Out;
  EXPECT_NE(Mails.find("Gemengd Koor \xc3\x89lan"), std::string::npos) << Mails;
  EXPECT_NE(Mails.find("g\xc3\xa9\xc3\xa9n repetitie"), std::string::npos) << Mails;
  for (const char* File : {"contribuutlogo.bmp", "logonaam.dat", "instellst.dat", "welkom.rtf", "uitnodiging.rtf"})
    EXPECT_TRUE(fs::exists(DriveC / "reruvovi01" / File)) << File;
}

TEST_F(MakeDemoProgramTest, ASecondDemoIntoTheSameFolderIsRefusedAndChangesNothing) {
  ASSERT_EQ(Overzetten("--make-demo '" + DriveC.string() + "'").ExitCode, 0);
  const auto Before = FilesBelow(DriveC);
  const test::TToolResult Again = Overzetten("--make-demo '" + DriveC.string() + "'");
  EXPECT_EQ(Again.ExitCode, 1);
  EXPECT_NE(Again.Err.find("already holds"), std::string::npos) << Again.Err;
  EXPECT_EQ(Again.Out, "");
  EXPECT_TRUE(FilesBelow(DriveC) == Before);
  // Nothing is left over from a staging folder either.
  size_t Entries = 0;
  for ([[maybe_unused]] const fs::directory_entry& Entry : fs::directory_iterator(DriveC)) ++Entries;
  EXPECT_EQ(Entries, 4u);
}
#endif

// Without the program: the old folders come out byte for byte the same each
// time, and one existing folder of the four, in any letter case, is enough to refuse.
TEST(MakeDemoTest, TheOldFoldersAreTheSameEachTimeAndAnyExistingFolderRefuses) {
  test::TTempFolder First, Second;
  std::ostringstream Out, Err;
  ASSERT_EQ(MakeDemoDriveC(First.Path(), "overzetten", Out, Err), ExitDemoMade) << Err.str();
  ASSERT_EQ(MakeDemoDriveC(Second.Path(), "overzetten", Out, Err), ExitDemoMade) << Err.str();
  for (const char* Folder : {"quil+", "quil+01"}) {
    const auto Files = FilesBelow(fs::path(First.Path()) / Folder);
    EXPECT_EQ(Files.size(), Folder == std::string("quil+") ? 13u : 14u) << Folder;
    EXPECT_TRUE(Files == FilesBelow(fs::path(Second.Path()) / Folder)) << Folder;
  }

  for (const char* Existing : {"QUIL+", "Reruvovi", "quil+01", "RERUVOVI01"}) {
    test::TTempFolder Folder;
    fs::create_directory(fs::path(Folder.Path()) / Existing);
    std::ostringstream NoOut, Refusal;
    EXPECT_EQ(MakeDemoDriveC(Folder.Path(), "overzetten", NoOut, Refusal), ExitDemoNotMade) << Existing;
    EXPECT_NE(Refusal.str().find(std::string("\"") + Existing + "\""), std::string::npos) << Refusal.str();
    EXPECT_EQ(FilesBelow(Folder.Path()).size(), 0u) << Existing;
  }
  test::TTempFolder Folder;
  const fs::path File = fs::path(Folder.Path()) / "a file";
  test::WriteBytes(File, {1});
  std::ostringstream NoOut, Refusal;
  EXPECT_EQ(MakeDemoDriveC(File, "overzetten", NoOut, Refusal), ExitDemoNotMade);
  EXPECT_NE(Refusal.str().find("is not a folder"), std::string::npos) << Refusal.str();
}

}  // namespace
}  // namespace vev
