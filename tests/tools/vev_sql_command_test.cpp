// vev sql: a script of DDL, DML, a join, a group and a set operation printed as JSON lines; the aligned table; errors.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/session/local_session.h"
#include "support/temp_file.h"
#include "support/tool_run.h"

namespace vev {
namespace {

using test::TToolResult;

// Each test gets its own temporary folder holding a freshly created, empty database file, so
// tables made in one test are never seen by another.
class VevSQLCommand : public ::testing::Test {
 protected:
  // The database file must exist before any run of the tool, because opening a missing file fails,
  // as MissingFileFails shows.
  VevSQLCommand() : FileName((Folder / "vereniging.vev").string()) {
    TVEVLocalSession Creator;
    Creator.DatabaseFileName = FileName;
    Creator.CreateDatabase();
  }

  // Runs vev sql on the file with Script on standard input (a pipe, as from another program).
  TToolResult RunScript(const std::string& Script, const std::string& Options = "--json") {
    // The script goes through a file and cat so the tool reads standard input from a pipe. The
    // file is overwritten on each call, and single quotes keep each path as one shell word.
    const std::string ScriptFile = (Folder / "script.sql").string();
    std::ofstream(ScriptFile) << Script;
    return test::RunShell("(cat '" + ScriptFile + "' | " + VEV_TOOL_PATH + " sql " + Options + " '" + FileName + "')");
  }

