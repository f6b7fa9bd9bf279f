/*
 * Turns a statement's result into printable text. A result set is read once through First and
 * Next. It becomes either an ordered JSON object of column names and row arrays, or a grid of
 * cells. For the grid, every width is measured before any line is written, since each column is as
 * wide as its widest cell or header. Column names are converted from Windows-1252, and values come
 * from SQLValueJson or SQLValueText.
 */
#include "tools/vev/sql_result_printer.h"

#include <algorithm>
#include <vector>

#include "engine/base/code_page.h"
#include "engine/sql/sql_result_rows.h"
#include "engine/value/data_types.h"
#include "engine/value/variant.h"
#include "tools/vev/json_text.h"
#include "tools/vev/sql_value_text.h"

namespace vevtool {

namespace {

// Characters as a terminal shows them: UTF-8 continuation bytes take no room.
size_t DisplayWidth(const std::string& Text) {
  // Counts the bytes whose top two bits are not 10, so "é" (two bytes) counts as 1; a double-width
  // character still counts as 1.
  return static_cast<size_t>(
      std::count_if(Text.begin(), Text.end(), [](char C) { return (static_cast<unsigned char>(C) & 0xC0) != 0x80; }));
}

std::string Pad(const std::string& Text, size_t Width, bool Right) {
  // std::min keeps the subtraction from wrapping when the text is already wider than Width.
  const std::string Blanks(Width - std::min(Width, DisplayWidth(Text)), ' ');
  return Right ? Blanks + Text : Text + Blanks;
}

std::string JsonResult(vev::TVEVSQLResultRows& Rows) {
  nlohmann::ordered_json Result;
  Result["columns"] = nlohmann::ordered_json::array();
  for (int32_t C = 0; C < Rows.ColumnCount(); ++C)
    Result["columns"].push_back(vev::Win1252ToUtf8(Rows.ColumnName(C)));
  Result["rows"] = nlohmann::ordered_json::array();
  vev::TVEVVariant Value;
  for (bool Found = Rows.First(); Found; Found = Rows.Next()) {
    nlohmann::ordered_json Row = nlohmann::ordered_json::array();
    for (int32_t C = 0; C < Rows.ColumnCount(); ++C) {
      Rows.GetValue(C, Value);
      Row.push_back(SQLValueJson(Value));
    }
    Result["rows"].push_back(std::move(Row));
  }
  return JsonLine(Result) + "\n";
}

std::string TableResult(vev::TVEVSQLResultRows& Rows) {
  const auto Columns = static_cast<size_t>(Rows.ColumnCount());
  std::vector<std::string> Header;
  std::vector<size_t> Widths;
  std::vector<bool> Right;
  for (int32_t C = 0; C < Rows.ColumnCount(); ++C) {
    Header.push_back(vev::Win1252ToUtf8(Rows.ColumnName(C)));
    Widths.push_back(DisplayWidth(Header.back()));
    // Numeric columns are right-aligned, judged by the column's declared type.
    Right.push_back(vev::IsNumericBaseType(vev::GetBaseDataType(Rows.ColumnType(C))));
  }
  std::vector<std::vector<std::string>> Cells;
  vev::TVEVVariant Value;
  for (bool Found = Rows.First(); Found; Found = Rows.Next()) {
    std::vector<std::string> Row;
    for (size_t C = 0; C < Columns; ++C) {
      Rows.GetValue(static_cast<int32_t>(C), Value);
      Row.push_back(SQLValueText(Value));
      Widths[C] = std::max(Widths[C], DisplayWidth(Row.back()));
    }
    Cells.push_back(std::move(Row));
  }
  auto Line = [&](const std::vector<std::string>& Row, bool IsHeader) {
    std::string Out;
    for (size_t C = 0; C < Columns; ++C)
      Out += (C ? " | " : " ") + Pad(Row[C], Widths[C], Right[C] && !IsHeader);
    return Out + "\n";
  };
  std::string Out = Line(Header, true);
  // The rule matches the cell lines: widths 2 and 5 give "----+-------" under " id | name ".
  for (size_t C = 0; C < Columns; ++C) Out += (C ? "-+-" : "-") + std::string(Widths[C], '-');
  Out += "-\n";
  for (const auto& Row : Cells) Out += Line(Row, false);
  // One row gives "(1 row)"; zero or several give "(N rows)".
  Out += "(" + std::to_string(Cells.size()) + (Cells.size() == 1 ? " row)\n" : " rows)\n");
  return Out;
}

}  // namespace

std::string ResultSetText(vev::TVEVSQLResultRows& Rows, bool Json) {
  return Json ? JsonResult(Rows) : TableResult(Rows);
}

std::string RowsAffectedText(int64_t Count, bool Json) {
  if (Json) return JsonLine(nlohmann::ordered_json{{"rows_affected", Count}}) + "\n";
  return std::to_string(Count) + (Count == 1 ? " row affected\n" : " rows affected\n");
}

}  // namespace vevtool
