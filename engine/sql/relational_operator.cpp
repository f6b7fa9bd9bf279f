/*
 * Shared base behaviour of every query operator: opening and closing around the DoOpen and DoClose
 * hooks, a row cursor that wraps DoFirst and DoNext with an optional row condition and a
 * start/count window, and column lookup by name or number over OutputColumns. Open must come
 * before First and Next, because DoOpen fills OutputColumns and a condition can bind only against
 * them. Delivered counts the rows handed out so that Next stops at TopCount. Two free helpers
 * build column lists for operators that pass an input's columns through or add computed ones.
 */
#include "engine/sql/relational_operator.h"

#include <cctype>

#include "engine/base/vev_exception.h"
#include "engine/sql/ao_errors.h"

namespace vev {

namespace {

// Compares ASCII case-insensitively: equal lengths, then bytes compared after toupper; each byte
// is cast to unsigned char first so that toupper gets a valid argument.
bool SameName(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(A[i])) != std::toupper(static_cast<unsigned char>(B[i])))
      return false;
  return true;
}

}  // namespace

void TVEVAO::Open() {
  if (Opened) Close();
  DoOpen();
  // A condition set before the columns were known binds now.
  if (RowCondition) RowCondition->Bind(this);
  Opened = true;
  // An opened operator sits at end until First positions it on a row.
  AtEnd = true;
}

void TVEVAO::Close() {
  if (!Opened) return;
  Opened = false;
  // The flags are cleared before DoClose, so the operator counts as closed even if DoClose throws.
  AtEnd = true;
  DoClose();
}

void TVEVAO::SetTopRowCount(int64_t Start, int64_t Count) {
  // SetTopRowCount(0, 5) starts at row 1; SetTopRowCount(3, 2) passes over two rows and delivers
  // rows 3 and 4.
  TopStart = Start < 1 ? 1 : Start;
  TopCount = Count;
}

void TVEVAO::SetCondition(std::unique_ptr<TVEVExpression> Condition) {
  if (Condition && Opened) Condition->Bind(this);
  RowCondition = std::move(Condition);
}

bool TVEVAO::Accept(bool Found) {
  while (Found && RowCondition && !RowCondition->IsTrue()) Found = DoNext();
  return Found;
}

bool TVEVAO::First() {
  Delivered = 0;
  // A TopCount of 0 yields no rows without reading the input. With TopStart 3, the loop passes
  // over two more accepted rows, so the window starts at the third row that meets the condition.
  AtEnd = TopCount == 0 || !Accept(DoFirst());
  for (int64_t Skip = 1; Skip < TopStart && !AtEnd; ++Skip) AtEnd = !Accept(DoNext());
  if (!AtEnd) Delivered = 1;
  return !AtEnd;
}

bool TVEVAO::Next() {
  if (AtEnd) return false;
  // Delivered already counts the current row, so with TopCount 2 the second Next call returns
  // false without reading more input.
  if (TopCount >= 0 && Delivered >= TopCount) {
    AtEnd = true;
    return false;
  }
  AtEnd = !Accept(DoNext());
  if (!AtEnd) ++Delivered;
  return !AtEnd;
}

int32_t TVEVAO::FindField(std::string_view Name, std::string_view Qualifier) const {
  // Without a qualifier no table check applies. With one, only columns of that table are compared,
  // and a qualifier that matches no column's table raises an error instead of returning -1.
  bool QualifierKnown = Qualifier.empty();
  for (int32_t i = 0; i < ColumnCount(); ++i) {
    const TVEVAOColumn& Column = OutputColumns[static_cast<size_t>(i)];
    if (!Qualifier.empty()) {
      if (!SameName(Column.TableName, Qualifier)) continue;
      QualifierKnown = true;
    }
    if (SameName(Column.Name, Name)) return i;
  }
  if (!QualifierKnown) {
    // The message names the first column's table, or an empty name when there are no columns.
    const std::string Table = OutputColumns.empty() ? std::string() : OutputColumns.front().TableName;
    throw EVEVException(AOError::InvalidTableReference,
                        "Invalid table name in reference. Table name = %s, table alias = %s, tname = %s",
                        {Table, std::string(Qualifier), std::string(Name)});
  }
  return -1;
}

int32_t TVEVAO::FieldByName(std::string_view Name, std::string_view Qualifier) const {
  const int32_t Found = FindField(Name, Qualifier);
  if (Found < 0) {
    // Shows the name as written, as Qualifier.Name when qualified.
    const std::string Full = Qualifier.empty() ? std::string(Name) : std::string(Qualifier) + "." + std::string(Name);
    throw EVEVException(AOError::FieldNotFound, "Cannot find field %s", {Full});
  }
  return Found;
}

void TVEVAO::CheckFieldNo(int32_t FieldNo) const {
  if (FieldNo < 0 || FieldNo >= ColumnCount())
    throw EVEVException(AOError::InvalidFieldNumber, "Invalid field number - FieldNo = %d, FieldCount = %d",
                        {FieldNo, ColumnCount()});
}

void TVEVAO::GetFieldValue(int32_t FieldNo, TVEVVariant& Value) {
  CheckFieldNo(FieldNo);
  const TVEVAOColumn& Column = OutputColumns[static_cast<size_t>(FieldNo)];
  // Hidden columns stay in the list for lookup, but their values are refused here.
  if (Column.Hidden)
    throw EVEVException(AOError::HiddenField,
                        "Cannot access hidden field: table name = %s, field name = %s, display name = %s, FieldNo = %d",
                        {Column.TableName, Column.Name, Column.DisplayName, FieldNo});
  GetColumnValue(FieldNo, Value);
}

std::string_view TVEVAO::ColumnName(int32_t Column) const {
  CheckFieldNo(Column);
  return OutputColumns[static_cast<size_t>(Column)].Name;
}

std::string_view TVEVAO::ColumnQualifier(int32_t Column) const {
  CheckFieldNo(Column);
  return OutputColumns[static_cast<size_t>(Column)].TableName;
}

TBaseDataType TVEVAO::ColumnType(int32_t Column) const {
  CheckFieldNo(Column);
  return OutputColumns[static_cast<size_t>(Column)].BaseType;
}

std::vector<TVEVAOColumn> PassThroughColumns(const TVEVAO& Input) {
  std::vector<TVEVAOColumn> Columns = Input.Columns();
  // Each copied column records its own position in the input as SourceColumnNo.
  for (size_t i = 0; i < Columns.size(); ++i) Columns[i].SourceColumnNo = static_cast<int32_t>(i);
  return Columns;
}

TVEVAOColumn ComputedColumn(const std::string& Name, TBaseDataType Type) {
  TVEVAOColumn Column;
  Column.Name = Name;
  Column.DisplayName = Name;
  Column.BaseType = Type;
  Column.DataType = GetDataTypeOfBase(Type);
  // Text and byte types get ComputedTextSize (255) as their size; other types keep the default.
  if (IsTextBaseType(Type)) Column.Size = ComputedTextSize;
  if (Type == bdtBytes || Type == bdtVarBytes) Column.Size = ComputedTextSize;
  return Column;
}

}  // namespace vev
