// INSERT INTO table [(column, ...)] VALUES (value, ...)[, (value, ...)]... or followed by a query.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/sql_command.h"

namespace vev {

class TVEVDMLTarget;
class TVEVInsertQueryRows;
class TField;

class TVEVSQLInsert : public TVEVSQLCommand {
 public:
  using TVEVSQLCommand::TVEVSQLCommand;
  ~TVEVSQLInsert() override;
  void Parse() override;
  // Appends the rows; returns their number.
  int64_t Execute() override;

 private:
  // One value of a VALUES row, as written.
  struct TValue {
    std::unique_ptr<TVEVExpression> Expression;
    // A parameter the caller never gave a value (not even a null).
    bool UndefinedParameter = false;
  };
  struct TValueRow {
    std::vector<TValue> Values;
    // Where the row's "(" stands, for a count that does not fit the table.
    int32_t Line = 0;
    int32_t Column = 0;
  };

  void ParseColumnList();
  void ParseValueRows();
  TValue ParseOneValue();
  void ParseQuery();
  // The fields the Count values of a row go to: the column list's, or the
  // table's first Count. 20259, placed at Line and Column, when they differ.
  std::vector<TField*> TargetFields(TVEVDMLTarget& Target, int32_t Count, int32_t Line, int32_t Column) const;
  int64_t InsertValueRows(TVEVDMLTarget& Target);
  int64_t InsertQueryRows(TVEVDMLTarget& Target, TVEVInsertQueryRows& Rows);

  TVEVTableReference Reference;
  std::vector<std::string> ColumnNames;
  std::vector<TValueRow> Rows;
  // INSERT ... query: the query expression statement, and where it starts.
  std::unique_ptr<TVEVSQLCommand> QueryStatement;
  int32_t QueryLine = 0;
  int32_t QueryColumn = 0;
};

}  // namespace vev
