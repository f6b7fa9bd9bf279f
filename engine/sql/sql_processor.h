// TVEVSQLProcessor: runs an SQL text command by command and hands over the last command's result.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/expr/lexer.h"
#include "engine/expr/sql_params.h"
#include "engine/sql/sql_command.h"
#include "engine/sql/sql_query.h"

namespace vev {

class TVEVLocalCursor;

class TVEVSQLProcessor {
 public:
  explicit TVEVSQLProcessor(TVEVSQLQuery& Query);
  ~TVEVSQLProcessor();
  TVEVSQLProcessor(const TVEVSQLProcessor&) = delete;
  TVEVSQLProcessor& operator=(const TVEVSQLProcessor&) = delete;

  // The values of the text's parameters, filled by the caller before Execute.
  TVEVSQLParams& Params() { return ParamList; }
  void SetSQLText(std::string Text) { SQLText = std::move(Text); }
  const std::string& GetSQLText() const { return SQLText; }

  // Called after each command has run, with the rows it affected; it may
  // take the command's result cursor (Execute then returns none for it).
  using TCommandDone = std::function<void(TVEVSQLCommand& Command, int64_t RowsAffected)>;
  void SetCommandDone(TCommandDone Done) { CommandDone = std::move(Done); }

  // Lexes the text and runs every command in turn; an error ends the run
  // with the commands before it done. Returns the last command's result
  // cursor on its first row, or nullptr when it has no result set. The
  // cursor reads what the processor keeps: free it before the next Execute
  // or the processor.
  std::unique_ptr<TVEVLocalCursor> Execute();
  // The rows affected by the last run, summed over its commands; -1 before a run.
  int64_t RowsAffected() const { return RowsAffectedTotal; }
  // The statement of the last command, kept until the next run.
  TVEVSQLCommand* LastCommand() const { return Command.get(); }

 private:
  TVEVSQLQuery& Query;
  TVEVSQLParams ParamList;
  std::string SQLText;
  TCommandDone CommandDone;
  // The statement is declared after the lexer so that it goes first: it
  // holds a reference to the lexer.
  std::unique_ptr<TVEVLexer> Lexer;
  std::unique_ptr<TVEVSQLCommand> Command;
  // -1 until a run: unknown.
  int64_t RowsAffectedTotal = -1;
};

// Builds the statement object for the lexer's current command, chosen by its
// first token (which stays current), without parsing it.
std::unique_ptr<TVEVSQLCommand> MakeSQLStatement(TVEVLexer& Lexer, TVEVSQLQuery& Query);

}  // namespace vev
