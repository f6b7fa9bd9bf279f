// TVEVDDLCommand: what the table and index definition statements share.
//
// They change tables through the engine cursor (the table component carries
// neither defaults, BLOB and auto-increment settings nor indexes of its own),
// on the session of the referenced database, or on the engine's MEMORY
// database for in-memory tables.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/meta/index_def.h"
#include "engine/sql/sql_command.h"

namespace vev {

class TVEVLocalCursor;
class TVEVLocalSession;

class TVEVDDLCommand : public TVEVSQLCommand {
 public:
  TVEVDDLCommand(TVEVLexer& Lexer, TVEVSQLQuery& Query);
  ~TVEVDDLCommand() override;

 protected:
  bool TakeComma();
  // The ")" that closes a list; "')' or ',' symbol expected, ..." otherwise.
  void ExpectListEnd();
  // "(" column [ASC | DESC] [NOCASE], ... ")"; a missing column name raises
  // NameCode with "Field name expected, ...".
  std::vector<TVEVIndexColumn> ParseIndexColumns(int32_t NameCode);

  // The engine session the referenced table lives in.
  TVEVLocalSession& EngineSessionFor(const TVEVTableReference& Reference);
  // A closed engine cursor on TableName in the referenced table's database.
  std::unique_ptr<TVEVLocalCursor> EngineCursor(const TVEVTableReference& Reference, const std::string& TableName);
  // The same, opened on the table.
  std::unique_ptr<TVEVLocalCursor> OpenEngineCursor(const TVEVTableReference& Reference,
                                                    const std::string& TableName);
  bool TableExists(const TVEVTableReference& Reference, const std::string& TableName);
  // Table definitions change outside transactions only: the engine commits
  // them at once, which would split the transaction.
  void CheckNotInTransaction(const TVEVTableReference& Reference, std::string_view Operation);

 private:
  // The database component of a reference, opened once per statement for
  // another database file however often the statement asks.
  TVEVDatabase& ReferencedDatabase(const TVEVTableReference& Reference);

  std::unique_ptr<TVEVLocalSession> MemorySession;
  std::map<std::string, TVEVDatabase*> OtherDatabases;
};

// Runs Action; an error it raises is raised again as Code with Format
// ("...: '%s'") naming the error's text.
void WrapFailure(int32_t Code, std::string_view Format, const std::function<void()>& Action);

}  // namespace vev
