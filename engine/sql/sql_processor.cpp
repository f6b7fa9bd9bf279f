/*
 * Runs the commands of an SQL text in order: the text is lexed once, then each command is built,
 * parsed and executed, its rows are added to the total and it is reported. The last command is
 * kept for its result cursor.
 */
#include "engine/sql/sql_processor.h"

#include "engine/base/vev_exception.h"
#include "engine/session/local_cursor.h"
#include "engine/sql/sql_errors.h"

namespace vev {

TVEVSQLProcessor::TVEVSQLProcessor(TVEVSQLQuery& Query) : Query(Query) {}

// Command goes before Lexer, which it refers to.
TVEVSQLProcessor::~TVEVSQLProcessor() {
  Command.reset();
  Lexer.reset();
}

std::unique_ptr<TVEVLocalCursor> TVEVSQLProcessor::Execute() {
  Command.reset();
  Lexer.reset();
  RowsAffectedTotal = 0;
  Lexer = std::make_unique<TVEVLexer>(SQLText, false, &ParamList);
  if (Lexer->CommandCount() == 0) throw EVEVException(SQLError::BlankCommand, "Blank SQL command");
  while (Lexer->NextCommand()) {
    Command.reset();
    Command = MakeSQLStatement(*Lexer, Query);
    Command->Parse();
    const int64_t Rows = Command->Execute();
    RowsAffectedTotal += Rows;
    if (CommandDone) CommandDone(*Command, Rows);
  }
  if (!Command || !Command->HasResultSet()) return nullptr;
  return Command->TakeResultCursor();
}

}  // namespace vev
