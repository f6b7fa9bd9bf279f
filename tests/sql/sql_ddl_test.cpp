// CREATE, DROP, TRUNCATE, RENAME and ALTER TABLE, CREATE and DROP INDEX through the statement processor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/disk/database_checker.h"
#include "engine/disk/disk_page_manager.h"
#include "engine/expr/expr_errors.h"
#include "engine/meta/constraint_defs.h"
#include "engine/sql/sql_errors.h"
#include "sql/sql_statement_test_support.h"

namespace vev::test {
namespace {

using TRows = std::vector<std::vector<std::string>>;

// Writes a field as "name TYPE(size)" and adds NOT NULL, DEFAULT, BLOB(...) and STEP(...) only
// where they differ from the plain field, e.g. "m MEMO BLOB(4096,1,6)" or just "a INTEGER".
std::string DescribeField(const TVEVFieldDef& Field, const TVEVConstraintDefs& Constraints) {
  std::string Text = Field.Name() + " " + std::string(GetDataTypeName(Field.DataType));
  // A size of 0 prints no parentheses, as for INTEGER or DATE.
  if (Field.Size != 0) Text += "(" + std::to_string(Field.Size) + ")";
  // NOT NULL is not stored on the field itself but as a constraint that names the field; names are
  // matched through SameDefName.
  for (int32_t I = 0; I < Constraints.Count(); ++I)
    if (Constraints.Item(I).ConstraintType == ctNotNull && SameDefName(Constraints.Item(I).TargetName, Field.Name()))
      Text += " NOT NULL";
  // A null default prints nothing, so "DEFAULT NULL" in a statement leaves no trace, as the field
  // e case shows.
  if (!Field.DefaultValue().IsNull()) Text += " DEFAULT " + Field.DefaultValue().AsString();
  // Block size 102400 with algorithm 0 is the plain blob and prints bare; an unrecognised
  // algorithm name such as 'unknown' also ends up bare in the expected shapes.
  if (IsBlobBaseType(Field.BaseDataType) && (Field.BlobCompressionAlgorithm != 0 || Field.BlobBlockSize != 102400))
    Text += " BLOB(" + std::to_string(Field.BlobBlockSize) + "," + std::to_string(Field.BlobCompressionAlgorithm) +
            "," + std::to_string(Field.BlobCompressionMode) + ")";
  // STEP appears only when some setting leaves increment 1, initial 0, minimum 0, the int64
  // maximum or no cycling; the AUTOINC(WORD) NOMAXVALUE NOCYCLED case therefore prints bare.
  if (IsAutoIncDataType(Field.DataType) &&
      (Field.AutoincIncrement != 1 || Field.AutoincInitialValue != 0 || Field.AutoincMinValue != 0 ||
       Field.AutoincMaxValue != std::numeric_limits<int64_t>::max() || Field.AutoincCycled))
    Text += " STEP(" + std::to_string(Field.AutoincIncrement) + "," + std::to_string(Field.AutoincInitialValue) + "," +
            std::to_string(Field.AutoincMinValue) + "," + std::to_string(Field.AutoincMaxValue) + "," +
            std::to_string(Field.AutoincCycled) + ")";
  return Text;
}

// Writes an index as "name PK|UNIQUE (col DESC NOCASE, ...)" with one "+" for each key constraint
// aimed at it, e.g. "C_PK_id PK (id)+".
std::string DescribeIndex(const TVEVIndexDef& Index, const TVEVConstraintDefs& Constraints) {
  // A primary index prints PK even if it is also marked unique.
  std::string Text = Index.Name() + (Index.Primary ? " PK" : Index.Unique ? " UNIQUE" : "") + " (";
  for (size_t I = 0; I < Index.Columns.size(); ++I) {
    const TVEVIndexColumn& Column = Index.Columns[I];
    Text += (I ? ", " : "") + Column.FieldName + (Column.Descending ? " DESC" : "") +
            (Column.CaseInsensitive ? " NOCASE" : "");
  }
  Text += ")";
  // The engine keeps a unique index only through its key constraint.
  for (int32_t I = 0; I < Constraints.Count(); ++I)
    if (Constraints.Item(I).ConstraintType != ctNotNull && SameDefName(Constraints.Item(I).TargetName, Index.Name()))
      Text += "+";
  return Text;
}

// The table's definition as the engine keeps it: "field; field | index | index".
std::string Shape(TVEVLocalSession& Session, const std::string& TableName, bool InMemory = false) {
  TVEVLocalCursor Cursor(&Session, TableName);
  // InMemory must be set before OpenTable so the cursor looks in the memory database.
  Cursor.InMemory = InMemory;
  Cursor.OpenTable();
  std::string Text;
  // Fields come from PhysicalFieldDefs, the columns as stored.
  for (int32_t I = 0; I < Cursor.PhysicalFieldDefs.Count(); ++I)
    Text += (I ? "; " : "") + DescribeField(Cursor.PhysicalFieldDefs.Item(I), Cursor.ConstraintDefs);
  for (int32_t I = 0; I < Cursor.IndexDefs.Count(); ++I) {
    const TVEVIndexDef& Index = Cursor.IndexDefs.GetItem(I);
    // Temporary indexes are left out, so the shape lists only the indexes that the statements
    // defined.
    if (!Index.Temporary) Text += " | " + DescribeIndex(Index, Cursor.ConstraintDefs);
  }
  return Text;
}

std::string Shape(TSQLTestDatabase& Db, const std::string& TableName) {
  return Shape(*Db.Component.EngineSession(), TableName);
}

// Appends rows through the table component, each value as text ("NULL": none).
void AddRows(TSQLTestDatabase& Db, const std::string& TableName, const TRows& Rows) {
  TVEVTable Table;
  Table.SetDatabaseName(Db.Component.DatabaseName());
  Table.SetTableName(TableName);
  Table.Open();
  for (const auto& Row : Rows) {
    Table.Append();
    for (size_t F = 0; F < Row.size(); ++F)
      if (Row[F] != "NULL") Table.Fields(static_cast<int32_t>(F)).SetAsString(Row[F]);
    Table.Post();
  }
}

// The file's structures after the statements: no violation anywhere.
std::string FileViolations(TSQLTestDatabase& Db) {
  Db.Component.SetConnected(false);
  TVEVDiskPageManager Manager;
  bool MultiUser = false, NeedRepair = false, ReadOnly = true;
  // MultiUser, NeedRepair and ReadOnly are passed by reference; their values after the call are
  // not looked at.
  Manager.OpenDatabaseFile(Db.FileName, TVEVPassword{}, MultiUser, false, NeedRepair, ReadOnly);
  const TVEVDatabaseReport Report = TVEVDatabaseChecker(Manager).Run();
  Manager.CloseDatabaseFile();
  std::string Text;
  for (const TVEVCheckViolation& V : Report.Violations) Text += std::to_string(V.PageNo) + ": " + V.Text + "\n";
  Db.Component.SetConnected(true);
  return Text;
}

struct TErrorCase {
  const char* Text;
  int32_t Code;
  const char* Message;
};

// Checks each case's error code and that the message contains the expected text; a prefix such as
// "Error creating table: '" therefore matches whatever follows.
void ExpectErrors(TSQLTestDatabase& Db, const std::vector<TErrorCase>& Cases) {
  for (const TErrorCase& Case : Cases) {
    std::string Message;
    EXPECT_EQ(Db.ErrorOf(Case.Text, &Message), Case.Code) << Case.Text << ": " << Message;
    EXPECT_NE(Message.find(Case.Message), std::string::npos) << Case.Text << ": " << Message;
  }
}

TEST(SQLCreateTable, DefinitionsReachTheEngine) {
  struct TCase {
    const char* Text;
    const char* Shape;
  } Cases[] = {
      {"CREATE TABLE t (a INTEGER, b VARCHAR(20), c CHAR(3), d WIDESTRING(5), e BYTES(4), f VARBYTES(8),"
       " g FLOAT, h DATE, i TIME, j DATETIME, k BOOLEAN, l MEMO, m BLOB, n GUID, o money, p INT64, q SmallInt)",
       "a INTEGER; b STRING(20); c CHAR(3); d WIDESTRING(5); e BYTES(4); f VARBYTES(8); g FLOAT; h DATE; i TIME;"
       " j DATETIME; k LOGICAL; l MEMO; m BLOB; n GUID(38); o CURRENCY; p LARGEINT; q SMALLINT"},
      {"CREATE TABLE t (a INTEGER NOT NULL DEFAULT 2 * 21, b VARCHAR(10) DEFAULT 'x' NULL,"
       " c DATETIME DEFAULT NOW, d DATE DEFAULT 'current_date', e INTEGER NULL DEFAULT NULL,"
       " f SMALLINT DEFAULT -1 NOT NULL, g FLOAT DEFAULT 1.5 * 2)",
       "a INTEGER NOT NULL DEFAULT 42; b STRING(10) DEFAULT x; c DATETIME DEFAULT NOW; d DATE DEFAULT CURRENT_DATE;"
       " e INTEGER; f SMALLINT NOT NULL DEFAULT -1; g FLOAT DEFAULT 3"},
      {"CREATE TABLE t (id AUTOINC PRIMARY KEY, code VARCHAR(5) UNIQUE NOT NULL, name VARCHAR(30),"
       " INDEX byname (name DESC NOCASE, code ASC), UNIQUE INDEX pair (name, id))",
       "id AUTOINC; code STRING(5) NOT NULL; name STRING(30) | C_PK_id PK (id)+ | C_Unique_code UNIQUE (code)+"
       " | byname (name DESC NOCASE, code) | pair UNIQUE (name, id)+"},
      {"CREATE TABLE t (a INTEGER, b VARCHAR(4), PRIMARY KEY (a, b))",
       "a INTEGER; b STRING(4) | C_PK_a_b PK (a, b)+"},
      {"CREATE TABLE t (id AUTOINC(LARGEINT, INCREMENT 5, STARTVALUE 100, MINVALUE -1 MAXVALUE 1000 CYCLED),"
       " n AUTOINC(WORD) NOMAXVALUE NOCYCLED)",
       "id AUTOINCLARGEINT STEP(5,100,-1,1000,1); n AUTOINCWORD"},
      {"CREATE TABLE t (m MEMO BLOBBLOCKSIZE 4096 BLOBCOMPRESSIONALGORITHM ZLIB BLOBCOMPRESSIONMODE 6,"
       " b BLOB BLOBCOMPRESSIONALGORITHM 'unknown')",
       "m MEMO BLOB(4096,1,6); b BLOB"},
      {"CREATE TABLE [My Table] (\"first name\" VARCHAR(8))", "first name STRING(8)"},
  };
  // Each case gets a new database. Defaults are stored folded, e.g. 2 * 21 as 42 and 1.5 * 2 as 3,
  // and a key defined on a column gets an index named like C_PK_id with its constraint.
  for (const TCase& Case : Cases) {
    TSQLTestDatabase Db;
    ASSERT_EQ(Db.ErrorOf(Case.Text), 0) << Case.Text;
    // The bracketed name case is the only one whose table is not t.
    const std::string Table = std::string(Case.Text).find("[My Table]") != std::string::npos ? "My Table" : "t";
    EXPECT_EQ(Shape(Db, Table), Case.Shape) << Case.Text;
    // The file checker runs after every case, so a definition that reaches the engine must also
    // leave consistent structures on disk.
    EXPECT_EQ(FileViolations(Db), "") << Case.Text;
  }
}

// UpdateFieldDefs and UpdateIndexDefs must run before the defs are read, because the component
// never opens the table here.
TEST(SQLCreateTable, TheTableComponentSeesColumnsAndKeys) {
  TSQLTestDatabase Db;
  Db.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(12) NOT NULL)");
  TVEVTable Table;
  Table.SetDatabaseName(Db.Component.DatabaseName());
  Table.SetTableName("t");
  Table.UpdateFieldDefs();
  Table.UpdateIndexDefs();
  ASSERT_EQ(Table.FieldDefs().Count(), 2);
  EXPECT_EQ(Table.FieldDefs()[1].Name, "name");
  EXPECT_EQ(Table.FieldDefs()[1].Size, 12);
  // Required on the component's field reflects the NOT NULL constraint that the engine keeps apart
  // from the field.
  EXPECT_TRUE(Table.FieldDefs()[1].Required);
  ASSERT_EQ(Table.IndexDefs().Count(), 1);
  EXPECT_EQ(Table.IndexDefs()[0].Fields, "id");
  // The key declared on the column reaches the component as its only index, flagged primary.
  EXPECT_TRUE(Table.IndexDefs()[0].Options & ixPrimary);
}

TEST(SQLCreateTable, KeysDefaultsAndNotNullHoldForRows) {
  TSQLTestDatabase Db;
  Db.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, code VARCHAR(3) UNIQUE, n INTEGER NOT NULL DEFAULT 7,"
          " d DATE DEFAULT CURRENT_DATE)");
  // Only id and code are given, so n and d must come from their defaults.
  AddRows(Db, "t", {{"1", "a"}});
  const TRows Rows = Db.TableRows("t");
  ASSERT_EQ(Rows.size(), 1u);
  EXPECT_EQ(Rows[0][2], "7");
  // The word is evaluated for the row: a date, not the word.
  EXPECT_NE(Rows[0][3], "NULL");
  EXPECT_EQ(Rows[0][3].find("CURRENT"), std::string::npos);
  // A repeated id breaks the primary key and a repeated code breaks the unique key; each append
  // throws and the table keeps its single row.
  EXPECT_THROW(AddRows(Db, "t", {{"1", "b", "1"}}), std::exception);
  EXPECT_THROW(AddRows(Db, "t", {{"2", "a", "1"}}), std::exception);
  EXPECT_EQ(Db.TableRows("t").size(), 1u);
}

