// The row source of a cursor's expressions: the columns of a table, read from one record buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/expr/expr_sources.h"

namespace vev {

class TVEVTableData;

// Column i is field i of the table. Expressions bound here read whichever
// record buffer Record names at the time they are evaluated, so one binding
// serves every record a search checks.
class TVEVRecordRowSource : public TVEVRowSource {
 public:
  // The table's fields become the columns, qualified by Qualifier (the table
  // name or an alias). Table must outlive the binding.
  void Attach(TVEVTableData* Table, std::string Qualifier);

  int32_t ColumnCount() const override;
  std::string_view ColumnName(int32_t Column) const override;
  std::string_view ColumnQualifier(int32_t Column) const override;
  TBaseDataType ColumnType(int32_t Column) const override;
  // A reference to the field's bytes in Record (a BLOB field: a copy of its
  // value). Throws 30800 without a record or a table, 30801 for a column
  // that is not a field.
  void GetColumnValue(int32_t Column, TVEVVariant& Value) override;

  // The memory record buffer columns are read from.
  uint8_t* Record = nullptr;

 private:
  TVEVTableData* Table = nullptr;
  std::string Qualifier;
};

}  // namespace vev
