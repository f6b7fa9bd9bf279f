// vev dump: the records of a table written through the table component, printed as CSV and JSON, in index order, and the errors.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/vev_database.h"
#include "engine/components/vev_table.h"
#include "engine/session/local_session.h"
#include "support/file_bytes.h"
#include "support/temp_file.h"
#include "support/tool_run.h"

namespace vev {
namespace {

using enum TFieldType;

using test::TToolResult;

// The constructor makes an encrypted file with password geheim through a local session. It then
// fills LEDEN through the database and table components, so the dump reads data the component
// layer wrote.
class VevDumpCommand : public ::testing::Test {
 protected:
  // LEDEN with two members, written through the components and closed again.
  VevDumpCommand() : FileName((Folder / "leden.vev").string()) {
    TVEVLocalSession Creator;
    Creator.DatabaseFileName = FileName;
    Creator.Password.Password = "geheim";
    Creator.CreateDatabase();
    TVEVDatabase Database;
    // The table finds its database by this name through SetDatabaseName, so both must use the same
    // "dumptest".
    Database.SetDatabaseName("dumptest");
    Database.SetDatabaseFileName(FileName);
    Database.SetPassword("geheim");
    Database.SetConnected(true);
    TVEVTable Leden;
    Leden.SetDatabaseName("dumptest");
    Leden.SetTableName("LEDEN");
    Leden.FieldDefs().Add("Naam", ftString, 20);
    Leden.FieldDefs().Add("Nr", ftInteger);
    Leden.FieldDefs().Add("Bedrag", ftFloat);
    Leden.FieldDefs().Add("Lid", ftBoolean);
    Leden.FieldDefs().Add("Datum", ftDate);
    Leden.FieldDefs().Add("Tijdstip", ftDateTime);
    Leden.FieldDefs().Add("Notitie", ftMemo);
    Leden.IndexDefs().Add("OP_NAAM", "Naam");
    Leden.CreateTable();
    Leden.Open();
    // The first record fills every field. The date 0 dumps as 1899-12-30, and 45000.5 dumps as
    // 2023-03-15T12:00:00. The memo's single byte \xe9 comes out as UTF-8 \xc3\xa9, and its quotes
    // and CRLF test the CSV quoting and the JSON escapes.
    Leden.Append();
    Leden.FieldByName("Naam").SetAsString("Visser");
    Leden.FieldByName("Nr").SetAsInteger(7);
    Leden.FieldByName("Bedrag").SetAsFloat(12.5);
    Leden.FieldByName("Lid").SetAsBoolean(true);
    Leden.FieldByName("Datum").SetAsDateTime(0);
    Leden.FieldByName("Tijdstip").SetAsDateTime(45000.5);
    Leden.FieldByName("Notitie").SetAsString("caf\xe9, \"zegt\"\r\nregel twee");
    Leden.Post();
    // The second record sets only Naam and Lid; the other fields stay null, which prints as empty
    // in CSV and null in JSON.
    Leden.Append();
    Leden.FieldByName("Naam").SetAsString("Bakker");
    Leden.FieldByName("Lid").SetAsBoolean(false);
    Leden.Post();
    // Table and connection are closed so that the tool opens the file on its own.
    Leden.Close();
    Database.SetConnected(false);
  }

  // The arguments go straight to the program with no shell, so values with spaces or quotes need
  // no quoting.
  static TToolResult Dump(std::vector<std::string> Args) {
    Args.insert(Args.begin(), "dump");
    return test::RunProgram(VEV_TOOL_PATH, Args);
  }

  test::TTempFolder Folder;
  std::string FileName;
};

TEST_F(VevDumpCommand, PrintsCsvAndJsonInTableOrIndexOrder) {
  // The lower-case table name still finds LEDEN. The CSV uses CRLF line ends, keeps the insertion
  // order, and puts the memo, which holds quotes and a line break, in quotes with each inner quote
  // doubled.
  TToolResult Csv = Dump({FileName, "leden", "--password", "geheim"});
  EXPECT_EQ(Csv.ExitCode, 0) << Csv.Err;
  EXPECT_EQ(Csv.Out,
            "Naam,Nr,Bedrag,Lid,Datum,Tijdstip,Notitie\r\n"
            "Visser,7,12.5,true,1899-12-30,2023-03-15T12:00:00,\"caf\xc3\xa9, \"\"zegt\"\"\r\nregel twee\"\r\n"
            "Bakker,,,false,,,\r\n");

  // OP_NAAM orders by Naam, so Bakker comes before Visser, the opposite of insertion order.
  TToolResult Json = Dump({FileName, "LEDEN", "--json", "--index", "OP_NAAM", "--password", "geheim"});
  EXPECT_EQ(Json.ExitCode, 0) << Json.Err;
  EXPECT_EQ(Json.Out,
            "[\n"
            "  {\"Naam\": \"Bakker\", \"Nr\": null, \"Bedrag\": null, \"Lid\": false, \"Datum\": null, "
            "\"Tijdstip\": null, \"Notitie\": null},\n"
            "  {\"Naam\": \"Visser\", \"Nr\": 7, \"Bedrag\": 12.5, \"Lid\": true, \"Datum\": \"1899-12-30\", "
            "\"Tijdstip\": \"2023-03-15T12:00:00\", \"Notitie\": \"caf\xc3\xa9, \\\"zegt\\\"\\r\\nregel twee\"}\n"
            "]\n");
}

TEST_F(VevDumpCommand, FailsWithTheReason) {
  struct TCase {
    std::vector<std::string> Args;
    int ExitCode;
    std::string ErrorPart;
  };
  const std::string Missing = (Folder / "missing.vev").string();
  // Failures met while running exit with 1, and wrong or conflicting arguments exit with 2. Every
  // case must name its reason on stderr and print nothing on stdout.
  for (const TCase& Case : std::vector<TCase>{
           {{FileName, "NOSUCH", "--password", "geheim"}, 1, "NOSUCH"},
           {{FileName, "LEDEN", "--password", "fout"}, 1, "30445"},
           {{FileName, "LEDEN", "--password", "geheim", "--index", "NOSUCH"}, 1, "Index 'NOSUCH' not found"},
           {{Missing, "LEDEN"}, 1, "does not exist"},
           {{FileName}, 2, "TABLE"},
           {{FileName, "LEDEN", "--csv", "--json"}, 2, "excludes"},
       }) {
    // The trace names the table argument, or the file when it is the only argument.
    SCOPED_TRACE(Case.Args.size() > 1 ? Case.Args[1] : Case.Args[0]);
    TToolResult Result = Dump(Case.Args);
    EXPECT_EQ(Result.ExitCode, Case.ExitCode) << Result.Err;
    EXPECT_NE(Result.Err.find(Case.ErrorPart), std::string::npos) << Result.Err;
    EXPECT_EQ(Result.Out, "");
  }
}

}  // namespace
}  // namespace vev