TEST(SQLCreateTable, ExistingTables) {
  TSQLTestDatabase Db;
  Db.Exec("CREATE TABLE t (a INTEGER)");
  AddRows(Db, "t", {{"1"}});
  // IF NOT EXISTS on an existing table succeeds without changing its definition or rows.
  EXPECT_EQ(Db.Exec("CREATE TABLE IF NOT EXISTS t (b VARCHAR(3))"), 0);
  EXPECT_EQ(Shape(Db, "t"), "a INTEGER");
  EXPECT_EQ(Db.TableRows("t"), (TRows{{"1"}}));
  ExpectErrors(Db, {{"CREATE TABLE t (b INTEGER)", SQLError::TableAlreadyExists,
                     "Cannot create table. Table 't' already exists"}});
  // Inside a transaction a definition statement is refused; the ROLLBACK that follows ends the
  // transaction before the database is torn down.
  Db.Exec("START TRANSACTION");
  ExpectErrors(Db, {{"CREATE TABLE u (a INTEGER)", SQLError::DDLInTransaction,
                     "Cannot perform 'CreateTable' operation on a database in transaction"}});
  Db.Exec("ROLLBACK");
}

TEST(SQLCreateTable, ParseAndDefinitionErrors) {
  TSQLTestDatabase Db;
  // Positions are 1-based: in "CREATE TABLE t (s VARCHAR)" the ')' is character 26. A compression
  // mode of 10 is refused by the parser, but ZLIB without a mode is refused only when the table is
  // made.
  ExpectErrors(
      Db,
      {
          {"CREATE TABLE t (s VARCHAR)", SQLError::SizeOpenExpected,
           "'(' symbol expected, but ')' found at line 1, column 26"},
          {"CREATE TABLE t (s CHAR(x))", SQLError::SizeExpected,
           "Decimal constant expected, but 'x' found at line 1, column 24"},
          {"CREATE TABLE t (s BYTES(0))", SQLError::SizeExpected,
           "Decimal constant expected, but '0' found at line 1, column 25"},
          {"CREATE TABLE t (s FOO)", SQLError::UnknownFieldType, "Unknown field type 'FOO' at line 1, column 19"},
          {"CREATE TABLE t (s 42)", SQLError::DDLFieldTypeExpected,
           "Field type expected, but '42' found at line 1, column 19"},
          {"CREATE TABLE t (,)", SQLError::ColumnNameExpected,
           "Field name expected, but ',' found at line 1, column 17"},
          {"CREATE TABLE t (a INTEGER NOT 5)", SQLError::NullExpected,
           "'NULL' expected (for NOT NULL), but '5' found at line 1, column 31"},
          {"CREATE TABLE t (a INTEGER DEFAULT 1 DEFAULT 2)", SQLError::DefaultTwice,
           "default value for column 'a' declared twice"},
          {"CREATE TABLE t (a AUTOINC(FLOAT))", SQLError::UnsupportedAutoincType,
           "Unsupported Autoinc DataType (FLOAT) found at line 1, column 27"},
          {"CREATE TABLE t (a AUTOINC(INCREMENT x))", SQLError::AutoincValueExpected,
           "Integer expected, but 'x' found at line 1, column 37"},
          {"CREATE TABLE t (a INTEGER, UNIQUE x (a))", SQLError::IndexKeywordExpected,
           "'INDEX' keyword expected, but 'x' found at line 1, column 35"},
          {"CREATE TABLE t (a INTEGER, INDEX (a))", SQLError::IndexNameExpected,
           "index name expected, but '(' found at line 1, column 34"},
          {"CREATE TABLE t (a INTEGER b INTEGER)", SQLError::ElementEndExpected,
           "')' or ',' symbol expected, but 'b' found at line 1, column 27"},
          {"CREATE TABLE t (a INTEGER) x", SQLError::EndExpected,
           "End of SQL command expected, but 'x' found at line 1, column 28"},
          {"CREATE TABLE t (a INTEGER DEFAULT b)", ExprError::FieldNotFound, "Field 'b' not found"},
          {"CREATE TABLE t (a INTEGER\n  PRIMARY KEY, b INTEGER PRIMARY KEY)", SQLError::CreateTableFailed,
           "Error creating table: 'Table 't' cannot have more than one primary key"},
          {"CREATE TABLE t (a INTEGER, INDEX i (zz))", SQLError::CreateTableFailed,
           "Error creating table: 'Field 'zz' not found"},
          {"CREATE TABLE t (a INTEGER, INDEX i (a), INDEX i (a))", SQLError::CreateTableFailed,
           "Cannot create index 'i'. Index already exists"},
          {"CREATE TABLE t (a INTEGER DEFAULT 'abc')", SQLError::CreateTableFailed, "Error creating table: '"},
          {"CREATE TABLE t (a VARCHAR(2) DEFAULT 'abc')", SQLError::CreateTableFailed,
           "Default value of column 'a' is longer than its size"},
          {"CREATE TABLE t (m MEMO BLOBCOMPRESSIONALGORITHM ZLIB)", SQLError::CreateTableFailed,
           "Invalid BlobCompressionMode (must be in 1..9 range) for blob field 'm'. Cannot create table 't'"},
          {"CREATE TABLE t (m MEMO BLOBCOMPRESSIONMODE 10)", SQLError::BlobSettingExpected,
           "Decimal constant expected, but '10' found at line 1, column 44"},
          {"CREATE VIEW v", SQLError::ObjectTypeAfterCreate,
           "Object type keyword expected, but 'VIEW' found at line 1, column 8"},
      });
  // None of the failing statements, including those that fail inside table creation, leaves a
  // table t behind.
  EXPECT_FALSE(Db.Component.TableExistsInDatabase("t"));
}

