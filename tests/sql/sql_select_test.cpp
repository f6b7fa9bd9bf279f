// SELECT blocks and query expressions through the statement processor: clauses, joins, grouping, subqueries, INTO.
#include <gtest/gtest.h>

#include <optional>

#include "engine/disk/disk_table_data.h"
#include "engine/expr/expr_errors.h"
#include "engine/sql/ao_errors.h"
#include "engine/sql/sql_errors.h"
#include "sql/sql_statement_test_support.h"

namespace vev::test {
namespace {

using TCell = std::optional<std::string>;
// One column of a test table as MakeTable builds it; Size goes with Type to SetDataType, and the
// tables here pass 0 for integer columns and 20 for strings.
struct TColumn {
  const char* Name;
  TDataType Type;
  int32_t Size;
};

// SQL text with its expected result, one string per row in the form Rows produces, where a null
// value reads "NULL".
struct TQueryCase {
  const char* Text;
  std::vector<std::string> Rows;
};

// emp and dept with nulls on both sides of dept = dno; dept2 shares the
// column name dept with emp for NATURAL and USING.
class SQLSelect : public ::testing::Test {
 protected:
  // emp holds Cid with a null dept and Eve with dept 30, which no dept row has, while dept 40
  // (Legal) has no employee, so outer joins, NOT IN and EXISTS show unmatched rows on both sides.
  SQLSelect() {
    MakeTable("emp", {{"id", dtInteger, 0}, {"name", dtString, 20}, {"dept", dtInteger, 0}},
              {{"1", "Ann", "10"}, {"2", "Bob", "20"}, {"3", "Cid", std::nullopt}, {"4", "Dee", "10"},
               {"5", "Eve", "30"}});
    MakeTable("dept", {{"dno", dtInteger, 0}, {"dname", dtString, 20}},
              {{"10", "Sales"}, {"20", "Tech"}, {"40", "Legal"}});
    MakeTable("dept2", {{"dept", dtInteger, 0}, {"dname", dtString, 20}}, {{"10", "Sales"}, {"20", "Tech"}});
    // Temp is opened on the TEMP database so that TemporaryTableCount can list the tables the
    // statement processor creates there.
    Temp.DatabaseName = Temp.DatabaseFileName = "TEMP";
    Temp.SetOpen(true);
  }

  // Creates the table through a cursor on the given session, or on Db's engine session when
  // Session is null, then posts each row. Cells pair with Columns by position, so a row must have
  // no more cells than Columns. Integer cells go through std::stoi, and a missing cell is written
  // as null with a null pointer and size 0.
  void MakeTable(const std::string& Name, const std::vector<TColumn>& Columns,
                 const std::vector<std::vector<TCell>>& Rows, TVEVLocalSession* Session = nullptr) {
    TVEVLocalCursor Cursor(Session ? Session : Db.Component.EngineSession(), Name);
    TVEVFieldDefs Fields;
    for (const TColumn& Column : Columns) {
      TVEVFieldDef& Field = Fields.InternalAddCreated();
      Field.SetName(Column.Name);
      Field.SetDataType(Column.Type, Column.Size);
    }
    Cursor.CreateTable(Fields, {}, {});
    Cursor.OpenTable();
    uint8_t* Buffer = Cursor.AllocateBuffer();
    // PostRecord takes no buffer, so the buffer is made the cursor's current record before any row
    // is written.
    Cursor.CurrentRecord = Buffer;
    for (const auto& Row : Rows) {
      // Clearing before each row keeps values of the previous row from carrying into cells the new
      // row leaves out.
      Cursor.ClearRecord(Buffer, false);
      for (size_t i = 0; i < Row.size(); ++i) {
        if (!Row[i]) {
          Cursor.WriteField(Buffer, static_cast<int32_t>(i), nullptr, 0);
          continue;
        }
        TVEVVariant Value;
        if (Columns[i].Type == dtInteger)
          Value.SetAsInteger(std::stoi(*Row[i]));
        else
          Value.SetAsString(*Row[i]);
        Cursor.WriteField(Buffer, static_cast<int32_t>(i), Value.Data(), Value.DataSize());
      }
      Cursor.PostRecord(true);
      // ASSERT in a void helper only returns from MakeTable, so filling stops at the first post
      // with a nonzero error code.
      ASSERT_EQ(Cursor.LastErrorCode, 0) << Cursor.LastErrorText;
    }
    // The buffer is released while the table is still open, then the table is closed.
    Cursor.ReleaseBuffer(Buffer);
    Cursor.CloseTable();
  }

