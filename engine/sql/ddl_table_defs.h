// TVEVDDLTableDefs: the engine definitions of a table being made, with the constraints that keep them.
//
// A NOT NULL column gets a not-null constraint, and every unique or primary
// index the constraint that makes the engine refuse duplicates. Keys that
// columns declare are named "C_PK" and "C_Unique" followed by their columns.
#pragma once

#include <string>
#include <vector>

#include "engine/meta/def_lists.h"
#include "engine/sql/sql_field_def.h"

namespace vev {

class TVEVDDLTableDefs {
 public:
  explicit TVEVDDLTableDefs(std::string TableName) : TableName(std::move(TableName)) {}

  // A declared column: its field, its not-null constraint and a UNIQUE
  // column's index. A PRIMARY KEY column is left to AddPrimaryKey.
  void AddColumn(const TSQLFieldDef& Def);
  // A field kept as it is defined.
  void AddField(const TVEVFieldDef& Field, bool NotNull);
  // The table's one primary key; PrimaryKeyTwice when it has another one
  // already (the same key again changes nothing).
  void AddPrimaryKey(const std::vector<TVEVIndexColumn>& Columns);
  // An index under Name (a name in use gets a number appended).
  void AddIndex(const std::string& Name, const std::vector<TVEVIndexColumn>& Columns, bool Unique, bool Primary);
  // An index the statement names; IndexTwice when the name is taken.
  void AddNamedIndex(const std::string& Name, const std::vector<TVEVIndexColumn>& Columns, bool Unique);
  // A check constraint kept from an existing table.
  void AddCheck(const TVEVConstraintDef& Check);
  // What the engine would only find later: key columns that are no fields
  // (KeyField, "Field '%s' not found"), and BLOB compression without a level.
  void Check(int32_t KeyFieldCode) const;

  const TVEVIndexDef* PrimaryKey() const;

  const std::string TableName;
  TVEVFieldDefs Fields;
  TVEVIndexDefs Indexes;
  TVEVConstraintDefs Constraints;
};

}  // namespace vev
