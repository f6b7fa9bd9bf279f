// CREATE TABLE: the columns and keys read, then the table made with its constraints.
#include "engine/sql/ddl_create_table.h"

#include "engine/base/vev_exception.h"
#include "engine/expr/expr_errors.h"
#include "engine/session/local_cursor.h"
#include "engine/sql/ddl_table_defs.h"
#include "engine/sql/sql_errors.h"

namespace vev {

void TVEVDDLCreateTable::Parse() {
  ExpectWord(RW("CREATE"));
  ExpectWord(RW("TABLE"));
  // IF NOT EXISTS is taken only when all three words follow in order, found by lookahead before
  // any is skipped.
  if (IsWord(RW("IF")) && IsWord(RW("NOT"), 1) && IsWord(RW("EXISTS"), 2)) {
    Skip();
    Skip();
    Skip();
    IfNotExists = true;
  }
  ParseTable();
  ExpectSymbol("(");
  do {
    ParseElement();
  } while (TakeComma());
  ExpectListEnd();
  ExpectEnd();
}

void TVEVDDLCreateTable::ParseElement() {
  // PRIMARY starts a key only when KEY follows, so a column named PRIMARY still parses as a
  // column; UNIQUE and INDEX always start an index.
  if ((IsWord(RW("PRIMARY")) && IsWord(RW("KEY"), 1)) || IsWord(RW("UNIQUE")) || IsWord(RW("INDEX"))) {
    ParseIndexElement();
    return;
  }
  Fields.emplace_back();
  ParseColumnDefinition(Fields.back(), false);
}

void TVEVDDLCreateTable::ParseIndexElement() {
  TDeclaredIndex Index;
  if (TakeWord(RW("PRIMARY"))) {
    // Skips the KEY that the lookahead already found. A PRIMARY KEY has no name here; CreateTable
    // names it from its columns.
    Skip();
    Index.Primary = true;
  } else {
    // UNIQUE is optional but INDEX is required, as in "UNIQUE INDEX name (columns)".
    Index.Unique = TakeWord(RW("UNIQUE"));
    if (!TakeWord(RW("INDEX")))
      RaiseAtCurrent(SQLError::IndexKeywordExpected, "'INDEX' keyword expected, but '%s' found at line %d, column %d");
    Index.Name = ParseName(SQLError::IndexNameExpected, "index name expected, but '%s' found at line %d, column %d");
  }
  Index.Columns = ParseIndexColumns(SQLError::IndexFieldExpected);
  DeclaredIndexes.push_back(std::move(Index));
}

int64_t TVEVDDLCreateTable::Execute() {
  // Existence is tested before the transaction check, so IF NOT EXISTS on an existing table
  // returns 0 even inside a transaction.
  if (TableExists(TableRef, TableRef.TableName)) {
    if (IfNotExists) return 0;
    throw EVEVException(SQLError::TableAlreadyExists, "Cannot create table. Table '%s' already exists",
                        {TableRef.TableName});
  }
  CheckNotInTransaction(TableRef, "CreateTable");
  WrapFailure(SQLError::CreateTableFailed, "Error creating table: '%s'", [this] { CreateTable(); });
  return 0;
}

void TVEVDDLCreateTable::CreateTable() {
  TVEVDDLTableDefs Defs(TableRef.TableName);
  // A second PRIMARY KEY column is refused as a second key.
  for (const TSQLFieldDef& Def : Fields)
    if (Def.PrimaryKey) Defs.AddPrimaryKey({{Def.Name, 0, 0, 0}});
  // Columns come after the column keys. AddColumn adds UNIQUE indexes but never the primary key.
  for (const TSQLFieldDef& Def : Fields) Defs.AddColumn(Def);
  // A declared PRIMARY KEY equal to a column's key adds nothing, while a different one raises
  // PrimaryKeyTwice. A named index whose name is taken, even by a generated C_ name, raises
  // IndexTwice.
  for (const TDeclaredIndex& Index : DeclaredIndexes) {
    if (Index.Primary)
      Defs.AddPrimaryKey(Index.Columns);
    else
      Defs.AddNamedIndex(Index.Name, Index.Columns, Index.Unique);
  }
  // Run before the cursor is made, so a key over an unknown column fails as KeyFieldNotFound.
  Defs.Check(SQLError::KeyFieldNotFound);
  // The cursor is never opened; it only creates the table and is released at the end of the
  // statement.
  EngineCursor(TableRef, TableRef.TableName)->CreateTable(Defs.Fields, Defs.Indexes, Defs.Constraints);
}

}  // namespace vev
