// TVEVSQLResultRows: reading any result cursor of a statement row by row, each column as an engine value.
#pragma once

#include <cstdint>
#include <string>

#include "engine/table/record_row_source.h"
#include "engine/value/data_types.h"

namespace vev {

class TVEVLocalCursor;
class TVEVVariant;

class TVEVSQLResultRows {
 public:
  // The cursor must be open and outlive the reader.
  explicit TVEVSQLResultRows(TVEVLocalCursor& Cursor);
  ~TVEVSQLResultRows();
  TVEVSQLResultRows(const TVEVSQLResultRows&) = delete;
  TVEVSQLResultRows& operator=(const TVEVSQLResultRows&) = delete;

  int32_t ColumnCount() const;
  const std::string& ColumnName(int32_t Column) const;
  TDataType ColumnType(int32_t Column) const;

  // First and Next answer whether a row is current.
  bool First();
  bool Next();
  bool Eof() const { return AtEnd; }
  // A column of the current row (a BLOB as a copy of its bytes); 10005 for
  // a column outside the result, 30800 without a current row.
  void GetValue(int32_t Column, TVEVVariant& Value);

 private:
  bool Fetch();
  void ReleaseRowBlobs();

  TVEVLocalCursor& Cursor;
  uint8_t* Buffer = nullptr;
  TVEVRecordRowSource Reader;
  bool AtEnd = true;
};

}  // namespace vev
