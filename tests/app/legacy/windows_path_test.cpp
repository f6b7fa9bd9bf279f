// Windows paths onto a host folder for drive C:, with case-insensitive component matching.
#include "app/legacy/windows_path.h"

#include <gtest/gtest.h>

#include "app/legacy/legacy_errors.h"
#include "app/legacy/legacy_test_support.h"
#include "engine/base/vev_exception.h"
#include "support/error_code.h"

namespace vev {
namespace {

namespace fs = std::filesystem;

TEST(WindowsPath, MatchesEachExistingComponentIgnoringCaseAndKeepsNewSpellings) {
  test::TTempFolder DriveC;
  fs::create_directories(DriveC / "Quil+" / "Sub");
  test::WriteBytes(DriveC / "Quil+" / "LEDEN.DBF", {1});
  fs::create_directories(DriveC / "reruvovi");
  TWindowsPathResolver Resolver(DriveC.Path());
  // Existing folders and files take their spelling on disk, parts that do not exist keep the
  // spelling given, "." and ".." are folded, forward slashes count as separators and a trailing
  // separator is dropped.
  const struct {
    const char* Windows;
    fs::path Host;
  } Cases[] = {
      {"c:\\quil+\\leden.dbf", DriveC / "Quil+" / "LEDEN.DBF"},
      {"C:\\QUIL+\\sub\\", DriveC / "Quil+" / "Sub"},
      {"\\quil+01\\*.rtf", DriveC / "quil+01" / "*.rtf"},  // no drive letter: drive C:
      {"C:\\RERUVOVI\\reruvovi.vev", DriveC / "reruvovi" / "reruvovi.vev"},
      {"c:/Quil+/./x/../leden.dbf", DriveC / "Quil+" / "LEDEN.DBF"},
      {"c:", DriveC.Path()},
  };
  for (const auto& C : Cases) EXPECT_EQ(Resolver.Resolve(C.Windows), C.Host) << C.Windows;
  // A path that is already a host path is returned as it is.
  EXPECT_EQ(Resolver.Resolve("/already/host"), fs::path("/already/host"));
  // Only drive C: has a folder, so another drive letter or a network share is an error.
  for (const char* Bad : {"d:\\data", "\\\\server\\share\\x"}) {
    SCOPED_TRACE(Bad);
    test::ExpectError(legacy_error::BadWindowsPath, "", [&] { Resolver.Resolve(Bad); });
  }
}

TEST(WindowsPath, PrefersTheExactSpellingWhenSeveralExist) {
  test::TTempFolder Folder;
  test::WriteBytes(Folder / "Leden.dbf", {1});
  test::WriteBytes(Folder / "LEDEN.DBF", {2});
  EXPECT_EQ(FindEntryIgnoringCase(Folder.Path(), "LEDEN.DBF"), Folder / "LEDEN.DBF");
  // With no exact match, the first match in byte order wins: "LEDEN.DBF" comes before "Leden.dbf"
  // because 'E' is 0x45 and 'e' is 0x65.
  EXPECT_EQ(FindEntryIgnoringCase(Folder.Path(), "leden.dbf"), Folder / "LEDEN.DBF");  // the first in byte order
  EXPECT_EQ(FindEntryIgnoringCase(Folder.Path(), "ledenx.dbf"), std::nullopt);
  // A folder that does not exist gives no match rather than an error.
  EXPECT_EQ(FindEntryIgnoringCase(Folder / "absent", "x"), std::nullopt);
}

// The option wins over the environment variable, which wins over $HOME/.wine/drive_c.
TEST(WindowsPath, DriveCComesFromOptionThenEnvironmentThenWine) {
  test::TScopedEnvironment Home("HOME", "/home/lid");
  {
    test::TScopedEnvironment Drive(DriveCEnvironmentVariable, "/srv/drive-c");
    EXPECT_EQ(TWindowsPathResolver::DefaultDriveC(std::string("/opt/c")), fs::path("/opt/c"));
    EXPECT_EQ(TWindowsPathResolver::DefaultDriveC(), fs::path("/srv/drive-c"));
  }
  // An empty variable counts as unset.
  test::TScopedEnvironment Empty(DriveCEnvironmentVariable, "");
  EXPECT_EQ(TWindowsPathResolver::DefaultDriveC(), fs::path("/home/lid/.wine/drive_c"));
}

}  // namespace
}  // namespace vev
