// TVEVAOTable: the leaf of an operator tree, one base table on disk or in memory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/relational_operator.h"
#include "engine/table/record_row_source.h"

namespace vev {

class TVEVLocalCursor;

class TVEVAOTable : public TVEVAO {
 public:
  // Alias qualifies the columns ("" : the table name). InMemory reads the
  // table of the "MEMORY" database.
  TVEVAOTable(TVEVAOContext& Context, std::string TableName, std::string Alias = "", bool InMemory = false);
  ~TVEVAOTable() override;

  // The condition narrows the table's own rows: through an index range
  // where an index serves it, else as a filter of the cursor.
  void SetCondition(std::unique_ptr<TVEVExpression> Condition) override;
  // Reads the rows ascending on Columns (an index of the table that serves
  // them, else a temporary index, which closing deletes again). Requires an
  // open table.
  void SetOrder(const std::vector<int32_t>& Columns, const std::vector<bool>& Descending = {},
                const std::vector<bool>& NoCase = {});

  // Whether an index of the table serves SetOrder on Columns (ascending, with case).
  bool HasIndexFor(const std::vector<int32_t>& Columns) const;

  void GetColumnValue(int32_t Column, TVEVVariant& Value) override;
  const std::string& TableName() const { return Name; }
  const std::string& Alias() const { return AliasName; }
  bool InMemory() const { return Memory; }

 protected:
  void DoOpen() override;
  void DoClose() override;
  bool DoFirst() override;
  bool DoNext() override;

 private:
  void OpenCursor();
  // Lets go of the BLOB values the current row loaded (a disk table keeps
  // them attached to the record buffer until then).
  void ReleaseRowBlobs();
  void ReleaseCursor() noexcept;

  const std::string Name;
  const std::string AliasName;
  const bool Memory;
  std::unique_ptr<TVEVLocalCursor> Cursor;
  uint8_t* Buffer = nullptr;
  TVEVRecordRowSource Reader;
  std::unique_ptr<TVEVExpression> Condition;
  // A temporary index SetOrder had built, deleted when the table closes.
  std::string MadeIndex;
};

}  // namespace vev