  // Each row's values joined by ",".
  std::vector<std::string> Rows(const std::string& Text) {
    // Rows takes the Rows of Db.Query's result and flattens each one into a single string.
    std::vector<std::string> Result;
    for (const auto& Row : Db.Query(Text).Rows) {
      std::string Line;
      // The comma goes in only once Line already has text, so the values "Ann", "Sales" give
      // "Ann,Sales" and a lone value stays as it is.
      for (const std::string& Value : Row) Line += (Line.empty() ? "" : ",") + Value;
      Result.push_back(Line);
    }
    return Result;
  }

  // Each case is checked on its own: an EVEVException from the engine becomes a failure that names
  // the query and the error message, and the remaining cases still run.
  void ExpectRows(const std::vector<TQueryCase>& Cases) {
    for (const TQueryCase& Case : Cases) {
      try {
        EXPECT_EQ(Rows(Case.Text), Case.Rows) << Case.Text;
      } catch (const EVEVException& Error) {
        ADD_FAILURE() << Case.Text << ": " << Error.GetMessage();
      }
    }
  }

  // Lists the tables of the TEMP database through Temp, so a count taken before and after a
  // statement shows whether it left result tables behind.
  int32_t TemporaryTableCount() {
    std::vector<std::string> Names;
    Temp.GetTableNames(Names);
    return static_cast<int32_t>(Names.size());
  }