TEST(SQLTableMaintenance, DropTruncateRename) {
  TSQLTestDatabase Db;
  Db.Exec("CREATE TABLE t (a INTEGER PRIMARY KEY, b VARCHAR(5))");
  AddRows(Db, "t", {{"1", "x"}, {"2", "y"}});
  // TRUNCATE empties the table but keeps it, so rows can be added again at once.
  EXPECT_EQ(Db.Exec("TRUNCATE t"), 0);
  EXPECT_EQ(Db.TableRows("t"), TRows{});
  AddRows(Db, "t", {{"3", "z"}});
  Db.Exec("RENAME TABLE t TO u");
  EXPECT_FALSE(Db.Component.TableExistsInDatabase("t"));
  EXPECT_EQ(Db.TableRows("u"), (TRows{{"3", "z"}}));
  // After RENAME the key constraint keeps its name C_PK_a, made from the column and not from the
  // table.
  EXPECT_EQ(Shape(Db, "u"), "a INTEGER; b STRING(5) | C_PK_a PK (a)+");
  // Two statements in one text: the second, with IF EXISTS, finds no table and still succeeds.
  Db.Exec("DROP TABLE u; DROP TABLE IF EXISTS u");
  EXPECT_FALSE(Db.Component.TableExistsInDatabase("u"));
  ExpectErrors(Db, {
                       {"DROP TABLE u", SQLError::DropTableFailed, "Error dropping table: '"},
                       {"TRUNCATE TABLE u", SQLError::TruncateTableFailed, "Error truncating table: '"},
                       {"RENAME u TO v", 20134, "Table 'u' not found"},
                       {"RENAME", SQLError::EndAfterRename, "Unexpected end of SQL command found at line 1, column 1"},
                       {"RENAME t v", ExprError::TokenExpected,
                        "Token 'TO' expected, but 'v' found at line 1, column 10"},
                       {"DROP TABLE IF EXISTS", SQLError::TableNameExpected, "Table name expected"},
                   });
  EXPECT_EQ(FileViolations(Db), "");
}

