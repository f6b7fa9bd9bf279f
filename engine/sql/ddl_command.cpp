// The DDL statements' shared parsing of key columns and their engine cursors.
#include "engine/sql/ddl_command.h"

#include "engine/base/vev_exception.h"
#include "engine/components/vev_database.h"
#include "engine/expr/expr_errors.h"
#include "engine/session/local_cursor.h"
#include "engine/session/local_session.h"
#include "engine/sql/sql_errors.h"

namespace vev {

TVEVDDLCommand::TVEVDDLCommand(TVEVLexer& Lexer, TVEVSQLQuery& Query) : TVEVSQLCommand(Lexer, Query) {}

TVEVDDLCommand::~TVEVDDLCommand() = default;

// ASC is taken but sets nothing, so an unmarked column is ascending. NOCASE may follow either
// direction. The list must end with ")".
std::vector<TVEVIndexColumn> TVEVDDLCommand::ParseIndexColumns(int32_t NameCode) {
  std::vector<TVEVIndexColumn> Columns;
  ExpectSymbol("(");
  do {
    TVEVIndexColumn Column;
    Column.FieldName = ParseName(NameCode, "Field name expected, but '%s' found at line %d, column %d");
    if (TakeWord(RW("DESC")))
      Column.Descending = 1;
    else
      TakeWord(RW("ASC"));
    if (TakeWord(RW("NOCASE"))) Column.CaseInsensitive = 1;
    Columns.push_back(std::move(Column));
  } while (TakeComma());
  ExpectListEnd();
  return Columns;
}

// The comma is consumed only when it is the current token, so a caller's do-while stops at the
// first non-comma.
bool TVEVDDLCommand::TakeComma() {
  if (!IsType(tktComma)) return false;
  Skip();
  return true;
}

void TVEVDDLCommand::ExpectListEnd() {
  if (!IsType(tktRightParenthesis))
    RaiseAtCurrent(SQLError::ElementEndExpected, "')' or ',' symbol expected, but '%s' found at line %d, column %d");
  Skip();
}

// A reference without a database name goes to DatabaseFor each time. Named ones are cached by
// their exact string in OtherDatabases, which holds pointers and owns nothing.
TVEVDatabase& TVEVDDLCommand::ReferencedDatabase(const TVEVTableReference& Reference) {
  if (Reference.DatabaseName.empty()) return DatabaseFor(Reference);
  // A reference into the map entry, which is null on first lookup and filled below.
  TVEVDatabase*& Known = OtherDatabases[Reference.DatabaseName];
  if (!Known) Known = &DatabaseFor(Reference);
  return *Known;
}

TVEVLocalSession& TVEVDDLCommand::EngineSessionFor(const TVEVTableReference& Reference) {
  // On-disk tables use their database's engine session; a database without one raises
  // ClosedDatabase.
  if (!Reference.InMemory) {
    TVEVDatabase& Database = ReferencedDatabase(Reference);
    if (!Database.EngineSession())
      throw EVEVException(SQLError::ClosedDatabase, "Cannot perform this operation on a closed database");
    return *Database.EngineSession();
  }
  // One MEMORY session per command, made on first use and owned by the command, so each cursor
  // made on it must not outlive the command.
  if (!MemorySession) {
    auto Session = std::make_unique<TVEVLocalSession>();
    Session->DatabaseName = "MEMORY";
    Session->DatabaseFileName = "MEMORY";
    Session->SetOpen(true);
    MemorySession = std::move(Session);
  }
  return *MemorySession;
}

std::unique_ptr<TVEVLocalCursor> TVEVDDLCommand::EngineCursor(const TVEVTableReference& Reference,
                                                              const std::string& TableName) {
  TVEVLocalSession& Session = EngineSessionFor(Reference);
  // The cursor keeps a pointer to the session rather than owning it.
  auto Cursor = std::make_unique<TVEVLocalCursor>(&Session, TableName);
  Cursor->InMemory = Reference.InMemory;
  Cursor->Exclusive = true;
  // Temporary files are off for in-memory tables and wherever the database disables them.
  Cursor->DisableTempFiles = Reference.InMemory || ReferencedDatabase(Reference).DisableTempFiles();
  return Cursor;
}

std::unique_ptr<TVEVLocalCursor> TVEVDDLCommand::OpenEngineCursor(const TVEVTableReference& Reference,
                                                                  const std::string& TableName) {
  std::unique_ptr<TVEVLocalCursor> Cursor = EngineCursor(Reference, TableName);
  Cursor->OpenTable();
  return Cursor;
}

bool TVEVDDLCommand::TableExists(const TVEVTableReference& Reference, const std::string& TableName) {
  return EngineSessionFor(Reference).TableExists(TableName);
}

void TVEVDDLCommand::CheckNotInTransaction(const TVEVTableReference& Reference, std::string_view Operation) {
  // In-memory tables are never refused.
  if (Reference.InMemory || !ReferencedDatabase(Reference).InTransaction()) return;
  throw EVEVException(SQLError::DDLInTransaction, "Cannot perform '%s' operation on a database in transaction",
                      {std::string(Operation)});
}

void WrapFailure(int32_t Code, std::string_view Format, const std::function<void()>& Action) {
  try {
    Action();
  } catch (const std::exception& Error) {
    throw EVEVException(Code, Format, {std::string(Error.what())});
  }
}

}  // namespace vev
