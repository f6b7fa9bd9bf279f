// TVEVSQLCursorCommand: the part of the statements with a result set: contexts, ORDER BY, result cursor.
//
// A statement that runs on its own (the processor's, or a subquery's) is the
// root of what it parses: derived tables and the blocks of a union build
// their operators with the root's contexts, so that one context serves each
// database the statement reads. The root frees the operator tree, then the
// contexts, before anything it parsed goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/session/local_cursor.h"
#include "engine/sql/ao_context.h"
#include "engine/sql/ao_correlated_filter.h"
#include "engine/sql/ao_result_table.h"
#include "engine/sql/ao_table_expr.h"
#include "engine/sql/relational_operator.h"
#include "engine/sql/sql_command.h"

namespace vev {

class TVEVSQLCursorCommand : public TVEVSQLCommand {
 public:
  using TVEVSQLCommand::TVEVSQLCommand;
  ~TVEVSQLCursorCommand() override;

  // The operator tree of what Parse read, built once (it takes the parsed
  // expressions over). Root provides the contexts.
  virtual std::unique_ptr<TVEVAO> BuildTree(TVEVSQLCursorCommand& Root) = 0;
  // The names of the result's columns as far as the parsed text tells them
  // (empty when it does not, as for a union by corresponding columns).
  virtual std::vector<std::string> ResultNames() const = 0;

  // The context of the operators that read a session's tables (nullptr: the
  // query's database); one per session, kept by the root.
  TVEVAOContext& ContextFor(TVEVLocalSession* Session);

  // For a subquery: the enclosing query's row, shared by all its parts.
  void SetOuterRow(TVEVOuterRow* Row) { Outer = Row; }
  TVEVOuterRow* OuterRow() const { return Outer; }

  bool HasResultSet() const override { return ResultCursor != nullptr; }
  std::unique_ptr<TVEVLocalCursor> TakeResultCursor() override;

 protected:
  // [ORDER BY column [ASC | DESC] [NOCASE], ...] where a column is a name, a
  // qualified name or a 1-based position.
  std::vector<TVEVSortItem> ParseOrderBy();
  // Column numbers for the names of Items, found in Names ("Column '%s' from
  // ORDER BY clause not found"); without Names the names stay for the
  // operator to find.
  static void ResolveOrderBy(std::vector<TVEVSortItem>& Items, const std::vector<std::string>& Names);

  // Runs Top into a result table and makes the result cursor read it.
  void MaterialiseResult(TVEVAO& Top);
  void SetResultCursor(std::unique_ptr<TVEVLocalCursor> Cursor) { ResultCursor = std::move(Cursor); }
  // The cursor, the result table, the tree and the contexts, in that order;
  // the destructors of derived statements call it before their parts go.
  void ReleaseExecution() noexcept;

  std::unique_ptr<TVEVAO> Tree;

 private:
  TVEVOuterRow* Outer = nullptr;
  std::vector<std::pair<TVEVLocalSession*, std::unique_ptr<TVEVAOContext>>> Contexts;
  std::unique_ptr<TVEVAOResultTable> ResultTable;
  std::unique_ptr<TVEVLocalCursor> ResultCursor;
};

}  // namespace vev
