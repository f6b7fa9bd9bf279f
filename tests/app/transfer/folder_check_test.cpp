// The administrations' fixed folders and the check that an old folder holds every legacy table.
#include "app/folder_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/administration.h"
#include "support/file_bytes.h"
#include "support/temp_file.h"

namespace vev {
namespace {

namespace fs = std::filesystem;

TEST(AdministrationTest, EachIndexNamesItsOwnFoldersAndDatabaseFile) {
  struct TCase {
    const char* Item;
    const char* Source;
    const char* Checked;
    const char* Dest;
    const char* DatabaseFile;
  };
  const TCase Cases[] = {
      {"Quil+ (standaard)", "c:\\quil+", "C:\\quil+\\", "c:\\reruvovi", "c:\\reruvovi\\reruvovi.vev"},
      {"Quil+01", "c:\\quil+01", "C:\\quil+01\\", "c:\\reruvovi01", "c:\\reruvovi01\\reruvovi.vev"},
      {"Quil+02", "c:\\quil+02", "C:\\quil+02\\", "c:\\reruvovi02", "c:\\reruvovi02\\reruvovi.vev"},
      {"Quil+03", "c:\\quil+03", "C:\\quil+03\\", "c:\\reruvovi03", "c:\\reruvovi03\\reruvovi.vev"},
      {"Quil+04", "c:\\quil+04", "C:\\quil+04\\", "c:\\reruvovi04", "c:\\reruvovi04\\reruvovi.vev"},
  };
  ASSERT_EQ(std::size(Cases), AdministrationCount);
  for (size_t Index = 0; Index < AdministrationCount; ++Index) {
    const TAdministration& A = AdministrationByIndex(Index);
    const TCase& Expected = Cases[Index];
    EXPECT_STREQ(A.RadioItem, Expected.Item) << Index;
    EXPECT_STREQ(A.SourceFolder, Expected.Source) << Index;
    EXPECT_STREQ(A.CheckedFolder, Expected.Checked) << Index;
    EXPECT_STREQ(A.DestFolder, Expected.Dest) << Index;
    EXPECT_EQ(DestinationDatabaseFileName(A.DestFolder), Expected.DatabaseFile) << Index;
  }
  EXPECT_THROW(AdministrationByIndex(AdministrationCount), std::out_of_range);
}

class FolderCheckTest : public ::testing::Test {
 protected:
  // Fills Folder with the seven tables except those named in Missing.
  void MakeTables(const fs::path& Folder, const std::vector<std::string>& Missing = {}) {
    fs::create_directories(Folder);
    for (const char* Name : CheckedLegacyTableFiles)
      if (std::find(Missing.begin(), Missing.end(), Name) == Missing.end()) std::ofstream(Folder / Name) << "x";
  }

  // A probe that opens for real and records every file it was given.
  TFileProbe RecordingProbe() {
    return [this](const fs::path& File) {
      Opened.push_back(File.filename().string());
      return OpenAndCloseForReading(File);
    };
  }

  test::TTempFolder DriveC;
  TWindowsPathResolver Resolver{DriveC.Path()};
  std::vector<std::string> Opened;
};

TEST_F(FolderCheckTest, StopsAtTheFirstMissingTableAfterOpeningEachEarlierOneOnce) {
  struct TCase {
    std::string MissingFile;
    size_t OpenedBefore;  // tables opened before the missing one
  };
  for (const TCase& Case : {TCase{"leden.dbf", 0}, TCase{"journaal.dbf", 4}, TCase{"begroting.dbf", 6}}) {
    SCOPED_TRACE(Case.MissingFile);
    test::TTempFolder Root;
    TWindowsPathResolver Local(Root.Path());
    MakeTables(fs::path(Root.Path()) / "quil+", {Case.MissingFile});
    Opened.clear();
    EXPECT_FALSE(LegacyTablesPresent(Local, "C:\\quil+\\", RecordingProbe()));
    std::vector<std::string> Expected(CheckedLegacyTableFiles.begin(),
                                      CheckedLegacyTableFiles.begin() + Case.OpenedBefore + 1);
    EXPECT_EQ(Opened, Expected);
  }
}

TEST_F(FolderCheckTest, PassesWithAllSevenWhateverTheirLetterCase) {
  // The folder and file names carry other cases than the fixed texts, as copied from Windows.
  fs::copy(test::DbaseFixture("quil3"), fs::path(DriveC.Path()) / "QUIL+02", fs::copy_options::recursive);
  fs::rename(fs::path(DriveC.Path()) / "QUIL+02" / "leden.dbf", fs::path(DriveC.Path()) / "QUIL+02" / "LEDEN.DBF");
  EXPECT_TRUE(LegacyTablesPresent(Resolver, AdministrationByIndex(2).CheckedFolder, RecordingProbe()));
  std::vector<std::string> Expected(CheckedLegacyTableFiles.begin(), CheckedLegacyTableFiles.end());
  Expected[0] = "LEDEN.DBF";  // the file as it is named on disk
  EXPECT_EQ(Opened, Expected);
  // The alias path names the same folder as the checked one.
  EXPECT_EQ(Resolver.Resolve(AdministrationByIndex(2).SourceFolder), fs::path(DriveC.Path()) / "QUIL+02");
}

TEST_F(FolderCheckTest, AFolderOrAnUnreadableEntryIsNotATable) {
  MakeTables(fs::path(DriveC.Path()) / "quil+", {"mailtjes.dbf"});
  fs::create_directory(fs::path(DriveC.Path()) / "quil+" / "mailtjes.dbf");
  EXPECT_FALSE(LegacyTablesPresent(Resolver, "C:\\quil+\\"));
  // No old folder at all.
  EXPECT_FALSE(LegacyTablesPresent(Resolver, "C:\\quil+04\\"));
}

}  // namespace
}  // namespace vev
