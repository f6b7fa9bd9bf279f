// A query over the transfer tool's destination tables: a join with a parameter, read through field objects by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/destination_database.h"
#include "engine/components/vev_database.h"
#include "engine/components/vev_query.h"
#include "support/temp_file.h"

namespace vev {
namespace {

// The test makes a fresh destination database in a temporary folder and connects it under the name
// "bestemming". It fills the database with one SQL text, then reads a join with one parameter
// back, row by row.
TEST(DestinationQuery, JoinsAccountsAndJournalWithAParameter) {
  test::TTempFolder Folder;
  const std::string FileName = Folder.File("reruvovi.vev");
  CreateDestinationDatabase(FileName);
  TVEVDatabase Database;
  Database.SetDatabaseName("bestemming");
  Database.SetDatabaseFileName(FileName);
  // Both queries below reach this database only through the name "bestemming" set above.
  Database.SetConnected(true);

  TVEVQuery Fill;
  Fill.SetDatabaseName("bestemming");
  Fill.SetSQLText(
      "INSERT INTO rekeningen (Nummer, Naam, saldo) VALUES (101, 'Kas', 50), (102, 'Bank', 900), (103, 'Contributie', 0);\n"
      "INSERT INTO journaal (JrNr, Datum, Omschrijving, Vanrekening, Naarrekening, Bedrag) VALUES\n"
      "  (1, DATE '2026-01-05', 'Contributie Jansen', 103, 102, 25),\n"
      "  (2, DATE '2026-01-09', 'Kasopname', 102, 101, 40),\n"
      "  (3, DATE '2026-02-01', 'Contributie B\xe9k\xe9', 103, 101, 25)");
  Fill.ExecSQL();
  // The two INSERT statements in one SQL text count together: three account rows plus three
  // journal rows is 6.
  EXPECT_EQ(Fill.RowsAffected(), 6);

  TVEVQuery Query;
  Query.SetName("Overzicht");
  Query.SetDatabaseName("bestemming");
  Query.SetSQLText(
      "SELECT j.JrNr, j.Omschrijving, naar.Naam AS NaarNaam, j.Bedrag\n"
      "FROM journaal j JOIN rekeningen van ON j.Vanrekening = van.Nummer\n"
      "  LEFT JOIN rekeningen naar ON j.Naarrekening = naar.Nummer\n"
      "WHERE van.Naam = :van ORDER BY j.JrNr");
  // The text holds one named parameter, :van.
  ASSERT_EQ(Query.ParamCount(), 1);
  // Only journal rows whose from-account is named Contributie (number 103) pass, which is rows 1
  // and 3. Row 2 comes from account 102.
  Query.ParamByName("van").SetAsString("Contributie");
  Query.Open();
  std::vector<std::string> Rows;
  // The lowercase "naarnaam" still finds the column aliased NaarNaam, so field lookup by name
  // ignores letter case.
  for (Query.First(); !Query.Eof(); Query.Next())
    Rows.push_back(std::to_string(Query.FieldByName("JrNr").AsInteger()) + " " +
                   Query.FieldByName("Omschrijving").AsString() + " -> " + Query.FieldByName("naarnaam").AsString() +
                   " " + Query.FieldByName("Bedrag").AsString());
  // Row 1 goes to account 102 (Bank) and row 3 to account 101 (Kas). Bedrag 25 reads back as the
  // text "25".
  EXPECT_EQ(Rows, (std::vector<std::string>{"1 Contributie Jansen -> Bank 25", "3 Contributie B\xe9k\xe9 -> Kas 25"}));
  Query.Close();
}

}  // namespace
}  // namespace vev
