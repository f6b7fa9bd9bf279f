// DROP TABLE, TRUNCATE and RENAME TABLE.
#include "engine/sql/ddl_table_maintenance.h"

#include "engine/components/vev_table.h"
#include "engine/expr/expr_errors.h"
#include "engine/session/local_cursor.h"
#include "engine/sql/sql_errors.h"

namespace vev {

void TVEVDDLDropTable::Parse() {
  ExpectWord(RW("DROP"));
  ExpectWord(RW("TABLE"));
  // IF counts as the start of IF EXISTS only when EXISTS follows it, so a table literally named IF
  // is still parsed as the table name.
  if (IsWord(RW("IF")) && IsWord(RW("EXISTS"), 1)) {
    Skip();
    Skip();
    IfExists = true;
  }
  ParseTable();
  ExpectEnd();
}

int64_t TVEVDDLDropTable::Execute() {
  // Only with IF EXISTS is a missing table skipped without error; otherwise the drop is attempted,
  // and its failure goes through WrapFailure under DropTableFailed.
  if (IfExists && !TableExists(TableRef, TableRef.TableName)) return 0;
  WrapFailure(SQLError::DropTableFailed, "Error dropping table: '%s'", [this] { MakeTable(TableRef)->DeleteTable(); });
  return 0;
}

void TVEVDDLTruncateTable::Parse() {
  ExpectWord(RW("TRUNCATE"));
  // TABLE is optional after TRUNCATE, and after RENAME below; TakeWord consumes it only when
  // present.
  TakeWord(RW("TABLE"));
  ParseTable();
  ExpectEnd();
}

int64_t TVEVDDLTruncateTable::Execute() {
  WrapFailure(SQLError::TruncateTableFailed, "Error truncating table: '%s'",
              [this] { MakeTable(TableRef)->EmptyAllRecords(); });
  return 0;
}

void TVEVDDLRenameTable::Parse() {
  ExpectWord(RW("RENAME"));
  TakeWord(RW("TABLE"));
  ParseTable();
  ExpectWord(RW("TO"));
  NewTableName = ParseName(SQLError::TableNameExpected, "Table name expected, but '%s' found at line %d, column %d");
  ExpectEnd();
}

int64_t TVEVDDLRenameTable::Execute() {
  CheckNotInTransaction(TableRef, "RenameTable");
  // Unlike drop and truncate, the rename goes through an engine cursor on the table rather than
  // through a TVEVTable.
  EngineCursor(TableRef, TableRef.TableName)->RenameTable(NewTableName);
  return 0;
}

}  // namespace vev
