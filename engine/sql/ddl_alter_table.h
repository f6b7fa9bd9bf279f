// ALTER TABLE table ADD | DROP | MODIFY [COLUMN] ..., restructuring the table.
#pragma once

#include <string>
#include <vector>

#include "engine/meta/def_lists.h"
#include "engine/sql/ddl_table_manipulation.h"

namespace vev {

class TVEVDDLTableDefs;

class TVEVDDLAlterTable : public TVEVDDLTableManipulation {
 public:
  // Unchanged: ADD IF NOT EXISTS of a column that is there.
  enum class TAction { Add, Drop, Modify, Unchanged };

  using TVEVDDLTableManipulation::TVEVDDLTableManipulation;
  void Parse() override;
  int64_t Execute() override;

 private:
  // The table as it is now.
  struct TCurrent {
    TVEVFieldDefs Fields;
    TVEVIndexDefs Indexes;
    TVEVConstraintDefs Constraints;
  };

  void ParseAction();
  void ReadCurrent(TCurrent& Current);
  // Refuses unknown dropped or modified columns and added ones that exist;
  // false when nothing is left to change.
  bool CheckChanges(const TCurrent& Current);
  void BuildDefs(const TCurrent& Current, TVEVDDLTableDefs& Defs) const;
  const TSQLFieldDef* ModifiedColumn(const std::string& Name) const;
  bool IsDropped(const std::string& Name) const;

  TAction Action = TAction::Add;
  // The action of each entry of Fields.
  std::vector<TAction> FieldActions;
  std::vector<std::string> DroppedColumns;
};

}  // namespace vev