  TSQLTestDatabase Db;
  TVEVLocalSession Temp;
};

// TOP n keeps the first n rows after ORDER BY, and "TOP 3, 2" yields three rows starting from the
// second, so ids 2, 3, 4. DISTINCT with ORDER BY sorts NULL first, DESC sorts it last, and for
// "SELECT 1; SELECT 2" only the last statement's rows come back.
TEST_F(SQLSelect, ClausesOfOneBlock) {
  ExpectRows({
                 {"SELECT * FROM emp WHERE id > 3", {"4,Dee,10", "5,Eve,30"}},
                 {"SELECT name FROM emp WHERE dept = 10", {"Ann", "Dee"}},
                 {"SELECT e.name FROM emp AS e WHERE e.dept IS NULL", {"Cid"}},
                 {"SELECT name n, id * 2 FROM emp WHERE id < 3", {"Ann,2", "Bob,4"}},
                 {"SELECT DISTINCT dept FROM emp ORDER BY 1", {"NULL", "10", "20", "30"}},
                 {"SELECT ALL dept FROM emp WHERE dept = 10", {"10", "10"}},
                 {"SELECT name FROM emp ORDER BY name DESC", {"Eve", "Dee", "Cid", "Bob", "Ann"}},
                 {"SELECT name, dept FROM emp ORDER BY dept DESC, 1", {"Eve,30", "Bob,20", "Ann,10", "Dee,10",
                                                                      "Cid,NULL"}},
                 {"SELECT id AS k FROM emp ORDER BY k DESC", {"5", "4", "3", "2", "1"}},
                 {"SELECT emp.id FROM emp ORDER BY emp.id DESC", {"5", "4", "3", "2", "1"}},
                 {"SELECT TOP 2 name, id FROM emp ORDER BY id DESC", {"Eve,5", "Dee,4"}},
                 {"SELECT TOP 3, 2 id FROM emp ORDER BY id", {"2", "3", "4"}},
                 {"SELECT TOP 10 id FROM emp WHERE id > 3", {"4", "5"}},
                 {"SELECT TOP 0 id FROM emp", {}},
                 {"SELECT 1 + 1 AS two", {"2"}},
                 {"SELECT 1; SELECT 2", {"2"}},
                 {"SELECT emp.*, 0 FROM emp WHERE id = 1", {"1,Ann,10,0"}},
             });
}

TEST_F(SQLSelect, ResultColumnsAreNamed) {
  // An expression with no alias is named EXPR_ plus its 1-based position: id + 1 is the third
  // column, so it becomes EXPR_3.
  EXPECT_EQ(Db.Query("SELECT id, name AS who, id + 1, dept FROM emp").Header,
            (std::vector<std::string>{"id", "who", "EXPR_3", "dept"}));
  // The direct read of a table shows its columns under the names asked for.
  EXPECT_EQ(Db.Query("SELECT name AS who, id FROM emp").Header, (std::vector<std::string>{"who", "id"}));
  // A repeated column name gets a suffix, so the second id becomes id_1.
  EXPECT_EQ(Db.Query("SELECT id, id FROM emp ORDER BY 1").Header, (std::vector<std::string>{"id", "id_1"}));
}

// CROSS JOIN pairs 5 employees with 3 departments, giving 15. In the self-join only Ann and Dee
// share dept 10 with a.id < b.id, and Cid's null dept matches no one. NATURAL and USING join on
// the dept column that emp and dept2 share.
TEST_F(SQLSelect, JoinsOfEveryKind) {
  ExpectRows({
                 {"SELECT e.name, d.dname FROM emp e INNER JOIN dept d ON e.dept = d.dno ORDER BY 1",
                  {"Ann,Sales", "Bob,Tech", "Dee,Sales"}},
                 {"SELECT e.name, d.dname FROM emp e JOIN dept d ON d.dno = e.dept AND d.dname <> 'Tech' ORDER BY 1",
                  {"Ann,Sales", "Dee,Sales"}},
                 {"SELECT e.name, d.dname FROM emp e LEFT JOIN dept d ON e.dept = d.dno ORDER BY e.name",
                  {"Ann,Sales", "Bob,Tech", "Cid,NULL", "Dee,Sales", "Eve,NULL"}},
                 {"SELECT e.name, d.dname FROM emp e LEFT OUTER JOIN dept d ON e.dept = d.dno WHERE d.dno IS NULL "
                  "ORDER BY 1",
                  {"Cid,NULL", "Eve,NULL"}},
                 {"SELECT e.name, d.dname FROM emp e RIGHT OUTER JOIN dept d ON e.dept = d.dno ORDER BY 2, 1",
                  {"NULL,Legal", "Ann,Sales", "Dee,Sales", "Bob,Tech"}},
                 {"SELECT e.name, d.dname FROM emp e FULL JOIN dept d ON e.dept = d.dno ORDER BY 1, 2",
                  {"NULL,Legal", "Ann,Sales", "Bob,Tech", "Cid,NULL", "Dee,Sales", "Eve,NULL"}},
                 {"SELECT COUNT(*) FROM emp CROSS JOIN dept", {"15"}},
                 {"SELECT emp.name FROM emp, dept WHERE emp.dept = dept.dno AND dname = 'Sales' ORDER BY 1",
                  {"Ann", "Dee"}},
                 {"SELECT name, dname FROM emp NATURAL JOIN dept2 ORDER BY name", {"Ann,Sales", "Bob,Tech",
                                                                                 "Dee,Sales"}},
                 {"SELECT name, dname FROM emp JOIN dept2 USING (dept) WHERE id > 1 ORDER BY name",
                  {"Bob,Tech", "Dee,Sales"}},
                 {"SELECT a.name, b.name FROM emp a JOIN emp b ON a.dept = b.dept AND a.id < b.id", {"Ann,Dee"}},
             });
}

// The null dept forms its own group. SUM(dept) adds 10 + 20 + 10 + 30 = 70 and skips Cid's null,
// and COUNT over no rows still returns one row with 0.
TEST_F(SQLSelect, GroupingAndDerivedTables) {
  ExpectRows({
                 {"SELECT dept, COUNT(*) AS n FROM emp GROUP BY dept", {"NULL,1", "10,2", "20,1", "30,1"}},
                 {"SELECT dept, COUNT(*) FROM emp GROUP BY dept HAVING COUNT(*) > 1", {"10,2"}},
                 {"SELECT dept, MAX(name) FROM emp WHERE id > 1 GROUP BY dept ORDER BY 2 DESC",
                  {"30,Eve", "10,Dee", "NULL,Cid", "20,Bob"}},
                 {"SELECT COUNT(*), MAX(id), SUM(dept) FROM emp", {"5,5,70"}},
                 {"SELECT COUNT(*) FROM emp WHERE id > 99", {"0"}},
                 {"SELECT x.name FROM (SELECT name, dept FROM emp WHERE dept = 10) x ORDER BY x.name",
                  {"Ann", "Dee"}},
                 {"SELECT d.dname, x.n FROM dept d JOIN (SELECT dept, COUNT(*) AS n FROM emp GROUP BY dept) AS x "
                  "ON x.dept = d.dno ORDER BY 1",
                  {"Sales,2", "Tech,1"}},
             });
}

// For NOT IN, the subquery gives 10, 20, 40: Eve's 30 is not among them and Cid's null compares to
// nothing as true, so only Eve remains. For > ALL, dno < 30 leaves 10 and 20, and only Eve's 30
// exceeds both.
TEST_F(SQLSelect, Subqueries) {
  ExpectRows({
                 {"SELECT name FROM emp WHERE dept IN (SELECT dno FROM dept WHERE dname <> 'Tech') ORDER BY name",
                  {"Ann", "Dee"}},
                 {"SELECT name FROM emp WHERE dept NOT IN (SELECT dno FROM dept) ORDER BY name", {"Eve"}},
                 {"SELECT name FROM emp WHERE id = (SELECT MAX(id) FROM emp)", {"Eve"}},
                 {"SELECT d.dname FROM dept d WHERE EXISTS (SELECT * FROM emp e WHERE e.dept = d.dno) ORDER BY 1",
                  {"Sales", "Tech"}},
                 {"SELECT dname FROM dept WHERE NOT EXISTS (SELECT id FROM emp WHERE dept = dno)", {"Legal"}},
                 {"SELECT name, (SELECT dname FROM dept WHERE dno = emp.dept) AS dn FROM emp WHERE id < 3",
                  {"Ann,Sales", "Bob,Tech"}},
                 {"SELECT name FROM emp WHERE dept > ALL (SELECT dno FROM dept WHERE dno < 30)", {"Eve"}},
             });
}

// UNION keeps NULL once and removes repeated values, UNION ALL keeps all 8 values, and EXCEPT and
// MINUS both give dept's {10, 20, 40} minus emp's depts, which is 40. UNION CORRESPONDING keeps
// only the name column the two blocks share, so Ann and Bob.
TEST_F(SQLSelect, QueryExpressions) {
  ExpectRows({
                 {"SELECT dept FROM emp UNION SELECT dno FROM dept ORDER BY 1", {"NULL", "10", "20", "30", "40"}},
                 {"SELECT dept FROM emp UNION ALL SELECT dno FROM dept ORDER BY dept",
                  {"NULL", "10", "10", "10", "20", "20", "30", "40"}},
                 {"SELECT dno FROM dept EXCEPT SELECT dept FROM emp", {"40"}},
                 {"SELECT dno FROM dept MINUS SELECT dept FROM emp", {"40"}},
                 {"SELECT dno FROM dept INTERSECT SELECT dept FROM emp ORDER BY 1", {"10", "20"}},
                 {"(SELECT id FROM emp WHERE id < 3) UNION (SELECT id FROM emp WHERE id > 4) ORDER BY 1 DESC",
                  {"5", "2", "1"}},
                 // INTERSECT first: 40 survives the EXCEPT of the intersection.
                 {"SELECT dno FROM dept EXCEPT SELECT dept FROM emp INTERSECT SELECT dept FROM dept2",
                  {"40"}},
                 {"SELECT id, name FROM emp WHERE id = 1 UNION CORRESPONDING SELECT name, dept FROM emp WHERE id = 2",
                  {"Ann", "Bob"}},
                 {"SELECT x.dept FROM (SELECT dept FROM emp UNION SELECT dno FROM dept) x WHERE x.dept > 20",
                  {"30", "40"}},
             });
}

TEST_F(SQLSelect, ParseAndPlanErrorsNameTheirPlace) {
  struct TCase {
    const char* Text;
    int32_t Code;
    const char* Message;
  } Cases[] = {
      {"SELECT TOP x * FROM emp", SQLError::TopCountExpected,
       "Integer expected, but 'x' found at line 1, column 12"},
      {"SELECT TOP 1.5 * FROM emp", SQLError::TopCountExpected,
       "Integer expected, but '1.5' found at line 1, column 12"},
      {"SELECT TOP 5, 'a' * FROM emp", SQLError::TopStartExpected,
       "Integer expected, but 'a' found at line 1, column 15"},
      {"SELECT FROM emp", SQLError::FieldListExpected, "Field list expected, but 'FROM' found at line 1, column 8"},
      {"SELECT id, FROM emp", SQLError::SelectExpressionExpected,
       "Expression expected, but 'FROM' found at line 1, column 12"},
      {"SELECT id AS FROM emp", SQLError::PseudonymExpected,
       "Field pseudonym expected, but 'FROM' found at line 1, column 14"},
      {"SELECT id FROM 42", SQLError::FromUnexpectedToken, "Unexpected token '42' found at line 1, column 16"},
      {"SELECT id\nFROM emp\nORDER BY ,", SQLError::SortItemExpected,
       "Sort specification expected, but ',' found at line 3, column 10"},
      {"SELECT id FROM emp ORDER BY nothing", SQLError::OrderByColumnNotFound,
       "Column 'nothing' from ORDER BY clause not found"},
      {"SELECT name FROM emp ORDER BY emp.id", SQLError::OrderByColumnNotFound,
       "Column 'emp.id' from ORDER BY clause not found"},
      {"SELECT id FROM emp e f", SQLError::EndExpected,
       "End of SQL command expected, but 'f' found at line 1, column 22"},
      {"SELECT id FROM emp JOIN dept USING dno", ExprError::TokenExpected,
       "Token '(' expected, but 'dno' found at line 1, column 36"},
      {"SELECT id INTO t2 FROM emp UNION SELECT dno FROM dept", SQLError::IntoInUnion,
       "UNION subselect cannot contain INTO caluse. Use SELECT * INTO table FROM (select ... union select ...) "
       "instead"},
      {"SELECT x FROM (SELECT id INTO t2 FROM emp) x", SQLError::FromUnexpectedToken,
       "Unexpected token 'INTO' found at line 1, column 26"},
      {"SELECT id FROM emp WHERE COUNT(*) > 1", SQLError::NotApplicableCondition,
       "Search condition is not applicable"},
      {"SELECT id FROM emp HAVING id > 1", SQLError::HavingNotApplicable, "'Having' condition is not applicable"},
      {"SELECT id FROM emp e JOIN dept d ON COUNT(*) > 1", SQLError::JoinOnNotApplicable,
       "ON condition for JOIN is not applicable"},
      {"SELECT name, COUNT(*) FROM emp", AOError::FieldNotGrouped, "Field is not included in GROUP BY list"},
      {"SELECT id FROM nosuch", AOError::CannotOpenTable, "Cannot open table nosuch, InMemory = 0"},
      {"SELECT nosuch FROM emp", ExprError::FieldNotFound, "Field 'nosuch' not found"},
      {"SELECT x.* FROM emp", ExprError::FieldNotFound, "Field 'x.*' not found"},
      {"SELECT name FROM emp WHERE id = (SELECT id, name FROM emp)", ExprError::SubqueryFields,
       "Subquery must have only one result field, but subquery's FieldCount=2"},
      {"SELECT name FROM emp WHERE id = (SELECT id FROM emp)", ExprError::SubqueryRows,
       "Subquery must have only one row"},
      {"SELECT id FROM emp UNION 1", ExprError::TokenExpected,
       "Token 'SELECT' expected, but '1' found at line 1, column 26"},
  };
  // ErrorOf returns the error code and fills Message, and each expected message only has to occur
  // somewhere inside the full text.
  for (const TCase& Case : Cases) {
    std::string Message;
    EXPECT_EQ(Db.ErrorOf(Case.Text, &Message), Case.Code) << Case.Text << ": " << Message;
    EXPECT_NE(Message.find(Case.Message), std::string::npos) << Case.Text << ": " << Message;
  }
}

TEST_F(SQLSelect, IntoCreatesAndFillsATable) {
  // Exec returns the number of rows copied, and the alias who becomes the new table's column name.
  EXPECT_EQ(Db.Exec("SELECT id, name AS who INTO emp10 FROM emp WHERE dept = 10"), 2);
  EXPECT_EQ(Db.TableRows("emp10"), (std::vector<std::vector<std::string>>{{"1", "Ann"}, {"4", "Dee"}}));
  EXPECT_EQ(Rows("SELECT who FROM emp10 ORDER BY who DESC"), (std::vector<std::string>{"Dee", "Ann"}));
  std::string Message;
  // A second INTO the same name is refused, and the existing table keeps its 2 rows.
  EXPECT_EQ(Db.ErrorOf("SELECT id INTO emp10 FROM emp", &Message), SQLError::IntoTableExists);
  EXPECT_NE(Message.find("Cannot create table. Table 'emp10' already exists"), std::string::npos) << Message;
  EXPECT_EQ(Db.TableRows("emp10").size(), 2u);

  // A failing copy leaves no table behind.
  EXPECT_EQ(Db.ErrorOf("SELECT name, (SELECT id FROM emp) INTO broken FROM emp"), ExprError::SubqueryRows);
  // The scalar subquery returns 5 rows, so the copy fails, and no table named broken may exist
  // afterwards.
  EXPECT_FALSE(Db.Component.EngineSession()->TableExists("broken"));

  // The memory table's name comes from the fixture's address, so each fixture instance gets its
  // own name.
  const std::string Memory = "into_" + std::to_string(reinterpret_cast<uintptr_t>(this));
  EXPECT_EQ(Db.Exec("SELECT dno INTO MEMORY IMMEDIATE " + Memory + " FROM dept"), 3);
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM MEMORY " + Memory), (std::vector<std::string>{"3"}));
  // Memory tables are reached through a session whose database name is MEMORY, and the cursor
  // opened on that session deletes the table the INTO created.
  TVEVLocalSession MemorySession;
  MemorySession.DatabaseName = MemorySession.DatabaseFileName = "MEMORY";
  MemorySession.SetOpen(true);
  TVEVLocalCursor(&MemorySession, Memory).DeleteTable();
}

// A condition that reads a MEMO column loads each scanned value; the scan lets
// go of it again, or the values pile up on the table until it closes.
TEST_F(SQLSelect, ConditionsOnMemoColumnsKeepNoValuesLoaded) {
  // Exec runs both statements, so notes has 4 rows, including one with a null MEMO.
  Db.Exec("CREATE TABLE notes (id INTEGER, body MEMO); "
          "INSERT INTO notes VALUES (1, 'eerste'), (2, NULL), (3, 'tweede'), (4, 'derde')");
  // Holds the table open between the statements, with its BLOB cache.
  TVEVLocalCursor Holder(Db.Component.EngineSession(), "notes");
  Holder.OpenTable();
  // The cast reaches the disk table's BLOB cache, and the ASSERT stops the test if the table is
  // not disk-backed.
  auto* Disk = dynamic_cast<TVEVDiskTableData*>(Holder.Table());
  ASSERT_NE(Disk, nullptr);
  // 'eerste', 'tweede' and 'derde' all sort after 'd' and the null does not compare, so the join
  // counts 3. UPPER changes only the test, so body comes back in lower case.
  const std::vector<TQueryCase> Cases = {
      {"SELECT id FROM notes WHERE body IS NOT NULL", {"1", "3", "4"}},
      {"SELECT id FROM notes WHERE body = 'tweede' OR id = 1 ORDER BY id DESC", {"3", "1"}},
      {"SELECT id, body FROM notes WHERE UPPER(body) LIKE 'E%'", {"1,eerste"}},
      {"SELECT COUNT(*) FROM notes n JOIN notes m ON n.id = m.id WHERE n.body > 'd'", {"3"}},
  };
  for (const TQueryCase& Case : Cases) {
    EXPECT_EQ(Rows(Case.Text), Case.Rows) << Case.Text;
    // The cache is checked after every query, not only after the last one.
    EXPECT_EQ(Disk->Blobs().CacheEntryCount(), 0u) << Case.Text;
  }
  // '%ee%' matches eerste and tweede but not derde, so ids 1 and 3 become 11 and 13. The DELETE
  // then removes row 4, leaving the three rows checked below.
  EXPECT_EQ(Db.Exec("UPDATE notes SET id = id + 10 WHERE body LIKE '%ee%'"), 2);
  EXPECT_EQ(Db.Exec("DELETE FROM notes WHERE body = 'derde'"), 1);
  EXPECT_EQ(Disk->Blobs().CacheEntryCount(), 0u);
  EXPECT_EQ(Rows("SELECT id, body FROM notes ORDER BY id"), (std::vector<std::string>{"2,NULL", "11,eerste", "13,tweede"}));
  Holder.CloseTable();
}

TEST_F(SQLSelect, TablesOfAnotherDatabaseFile) {
  // The other file is created by one session and filled by a second. Each session is scoped, so it
  // is gone before the next one opens the file.
  const std::string Other = Db.Folder.File("other.vev");
  {
    TVEVLocalSession Session;
    Session.DatabaseFileName = Other;
    Session.CreateDatabase();
  }
  {
    TVEVLocalSession Session;
    Session.DatabaseName = "OTHERFILE";
    Session.DatabaseFileName = Other;
    Session.SetOpen(true);
    MakeTable("bonus", {{"id", dtInteger, 0}, {"amount", dtInteger, 0}}, {{"1", "100"}, {"4", "400"}}, &Session);
  }
  // A table in another database file is named by its file path in double quotes, followed by the
  // table name.
  const std::string From = " FROM \"" + Other + "\".bonus";
  EXPECT_EQ(Rows("SELECT amount" + From + " WHERE id = 4"), (std::vector<std::string>{"400"}));
  // bonus holds ids 1 and 4, so the join pairs Ann with 100 and Dee with 400.
  EXPECT_EQ(Rows("SELECT e.name, b.amount FROM emp e JOIN \"" + Other + "\".bonus b ON b.id = e.id ORDER BY 2"),
            (std::vector<std::string>{"Ann,100", "Dee,400"}));
}

TEST_F(SQLSelect, ResultCursorOutlivesNothingItReads) {
  // Before is the TEMP table count with no statement running, and every later count must come back
  // to it.
  const int32_t Before = TemporaryTableCount();
  {
    TVEVSQLProcessor Processor(Db);
    Processor.SetSQLText("SELECT DISTINCT e.name FROM emp e JOIN dept d ON e.dept = d.dno ORDER BY 1 DESC");
    // The cursor holds the result table, so the count only drops again once the cursor is
    // destroyed at the end of this scope.
    std::unique_ptr<TVEVLocalCursor> Cursor = Processor.Execute();
    ASSERT_TRUE(Cursor);
    EXPECT_GT(TemporaryTableCount(), Before);  // the result table
    TVEVSQLResultRows Result(*Cursor);
    ASSERT_TRUE(Result.First());
    TVEVVariant Value;
    Result.GetValue(0, Value);
    // The join leaves Ann, Bob and Dee, and with DESC, Dee comes first.
    EXPECT_EQ(Value.AsString(), "Dee");
  }
  EXPECT_EQ(TemporaryTableCount(), Before);
  // Failing while the operators materialise, and while parsing.
  EXPECT_EQ(Db.ErrorOf("SELECT name, (SELECT dno FROM dept) FROM emp ORDER BY 1"), ExprError::SubqueryRows);
  EXPECT_EQ(Db.ErrorOf("SELECT d.dno FROM dept d JOIN emp e ON e.dept = d.dno ORDER BY nothing"),
            SQLError::OrderByColumnNotFound);
  EXPECT_EQ(Db.ErrorOf("SELECT x.n FROM (SELECT name AS n FROM emp ORDER BY 1) x "
                       "WHERE x.n = (SELECT name FROM emp) UNION SELECT dname FROM dept"),
            ExprError::SubqueryRows);
  // A lone * without FROM has no columns: the result table is refused ("no
  // fields were specified") and must not stay listed half-made.
  EXPECT_EQ(Db.ErrorOf("SELECT *"), 10132);
  EXPECT_EQ(TemporaryTableCount(), Before);
}

}  // namespace
}  // namespace vev::test