TEST(SQLIndex, CreateAndDrop) {
  TSQLTestDatabase Db;
  Db.Exec("CREATE TABLE t (a INTEGER, b VARCHAR(5))");
  AddRows(Db, "t", {{"1", "x"}, {"2", "X"}});
  // The index text lists its columns in declared order, with DESC and NOCASE kept per column.
  Db.Exec("CREATE INDEX byb ON t (b DESC NOCASE, a)");
  EXPECT_EQ(Shape(Db, "t"), "a INTEGER; b STRING(5) | byb (b DESC NOCASE, a)");
  // The rows hold b twice in other letter case: a unique key of b holds only with case.
  ExpectErrors(Db, {{"CREATE UNIQUE INDEX ub ON t (b NOCASE)", SQLError::DuplicateKeys,
                     "Cannot create unique index 'ub'. Table 't' holds duplicate keys"}});
  // With case the values x and X differ, so the same unique index can be made.
  Db.Exec("CREATE UNIQUE INDEX ub ON t (b); CREATE UNIQUE INDEX ua ON t (a)");
  // The row's a is 1 again, which the unique index ua refuses.
  EXPECT_THROW(AddRows(Db, "t", {{"1", "y"}}), std::exception);
  Db.Exec("DROP INDEX t.byb; DROP INDEX t.ub");
  // A unique index made with CREATE UNIQUE INDEX also gets a key constraint, shown as the "+".
  EXPECT_EQ(Shape(Db, "t"), "a INTEGER; b STRING(5) | ua UNIQUE (a)+");
  Db.Exec("DROP INDEX t.ua");
  // With ua dropped the repeated a is accepted, leaving three rows.
  AddRows(Db, "t", {{"1", "y"}});
  EXPECT_EQ(Db.TableRows("t").size(), 3u);
  ExpectErrors(Db, {
                       {"CREATE INDEX i t (a)", SQLError::OnKeywordExpected,
                        "'ON' keyword expected, but 't' found at line 1, column 16"},
                       {"CREATE INDEX i ON t (1)", SQLError::IndexFieldExpected,
                        "Field name expected, but '1' found at line 1, column 22"},
                       {"CREATE INDEX i ON t (zz)", SQLError::IndexFieldNotFound, "Field 'zz' not found"},
                       {"DROP INDEX t.nothing", 20021, "Cannot delete index 'nothing'. Index not found"},
                       {"DROP INDEX t", ExprError::TokenExpected, "Token '.' expected"},
                   });
  EXPECT_EQ(FileViolations(Db), "");
}

