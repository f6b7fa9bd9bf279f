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
  // Input must be open. Keys: its columns to order on (empty: all).
  TVEVAOOrderedInput(TVEVAOContext& Context, TVEVAO& Input, std::vector<int32_t> Keys);
  bool First();
  bool Next();
  bool Eof() const { return AtEnd; }
  // The current row, with the input's columns.
  TVEVRowSource& Row() { return Table ? Table->Row() : static_cast<TVEVRowSource&>(Input); }

  int32_t ColumnCount() const override { return Input.ColumnCount(); }
  std::string_view ColumnName(int32_t Column) const override { return Input.ColumnName(Column); }
  std::string_view ColumnQualifier(int32_t Column) const override { return Input.ColumnQualifier(Column); }
  TBaseDataType ColumnType(int32_t Column) const override { return Input.ColumnType(Column); }
  void GetColumnValue(int32_t Column, TVEVVariant& Value) override { Row().GetColumnValue(Column, Value); }

 private:
  TVEVAO& Input;
  std::unique_ptr<TVEVAOResultTable> Table;
  bool AtEnd = true;
};

}  // namespace vev
