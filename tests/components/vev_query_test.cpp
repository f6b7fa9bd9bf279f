// TVEVQuery: SQL text, parameters as data, prepare and run, results as datasets, master-detail, messages.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/data_source.h"
#include "engine/components/database_error.h"
#include "engine/components/vev_database.h"
#include "engine/components/vev_query.h"
#include "engine/components/vev_table.h"
#include "engine/session/local_session.h"
#include "support/temp_file.h"

namespace vev {
namespace {

using enum TFieldType;

// A database "vq" with LEDEN (Id, Naam, Plaats) and JOURNAAL (Lid, Bedrag).
class VEVQueryTest : public ::testing::Test {
 protected:
  // The file is made by a local session in its own block, so that session is gone before the
  // component connects to the same file.
  VEVQueryTest() {
    const std::string FileName = Folder.File("vq.vev");
    {
      TVEVLocalSession Creator;
      Creator.DatabaseFileName = FileName;
      Creator.CreateDatabase();
    }
    Database.SetDatabaseName("vq");
    Database.SetDatabaseFileName(FileName);
    Database.SetConnected(true);
    // One text runs several statements separated by semicolons. Bakker's Plaats is NULL, which the
    // NULL tests below rely on.
    Exec("CREATE TABLE LEDEN (Id INTEGER PRIMARY KEY, Naam VARCHAR(40), Plaats VARCHAR(20));"
         "CREATE TABLE JOURNAAL (Lid INTEGER, Bedrag FLOAT);"
         "INSERT INTO LEDEN VALUES (1, 'Jansen', 'Delft'), (2, 'Bakker', NULL), (3, 'Visser', 'Delft');"
         "INSERT INTO JOURNAAL VALUES (1, 10), (1, 5), (3, 7)");
  }

  std::unique_ptr<TVEVQuery> MakeQuery(const std::string& Text, const std::string& Name = "Query1") {
    auto Query = std::make_unique<TVEVQuery>();
    Query->SetName(Name);
    Query->SetDatabaseName("vq");
    Query->SetSQLText(Text);
    return Query;
  }

  int64_t Exec(const std::string& Text) {
    auto Query = MakeQuery(Text);
    Query->ExecSQL();
    // Exec returns the affected-row count of the text it ran.
    return Query->RowsAffected();
  }

  // The named column of every row, in the result's order.
  static std::vector<std::string> Column(TVEVQuery& Query, const std::string& Field) {
    std::vector<std::string> Values;
    for (Query.First(); !Query.Eof(); Query.Next())
      Values.push_back(Query.FieldByName(Field).IsNull() ? "NULL" : Query.FieldByName(Field).AsString());
    return Values;
  }

  // Counts the tables in the "TEMP" database through a separate local session. The tests use this
  // to see temporary result tables being made and dropped.
  static int32_t TemporaryTables() {
    TVEVLocalSession Temp;
    Temp.DatabaseName = Temp.DatabaseFileName = "TEMP";
    Temp.SetOpen(true);
    std::vector<std::string> Names;
    Temp.GetTableNames(Names);
    return static_cast<int32_t>(Names.size());
  }