TEST(SQLAlterTable, ColumnsChangeAndRowsStay) {
  TSQLTestDatabase Db;
  // The cases below run in turn on this one table, so each starts from the shape and rows left by
  // the one before.
  Db.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(10) NOT NULL, n INTEGER, INDEX byn (n))");
  AddRows(Db, "t", {{"1", "aap", "10"}, {"2", "noot", "20"}});
  struct TCase {
    const char* Text;
    const char* Shape;
    TRows Rows;
  } Cases[] = {
      {"ALTER TABLE t ADD COLUMN note VARCHAR(20) DEFAULT 'none', ADD flag BOOLEAN",
       "id INTEGER; name STRING(10) NOT NULL; n INTEGER; note STRING(20) DEFAULT none; flag LOGICAL"
       " | C_PK_id PK (id)+ | byn (n)",
       {{"1", "aap", "10", "none", "NULL"}, {"2", "noot", "20", "none", "NULL"}}},
      {"ALTER TABLE t ADD IF NOT EXISTS flag BOOLEAN",
       "id INTEGER; name STRING(10) NOT NULL; n INTEGER; note STRING(20) DEFAULT none; flag LOGICAL"
       " | C_PK_id PK (id)+ | byn (n)",
       {{"1", "aap", "10", "none", "NULL"}, {"2", "noot", "20", "none", "NULL"}}},
      {"ALTER TABLE t DROP n, DROP COLUMN flag",
       "id INTEGER; name STRING(10) NOT NULL; note STRING(20) DEFAULT none | C_PK_id PK (id)+",
       {{"1", "aap", "none"}, {"2", "noot", "none"}}},
      {"ALTER TABLE t MODIFY name VARCHAR(30) UNIQUE, MODIFY COLUMN id LARGEINT",
       "id LARGEINT; name STRING(30); note STRING(20) DEFAULT none | C_PK_id PK (id)+ | C_Unique_name UNIQUE (name)+",
       {{"1", "aap", "none"}, {"2", "noot", "none"}}},
      {"ALTER TABLE t MODIFY id VARCHAR(4)",
       "id STRING(4); name STRING(30); note STRING(20) DEFAULT none | C_PK_id PK (id)+ | C_Unique_name UNIQUE (name)+",
       {{"1", "aap", "none"}, {"2", "noot", "none"}}},
  };
  // A column added with a default gets it in the rows that are there.
  for (const TCase& Case : Cases) {
    // Every step must succeed; a failure stops the test because later shapes assume it.
    ASSERT_EQ(Db.ErrorOf(Case.Text), 0) << Case.Text;
    EXPECT_EQ(Shape(Db, "t"), Case.Shape) << Case.Text;
    EXPECT_EQ(Db.TableRows("t"), Case.Rows) << Case.Text;
  }
  // The note is left unassigned, so the stored default "none" fills it, as the last element of the
  // row shows.
  AddRows(Db, "t", {{"3", "mies", "NULL"}});
  EXPECT_EQ(Db.TableRows("t").back(), (std::vector<std::string>{"3", "mies", "none"}));
  std::vector<std::string> Tables;
  Db.Component.EngineSession()->GetTableNames(Tables);
  // A restructure leaves no extra table behind in the database, only t.
  EXPECT_EQ(Tables, std::vector<std::string>{"t"});
  EXPECT_EQ(FileViolations(Db), "");
}

