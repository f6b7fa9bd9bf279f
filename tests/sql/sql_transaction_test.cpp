// START TRANSACTION, COMMIT and ROLLBACK through the statement processor.
#include <gtest/gtest.h>

#include "engine/expr/expr_errors.h"
#include "engine/sql/sql_errors.h"
#include "sql/sql_statement_test_support.h"

namespace vev::test {
namespace {

// Transaction statements change no rows, so Exec returns 0 for each of them; their effect shows
// only in the database component's InTransaction.
TEST(SQLTransaction, StatementsDriveTheDatabaseTransaction) {
  TSQLTestDatabase Db;
  EXPECT_EQ(Db.Exec("START TRANSACTION"), 0);
  EXPECT_TRUE(Db.Component.InTransaction());
  EXPECT_EQ(Db.Exec("ROLLBACK WORK"), 0);
  EXPECT_FALSE(Db.Component.InTransaction());
  // One text holding two commands runs them in order: START opens a transaction and COMMIT WORK
  // FLUSH ends it, so afterwards the component is out of it.
  Db.Exec("START TRANSACTION; COMMIT WORK FLUSH");
  EXPECT_FALSE(Db.Component.InTransaction());
}

TEST(SQLTransaction, ParseErrorsNameTheTokenAndPlace) {
  TSQLTestDatabase Db;
  struct TCase {
    const char* Text;
    int32_t Code;
    const char* Message;
  } Cases[] = {
      {"", SQLError::BlankCommand, "Blank SQL command"},
      {"START", SQLError::EndAfterRename, "Unexpected end of SQL command found at line 1, column 1"},
      {"START WORK", ExprError::TokenExpected, "Token 'TRANSACTION' expected, but 'WORK' found at line 1, column 7"},
      {"COMMIT NOW", SQLError::EndExpected, "End of SQL command expected, but 'NOW' found at line 1, column 8"},
      {"ROLLBACK\n  WORK WORK", SQLError::EndExpected,
       "End of SQL command expected, but 'WORK' found at line 2, column 8"},
      {"CREATE", SQLError::EndAfterCreate, "Unexpected end of SQL command found at line 1, column 1"},
      {"DROP VIEW v", SQLError::ObjectTypeAfterDrop,
       "Object type keyword expected, but 'VIEW' found at line 1, column 6"},
      {"FROBNICATE t", SQLError::SQLTokenExpected, "SQL token expected, but 'FROBNICATE' found at line 1, column 1"},
      {"42", SQLError::SQLTokenExpectedOther, "SQL token expected, but '42' found at line 1, column 1"},
  };
  for (const TCase& Case : Cases) {
    std::string Message;
    EXPECT_EQ(Db.ErrorOf(Case.Text, &Message), Case.Code) << Case.Text;
    // The expected text only has to appear inside the message, so extra context around it still
    // passes; on failure the whole message is printed.
    EXPECT_NE(Message.find(Case.Message), std::string::npos) << Case.Text << ": " << Message;
  }
  // None of these texts got as far as opening a transaction (a bare "START" fails before any), so
  // the component must still be outside one.
  EXPECT_FALSE(Db.Component.InTransaction());
}

TEST(SQLTransaction, AnErrorStopsTheRunWithTheCommandsBeforeItDone) {
  TSQLTestDatabase Db;
  // START TRANSACTION has run when FROBNICATE fails; COMMIT never runs and nothing undoes the
  // start, so the transaction stays open.
  EXPECT_NE(Db.ErrorOf("START TRANSACTION; FROBNICATE; COMMIT"), 0);
  EXPECT_TRUE(Db.Component.InTransaction());
}

}  // namespace
}  // namespace vev::test
