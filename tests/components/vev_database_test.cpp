// Database components: connecting by file name, passwords, letter-case renames, shared handles, datasets and transactions.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "components/component_test_support.h"
#include "engine/components/session_list.h"
#include "engine/components/vev_database.h"
#include "engine/components/vev_session.h"
#include "support/error_code.h"

namespace vev::test {
namespace {

// A component named Name for the file, not yet connected.
std::unique_ptr<TVEVDatabase> DatabaseOn(const std::string& FileName, const std::string& Name = "Database1",
                                         const std::string& DatabaseName = "Members") {
  auto Database = std::make_unique<TVEVDatabase>();
  Database->SetName(Name);
  Database->SetDatabaseName(DatabaseName);
  Database->SetDatabaseFileName(FileName);
  return Database;
}

// A page size set before connecting gives way to the file's own: 8192 is set, but 4096 is read
// back once connected.
TEST(VEVDatabase, ConnectsToItsFileAndTakesTheFileSettings) {
  TMembersFile File;
  auto Database = DatabaseOn(File.FileName);
  Database->SetPageSize(8192);
  Database->SetConnected(true);
  ASSERT_TRUE(Database->Connected());
  ASSERT_NE(Database->EngineSession(), nullptr);
  EXPECT_EQ(Database->PageSize(), 4096);
  // The version text is compared exactly, trailing space included.
  EXPECT_EQ(Database->CurrentVersion(), "6.09 ");
  // Table names are matched ignoring case: "members" finds the table that ListTables reports as
  // "MEMBERS".
  EXPECT_TRUE(Database->TableExistsInDatabase("members"));
  EXPECT_FALSE(Database->TableExistsInDatabase("ACCOUNTS"));
  Database->SetConnected(false);
  EXPECT_FALSE(Database->Connected());
  EXPECT_EQ(Database->EngineSession(), nullptr);

  // Listing connects for the call only.
  std::vector<std::string> Names;
  Database->ListTables(Names);
  EXPECT_EQ(Names, std::vector<std::string>{"MEMBERS"});
  EXPECT_FALSE(Database->Connected());
}

// Each refusal message begins with the component name. None of these attempts leaves the component
// connected.
TEST(VEVDatabase, RefusalsBeforeAnyFileIsOpened) {
  TTempFolder Folder;
  const std::string Missing = Folder.File("missing.vev");
  auto Database = DatabaseOn(Missing);
  EXPECT_EQ(ErrorMessageOf([&] { Database->SetConnected(true); }),
            "Database1: Database file '" + Missing + "' does not exist");
  EXPECT_FALSE(Database->Connected());

  // A relative name is reported in full.
  Database->SetDatabaseFileName("no/such/file.vev");
  // A relative file name is resolved against the process's current directory before it is
  // reported.
  const std::string Full = (std::filesystem::current_path() / "no/such/file.vev").string();
  EXPECT_EQ(ErrorMessageOf([&] { Database->SetConnected(true); }),
            "Database1: Database file '" + Full + "' does not exist");

  // The file is still missing here, yet the error is about the name, so an empty DatabaseName is
  // checked before the file.
  Database->SetDatabaseName("");
  EXPECT_EQ(ErrorMessageOf([&] { Database->SetConnected(true); }), "Database1: Database name missing");
  Database->SetDatabaseName("Members");
  Database->SetSessionName("NoSuchSession");
  // The file is still missing here too, so the session name is checked before the file and fails
  // with engine code 20002.
  ExpectError(20002, "Invalid session name 'NoSuchSession'", [&] { Database->SetConnected(true); });
  EXPECT_FALSE(Database->Connected());
}

// OnPassword runs after each rejected password with Continue set to false. Setting a new password
// and Continue to true tries again. In the first case "leeg", "fout" and "ook fout" fail, and the
// third answer "geheim" connects after 3 asks. In the second case the third ask gives nothing and
// leaves Continue false, so connecting fails with 30445 after 3 asks.
TEST(VEVDatabase, PasswordAnswersUntilTheFileTakesOneOrTheAskingStops) {
  TMembersFile File(1, "geheim");
  struct TCase {
    const char* Name;
    std::vector<std::string> Answers;  // what OnPassword gives in turn; then it says no
    bool Connects;
    size_t Asked;
  };
  const TCase Cases[] = {
      {"right at the third try", {"fout", "ook fout", "geheim"}, true, 3},
      {"stops after two wrong ones", {"fout", "ook fout"}, false, 3},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Database = DatabaseOn(File.FileName);
    Database->SetPassword("leeg");
    size_t Asked = 0;
    Database->OnPassword = [&](TComponent* Sender, bool& Continue) {
      EXPECT_FALSE(Continue);
      if (Asked < Case.Answers.size()) {
        // Sender is the database component itself, so the new password goes to the one that is
        // connecting.
        static_cast<TVEVDatabase*>(Sender)->SetPassword(Case.Answers[Asked]);
        Continue = true;
      }
      ++Asked;
    };
    if (Case.Connects) {
      Database->SetConnected(true);
      EXPECT_TRUE(Database->Connected());
    } else {
      ExpectError(30445, "incorrect password", [&] { Database->SetConnected(true); });
      EXPECT_FALSE(Database->Connected());
    }
    EXPECT_EQ(Asked, Case.Asked);
  }
}

// In silent mode a wrong password fails at once, and no dialog is shown.
TEST(VEVDatabase, WrongPasswordInSilentModeFailsAtOnceAndTheUserIsAskedOtherwise) {
  TMembersFile File(1, "geheim");
  TScriptedInteraction User;
  auto Database = DatabaseOn(File.FileName);
  Database->SetPassword("fout");
  Database->SetSilentMode(true);
  ExpectError(30445, "incorrect password", [&] { Database->SetConnected(true); });
  EXPECT_TRUE(User.Asked.empty());

  // The dialog again after each wrong entry, until one fits.
  Database->SetSilentMode(false);
  User.Passwords = {"nog fout", "geheim"};
  Database->SetConnected(true);
  EXPECT_TRUE(Database->Connected());
  // "fout" is rejected and the first dialog answers "nog fout", which is also rejected; the second
  // dialog answers "geheim". That makes two prompts, and the accepted answer stays as Password().
  EXPECT_EQ(User.Asked, (std::vector<std::string>{"password", "password"}));
  EXPECT_EQ(Database->Password(), "geheim");
}

// The hard link lets the upper-case name reach the same file, so reconnecting under it succeeds.
TEST(VEVDatabase, AFileNameChangedOnlyInLetterCaseDisconnects) {
  TMembersFile File;
  const std::string Upper = File.Folder.File("MEMBERS.VEV");
  std::filesystem::create_hard_link(File.FileName, Upper);
  auto Database = DatabaseOn(File.FileName);
  Database->SetConnected(true);
  // Setting the very same file name keeps the connection.
  Database->SetDatabaseFileName(File.FileName);
  EXPECT_TRUE(Database->Connected());
  // A name that differs only in letter case counts as a change and disconnects.
  Database->SetDatabaseFileName(Upper);
  EXPECT_FALSE(Database->Connected());
  Database->SetConnected(true);
  EXPECT_TRUE(Database->Connected());
  // The engine session takes the new spelling.
  EXPECT_EQ(Database->EngineSession()->DatabaseFileName, Upper);
}

// Both components use the default session and the DatabaseName "Members".
TEST(VEVDatabase, SameDatabaseNameInOneSessionConnectsOnceUnlessBothShareHandles) {
  TMembersFile File;
  auto First = DatabaseOn(File.FileName, "Database1");
  auto Second = DatabaseOn(File.FileName, "Database2");
  First->SetConnected(true);
  // Without handle sharing, a second component with the same database name in one session is
  // refused.
  EXPECT_EQ(ErrorMessageOf([&] { Second->SetConnected(true); }), "Database2: Duplicate database name 'Members'");
  EXPECT_FALSE(Second->Connected());
  // Renaming an open database is refused.
  EXPECT_EQ(ErrorMessageOf([&] { First->SetDatabaseName("Other"); }),
            "Database1: Cannot perform this operation on an open database");

  // Sharing takes the first one's engine session, which outlives the first
  // component's disconnect.
  First->SetConnected(false);
  First->SetHandleShared(true);
  Second->SetHandleShared(true);
  First->SetConnected(true);
  Second->SetConnected(true);
  EXPECT_TRUE(Second->SharesHandle());
  EXPECT_EQ(Second->EngineSession(), First->EngineSession());
  // Destroying First leaves the shared engine session usable through Second.
  First.reset();
  EXPECT_TRUE(Second->TableExistsInDatabase("MEMBERS"));
}

// A dataset as the database component sees it; it leaves the list and
// releases the database when it closes, as a dataset does.
class TFakeDataSet : public TVEVDatabaseClient {
 public:
  // It registers with the database on construction, so CloseForDatabase can find it on disconnect.
  TFakeDataSet(std::string Name, bool Query, TVEVDatabase& Database, std::vector<std::string>& Log)
      : Name(std::move(Name)), Query(Query), Database(&Database), Log(Log) {
    Database.AddDataSet(this);
  }
  // It logs first, so the test sees the close order. It then unregisters and releases the open
  // count that OpenDatabaseFor took for it.
  void CloseForDatabase() override {
    Log.push_back(Name);
    Database->RemoveDataSet(this);
    Sessions().ReleaseDatabase(*Database);
  }
  bool IsQuery() const override { return Query; }