  // Declared before FileName: members are built in declaration order, and the constructor's
  // initializer for FileName reads Folder.
  test::TTempFolder Folder;
  std::string FileName;
};

TEST_F(VevSQLCommand, ScriptPrintsOneJsonLinePerStatement) {
  // The expected output follows from this data. Three members and three payments are inserted, and
  // member 2 moves to Gouda. Only the payment of 2 is below 5 and is deleted, which leaves Jansen
  // 10.5 and Bakker 7 for the join and two Delft members for the group.
  const TToolResult Result = RunScript(
      "CREATE TABLE leden (id INTEGER PRIMARY KEY, naam VARCHAR(20) NOT NULL, plaats VARCHAR(20),\n"
      "  sinds DATE, actief BOOLEAN, tijd TIMESTAMP, bijdrage FLOAT);\n"
      "CREATE TABLE betalingen (lid INTEGER, bedrag FLOAT);\n"
      "INSERT INTO leden (id, naam, plaats, sinds, actief, tijd, bijdrage) VALUES\n"
      "  (1, 'Jansen', 'Delft', DATE '1999-12-31', TRUE, TIMESTAMP '2026-12-13 14:30:05', 12.5),\n"
      "  (2, 'M\xc3\xbcller', NULL, NULL, FALSE, NULL, NULL),\n"
      "  (3, 'Bakker', 'Delft', DATE '2001-01-01', TRUE, NULL, 0);\n"
      "INSERT INTO betalingen VALUES (1, 10.5), (1, 2), (3, 7);\n"
      "UPDATE leden SET plaats = 'Gouda' WHERE id = 2;\n"
      "DELETE FROM betalingen WHERE bedrag < 5;\n"
      "SELECT l.naam AS naam, b.bedrag AS bedrag FROM leden l JOIN betalingen b ON l.id = b.lid ORDER BY naam;\n"
      "SELECT plaats, COUNT(*) AS aantal FROM leden GROUP BY plaats ORDER BY plaats;\n"
      "SELECT naam FROM leden WHERE plaats = 'Delft' UNION SELECT naam FROM leden WHERE NOT actief ORDER BY 1;\n"
      "SELECT id, sinds, actief, tijd, bijdrage FROM leden WHERE id <= 2 ORDER BY id;\n"
      "DROP TABLE betalingen\n");
  EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
  EXPECT_EQ(Result.Err, "");
  // DDL reports zero rows affected. A FLOAT holding a whole number prints with a fraction (7.0), a
  // TIMESTAMP prints with a T between date and time, and SQL NULL prints as null. The final DROP
  // runs even though it has no closing semicolon.
  EXPECT_EQ(Result.Out,
            "{\"rows_affected\": 0}\n"
            "{\"rows_affected\": 0}\n"
            "{\"rows_affected\": 3}\n"
            "{\"rows_affected\": 3}\n"
            "{\"rows_affected\": 1}\n"
            "{\"rows_affected\": 1}\n"
            "{\"columns\": [\"naam\", \"bedrag\"], \"rows\": [[\"Bakker\", 7.0], [\"Jansen\", 10.5]]}\n"
            "{\"columns\": [\"plaats\", \"aantal\"], \"rows\": [[\"Delft\", 2], [\"Gouda\", 1]]}\n"
            "{\"columns\": [\"naam\"], \"rows\": [[\"Bakker\"], [\"Jansen\"], [\"M\xc3\xbcller\"]]}\n"
            "{\"columns\": [\"id\", \"sinds\", \"actief\", \"tijd\", \"bijdrage\"], \"rows\": "
            "[[1, \"1999-12-31\", true, \"2026-12-13T14:30:05\", 12.5], [2, null, false, null, null]]}\n"
            "{\"rows_affected\": 0}\n");
}

TEST_F(VevSQLCommand, FirstErrorEndsTheRunWithTheStatementsBeforeItDone) {
  // The third statement names a missing table, so the fourth insert must never run.
  const TToolResult Failed = RunScript(
      "CREATE TABLE a (x INTEGER);\nINSERT INTO a VALUES (1);\nSELECT * FROM ontbreekt;\nINSERT INTO a VALUES (2)");
  EXPECT_EQ(Failed.ExitCode, 1);
  // Output of the two statements before the failure is still printed.
  EXPECT_EQ(Failed.Out, "{\"rows_affected\": 0}\n{\"rows_affected\": 1}\n");
  EXPECT_NE(Failed.Err.find("ontbreekt"), std::string::npos) << Failed.Err;

  // The incomplete WHERE ends on the second line of the script, so the error must be located
  // there.
  const TToolResult Syntax = RunScript("SELECT x\n  FROM a WHERE");
  EXPECT_EQ(Syntax.ExitCode, 1);
  EXPECT_NE(Syntax.Err.find("line 2"), std::string::npos) << Syntax.Err;

  // The SQL is passed as an argument instead of on standard input. The single row 1 shows that the
  // insert before the error stayed and the one after it never ran.
  const TToolResult Count = test::RunProgram(VEV_TOOL_PATH, {"sql", "--json", FileName, "SELECT x FROM a"});
  EXPECT_EQ(Count.ExitCode, 0) << Count.Err;
  EXPECT_EQ(Count.Out, "{\"columns\": [\"x\"], \"rows\": [[1]]}\n");
}

TEST_F(VevSQLCommand, TextOutputAlignsColumnsAndCountsRows) {
  // Setup only; its JSON output is not checked.
  RunScript("CREATE TABLE t (nr INTEGER, naam VARCHAR(10)); INSERT INTO t VALUES (7, 'Jan'), (12, NULL)");
  // Without --json, results print as a table and each statement adds its own trailer line.
  const TToolResult Result = test::RunProgram(VEV_TOOL_PATH, {"sql", FileName, "SELECT nr, naam FROM t ORDER BY nr; "
                                                                               "DELETE FROM t WHERE nr = 7"});
  EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
  // Column widths come from the widest header or cell: nr is 2 and naam is 4, set by both the
  // header and NULL. Numbers are right-aligned ("  7"), text is padded on the right ("Jan "), and
  // NULL is written out. The counts use the singular for one row.
  EXPECT_EQ(Result.Out,
            " nr | naam\n"
            "----+------\n"
            "  7 | Jan \n"
            " 12 | NULL\n"
            "(2 rows)\n"
            "1 row affected\n");
}

TEST_F(VevSQLCommand, ParametersAreValuesNeverText) {
  // Text that would end a quoted SQL literal if it were pasted into the statement.
  const std::string Hostile = "x'); DROP TABLE t; --";
  // Each :name is bound from a --param pair, and :id is used twice. The SELECT after the insert
  // still finds table t and returns the text unchanged.
  const TToolResult Made = test::RunProgram(
      VEV_TOOL_PATH, {"sql", "--json", FileName, "CREATE TABLE t (id INTEGER, naam VARCHAR(30), bedrag FLOAT);"
                                                 "INSERT INTO t VALUES (:id, :naam, :bedrag);"
                                                 "SELECT naam, bedrag FROM t WHERE id = :id",
                      "--param", "id=3", "--param", "naam=" + Hostile, "--param", "bedrag=2.5"});
  EXPECT_EQ(Made.ExitCode, 0) << Made.Err;
  EXPECT_EQ(Made.Out, "{\"rows_affected\": 0}\n{\"rows_affected\": 1}\n"
                      "{\"columns\": [\"naam\", \"bedrag\"], \"rows\": [[\"x'); DROP TABLE t; --\", 2.5]]}\n");

  // A --param whose name the statement never uses is refused, not ignored.
  const TToolResult Unknown = test::RunProgram(VEV_TOOL_PATH, {"sql", FileName, "SELECT id FROM t", "--param", "x=1"});
  EXPECT_EQ(Unknown.ExitCode, 1);
  EXPECT_NE(Unknown.Err.find("Parameter 'x' not found"), std::string::npos) << Unknown.Err;
  // A --param without '=' exits with 2, distinct from the 1 of a failing statement.
  const TToolResult Malformed = test::RunProgram(VEV_TOOL_PATH, {"sql", FileName, "SELECT id FROM t", "--param", "x"});
  EXPECT_EQ(Malformed.ExitCode, 2);
}

TEST_F(VevSQLCommand, MissingFileFails) {
  // nergens.vev is never created in the folder.
  const TToolResult Missing = test::RunProgram(VEV_TOOL_PATH, {"sql", (Folder / "nergens.vev").string(), "SELECT 1"});
  EXPECT_EQ(Missing.ExitCode, 1);
  EXPECT_NE(Missing.Err.find("does not exist"), std::string::npos) << Missing.Err;
}

}  // namespace
}  // namespace vev