// Every refused ALTER must leave the shape, the rows and the file exactly as they were before.
TEST(SQLAlterTable, AFailingAlterLeavesTheTable) {
  TSQLTestDatabase Db;
  Db.Exec("CREATE TABLE t (id INTEGER, name VARCHAR(10))");
  AddRows(Db, "t", {{"1", "aap"}, {"2", "aap"}, {"3", "NULL"}});
  const std::string Before = Shape(Db, "t");
  const TRows Rows = Db.TableRows("t");
  // The rows hold "aap" twice and a null name, so UNIQUE and NOT NULL fail on existing data; "aap"
  // does not convert to INTEGER; dropping both columns would leave none.
  ExpectErrors(Db, {
                       // The rows break the new key and the new NOT NULL.
                       {"ALTER TABLE t MODIFY name VARCHAR(10) UNIQUE", SQLError::RestructureFailed,
                        "Restructure table error: '"},
                       {"ALTER TABLE t MODIFY name VARCHAR(10) NOT NULL", SQLError::RestructureFailed,
                        "Restructure table error: '"},
                       {"ALTER TABLE t MODIFY name INTEGER", SQLError::RestructureFailed,
                        "Restructure table error: '"},
                       {"ALTER TABLE t ADD id INTEGER", SQLError::FieldAlreadyExists,
                        "Field by name 'id' already exists"},
                       {"ALTER TABLE t ADD x INTEGER, x VARCHAR(2)", SQLError::FieldAlreadyExists,
                        "Field by name 'x' already exists"},
                       {"ALTER TABLE t DROP nothing", SQLError::AlterFieldNotFound, "Field 'nothing' not found"},
                       {"ALTER TABLE t MODIFY nothing INTEGER", SQLError::AlterFieldNotFound,
                        "Field 'nothing' not found"},
                       {"ALTER TABLE t DROP id, DROP name", SQLError::RestructureFailed, "Restructure table error: '"},
                       {"ALTER TABLE t RENAME COLUMN id TO nr", SQLError::RenameColumnNotImplemented,
                        "Not implemented yet"},
                       {"ALTER TABLE t CHANGE id", SQLError::AlterActionExpected,
                        "ADD, DROP or MODIFY keyword expected, but 'CHANGE' found at line 1, column 15"},
                       {"ALTER TABLE u ADD x INTEGER", SQLError::AlterTableFailed, "Error altering table: '"},
                       {"ALTER VIEW v", SQLError::ObjectTypeAfterAlter, "Object type keyword expected"},
                   });
  {
    // A table in use elsewhere is not restructured under its user.
    TVEVTable Open;
    Open.SetDatabaseName(Db.Component.DatabaseName());
    Open.SetTableName("t");
    Open.Open();
    ExpectErrors(Db, {{"ALTER TABLE t ADD x INTEGER", SQLError::AlterTableFailed, "Table is open by another"}});
  }
  EXPECT_EQ(Shape(Db, "t"), Before);
  EXPECT_EQ(Db.TableRows("t"), Rows);
  std::vector<std::string> Tables;
  Db.Component.EngineSession()->GetTableNames(Tables);
  EXPECT_EQ(Tables, std::vector<std::string>{"t"});
  EXPECT_EQ(FileViolations(Db), "");
}

