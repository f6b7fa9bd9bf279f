// The legacy session's alias store: persistence between sessions, modify rules and unwritable stores.
#include "app/legacy/legacy_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "app/legacy/legacy_errors.h"
#include "app/legacy/legacy_test_support.h"
#include "engine/base/vev_exception.h"
#include "support/error_code.h"

namespace vev {
namespace {

namespace fs = std::filesystem;

// Each test gets its own config folder and drive C: folder, and Xdg points XDG_CONFIG_HOME at the
// config folder for the test's life, so the default store file lies inside it.
class LegacySessionTest : public ::testing::Test {
 protected:
  test::TTempFolder Config;
  test::TTempFolder DriveC;
  // Declared after Config, so Config.Path() exists when the variable is set; it is destroyed
  // before Config, restoring the earlier value when the test ends.
  test::TScopedEnvironment Xdg{"XDG_CONFIG_HOME", Config.Path()};

  // Every call builds a new session on the same store file, so a second session knows only what an
  // earlier one saved to disk.
  TLegacySession NewSession() {
    return TLegacySession(TLegacySession::DefaultStoreFile(), TWindowsPathResolver(DriveC.Path()));
  }
};

TEST_F(LegacySessionTest, StoreLivesUnderXdgConfigHome) {
  EXPECT_EQ(TLegacySession::DefaultStoreFile(), Config / "reruvovi" / "legacy-aliases.conf");
  // An empty XDG_CONFIG_HOME is treated like an unset one, so the store falls back to
  // $HOME/.config, as the next check shows.
  test::TScopedEnvironment Unset("XDG_CONFIG_HOME", "");
  test::TScopedEnvironment Home("HOME", "/home/lid");
  EXPECT_EQ(TLegacySession::DefaultStoreFile(), fs::path("/home/lid/.config/reruvovi/legacy-aliases.conf"));
}

// The steps the tool takes: create the alias once, then point it at another folder.
TEST_F(LegacySessionTest, AliasCreatedAndChangedPersistsAcrossSessions) {
  {
    TLegacySession Session = NewSession();
    Session.SetConfigMode(TConfigMode::cmPersistent);
    EXPECT_FALSE(Session.IsAlias("reruvovi"));
    Session.AddStandardAlias("reruvovi", "c:\\quil+", "DBASE");
    Session.SaveConfigFile();
  }
  TLegacySession Session = NewSession();
  // Alias names match without regard to case: "REruvovi" finds the alias saved as "reruvovi".
  EXPECT_TRUE(Session.IsAlias("REruvovi"));
  Session.Close();
  // The call throws nothing for an entry without '=' or for a name the alias lacks; such entries
  // are dropped and only PATH changes.
  Session.ModifyAlias("reruvovi", {"PATH=c:\\quil+02", "COLOR=blue", "not a parameter"});
  Session.SaveConfigFile();
  Session.Open();
  TLegacyAlias Alias = Session.GetAlias("Reruvovi");
  EXPECT_EQ(Alias.Type, "STANDARD");
  ASSERT_EQ(Alias.Params.size(), 2u);  // COLOR was not a parameter of the alias
  EXPECT_EQ(Alias.Param("path"), "c:\\quil+02");
  // The driver passed to AddStandardAlias is kept as the DEFAULT DRIVER parameter and survives the
  // modify.
  EXPECT_EQ(Alias.Param("DEFAULT DRIVER"), "DBASE");

  // AliasFolder resolves c:\quil+02 through drive C:, matching the folder Quil+02 without regard
  // to case, so the folder is made first.
  fs::create_directories(DriveC / "Quil+02");
  EXPECT_EQ(NewSession().AliasFolder("reruvovi"), DriveC / "Quil+02");
}

// After Close, only aliases that a save wrote to the store are seen.
TEST_F(LegacySessionTest, UnsavedAndSessionOnlyAliasesAreNotStored) {
  TLegacySession Session = NewSession();
  Session.AddStandardAlias("kept", "c:\\a", "DBASE");
  Session.SetConfigMode(TConfigMode::cmSession);
  // In session mode the alias can be used at once but is never written, even by the save that
  // follows.
  Session.AddStandardAlias("session", "c:\\b", "DBASE");
  Session.SaveConfigFile();
  Session.SetConfigMode(TConfigMode::cmPersistent);
  // Added after the last save, so Close drops it although the mode is persistent.
  Session.AddStandardAlias("unsaved", "c:\\c", "DBASE");
  EXPECT_TRUE(Session.IsAlias("session"));
  Session.Close();
  EXPECT_TRUE(Session.IsAlias("kept"));
  EXPECT_FALSE(Session.IsAlias("session"));
  EXPECT_FALSE(Session.IsAlias("unsaved"));
}

TEST_F(LegacySessionTest, ErrorsNameTheAliasOrTheStore) {
  TLegacySession Session = NewSession();
  Session.AddStandardAlias("reruvovi", "c:\\quil+", "DBASE");
  const struct {
    const char* What;
    std::function<void()> Run;
    int32_t Code;
  } Cases[] = {
      {"add twice", [&] { Session.AddStandardAlias("RERUVOVI", "c:\\x", "DBASE"); }, legacy_error::AliasExists},
      {"modify unknown", [&] { Session.ModifyAlias("quil", {"PATH=c:\\x"}); }, legacy_error::AliasUnknown},
      {"folder of unknown", [&] { Session.AliasFolder("quil"); }, legacy_error::AliasUnknown},
      {"name with bracket", [&] { Session.AddStandardAlias("a]b", "c:\\x", "DBASE"); }, legacy_error::BadAliasText},
      {"line break in value", [&] { Session.ModifyAlias("reruvovi", {"PATH=c:\\x\n[y]"}); },
       legacy_error::BadAliasText},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    test::ExpectError(C.Code, "", C.Run);
  }
}

TEST_F(LegacySessionTest, UnwritableStoreIsAnErrorAndKeepsTheOldStore) {
  // Root passes folder permission checks, so the save would succeed and the expected error would
  // not come.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes through folder permissions";
  TLegacySession Session = NewSession();
  Session.AddStandardAlias("reruvovi", "c:\\quil+", "DBASE");
  Session.SaveConfigFile();
  // Without write permission on the folder, no file can be created or replaced in it.
  fs::permissions(Config / "reruvovi", fs::perms::owner_read | fs::perms::owner_exec);
  Session.ModifyAlias("reruvovi", {"PATH=c:\\quil+03"});
  test::ExpectError(legacy_error::AliasStoreUnwritable, "legacy-aliases.conf", [&] { Session.SaveConfigFile(); });
  // Write permission comes back so a new session can read the store and the temporary folder can
  // be removed.
  fs::permissions(Config / "reruvovi", fs::perms::owner_all);
  // The failed save left the first store in place: the path is still c:\quil+, not c:\quil+03.
  EXPECT_EQ(NewSession().GetAlias("reruvovi").Param("PATH"), "c:\\quil+");
}

// Stores that cannot be written even by root: the folder is a file, or the store is a folder.
TEST_F(LegacySessionTest, StoreInTheWayIsUnwritable) {
  TLegacySession Session = NewSession();
  Session.AddStandardAlias("reruvovi", "c:\\quil+", "DBASE");
  // A plain file where the store's folder belongs makes creating the folder fail, and the error
  // carries the system's "Not a directory" text.
  test::WriteBytes(Config / "reruvovi", {'x'});
  test::ExpectError(legacy_error::AliasStoreUnwritable, "Not a directory", [&] { Session.SaveConfigFile(); });
  fs::remove(Config / "reruvovi");
  // A non-empty folder at the store's own path cannot be replaced by a file.
  fs::create_directories(Config / "reruvovi" / "legacy-aliases.conf" / "in-the-way");
  test::ExpectError(legacy_error::AliasStoreUnwritable, "Cannot save the alias store",
                    [&] { Session.SaveConfigFile(); });
  // The failed save leaves no file with the .new suffix beside the store.
  EXPECT_FALSE(fs::exists(Config / "reruvovi" / "legacy-aliases.conf.new"));
}

TEST_F(LegacySessionTest, MalformedStoreNamesItsLine) {
  fs::create_directories(Config / "reruvovi");
  const std::string Store = (Config / "reruvovi" / "legacy-aliases.conf").string();
  // Four malformed stores: a key before any section, a line without '=', one section given twice
  // in different cases, and an empty section name.
  for (const char* Text : {"PATH=c:\\x\n", "[a]\nno equals sign\n", "[a]\n[A]\n", "[]\n"}) {
    test::WriteBytes(Store, std::vector<uint8_t>(Text, Text + std::strlen(Text)));
    SCOPED_TRACE(Text);
    // A new session for each text makes the lookup read the store from disk, and the error message
    // must mention the line.
    test::ExpectError(legacy_error::AliasStoreUnreadable, "line", [&] { NewSession().IsAlias("a"); });
  }
}

}  // namespace
}  // namespace vev
