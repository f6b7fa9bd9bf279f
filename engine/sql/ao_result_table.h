// A temporary table that holds what an operator materialises, read back in insert order or in the order of a temporary index.
//
// The table lives in the "TEMP" database under the name "TEMPORARY_TABLE_"
// and a GUID; its sort indexes are the session's temporary indexes
// ("TEMPORARY_INDEX_" and a GUID). The destructor deletes the table and with
// it the indexes, on every path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/ao_column.h"
#include "engine/sql/ao_context.h"
#include "engine/table/record_row_source.h"

namespace vev {

class TVEVLocalCursor;
class TVEVVariant;

constexpr char TemporaryTablePrefix[] = "TEMPORARY_TABLE_";

class TVEVAOResultTable {
 public:
  // Creates the table with one field per column (named F1, F2, ...: column
  // names may repeat).
  TVEVAOResultTable(TVEVAOContext& Context, const std::vector<TVEVAOColumn>& Columns);
  ~TVEVAOResultTable();
  TVEVAOResultTable(const TVEVAOResultTable&) = delete;
  TVEVAOResultTable& operator=(const TVEVAOResultTable&) = delete;

  // Appends the current row of Source: table column i takes Source's column
  // SourceColumns[i] (empty: column i), converted to the column's type.
  void Append(TVEVRowSource& Source, const std::vector<int32_t>& SourceColumns = {});
  // Reads the rows in the order of the columns (0-based), each ascending
  // unless Descending says otherwise, texts without regard to case where
  // NoCase says so.
  void Order(const std::vector<int32_t>& Columns, const std::vector<bool>& Descending = {},
             const std::vector<bool>& NoCase = {});

  bool First();
  bool Next();
  // The current row's columns.
  TVEVRowSource& Row() { return Reader; }
  int64_t RowCount() const { return Rows; }
  const std::string& Name() const { return TableName; }

 private:
  void WriteValue(int32_t Column, const TVEVVariant& Value);

  TVEVAOContext& Context;
  std::vector<TVEVAOColumn> Columns;
  std::string TableName;
  std::unique_ptr<TVEVLocalCursor> Cursor;
  uint8_t* Buffer = nullptr;
  TVEVRecordRowSource Reader;
  int64_t Rows = 0;
};

}  // namespace vev
