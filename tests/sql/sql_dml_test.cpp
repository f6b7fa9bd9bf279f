// INSERT, UPDATE, DELETE and LASTAUTOINC through the statement processor.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/expr_errors.h"
#include "engine/memory/in_process_table_data.h"
#include "engine/sql/ao_context.h"
#include "engine/sql/sql_errors.h"
#include "engine/sql/sql_insert_query_rows.h"
#include "sql/sql_statement_test_support.h"

namespace vev::test {
namespace {

using enum TFieldType;

using TRows = std::vector<std::vector<std::string>>;

// T: an auto-increment key, a name, a number with an index of its own, a
// memo and a date. U: codes that must be unique. L: a plain log of numbers.
struct TDMLDatabase {
  // Every TDMLDatabase makes its own test database with T, U and L, so each case starts from empty
  // tables.
  TDMLDatabase() {
    CreateTable("T", [](TVEVTable& Table) {
      Table.FieldDefs().Add("Id", ftAutoInc);
      Table.FieldDefs().Add("Name", ftString, 30);
      Table.FieldDefs().Add("N", ftInteger);
      Table.FieldDefs().Add("Note", ftMemo);
      Table.FieldDefs().Add("Born", ftDate);
      // Id is the primary key with auto-increment; BYN on N lets the UPDATE cases find rows
      // through an index.
      Table.IndexDefs().Add("PK", "Id", ixPrimary);
      Table.IndexDefs().Add("BYN", "N");
    });
    CreateUniqueCodes();
    CreateTable("L", [](TVEVTable& Table) { Table.FieldDefs().Add("Value", ftLargeint); });
  }

  // Define fills the component's field and index definitions before CreateTable writes the table.
  void CreateTable(const std::string& Name, const std::function<void(TVEVTable&)>& Define) {
    TVEVTable Table;
    Table.SetDatabaseName(Db.Component.DatabaseName());
    Table.SetTableName(Name);
    Define(Table);
    Table.CreateTable();
  }

  // U, made through the engine: its unique index comes with the constraint that enforces it.
  void CreateUniqueCodes() {
    // Builds the field, the unique index and the key constraint from KeyConstraintFor(ByCode) and
    // hands all three to the cursor, so the index and its constraint are created together.
    TVEVFieldDefs Fields;
    TVEVFieldDef& Code = Fields.InternalAddCreated();
    Code.SetName("Code");
    Code.SetDataType(dtInteger, 0);
    TVEVIndexDefs Indexes;
    TVEVIndexDef& ByCode = Indexes.InternalAddCreated();
    ByCode.SetName("BYCODE");
    ByCode.SetColumnCount(1);
    ByCode.Columns[0].FieldName = "Code";
    ByCode.Unique = 1;
    TVEVConstraintDefs Constraints;
    Constraints.InternalAdd(KeyConstraintFor(ByCode));
    TVEVLocalCursor Cursor(Db.Component.EngineSession(), "U");
    Cursor.CreateTable(Fields, Indexes, Constraints);
  }

  // Runs Text with parameters that Bind fills.
  int64_t ExecWith(const std::string& Text, const std::function<void(TVEVSQLParams&)>& Bind) {
    TVEVSQLProcessor Processor(Db);
    Bind(Processor.Params());
    Processor.SetSQLText(Text);
    Processor.Execute();
    return Processor.RowsAffected();
  }

  // Three rows get ids 1, 2 and 3 from the counter, with N equal to the id.
  void Seed() {
    ASSERT_EQ(Db.Exec("INSERT INTO T (Name, N) VALUES ('a', 1), ('b', 2), ('c', 3)"), 3);
  }

