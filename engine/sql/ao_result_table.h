// A temporary table that holds what an operator materialises, read back in insert order or sorted.
//
// The table lives in the "TEMP" database under the name "TEMPORARY_TABLE_"
// and a GUID; the destructor deletes it on every path. Sorting reads the sort
// columns of every row once into memory as sort keys (sort_key.h), sorts them
// (equal values keep their insert order) and then reads the rows by number.
// That is several times faster than building a temporary index key by key,
// and orders as such an index would.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/sql/ao_column.h"
#include "engine/sql/ao_context.h"
#include "engine/sql/ao_row.h"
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
  // Announces the order Order will be asked for, before the rows come: the
  // sort keys are then made as the rows are appended, not read back later.
  // DropDuplicateRows (when the columns are all the table's): a row whose
  // key an earlier row has is not stored, where keys can be made.
  void PrepareOrder(const std::vector<int32_t>& Columns, const std::vector<bool>& Descending = {},
                    const std::vector<bool>& NoCase = {}, bool DropDuplicateRows = false);
  // Reads the rows in the order of the columns (0-based), each ascending
  // unless Descending says otherwise, texts without regard to case where
  // NoCase says so.
  void Order(const std::vector<int32_t>& Columns, const std::vector<bool>& Descending = {},
             const std::vector<bool>& NoCase = {});

  bool First();
  bool Next();
  // Whether the rows were sorted by sort keys, and the current row's key
  // (without its row number): two rows' keys are equal when their sort
  // columns compare equal, two nulls included.
  bool HasKeys() const { return SortedByKeys; }
  std::string_view CurrentKey() const;
  // The current row's columns.
  TVEVRowSource& Row() { return Reader; }
  int64_t RowCount() const { return Rows; }
  const std::string& Name() const { return TableName; }

 private:
  void WriteValue(int32_t Column, const TVEVVariant& Value);
  bool Stand(size_t Position);
  // Sorts by the byte strings of sort_key.h; false when a column has none.
  bool SortByKeys(const std::vector<int32_t>& OrderColumns, const std::vector<bool>& Descending,
                  const std::vector<bool>& NoCase);
  // Appends the sort key of the values in Reader's record to KeyArena;
  // false when a value has none. AppendedKey closes it with the row number.
  bool AppendValueKey();
  void AppendedKey(int64_t Row);
  void SortKeyArena();

  TVEVAOContext& Context;
  std::vector<TVEVAOColumn> Columns;
  std::string TableName;
  std::unique_ptr<TVEVLocalCursor> Cursor;
  uint8_t* Buffer = nullptr;
  TVEVRecordRowSource Reader;
  int64_t Rows = 0;
  // The row numbers (0-based) in sorted order; empty: insert order.
  std::vector<int64_t> Sorted;
  size_t Position = 0;
  // The order of PrepareOrder or SortByKeys and the keys made for it: row
  // n's key is KeyArena[KeyOffsets[n], KeyOffsets[n + 1]).
  std::vector<int32_t> KeyColumns;
  std::vector<bool> KeyDescending, KeyNoCase;
  bool KeysValid = false;
  bool SortedByKeys = false;
  bool DropDuplicates = false;
  std::unordered_set<std::string> SeenKeys;
  std::string KeyArena;
  std::vector<size_t> KeyOffsets;
};

}  // namespace vev