 private:
  std::string Name;
  bool Query;
  TVEVDatabase* Database;
  // The log is held by reference, so the vector must outlive every fake dataset that writes to it.
  std::vector<std::string>& Log;
};

TEST(VEVDatabase, OpenDatabaseForFindsTheComponentOrMakesATemporaryOne) {
  TMembersFile File;
  TVEVSession Work;
  Work.SetSessionName("Work");
  Work.SetKeepConnections(false);
  // An unknown session name fails with 20002 before any database is looked for.
  ExpectError(20002, "Invalid session name 'Elders'", [] { Sessions().OpenDatabaseFor("Elders", "MEMORY", nullptr); });

  // Nobody carries "MEMORY" in Work: a temporary, silent component of the
  // session, freed when its last dataset lets go.
  TVEVDatabase& Made = Sessions().OpenDatabaseFor("work", "MEMORY", nullptr);
  EXPECT_TRUE(Made.IsTemporaryDatabase());
  EXPECT_TRUE(Made.SilentMode());
  EXPECT_TRUE(Made.Connected());
  EXPECT_EQ(Made.Owner(), &Work);
  // Session and database names are matched ignoring case. The same component is returned, and its
  // open count rises to 2.
  EXPECT_EQ(&Sessions().OpenDatabaseFor("Work", "memory", nullptr), &Made);
  EXPECT_EQ(Made.OpenCount(), 2);
  // The first release leaves one user, so the temporary component stays in Work. The second
  // release brings the count to zero, and the component is freed.
  Sessions().ReleaseDatabase(Made);
  ASSERT_EQ(Work.Databases().size(), 1u);
  Sessions().ReleaseDatabase(Made);
  EXPECT_TRUE(Work.Databases().empty());

  // A component of the name is used, connected, and kept connected.
  auto Database = DatabaseOn(File.FileName);
  Database->SetSessionName("Work");
  TVEVDatabase& Found = Sessions().OpenDatabaseFor("Work", "MEMBERS", nullptr);
  EXPECT_EQ(&Found, Database.get());
  EXPECT_TRUE(Database->Connected());
  Sessions().ReleaseDatabase(Found);
  EXPECT_TRUE(Database->Connected());
  // Releasing a named component down to zero leaves it connected, unlike the temporary one.
  EXPECT_EQ(Database->OpenCount(), 0);
}

TEST(VEVDatabase, DisconnectClosesQueriesFirstThenTheOtherDatasetsLastFirst) {
  TMembersFile File;
  auto Database = DatabaseOn(File.FileName);
  Database->SetKeepConnection(false);
  std::vector<std::string> Closed;
  std::vector<std::unique_ptr<TFakeDataSet>> DataSets;
  for (auto [Name, Query] : {std::pair{"Table1", false}, {"Query1", true}, {"Table2", false}, {"Query2", true}}) {
    // An empty session name finds the component in the default session, and each call adds one to
    // its open count.
    EXPECT_EQ(&Sessions().OpenDatabaseFor("", "Members", nullptr), Database.get());
    DataSets.push_back(std::make_unique<TFakeDataSet>(Name, Query, *Database, Closed));
  }
  EXPECT_EQ(Database->OpenCount(), 4);
  Database->SetConnected(false);
  // Queries are closed first in the order they were added, then the other datasets from last added
  // to first: Query1, Query2, Table2, Table1.
  EXPECT_EQ(Closed, (std::vector<std::string>{"Query1", "Query2", "Table2", "Table1"}));
  EXPECT_TRUE(Database->DataSets().empty());
  // Each fake's CloseForDatabase released its own count, so all four are given back.
  EXPECT_EQ(Database->OpenCount(), 0);
  EXPECT_FALSE(Database->Connected());
}

TEST(VEVDatabase, LoadingStoresTheConnectionAndLoadedMakesIt) {
  TMembersFile File;
  TVEVDatabase Database;
  Database.BeginLoading();
  // While loading, the connect request is only stored, so the name and file set afterwards are
  // still accepted.
  Database.SetConnected(true);
  Database.SetDatabaseName("Members");
  Database.SetDatabaseFileName(File.FileName);
  EXPECT_FALSE(Database.Connected());
  // Loaded carries out the stored connect.
  Database.Loaded();
  EXPECT_TRUE(Database.Connected());

  // Being designed, a connect error goes to the error box.
  TScriptedInteraction User;
  TVEVDatabase Designed;
  Designed.SetDesigning(true);
  Designed.SetName("Database9");
  Designed.SetConnected(true);
  EXPECT_FALSE(Designed.Connected());
  // The error is not thrown; it reaches the user as a single "error:" entry, and the component
  // stays disconnected.
  EXPECT_EQ(User.Asked, std::vector<std::string>{"error: Database9: Database name missing"});
}

TEST(VEVDatabase, TransactionsNeedAConnectionAndDoNotNest) {
  TMembersFile File;
  auto Database = DatabaseOn(File.FileName);
  const std::string Closed = "Database1: Cannot perform this operation on a closed database";
  // Every transaction call on a closed database fails with the same component-named message.
  EXPECT_EQ(ErrorMessageOf([&] { Database->BeginTransaction(); }), Closed);
  EXPECT_EQ(ErrorMessageOf([&] { Database->CommitTransaction(); }), Closed);
  EXPECT_EQ(ErrorMessageOf([&] { Database->RollbackTransaction(); }), Closed);
  Database->SetConnected(true);
  // Committing with no transaction open fails in the engine with 20229.
  ExpectError(20229, "not within a transaction", [&] { Database->CommitTransaction(); });
  Database->BeginTransaction();
  EXPECT_TRUE(Database->InTransaction());
  EXPECT_EQ(ErrorMessageOf([&] { Database->BeginTransaction(); }),
            "Database1: Database is already within a transaction");
  Database->RollbackTransaction();
  EXPECT_FALSE(Database->InTransaction());
  // Creating a new database is refused while connected.
  EXPECT_EQ(ErrorMessageOf([&] { Database->CreateNewDatabase(); }),
            "Database1: Cannot perform this operation on an open database");
}

}  // namespace
}  // namespace vev::test
