// TVEVAOTableExpr: the select list over an input (projection and computed columns), DISTINCT, ORDER BY and materialisation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/ao_result_table.h"
#include "engine/sql/ao_row.h"
#include "engine/sql/relational_operator.h"

namespace vev {

// One ORDER BY entry: a 1-based column number, or else a column name.
struct TVEVSortItem {
  int32_t ColumnNo = 0;
  std::string Name;
  bool Descending = false;
  // Texts compare without regard to case ("NO_CASE").
  bool NoCase = false;
};

class TVEVAOTableExpr : public TVEVAO {
 public:
  TVEVAOTableExpr(TVEVAOContext& Context, std::unique_ptr<TVEVAO> Input);
  ~TVEVAOTableExpr() override;

  // A select-list entry, bound to the input when the operator opens. A
  // column reference shows the input's column under Name ("": its own
  // name). Without entries the operator shows every input column.
  void AddColumn(std::unique_ptr<TVEVExpression> Expression, std::string Name = "");

  void GetColumnValue(int32_t Column, TVEVVariant& Value) override;
  TVEVAO& Input() const { return *Source; }

  bool Distinct = false;
  // Copy the rows into a result table even without DISTINCT or ORDER BY.
  bool Materialize = false;
  std::vector<TVEVSortItem> SortItems;

 protected:
  void DoOpen() override;
  void DoClose() override;
  bool DoFirst() override;
  bool DoNext() override;

 private:
  struct TItem {
    std::unique_ptr<TVEVExpression> Expression;
    std::string Name;
    int32_t InputColumn = -1;  // a plain column reference
  };
  void BuildColumns();
  // The sort columns (0-based), their directions and case options. 10313.
  void ResolveSort(std::vector<int32_t>& Columns, std::vector<bool>& Descending, std::vector<bool>& NoCase) const;
  void MaterialiseRows(const std::vector<int32_t>& SortColumns, const std::vector<bool>& Descending,
                       const std::vector<bool>& NoCase);
  // Skips rows equal to the previous one (DISTINCT).
  bool SkipDuplicates(bool Found);
  bool SameAsPrevious();

  std::unique_ptr<TVEVAO> Source;
  std::vector<TItem> Items;
  std::unique_ptr<TVEVAOResultTable> Table;
  TVEVAORow Previous;
  bool HasPrevious = false;
  TVEVColumnReader Reader;
};

}  // namespace vev