// The counter survives the restructure: after ids 1 and 2 the next append gets 3, not 1.
TEST(SQLAlterTable, AutoIncrementCountersGoOn) {
  TSQLTestDatabase Db;
  Db.Exec("CREATE TABLE t (id AUTOINC, name VARCHAR(10))");
  AddRows(Db, "t", {{"NULL", "a"}, {"NULL", "b"}});
  Db.Exec("ALTER TABLE t ADD n INTEGER");
  AddRows(Db, "t", {{"NULL", "c", "1"}});
  EXPECT_EQ(Db.TableRows("t"), (TRows{{"1", "a", "NULL"}, {"2", "b", "NULL"}, {"3", "c", "1"}}));
}

// A quoted file name before the table name sends the statement to that file instead of the
// connected database.
TEST(SQLOtherDatabase, TablesOfAnotherFile) {
  TSQLTestDatabase Db;
  const std::string Other = Db.Folder.File("other.vev");
  {
    // The session is closed at the end of the block, so the statements below meet the new file
    // unopened.
    TVEVLocalSession Session;
    Session.DatabaseFileName = Other;
    Session.CreateDatabase();
  }
  Db.Exec("CREATE TABLE '" + Other + "'.t (a INTEGER); CREATE INDEX ia ON '" + Other + "'.t (a)");
  // The table went to the other file only; the connected database has no t.
  EXPECT_FALSE(Db.Component.TableExistsInDatabase("t"));
  {
    TVEVLocalSession Session;
    Session.DatabaseFileName = Other;
    Session.SetOpen(true);
    EXPECT_EQ(Shape(Session, "t"), "a INTEGER | ia (a)");
  }
  Db.Exec("DROP TABLE '" + Other + "'.t");
  TVEVLocalSession Session;
  Session.DatabaseFileName = Other;
  Session.SetOpen(true);
  EXPECT_FALSE(Session.TableExists("t"));
}