  TSQLTestDatabase Db;
};

struct TChangeCase {
  const char* Text;
  int64_t RowsAffected;
  TRows Expected;
};

struct TErrorCase {
  const char* Text;
  int32_t Code;
  const char* Message;
};

void ExpectError(TSQLTestDatabase& Db, const TErrorCase& Case) {
  std::string Message;
  EXPECT_EQ(Db.ErrorOf(Case.Text, &Message), Case.Code) << Case.Text << ": " << Message;
  EXPECT_NE(Message.find(Case.Message), std::string::npos) << Case.Text << ": " << Message;
}

TEST(SQLDML, InsertAppendsTheRowsAndCountsThem) {
  const TChangeCase Cases[] = {
      {"INSERT INTO T (Name, N) VALUES ('a', 1)", 1, {{"1", "a", "1", "NULL", "NULL"}}},
      {"INSERT INTO T (N, Name) VALUES (1, 'a'), (2, 'b')",
       2,
       {{"1", "a", "1", "NULL", "NULL"}, {"2", "b", "2", "NULL", "NULL"}}},
      // Without a column list the values fill the columns in order; an
      // explicit key moves the counter on.
      {"INSERT INTO T VALUES (7, 'x', 3, 'een memo', NULL); INSERT INTO T (Name) VALUES ('y')",
       2,
       {{"7", "x", "3", "een memo", "NULL"}, {"8", "y", "NULL", "NULL", "NULL"}}},
      {"INSERT INTO T VALUES (NULL, 'kort')", 1, {{"1", "kort", "NULL", "NULL", "NULL"}}},
      {"INSERT INTO T (Name, N) VALUES ('a' || 'b', 2 * 3 + 1)", 1, {{"1", "ab", "7", "NULL", "NULL"}}},
      {"INSERT INTO T (Name, Note) VALUES ('Één café', 'Crème brûlée, ç''est ça')",
       1,
       {{"1", "Één café", "NULL", "Crème brûlée, ç'est ça", "NULL"}}},
      {"INSERT INTO T (Name, N) VALUES (NULL, NULL)", 1, {{"1", "NULL", "NULL", "NULL", "NULL"}}},
      // A query's rows, read completely before the first insert: the table doubles.
      {"INSERT INTO T (Name, N) VALUES ('a', 1), ('b', 2); INSERT INTO T (Name, N) SELECT Name, N * 10 FROM T",
       4,
       {{"1", "a", "1", "NULL", "NULL"},
        {"2", "b", "2", "NULL", "NULL"},
        {"3", "a", "10", "NULL", "NULL"},
        {"4", "b", "20", "NULL", "NULL"}}},
      {"INSERT INTO T (Name) (SELECT Name FROM T WHERE N > 5 UNION ALL SELECT 'c' FROM T)", 0, {}},
      // A text longer than its column is cut to it, as the table component does.
      {"INSERT INTO T (Name) VALUES ('123456789012345678901234567890XYZ')",
       1,
       {{"1", "123456789012345678901234567890", "NULL", "NULL", "NULL"}}},
  };
  // Each case gets fresh tables, so ids start at 1. An explicit id of 7 moves the counter to 8,
  // and VALUES with fewer values than columns fills the first columns and leaves the rest null.
  for (const TChangeCase& Case : Cases) {
    TDMLDatabase Fresh;
    EXPECT_EQ(Fresh.Db.Exec(Case.Text), Case.RowsAffected) << Case.Text;
    EXPECT_EQ(Fresh.Db.TableRows("T"), Case.Expected) << Case.Text;
  }
}

TEST(SQLDML, InsertKeepsDatesAndLongMemos) {
  TDMLDatabase D;
  TSQLTestDatabase& Db = D.Db;
  // 70000 characters make the memo much longer than a short text.
  const std::string Long(70000, 'm');
  EXPECT_EQ(Db.Exec("INSERT INTO T (Born, Note) VALUES (DATE '2024-02-29', '" + Long + "')"), 1);
  // Adding 1 to 2024-02-29 must give 2024-03-01; both sides go through the variant's text, so the
  // check does not depend on the date format.
  EXPECT_EQ(Db.Exec("UPDATE T SET Born = Born + 1"), 1);
  TVEVTable Table;
  Table.SetDatabaseName(Db.Component.DatabaseName());
  Table.SetTableName("T");
  Table.Open();
  ASSERT_FALSE(Table.Eof());
  EXPECT_EQ(Table.FieldByName("Note").AsString(), Long);
  TVEVVariant Born;
  Table.FieldByName("Born").GetValue(Born);
  TVEVVariant Expected(bdtDate);
  Expected.SetAsString("2024-03-01");
  // Expected is parsed by a date variant, so its text has the same format as the value read back.
  EXPECT_EQ(Born.AsString(), Expected.AsString());
}

TEST(SQLDML, InsertErrorsNameTheTokenAndChangeNothing) {
  TDMLDatabase D;
  TSQLTestDatabase& Db = D.Db;
  // Every case fails before a row is written. Positions are 1-based, e.g. 'T' in "INSERT T VALUES
  // (1)" is character 8, and count errors give names then values, such as 5 columns against 6
  // values.
  const TErrorCase Cases[] = {
      {"INSERT T VALUES (1)", ExprError::TokenExpected, "Token 'INTO' expected, but 'T' found at line 1, column 8"},
      {"INSERT INTO T (Name, 5) VALUES (1, 2)", SQLError::InsertFieldNameExpected,
       "Field name expected, but '5' found at line 1, column 22"},
      {"INSERT INTO T (Name N) VALUES (1)", SQLError::ColumnListSeparator,
       "')' or ',' symbol expected, but 'N' found at line 1, column 21"},
      {"INSERT INTO T (Name) VALUES 'a'", SQLError::ValuesParenthesis,
       "'(' symbol expected, but 'a' found at line 1, column 29"},
      {"INSERT INTO T (Name, N)\n  VALUES (1)", SQLError::FieldValueCount,
       "Number of field names does not equal the number of field values: 2 <> 1. Found at line 2, column 10"},
      {"INSERT INTO T (Name) VALUES ('a'), ('b', 2)", SQLError::FieldValueCount,
       "Number of field names does not equal the number of field values: 1 <> 2. Found at line 1, column 36"},
      {"INSERT INTO T VALUES (1, 2, 3, 4, 5, 6)", SQLError::FieldValueCount,
       "Number of field names does not equal the number of field values: 5 <> 6. Found at line 1, column 22"},
      {"INSERT INTO T VALUES (1, 'a' 'b')", SQLError::ValueListSeparator,
       "')' or ',' symbol expected, but 'b' found at line 1, column 30"},
      {"INSERT INTO T (N) VALUES (1 +)", SQLError::ValueParseError, "Error parsing parameter ')' at line 1, column 30"},
      {"INSERT INTO T (Name)", ExprError::TokenExpected, "Token 'VALUES' expected, but '' found"},
      {"INSERT INTO T (Name, N) SELECT Name FROM T", SQLError::FieldValueCount,
       "Number of field names does not equal the number of field values: 2 <> 1"},
      {"INSERT INTO T (Name) SELECT Name FROM T ORDER BY Nope", SQLError::OrderByColumnNotFound,
       "Column 'Nope' from ORDER BY clause not found"},
      {"INSERT INTO T (Name) VALUES ('a') WHERE", SQLError::EndExpected,
       "End of SQL command expected, but 'WHERE' found at line 1, column 35"},
      {"INSERT INTO T (Nope) VALUES (1)", SQLError::DMLFieldNotFound, "Field 'Nope' not found"},
      {"INSERT INTO T (N) VALUES (Nope)", ExprError::FieldNotFound, "Field 'Nope' not found"},
  };
  for (const TErrorCase& Case : Cases) ExpectError(Db, Case);
  // None of the failing statements left a row in T.
  EXPECT_TRUE(Db.TableRows("T").empty());
}

TEST(SQLDML, AFailingRowUndoesTheStatementOutsideATransaction) {
  TDMLDatabase D;
  TSQLTestDatabase& Db = D.Db;
  ASSERT_EQ(Db.Exec("INSERT INTO U VALUES (1)"), 1);
  // The third row breaks the unique index; the first two go with it.
  EXPECT_NE(Db.ErrorOf("INSERT INTO U VALUES (2), (3), (1)"), 0);
  EXPECT_EQ(Db.TableRows("U"), (TRows{{"1"}}));
  ASSERT_EQ(Db.Exec("INSERT INTO U VALUES (2), (3)"), 2);
  // Setting Code to 5 on the two rows above 1 repeats the key on the second row, and the first
  // change is undone with it.
  EXPECT_NE(Db.ErrorOf("UPDATE U SET Code = 5 WHERE Code > 1"), 0);
  EXPECT_EQ(Db.TableRows("U"), (TRows{{"1"}, {"2"}, {"3"}}));
  // A value that does not convert fails the row the same way.
  EXPECT_NE(Db.ErrorOf("INSERT INTO U VALUES (7), ('zeven')"), 0);
  EXPECT_EQ(Db.TableRows("U").size(), 3u);
  // The next statement runs in a batch of its own, not inside a leftover one.
  EXPECT_FALSE(Db.Component.EngineSession()->InTransaction);
  EXPECT_EQ(Db.Exec("DELETE FROM U"), 3);
}

// Inside the caller's transaction the rows written before the failure stay and the transaction
// stays open, until the caller rolls it back.
TEST(SQLDML, InsideATransactionTheRowsBeforeTheFailureStayForTheCaller) {
  TDMLDatabase D;
  TSQLTestDatabase& Db = D.Db;
  Db.Exec("START TRANSACTION");
  EXPECT_NE(Db.ErrorOf("INSERT INTO U VALUES (1), (2), (1)"), 0);
  EXPECT_TRUE(Db.Component.InTransaction());
  EXPECT_EQ(Db.TableRows("U"), (TRows{{"1"}, {"2"}}));
  Db.Exec("ROLLBACK");
  EXPECT_TRUE(Db.TableRows("U").empty());
  Db.Exec("START TRANSACTION; INSERT INTO U VALUES (4); COMMIT");
  EXPECT_EQ(Db.TableRows("U"), (TRows{{"4"}}));
}

TEST(SQLDML, ParametersByNameAndPositionStayData) {
  TDMLDatabase D;
  TSQLTestDatabase& Db = D.Db;
  // The text holds a quote, a semicolon and a comment marker; bound as a parameter it must be
  // stored as it is and run as nothing.
  const std::string Awkward = "O'Brien; DELETE FROM T --";
  EXPECT_EQ(D.ExecWith("INSERT INTO T (Name, N) VALUES (:name, :N)",
                     [&](TVEVSQLParams& Params) {
                       TVEVSQLParam& Name = Params.Add();
                       // Names match regardless of case: "NAME" binds :name and "n" binds :N.
                       Name.Name = "NAME";
                       Name.Clear(bdtString);
                       Name.SetAsString(Awkward);
                       TVEVSQLParam& N = Params.Add();
                       N.Name = "n";
                       N.Clear(bdtInteger);
                       N.SetAsInteger(5);
                     }),
            1);
  EXPECT_EQ(D.ExecWith("INSERT INTO T (Name, N) VALUES (?, ?); UPDATE T SET N = N + ? WHERE Name = ?",
                     [&](TVEVSQLParams& Params) {
                       // Question marks are numbered across the whole text, so parameters 2 and 3
                       // belong to the UPDATE after the INSERT.
                       Params.Add().Clear(bdtString);
                       Params.Items(0).SetAsString("tweede");
                       // Typed but never assigned, it inserts a null N for "tweede".
                       Params.Add().Clear(bdtInteger);  // a typed null
                       Params.Add().Clear(bdtInteger);
                       Params.Items(2).SetAsInteger(10);
                       Params.Add().Clear(bdtString);
                       Params.Items(3).SetAsString(Awkward);
                     }),
            2);
  // The first row's N went from 5 to 15 through the UPDATE, found by the awkward name.
  EXPECT_EQ(Db.TableRows("T"),
            (TRows{{"1", Awkward, "15", "NULL", "NULL"}, {"2", "tweede", "NULL", "NULL", "NULL"}}));

  // A parameter that was never given a value is refused, naming the column.
  std::string Message;
  // A named parameter with no type or value makes Execute throw an EVEVException whose message
  // names the target column and its type.
  try {
    D.ExecWith("INSERT INTO T (Name, N) VALUES ('c', :missing)",
               [](TVEVSQLParams& Params) { Params.Add().Name = "missing"; });
    ADD_FAILURE() << "an undefined parameter was inserted";
  } catch (const EVEVException& Error) {
    EXPECT_EQ(Error.NativeError(), SQLError::ParameterUndefined);
    Message = Error.GetMessage();
  }
  EXPECT_NE(Message.find("Parameter Value undefined (FieldName='N', Type='INTEGER')"), std::string::npos) << Message;
  // The refused insert left no row.
  EXPECT_EQ(Db.TableRows("T").size(), 2u);
}

TEST(SQLDML, UpdateChangesTheRowsTheConditionFinds) {
  // Each case runs on freshly seeded rows; in the alias case N and Name are read from the row
  // before the change, so Name becomes 'c' || 3 = "c3" and N becomes 3 * 10.
  const TChangeCase Cases[] = {
      {"UPDATE T SET N = N + 1",
       3,
       {{"1", "a", "2", "NULL", "NULL"}, {"2", "b", "3", "NULL", "NULL"}, {"3", "c", "4", "NULL", "NULL"}}},
      // N has an index: the rows are found through it, and a row the change
      // moves further along that index is still changed once only.
      {"UPDATE T SET N = N + 10 WHERE N >= 2",
       2,
       {{"1", "a", "1", "NULL", "NULL"}, {"2", "b", "12", "NULL", "NULL"}, {"3", "c", "13", "NULL", "NULL"}}},
      {"UPDATE T SET Name = 'z', Note = 'nieuw' WHERE Name = 'b'",
       1,
       {{"1", "a", "1", "NULL", "NULL"}, {"2", "z", "2", "nieuw", "NULL"}, {"3", "c", "3", "NULL", "NULL"}}},
      // Every value is taken from the row as it was.
      {"UPDATE T x SET N = x.Id * 10, Name = x.Name || N WHERE x.Id = 3",
       1,
       {{"1", "a", "1", "NULL", "NULL"}, {"2", "b", "2", "NULL", "NULL"}, {"3", "c3", "30", "NULL", "NULL"}}},
      {"UPDATE T SET T.N = NULL WHERE Id = 1 OR Name = 'c'",
       2,
       {{"1", "a", "NULL", "NULL", "NULL"}, {"2", "b", "2", "NULL", "NULL"}, {"3", "c", "NULL", "NULL", "NULL"}}},
      {"UPDATE T SET N = 0 WHERE N > 100",
       0,
       {{"1", "a", "1", "NULL", "NULL"}, {"2", "b", "2", "NULL", "NULL"}, {"3", "c", "3", "NULL", "NULL"}}},
  };
  for (const TChangeCase& Case : Cases) {
    TDMLDatabase Fresh;
    Fresh.Seed();
    EXPECT_EQ(Fresh.Db.Exec(Case.Text), Case.RowsAffected) << Case.Text;
    EXPECT_EQ(Fresh.Db.TableRows("T"), Case.Expected) << Case.Text;
  }
}

TEST(SQLDML, UpdateAndDeleteErrorsNameTheTokenAndPlace) {
  TDMLDatabase D;
  TSQLTestDatabase& Db = D.Db;
  D.Seed();
  // Every case fails before any row changes; positions are 1-based, e.g. '=' in "UPDATE T N = 1"
  // is character 12.
  const TErrorCase Cases[] = {
      {"UPDATE T N = 1", ExprError::TokenExpected, "Token 'SET' expected, but '=' found at line 1, column 12"},
      {"UPDATE T SET N 1", ExprError::TokenExpected, "Token '=' expected, but '1' found at line 1, column 16"},
      {"UPDATE T SET 5 = 1", SQLError::SetFieldNameExpected, "Field name expected, but '5' found at line 1, column 14"},
      {"UPDATE T SET N = 1 ORDER", SQLError::EndExpected,
       "End of SQL command expected, but 'ORDER' found at line 1, column 20"},
      {"UPDATE T SET Nope = 1", SQLError::DMLFieldNotFound, "Field 'Nope' not found"},
      {"UPDATE T SET N = Nope + 1", ExprError::FieldNotFound, "Field 'Nope' not found"},
      {"UPDATE T SET N = 1 WHERE Nope = 1", ExprError::FieldNotFound, "Field 'Nope' not found"},
      {"DELETE T", ExprError::TokenExpected, "Token 'FROM' expected, but 'T' found at line 1, column 8"},
      {"DELETE FROM", SQLError::TableNameExpected, "Table name expected, but '' found"},
      {"DELETE FROM T WHERE", ExprError::UnexpectedEnd, "Unexpected end of SQL command found at line 1, column 15"},
  };
  for (const TErrorCase& Case : Cases) ExpectError(Db, Case);
  // The seeded rows are still there and unchanged.
  EXPECT_EQ(Db.TableRows("T").size(), 3u);
  EXPECT_EQ(Db.TableRows("T")[0], (std::vector<std::string>{"1", "a", "1", "NULL", "NULL"}));
}

TEST(SQLDML, DeleteRemovesTheRowsTheConditionFinds) {
  // In the last case the count is over both statements: 2 rows with N below 3, then the remaining
  // 1.
  const TChangeCase Cases[] = {
      {"DELETE FROM T", 3, {}},
      {"DELETE FROM T WHERE N = 2", 1, {{"1", "a", "1", "NULL", "NULL"}, {"3", "c", "3", "NULL", "NULL"}}},
      {"DELETE FROM T WHERE Name <> 'a'", 2, {{"1", "a", "1", "NULL", "NULL"}}},
      {"DELETE FROM T AS x WHERE x.N > 5", 0,
       {{"1", "a", "1", "NULL", "NULL"}, {"2", "b", "2", "NULL", "NULL"}, {"3", "c", "3", "NULL", "NULL"}}},
      {"DELETE FROM T WHERE N < 3; DELETE FROM T", 3, {}},
  };
  for (const TChangeCase& Case : Cases) {
    TDMLDatabase Fresh;
    Fresh.Seed();
    EXPECT_EQ(Fresh.Db.Exec(Case.Text), Case.RowsAffected) << Case.Text;
    EXPECT_EQ(Fresh.Db.TableRows("T"), Case.Expected) << Case.Text;
  }
}

TEST(SQLDML, LastAutoIncGivesTheSessionsLastKey) {
  TDMLDatabase D;
  TSQLTestDatabase& Db = D.Db;
  // Before any insert into T the session has no key yet, and 0 is stored.
  EXPECT_EQ(Db.Exec("INSERT INTO L VALUES (LASTAUTOINC(T))"), 1);
  D.Seed();
  // Four rows in all: 3 after the seed, 41 after the explicit key, and 0 for U, which has no
  // auto-increment column.
  EXPECT_EQ(Db.Exec("INSERT INTO L VALUES (LASTAUTOINC(T)); INSERT INTO T VALUES (41); "
                    "INSERT INTO L VALUES (LASTAUTOINC(T)), (LASTAUTOINC(U))"),
            4);
  // U has no auto-increment column.
  EXPECT_EQ(Db.TableRows("L"), (TRows{{"0"}, {"3"}, {"41"}, {"0"}}));
}

TEST(SQLDML, InMemoryTablesAreChangedThroughTheMemoryDatabase) {
  TDMLDatabase D;
  TSQLTestDatabase& Db = D.Db;
  {
    // M is made in memory through the component; only the component's InMemory flag places it
    // there.
    TVEVTable Table;
    Table.SetInMemory(true);
    Table.SetTableName("M");
    Table.FieldDefs().Add("Id", ftAutoInc);
    Table.FieldDefs().Add("Name", ftString, 10);
    Table.CreateTable();
  }
  EXPECT_EQ(Db.Exec("INSERT INTO MEMORY M (Name) VALUES ('p'), ('q'), ('r')"), 3);
  EXPECT_EQ(Db.Exec("UPDATE MEMORY M SET Name = Name || '!' WHERE Id > 1"), 2);
  EXPECT_EQ(Db.Exec("DELETE FROM MEMORY M WHERE Id = 1"), 1);
  // The second argument looks M up in the memory database; the last key there is 3, from ('r').
  EXPECT_EQ(Db.Exec("INSERT INTO L VALUES (LASTAUTOINC(M, MEMORY))"), 1);
  EXPECT_EQ(Db.TableRows("L"), (TRows{{"3"}}));
  TVEVTable Table;
  Table.SetInMemory(true);
  Table.SetTableName("M");
  Table.Open();
  std::vector<std::string> Names;
  for (Table.First(); !Table.Eof(); Table.Next()) Names.push_back(Table.FieldByName("Name").AsString());
  EXPECT_EQ(Names, (std::vector<std::string>{"q!", "r!"}));
  Table.Close();
  // M is removed at the end so no memory table is left by this test.
  Table.DeleteTable();
}

// The rows of INSERT ... SELECT are kept apart before the first insert: the
// kept copy reads by position, so a result that shows a column twice works.
TEST(SQLDML, QueryRowsAreKeptByPositionBeforeTheInsert) {
  TDMLDatabase D;
  TSQLTestDatabase& Db = D.Db;
  D.Seed();
  Db.Exec("UPDATE T SET Note = 'memo ' || Name WHERE N = 2");
  TVEVLocalCursor Result(Db.Component.EngineSession(), "T");
  Result.OpenTable();
  // Name appears twice in the projection, so reading by column name could not tell the two apart.
  Result.SetProjection({"Name", "Note", "Name", "Id"}, {});
  TVEVAOContext Context(nullptr);
  // The rows are copied while Result is open; Result is closed before reading, so every value
  // below comes from the copy.
  TVEVInsertQueryRows Kept(Result, Context.TemporarySession());
  Result.CloseTable();
  EXPECT_EQ(Kept.ColumnCount(), 4);
  EXPECT_EQ(Kept.RowCount(), 3);
  TRows Rows;
  TVEVVariant Value;
  while (Kept.Next()) {
    std::vector<std::string> Row;
    for (int32_t Column = 0; Column < Kept.ColumnCount(); ++Column) {
      Kept.GetValue(Column, Value);
      Row.push_back(Value.IsNull() ? "NULL" : Value.AsString());
    }
    Rows.push_back(std::move(Row));
  }
  // Each position gives its own value, including the repeated Name, and a memo that was never set
  // reads as null.
  EXPECT_EQ(Rows, (TRows{{"a", "NULL", "a", "1"}, {"b", "memo b", "b", "2"}, {"c", "NULL", "c", "3"}}));
}

}  // namespace
}  // namespace vev::test
