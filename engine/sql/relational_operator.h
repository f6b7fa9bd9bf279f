// TVEVAO: the relational operator every node of a query's operator tree is.
//
// An operator shows its output as a list of columns and a row cursor (First,
// Next, Eof). Opening an operator opens its inputs, which it owns; closing or
// destroying it closes them and deletes whatever it materialised. Every
// operator is also a row source, so that expressions bind to its columns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/expr_sources.h"
#include "engine/expr/expression.h"
#include "engine/sql/ao_column.h"
#include "engine/sql/ao_context.h"

namespace vev {

class TVEVAO : public TVEVRowSource {
 public:
  explicit TVEVAO(TVEVAOContext& Context) : Context(Context) {}
  ~TVEVAO() override = default;
  TVEVAO(const TVEVAO&) = delete;
  TVEVAO& operator=(const TVEVAO&) = delete;

  // Builds the output (and the column list); a second Open reopens.
  void Open();
  void Close();
  bool Active() const { return Opened; }

  // The row cursor. First and Next answer whether a row is current.
  bool First();
  bool Next();
  bool Eof() const { return AtEnd; }

  // Limits the output to Count rows from the 1-based row Start (< 1 counts
  // as 1); a negative Count means no limit.
  void SetTopRowCount(int64_t Start, int64_t Count);
  bool HasRowLimit() const { return TopStart > 1 || TopCount >= 0 || RowCondition != nullptr; }
  // A condition the output rows must satisfy, bound to this operator's
  // columns. Table operators answer it from their table; others test it on
  // each row.
  virtual void SetCondition(std::unique_ptr<TVEVExpression> Condition);

  const std::vector<TVEVAOColumn>& Columns() const { return OutputColumns; }
  // The column of that name (ignoring case), qualified by a table name or
  // alias when Qualifier is given; -1 when there is none. A qualifier that
  // names no table of the output raises 10317.
  int32_t FindField(std::string_view Name, std::string_view Qualifier = {}) const;
  // As FindField; 10315 "Cannot find field %s" when there is none.
  int32_t FieldByName(std::string_view Name, std::string_view Qualifier = {}) const;
  // 10314 for a number outside the columns.
  void CheckFieldNo(int32_t FieldNo) const;
  // A shown column's value; 10318 for a hidden one.
  void GetFieldValue(int32_t FieldNo, TVEVVariant& Value);

  // TVEVRowSource.
  int32_t ColumnCount() const override { return static_cast<int32_t>(OutputColumns.size()); }
  std::string_view ColumnName(int32_t Column) const override;
  std::string_view ColumnQualifier(int32_t Column) const override;
  TBaseDataType ColumnType(int32_t Column) const override;

 protected:
  // Opens the inputs and fills OutputColumns.
  virtual void DoOpen() = 0;
  virtual void DoClose() {}
  virtual bool DoFirst() = 0;
  virtual bool DoNext() = 0;

  TVEVAOContext& Context;
  std::vector<TVEVAOColumn> OutputColumns;

 private:
  // Skips rows that fail the condition; answers whether a row is current.
  bool Accept(bool Found);

  bool Opened = false;
  bool AtEnd = true;
  int64_t TopStart = 1;
  int64_t TopCount = -1;
  int64_t Delivered = 0;
  std::unique_ptr<TVEVExpression> RowCondition;
};

// The columns of an input, to be shown again by an operator over it.
std::vector<TVEVAOColumn> PassThroughColumns(const TVEVAO& Input);

// A column with the type of a value computed by an expression: texts get
// room for ComputedTextSize characters.
constexpr int32_t ComputedTextSize = 255;
TVEVAOColumn ComputedColumn(const std::string& Name, TBaseDataType Type);

}  // namespace vev
