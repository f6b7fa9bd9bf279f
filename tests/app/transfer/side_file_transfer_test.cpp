// The side files of an administration copied into its new folder, step by step.
#include "app/side_file_transfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/file_replacement.h"
#include "app/logo_name_file.h"
#include "app/transfer/recording_progress.h"
#include "support/error_code.h"
#include "support/file_bytes.h"
#include "support/temp_file.h"

namespace vev {
namespace {

namespace fs = std::filesystem;

// Gives the exact bytes of one logo-name record for a path, so tests can write whole files and
// compare them byte for byte.
std::vector<uint8_t> LogoRecord(const std::string& Path) {
  const TLogoNameRecord Record = EncodeLogoNameRecord(Path);
  return {Record.begin(), Record.end()};
}

// DriveC is a temporary folder that the resolver treats as drive C:. Windows paths such as
// "c:\\quil+" land below it. Progress writes down every report a transfer makes, in order.
class SideFileTransferTest : public ::testing::Test {
 protected:
  fs::path Host(const std::string& Relative) const { return DriveC / Relative; }
  void Write(const std::string& Relative, const std::string& Text) const {
    fs::create_directories(Host(Relative).parent_path());
    // Binary mode writes the text bytes exactly as given, with no line-end translation.
    std::ofstream(Host(Relative), std::ios::binary) << Text;
  }
  std::string Read(const std::string& Relative) const {
    const std::vector<uint8_t> Bytes = test::ReadBytes(Host(Relative));
    return {Bytes.begin(), Bytes.end()};
  }
  // Lists only the direct entries of a folder, so a test can show that nothing beyond the expected
  // files was made.
  std::set<std::string> Entries(const std::string& Relative) const {
    std::set<std::string> Names;
    for (const fs::directory_entry& Entry : fs::directory_iterator(Host(Relative)))
      Names.insert(Entry.path().filename().string());
    return Names;
  }

