// DROP TABLE [IF EXISTS] table, TRUNCATE [TABLE] table and RENAME [TABLE] table TO name.
#pragma once

#include <string>

#include "engine/sql/ddl_table_manipulation.h"

namespace vev {

// Parse must run before Execute, which reads the TableRef and IfExists that Parse fills.
class TVEVDDLDropTable : public TVEVDDLTableManipulation {
 public:
  using TVEVDDLTableManipulation::TVEVDDLTableManipulation;
  void Parse() override;
  int64_t Execute() override;

 private:
  // Set by Parse when IF EXISTS comes before the table name.
  bool IfExists = false;
};

class TVEVDDLTruncateTable : public TVEVDDLTableManipulation {
 public:
  using TVEVDDLTableManipulation::TVEVDDLTableManipulation;
  void Parse() override;
  int64_t Execute() override;
};

class TVEVDDLRenameTable : public TVEVDDLTableManipulation {
 public:
  using TVEVDDLTableManipulation::TVEVDDLTableManipulation;
  void Parse() override;
  int64_t Execute() override;
  // The target name parsed after TO; empty until Parse has run.
  const std::string& NewName() const { return NewTableName; }

 private:
  std::string NewTableName;
};

}  // namespace vev
