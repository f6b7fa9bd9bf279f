// An owned copy of one row's values, and the row comparisons the operators share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/expr_sources.h"
#include "engine/value/variant.h"

namespace vev {

class TVEVAORow {
 public:
  explicit TVEVAORow(int32_t Count = 0) { Resize(Count); }
  void Resize(int32_t Count);
  int32_t Count() const { return static_cast<int32_t>(Values.size()); }
  // Copies the columns of Source's current row (Columns: which ones, in order; empty: all).
  void CopyFrom(TVEVRowSource& Source, const std::vector<int32_t>& Columns = {});
  TVEVVariant& operator[](int32_t i) { return *Values[static_cast<size_t>(i)]; }
  const TVEVVariant& operator[](int32_t i) const { return *Values[static_cast<size_t>(i)]; }
  bool Matched = false;

 private:
  std::vector<std::unique_ptr<TVEVVariant>> Values;
};

// One of the six comparison codes of Left against Right. A pair that cannot be
// compared raises "Cannot compare values for fields: %s, %s. Error: %s" with
// Code and the two column names.
int32_t CompareForOperator(const TVEVVariant& Left, const TVEVVariant& Right, int32_t Code,
                           const std::string& LeftName, const std::string& RightName);

// Reads the current value of a column into a reusable variant: the usual way
// operators read their inputs.
class TVEVColumnReader {
 public:
  const TVEVVariant& Read(TVEVRowSource& Source, int32_t Column) {
    Source.GetColumnValue(Column, Value);
    return Value;
  }

 private:
  TVEVVariant Value;
};

}  // namespace vev
