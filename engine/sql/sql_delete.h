// DELETE FROM table [WHERE condition].
#pragma once

#include <cstdint>
#include <memory>

#include "engine/sql/sql_command.h"

namespace vev {

class TVEVSQLDelete : public TVEVSQLCommand {
 public:
  using TVEVSQLCommand::TVEVSQLCommand;
  ~TVEVSQLDelete() override;
  void Parse() override;
  // Deletes the rows that satisfy the condition; returns their number.
  int64_t Execute() override;

 private:
  TVEVTableReference Reference;
  std::unique_ptr<TVEVExpression> Condition;
};

}  // namespace vev
