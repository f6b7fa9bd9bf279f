// UPDATE table SET column = value [, column = value]... [WHERE condition].
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/sql_command.h"

namespace vev {

class TVEVSQLUpdate : public TVEVSQLCommand {
 public:
  using TVEVSQLCommand::TVEVSQLCommand;
  ~TVEVSQLUpdate() override;
  void Parse() override;
  // Changes the rows that satisfy the condition; returns their number.
  int64_t Execute() override;

 private:
  struct TAssignment {
    std::string ColumnName;
    // Reads the row's values as they were before the statement changed it.
    std::unique_ptr<TVEVExpression> Value;
  };

  TVEVTableReference Reference;
  std::vector<TAssignment> Assignments;
  std::unique_ptr<TVEVExpression> Condition;
};

}  // namespace vev
