// A row source made of named columns holding one row, and a readable form of values.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/code_page.h"
#include "engine/base/converts.h"
#include "engine/expr/expr_sources.h"
#include "engine/expr/expression.h"
#include "engine/expr/sql_names.h"
#include "engine/value/variant.h"

namespace vev::test {

class TTestRows : public TVEVRowSource {
 public:
  // A column and its value in the row (null until set).
  TVEVVariant& Add(const std::string& Name, TBaseDataType Type, const std::string& Qualifier = "") {
    Columns.push_back({Qualifier, Name, Type, std::make_unique<TVEVVariant>(Type)});
    return *Columns.back().Value;
  }
  TVEVVariant& operator[](const std::string& Name) {
    for (auto& Column : Columns)
      if (SameSQLName(Column.Name, Name)) return *Column.Value;
    throw std::out_of_range(Name);
  }

  int32_t ColumnCount() const override { return static_cast<int32_t>(Columns.size()); }
  std::string_view ColumnName(int32_t Column) const override { return Columns[Column].Name; }
  std::string_view ColumnQualifier(int32_t Column) const override { return Columns[Column].Qualifier; }
  TBaseDataType ColumnType(int32_t Column) const override { return Columns[Column].Type; }
  // The row's bytes are referenced, as a cursor does.
  void GetColumnValue(int32_t Column, TVEVVariant& Value) override { Value.Assign(*Columns[Column].Value, false); }

 private:
  struct TColumn {
    std::string Qualifier, Name;
    TBaseDataType Type;
    std::unique_ptr<TVEVVariant> Value;
  };
  std::vector<TColumn> Columns;
};

// NULL, TRUE / FALSE, numbers as "%.15g", dates as YYYY-MM-DD [HH:MM:SS],
// times as HH:MM:SS, texts as UTF-8, BLOBs as their bytes.
inline std::string Show(const TVEVVariant& Value) {
  if (Value.IsNull()) return "NULL";
  char Buffer[64];
  const TBaseDataType Type = Value.BaseType();
  if (Type == bdtLogical) return Value.AsLogical() ? "TRUE" : "FALSE";
  if (IsIntegerBaseType(Type)) return std::to_string(Value.AsLargeInt());
  if (IsNumericBaseType(Type)) {
    std::snprintf(Buffer, sizeof Buffer, "%.15g", Value.AsFloat());
    return Buffer;
  }
  if (IsDateTimeBaseType(Type)) {
    const TDateParts P = DecodeDateTime(Value.AsDateTime());
    if (Type == bdtTime) {
      std::snprintf(Buffer, sizeof Buffer, "%02d:%02d:%02d", P.Hour, P.Minute, P.Second);
    } else if (Type == bdtDate) {
      std::snprintf(Buffer, sizeof Buffer, "%04d-%02d-%02d", P.Year, P.Month, P.Day);
    } else {
      std::snprintf(Buffer, sizeof Buffer, "%04d-%02d-%02d %02d:%02d:%02d", P.Year, P.Month, P.Day, P.Hour,
                    P.Minute, P.Second);
    }
    return Buffer;
  }
  if (Type == bdtBlob) return std::string(reinterpret_cast<const char*>(Value.Data()), Value.DataSize() - 1);
  if (Value.IsWideText()) return Utf16ToUtf8(Value.AsWideString());
  return Win1252ToUtf8(Value.AsString());
}

// The value of Text over Rows, shown.
inline std::string ValueOf(const std::string& Text, TVEVRowSource& Rows, TVEVQueryServices* Query = nullptr) {
  auto Expression = ParseExpressionText(Text, false, Query);
  Expression->Bind(&Rows);
  return Show(Expression->Evaluate());
}

}  // namespace vev::test