// The MEMORY prefix sends each statement to the memory database, read here through a session named
// MEMORY with InMemory cursors.
TEST(SQLMemoryTables, DefinitionStatementsWorkInMemory) {
  TSQLTestDatabase Db;
  TVEVLocalSession Memory;
  Memory.DatabaseName = "MEMORY";
  Memory.DatabaseFileName = "MEMORY";
  Memory.SetOpen(true);
  Db.Exec("CREATE TABLE MEMORY mt (a INTEGER PRIMARY KEY, b VARCHAR(4))");
  EXPECT_EQ(Shape(Memory, "mt", true), "a INTEGER; b STRING(4) | C_PK_a PK (a)+");
  Db.Exec("ALTER TABLE MEMORY mt ADD c DATE; CREATE INDEX byb ON MEMORY mt (b)");
  EXPECT_EQ(Shape(Memory, "mt", true), "a INTEGER; b STRING(4); c DATE | C_PK_a PK (a)+ | byb (b)");
  // One text of three statements: the index is dropped, the table renamed, and the new name
  // truncated.
  Db.Exec("DROP INDEX MEMORY mt.byb; RENAME MEMORY mt TO mt2; TRUNCATE MEMORY mt2");
  EXPECT_EQ(Shape(Memory, "mt2", true), "a INTEGER; b STRING(4); c DATE | C_PK_a PK (a)+");
  Db.Exec("DROP TABLE MEMORY mt2");
  EXPECT_FALSE(Memory.TableExists("mt2"));
  // The memory table never appears in the file database.
  EXPECT_FALSE(Db.Component.TableExistsInDatabase("mt2"));
}

}  // namespace
}  // namespace vev::test
