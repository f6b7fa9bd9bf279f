// An operator's rows read ascending on some of its columns: a table through an index, anything else through a sorted temporary table.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/sql/ao_result_table.h"
#include "engine/sql/relational_operator.h"

namespace vev {

// Also a row source with the input's columns, for expressions that read the ordered rows.
class TVEVAOOrderedInput : public TVEVRowSource {
 public:
  // Input must be open. Keys: its columns to order on (empty: all). Needed:
  // the columns that will be read (empty: all); a copy keeps only those
  // (and the keys), the others read as nulls.
  TVEVAOOrderedInput(TVEVAOContext& Context, TVEVAO& Input, std::vector<int32_t> Keys,
                     std::vector<int32_t> Needed = {});
  bool First();
  bool Next();
  bool Eof() const { return AtEnd; }
  // The current row, with the input's columns.
  TVEVRowSource& Row() { return Table ? static_cast<TVEVRowSource&>(*this) : static_cast<TVEVRowSource&>(Input); }
  // The sort key of the current row, when the rows were sorted by keys.
  bool HasKeys() const { return Table && Table->HasKeys(); }
  std::string_view CurrentKey() const { return Table->CurrentKey(); }

  int32_t ColumnCount() const override { return Input.ColumnCount(); }
  std::string_view ColumnName(int32_t Column) const override { return Input.ColumnName(Column); }
  std::string_view ColumnQualifier(int32_t Column) const override { return Input.ColumnQualifier(Column); }
  TBaseDataType ColumnType(int32_t Column) const override { return Input.ColumnType(Column); }
  void GetColumnValue(int32_t Column, TVEVVariant& Value) override;

 private:
  TVEVAO& Input;
  // The copy's column of each input column; -1 for one not copied.
  std::vector<int32_t> CopiedAs;
  std::unique_ptr<TVEVAOResultTable> Table;
  bool AtEnd = true;
};

}  // namespace vev
