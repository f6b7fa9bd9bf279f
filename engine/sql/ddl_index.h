// CREATE [UNIQUE] INDEX name ON table (columns) and DROP INDEX table.name.
#pragma once

#include <string>
#include <vector>

#include "engine/sql/ddl_command.h"

namespace vev {

class TVEVDDLCreateIndex : public TVEVDDLCommand {
 public:
  using TVEVDDLCommand::TVEVDDLCommand;
  void Parse() override;
  int64_t Execute() override;

 private:
  TVEVTableReference TableRef;
  std::string IndexName;
  bool Unique = false;
  std::vector<TVEVIndexColumn> Columns;
};

class TVEVDDLDropIndex : public TVEVDDLCommand {
 public:
  using TVEVDDLCommand::TVEVDDLCommand;
  void Parse() override;
  int64_t Execute() override;

 private:
  TVEVTableReference TableRef;
  std::string IndexName;
};

}  // namespace vev
