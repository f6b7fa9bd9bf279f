// START TRANSACTION, COMMIT [WORK] [FLUSH] and ROLLBACK [WORK] on the query's database.
#pragma once

#include "engine/sql/sql_command.h"

namespace vev {

class TVEVSQLStartTransaction : public TVEVSQLCommand {
 public:
  using TVEVSQLCommand::TVEVSQLCommand;
  void Parse() override;
  int64_t Execute() override;
};

class TVEVSQLCommit : public TVEVSQLCommand {
 public:
  using TVEVSQLCommand::TVEVSQLCommand;
  void Parse() override;
  int64_t Execute() override;
  bool Flush() const { return FlushRequested; }

 private:
  bool FlushRequested = false;
};

class TVEVSQLRollback : public TVEVSQLCommand {
 public:
  using TVEVSQLCommand::TVEVSQLCommand;
  void Parse() override;
  int64_t Execute() override;
};

}  // namespace vev