  test::TTempFolder Folder;
  TVEVDatabase Database;
};

TEST_F(VEVQueryTest, OpensAResultAndReadsFieldsByName) {
  auto Query = MakeQuery("SELECT l.Naam, SUM(j.Bedrag) AS Totaal FROM LEDEN l JOIN JOURNAAL j ON l.Id = j.Lid\n"
                         "GROUP BY l.Naam ORDER BY l.Naam");
  Query->Open();
  EXPECT_TRUE(Query->HasResultSet());
  // A joined, grouped result is read-only, so Edit below throws.
  EXPECT_TRUE(Query->ReadOnly());
  EXPECT_EQ(Column(*Query, "Naam"), (std::vector<std::string>{"Jansen", "Visser"}));
  Query->First();
  // Field names are matched ignoring case. Jansen's bookings 10 and 5 sum to 15.
  EXPECT_DOUBLE_EQ(Query->FieldByName("totaal").AsFloat(), 15);
  EXPECT_THROW(Query->Edit(), EVEVException);
}

TEST_F(VEVQueryTest, ParametersAreDataNeverSQL) {
  auto Insert = MakeQuery("INSERT INTO LEDEN (Id, Naam) VALUES (:id, :naam)");
  ASSERT_EQ(Insert->ParamCount(), 2);
  // The text is bound as a value. The later SELECT finding it shows it was stored as data and did
  // not run as SQL.
  const std::string Hostile = "x'); DROP TABLE LEDEN; --";
  Insert->ParamByName("ID").SetAsInteger(9);
  Insert->ParamByName("naam").SetAsString(Hostile);
  Insert->ExecSQL();
  EXPECT_EQ(Insert->RowsAffected(), 1);

  // Positional markers take the parameters in list order.
  auto Select = MakeQuery("SELECT Id, Naam FROM LEDEN WHERE Id = ? OR Naam = ? ORDER BY Id");
  // "?" markers make no parameters. The ones created by hand are bound to the markers in list
  // order: Id = 2 gives Bakker, and the hostile name gives the row with Id 9.
  EXPECT_EQ(Select->ParamCount(), 0);
  Select->Params().CreateParam(ftInteger, "eerste").SetAsInteger(2);
  Select->Params().CreateParam(ftString, "tweede").SetAsString(Hostile);
  Select->Open();
  EXPECT_EQ(Column(*Select, "Naam"), (std::vector<std::string>{"Bakker", Hostile}));
}

TEST_F(VEVQueryTest, UnboundParameterIsSentAsNull) {
  // Both markers share the name, so there is one parameter. Left unset, it is sent as NULL:
  // "Plaats = NULL" matches no row, and only Id 2 passes through the IS NULL branch.
  auto Query = MakeQuery("SELECT Id FROM LEDEN WHERE Plaats = :plaats OR (:plaats IS NULL AND Id = 2)");
  Query->Open();
  EXPECT_TRUE(Query->ParamByName("plaats").IsNull());
  EXPECT_EQ(Column(*Query, "Id"), (std::vector<std::string>{"2"}));
}

TEST_F(VEVQueryTest, ColonBetweenDoubleQuotesIsNoParameter) {
  auto Query = MakeQuery("SELECT \":\" AS Teken, Naam FROM LEDEN WHERE Id = :id");
  ASSERT_EQ(Query->ParamCount(), 1);
  // The quoted colon stays in the text exactly as written.
  EXPECT_NE(Query->Text().find("\":\""), std::string::npos);
  Query->ParamByName("id").SetAsInteger(3);
  Query->Open();
  EXPECT_EQ(Column(*Query, "Teken"), (std::vector<std::string>{":"}));
}

TEST_F(VEVQueryTest, SameTextKeepsTheQueryOpenAnotherClosesIt) {
  auto Query = MakeQuery("SELECT Naam FROM LEDEN WHERE Id = :id");
  Query->ParamByName("id").SetAsInteger(1);
  Query->Open();
  // Identical text leaves the query open.
  Query->SetSQLText("SELECT Naam FROM LEDEN WHERE Id = :id");
  EXPECT_TRUE(Query->Active());
  // Different text closes and unprepares the query, then reparses the parameters.
  Query->SetSQLText("SELECT Naam FROM LEDEN WHERE Id = :ID OR Naam = :naam");
  EXPECT_FALSE(Query->Active());
  EXPECT_FALSE(Query->Prepared());
  ASSERT_EQ(Query->ParamCount(), 2);
  // The value 1 set on ":id" carries over to ":ID", because names are matched ignoring case.
  EXPECT_EQ(Query->Params()[0].Value().Int, 1);  // kept by name
}

TEST_F(VEVQueryTest, RowsAffectedSurvivesTheUnprepare) {
  auto Query = MakeQuery("UPDATE LEDEN SET Plaats = 'Gouda' WHERE Plaats = 'Delft'; DELETE FROM JOURNAAL WHERE Lid = 3");
  // -1 means no statement has run yet.
  EXPECT_EQ(Query->RowsAffected(), -1);
  Query->ExecSQL();
  EXPECT_TRUE(Query->Prepared());
  // The count is summed over the statements: 2 Delft rows updated plus 1 journal row deleted gives
  // 3.
  EXPECT_EQ(Query->RowsAffected(), 3);
  Query->UnPrepare();
  EXPECT_EQ(Query->RowsAffected(), 3);
  Query->Prepare();
  // Preparing again resets the count to -1.
  EXPECT_EQ(Query->RowsAffected(), -1);
}

TEST_F(VEVQueryTest, MessagesCarryTheComponentName) {
  struct TCase {
    std::string Text;
    bool Open;
    int32_t Code;
    std::string Message;
  } Cases[] = {
      {"", false, 20034, "Q: No SQL statement available"},
      {"x", false, 30142, "Q: No SQL statement available"},
      {"SELECT (1 FROM LEDEN", false, 30059, "Missing symbol ')' at line 1, column 8"},
      {"SELECT Id FROM LEDEN", true, 30141, "Q: Cannot perform this operation on an open dataset"},
  };
  for (const TCase& Case : Cases) {
    auto Query = MakeQuery(Case.Text, "Q");
    if (Case.Open) Query->Open();
    try {
      if (Case.Open)
        Query->Prepare();
      else
        Query->ExecSQL();
      // Reaching this line means nothing was thrown.
      ADD_FAILURE() << Case.Text;
    } catch (const EVEVException& Error) {
      EXPECT_EQ(Error.NativeError(), Case.Code) << Case.Text;
      EXPECT_NE(Error.GetMessage().find(Case.Message), std::string::npos) << Error.GetMessage();
    }
    // A failed prepare or run leaves the query unprepared.
    if (!Case.Open) EXPECT_FALSE(Query->Prepared()) << Case.Text;
  }
}

TEST_F(VEVQueryTest, ClosingWhileReadingReleasesTemporaryTables) {
  const int32_t Before = TemporaryTables();
  auto Query = MakeQuery("SELECT Naam FROM LEDEN ORDER BY Naam DESC");
  Query->Open();
  Query->First();
  // DESC puts Visser first. The open sorted result holds a temporary table until it is closed.
  EXPECT_EQ(Query->FieldByName("Naam").AsString(), "Visser");
  EXPECT_GT(TemporaryTables(), Before);
  Query->Close();
  EXPECT_EQ(TemporaryTables(), Before);
  Query->Open();
  // Destroying an open query releases its temporary tables as Close does.
  Query.reset();  // freed while open
  EXPECT_EQ(TemporaryTables(), Before);
}

TEST_F(VEVQueryTest, LiveResultChangesTheTable) {
  auto Query = MakeQuery("SELECT Id, Plaats FROM LEDEN WHERE Id = 2");
  // RequestLive makes this single-table result editable, and Post writes the change through to
  // LEDEN.
  Query->SetRequestLive(true);
  Query->Open();
  EXPECT_FALSE(Query->ReadOnly());
  Query->Edit();
  Query->FieldByName("Plaats").SetAsString("Leiden");
  Query->Post();
  Query->Close();
  auto Check = MakeQuery("SELECT Plaats FROM LEDEN WHERE Id = 2");
  Check->Open();
  EXPECT_EQ(Column(*Check, "Plaats"), (std::vector<std::string>{"Leiden"}));
}

TEST_F(VEVQueryTest, DetailQueryFollowsItsMaster) {
  auto Master = MakeQuery("SELECT Id, Naam FROM LEDEN ORDER BY Id", "Leden");
  TDataSource Source;
  Source.SetDataSet(Master.get());
  // The detail's ":Id" takes its value from the master's current Id field through Source.
  auto Detail = MakeQuery("SELECT Bedrag FROM JOURNAAL WHERE Lid = :Id ORDER BY Bedrag", "Boekingen");
  Detail->SetDataSource(&Source);
  Master->Open();
  Detail->Open();
  // For the master's first row, Id 1, the bookings 10 and 5 come back sorted as 5 and 10.
  EXPECT_EQ(Column(*Detail, "Bedrag"), (std::vector<std::string>{"5", "10"}));
  Master->Next();  // Bakker has no bookings
  EXPECT_TRUE(Detail->Active());
  // Bakker, Id 2, has no bookings, so the detail stays active but empty.
  EXPECT_TRUE(Detail->Eof());
  Master->Next();
  EXPECT_EQ(Column(*Detail, "Bedrag"), (std::vector<std::string>{"7"}));

  TDataSource DetailSource;
  DetailSource.SetDataSet(Detail.get());
  try {
    // Making the master a detail of its own detail would close a circle, so it is refused with
    // EDatabaseError naming the master.
    Master->SetDataSource(&DetailSource);
    ADD_FAILURE() << "a circle of masters was accepted";
  } catch (const EDatabaseError& Error) {
    EXPECT_EQ(std::string(Error.what()), "Leden: Circular datalinks are not allowed");
  }
  Detail->Close();
  Master->Close();
}

}  // namespace
}  // namespace vev
