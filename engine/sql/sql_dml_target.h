// TVEVDMLTarget: the table an INSERT, UPDATE or DELETE changes, and the batch its changes form.
//
// Rows change through a table component, so that BLOB values, auto-increment
// fields, defaults and constraints behave exactly as for any other client.
// Outside a transaction the changes of one statement form a batch of the
// engine cursor: they are committed together by Commit, and a statement that
// fails half-way (a constraint violation in its fifth row) leaves the table
// as it was. Inside a transaction the rows changed before the failure stay
// in the transaction, for the caller to commit or roll back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/dataset_types.h"
#include "engine/table/record_row_source.h"

namespace vev {

class TField;
class TVEVExpression;
class TVEVLocalCursor;
class TVEVTable;

class TVEVDMLTarget {
 public:
  // Opens Table (closed, named by the statement). Qualifier is the name the
  // statement's expressions may qualify the table's columns with.
  TVEVDMLTarget(std::unique_ptr<TVEVTable> Table, std::string Qualifier);
  // Without Commit: cancels a pending row change and the batch. Closes the
  // table. Never throws.
  ~TVEVDMLTarget();
  TVEVDMLTarget(const TVEVDMLTarget&) = delete;
  TVEVDMLTarget& operator=(const TVEVDMLTarget&) = delete;

  TVEVTable& Table() const { return *TableComponent; }
  TVEVLocalCursor& Cursor() const;
  int32_t FieldCount() const;
  // The field a column name refers to: "Field '%s' not found" when the table has none.
  TField& Field(const std::string& ColumnName) const;
  TField& Field(int32_t Index) const;

  // Binds Expression to the columns of the row being changed (see CurrentRow).
  void BindToRow(TVEVExpression& Expression);
  // The bookmarks of the rows that satisfy Condition (every row without
  // one), in the table's natural order. The cursor's record search finds
  // them, with the help of indexes where the condition allows. Collecting
  // them before the first change keeps a change from moving a row into or
  // out of the set the statement works on.
  std::vector<TBookmark> MatchingRows(TVEVExpression* Condition);
  // Makes the row at Bookmark current; false when it is gone.
  bool GoTo(const TBookmark& Bookmark);
  // Starts editing the current row, and makes its values (as they were) what
  // the bound expressions read.
  void Edit();

  // Starts the batch; the statement's changes follow.
  void Begin();
  // Commits the batch.
  void Commit();

 private:
  std::unique_ptr<TVEVTable> TableComponent;
  const std::string Qualifier;
  TVEVRecordRowSource Row;
  bool Batch = false;
};

}  // namespace vev
