// TVEVInsertQueryRows: the rows of the query of INSERT ... SELECT, kept in a temporary table before the first insert.
//
// A query over the very table the rows go to may read that table directly;
// keeping its rows first means the insert never feeds the query its own new
// rows, and the query's cursors are closed before the table changes.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/table/record_row_source.h"

namespace vev {

class TVEVLocalCursor;
class TVEVLocalSession;
class TVEVVariant;

class TVEVInsertQueryRows {
 public:
  // Copies every row Result shows (from its first, wherever it stands) into
  // a new table named "TmpTableForInsert" and a unique suffix in Session's
  // database. Session must outlive this object.
  TVEVInsertQueryRows(TVEVLocalCursor& Result, TVEVLocalSession& Session);
  // Deletes the table; never throws.
  ~TVEVInsertQueryRows();
  TVEVInsertQueryRows(const TVEVInsertQueryRows&) = delete;
  TVEVInsertQueryRows& operator=(const TVEVInsertQueryRows&) = delete;

  int32_t ColumnCount() const { return Columns; }
  int64_t RowCount() const { return Rows; }
  // Moves to the next kept row (the first one after construction); false
  // after the last.
  bool Next();
  // The column's value in the current row; valid until Next.
  void GetValue(int32_t Column, TVEVVariant& Value);

 private:
  void CreateKeptTable(const TVEVLocalCursor& Result);
  void CopyRows(TVEVLocalCursor& Result);
  void Release() noexcept;

  std::unique_ptr<TVEVLocalCursor> Kept;
  uint8_t* Buffer = nullptr;
  TVEVRecordRowSource Reader;
  int32_t Columns = 0;
  int64_t Rows = 0;
};

}  // namespace vev