  test::TTempFolder DriveC;
  TWindowsPathResolver Resolver{DriveC.Path()};
  test::TRecordingProgress Progress;
};

TEST_F(SideFileTransferTest, CopiesAndReplacesTheSideFilesStepByStep) {
  Write("quil+/contribuutlogo.jpg", "new jpg");
  Write("quil+/contribuutlogo.bmp", "new bmp");
  fs::create_directories(Host("quil+"));
  test::WriteBytes(Host("quil+/logonaam.dat"), LogoRecord("c:\\quil+\\contribuutlogo.jpg"));
  Write("quil+/instellst.dat", "settings");
  Write("quil+/brief.rtf", "letter");
  Write("quil+/HERINNERING.RTF", "reminder");
  Write("quil+/notes.txt", "not a template");
  // This folder's name matches "*.rtf", yet it is not copied. The expected entry set below leaves
  // it out.
  Write("quil+/map.rtf/inside.rtf", "in a folder named like a template");
  // The new folder as the new edition left it, names in its own letter case.
  Write("Reruvovi/contribuutlogo.jpg", "old jpg");
  Write("Reruvovi/INSTELLST.DAT", "old settings");
  Write("Reruvovi/Brief.RTF", "old letter");

  TransferSideFiles(Resolver, "c:\\quil+", "c:\\reruvovi", Progress);

  EXPECT_EQ(Read("Reruvovi/contribuutlogo.jpg"), "new jpg");
  EXPECT_EQ(Read("Reruvovi/contribuutlogo.bmp"), "new bmp");
  EXPECT_EQ(test::ReadBytes(Host("Reruvovi/logonaam.dat")), LogoRecord("c:\\reruvovi\\contribuutlogo.jpg"));
  EXPECT_EQ(Read("Reruvovi/INSTELLST.DAT"), "settings");
  EXPECT_EQ(Read("Reruvovi/Brief.RTF"), "letter");
  EXPECT_EQ(Read("Reruvovi/HERINNERING.RTF"), "reminder");
  // Only files that match are copied, and nothing else is left behind.
  EXPECT_EQ(Entries("Reruvovi"), (std::set<std::string>{"Brief.RTF", "HERINNERING.RTF", "INSTELLST.DAT",
                                                         "contribuutlogo.bmp", "contribuutlogo.jpg", "logonaam.dat"}));
  // The old folder is only read.
  EXPECT_EQ(test::ReadBytes(Host("quil+/logonaam.dat")), LogoRecord("c:\\quil+\\contribuutlogo.jpg"));

  // The first step reports its status and position 0, and only then sets the maximum of 12. Each
  // later step reports status, then position (2, 4, 8, 10), then waits 300 ms. The run ends on
  // position 12 with no wait. The template step is reported by pattern, "*.rtf", not by file.
  const std::vector<std::string> Expected = {
      "status contribuutlogo.jpg naar contribuutlogo.jpg", "position 0", "maximum 12",
      "status contribuutlogo.bmp naar contribuutlogo.bmp", "position 2", "wait 300",
      "status logonaam.dat naar logonaam.dat", "position 4", "wait 300",
      "status instellst.dat naar instellst.dat", "position 8", "wait 300",
      "status *.rtf naar *.rtf", "position 10", "wait 300",
      "position 12"};
  EXPECT_EQ(Progress.Events, Expected);
}

// The old folder holds only logonaam.dat. The three files already in the new folder are not
// touched, but the logo-name file is still written into the new folder.
TEST_F(SideFileTransferTest, FilesMissingFromTheOldFolderLeaveTheNewOnesAlone) {
  fs::create_directories(Host("quil+03"));
  test::WriteBytes(Host("quil+03/logonaam.dat"), LogoRecord("C:\\QUIL+03\\LOGO.JPG"));
  Write("reruvovi03/contribuutlogo.jpg", "own jpg");
  Write("reruvovi03/contribuutlogo.bmp", "own bmp");
  Write("reruvovi03/instellst.dat", "own settings");

  TransferSideFiles(Resolver, "c:\\quil+03", "c:\\reruvovi03", Progress);

  EXPECT_EQ(Read("reruvovi03/contribuutlogo.jpg"), "own jpg");
  EXPECT_EQ(Read("reruvovi03/contribuutlogo.bmp"), "own bmp");
  EXPECT_EQ(Read("reruvovi03/instellst.dat"), "own settings");
  // An upper-case path is not one of the old folders: written back unchanged.
  EXPECT_EQ(test::ReadBytes(Host("reruvovi03/logonaam.dat")), LogoRecord("C:\\QUIL+03\\LOGO.JPG"));
  EXPECT_EQ(Progress.Events.back(), "position 12");
}

// With no logonaam.dat in the old folder, the error names the new folder's path. Only the jpg copy
// before it has happened, and the settings and templates are never reached.
TEST_F(SideFileTransferTest, WithoutALogoNameFileTheRunStopsBeforeTheSettings) {
  Write("quil+01/contribuutlogo.jpg", "jpg");
  Write("quil+01/instellst.dat", "settings");
  Write("quil+01/brief.rtf", "letter");
  fs::create_directories(Host("reruvovi01"));

  test::ExpectError(side_file_error::LogoNameFileOpen, "c:\\reruvovi01\\logonaam.dat",
                    [&] { TransferSideFiles(Resolver, "c:\\quil+01", "c:\\reruvovi01", Progress); });

  EXPECT_EQ(Entries("reruvovi01"), std::set<std::string>{"contribuutlogo.jpg"});
  // The failing step has already reported its status, position and 300 ms wait before the rewrite
  // fails. That is why the wait is last and the status is third from last.
  EXPECT_EQ(Progress.Events.back(), "wait 300");
  EXPECT_EQ(Progress.Events[Progress.Events.size() - 3], "status logonaam.dat naar logonaam.dat");
}

// Only these five exact folder texts give a copy. The standard folder's pattern keeps its drive
// letter, and the numbered ones start at the root without one. A capital C or a trailing backslash
// gives no copy.
TEST(TemplateCopyTest, EachOldFolderHasItsPatternAndOthersNone) {
  struct TCase {
    const char* SourceFolder;
    const char* Pattern;  // nullptr: no copy
    const char* Dest;
  };
  const TCase Cases[] = {
      {"c:\\quil+", "c:\\quil+\\*.rtf", "c:\\reruvovi"},
      {"c:\\quil+01", "\\quil+01\\*.rtf", "c:\\reruvovi01"},
      {"c:\\quil+02", "\\quil+02\\*.rtf", "c:\\reruvovi02"},
      {"c:\\quil+03", "\\quil+03\\*.rtf", "c:\\reruvovi03"},
      {"c:\\quil+04", "\\quil+04\\*.rtf", "c:\\reruvovi04"},
      {"C:\\quil+", nullptr, nullptr},  // the comparison is exact
      {"c:\\quil+\\", nullptr, nullptr},
      {"c:\\quil+05", nullptr, nullptr},
  };
  for (const TCase& Case : Cases) {
    const std::optional<TTemplateCopy> Copy = TemplateCopyFor(Case.SourceFolder);
    ASSERT_EQ(Copy.has_value(), Case.Pattern != nullptr) << Case.SourceFolder;
    if (!Copy) continue;
    EXPECT_EQ(Copy->SourcePattern, Case.Pattern);
    EXPECT_EQ(Copy->DestFolder, Case.Dest);
  }
}

// A pattern must match the whole name, and letter case is ignored. "*" may match no characters at
// all, as in ".rtf" and "", and "?" matches exactly one character.
TEST(FilePatternTest, MatchesAsTheFileSystemDoes) {
  struct TCase {
    const char* Name;
    const char* Pattern;
    bool Matches;
  };
  const TCase Cases[] = {
      {"brief.rtf", "*.rtf", true},     {"BRIEF.RTF", "*.rtf", true},  {".rtf", "*.rtf", true},
      {"a.b.rtf", "*.rtf", true},       {"brief.rtf.bak", "*.rtf", false}, {"briefrtf", "*.rtf", false},
      {"brief.rt", "*.rtf", false},     {"a1.rtf", "a?.rtf", true},    {"a.rtf", "a?.rtf", false},
      {"rtf.rtf.rtf", "*.rtf", true},   {"anything", "*", true},       {"", "*", true},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(MatchesFilePattern(Case.Name, Case.Pattern), Case.Matches) << Case.Name << " " << Case.Pattern;
}

// The pattern has no drive letter, so it is resolved below drive C:. It finds "QUIL+02" in other
// letter case, and the destination folder is made.
TEST_F(SideFileTransferTest, TemplatesWithoutDriveLetterComeFromDriveCAndMakeTheFolder) {
  Write("QUIL+02/a.rtf", "a");
  Write("QUIL+02/b.rtf", "b");
  CopyFiles(Resolver, "\\quil+02\\*.rtf", "c:\\reruvovi02");
  EXPECT_EQ(Entries("reruvovi02"), (std::set<std::string>{"a.rtf", "b.rtf"}));
  // Nothing to copy: the old folder is missing, and no new folder is made.
  CopyFiles(Resolver, "\\quil+04\\*.rtf", "c:\\reruvovi04");
  EXPECT_FALSE(fs::exists(Host("reruvovi04")));
}

// CopyFileReplacing returns false in three cases: the source is a folder, the destination is
// read-only, or the source is missing. In each case it leaves the destination's bytes as they
// were.
TEST_F(SideFileTransferTest, AFailedCopyLeavesTheDestinationWhole) {
  Write("old/folder.jpg/x", "a folder, not a file");
  Write("new/folder.jpg", "kept");
  EXPECT_FALSE(CopyFileReplacing(Host("old/folder.jpg"), Host("new/folder.jpg")));
  EXPECT_EQ(Read("new/folder.jpg"), "kept");

  Write("old/readonly.jpg", "new");
  Write("new/readonly.jpg", "read-only");
  fs::permissions(Host("new/readonly.jpg"), fs::perms::owner_read);
  EXPECT_FALSE(CopyFileReplacing(Host("old/readonly.jpg"), Host("new/readonly.jpg")));
  EXPECT_EQ(Read("new/readonly.jpg"), "read-only");

  EXPECT_FALSE(CopyFileReplacing(Host("old/missing.jpg"), Host("new/missing.jpg")));
  // The missing source makes no file at the destination, so only the two earlier files are there.
  EXPECT_EQ(Entries("new"), (std::set<std::string>{"folder.jpg", "readonly.jpg"}));
}

}  // namespace
}  // namespace vev
