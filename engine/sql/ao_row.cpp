/*
 * Implements the owned row copy and the null-aware comparison the operators share. CopyFrom sizes
 * the row through Resize before filling it, and CompareForOperator raises failed comparisons under
 * the caller's own error code.
 */
#include "engine/sql/ao_row.h"

#include "engine/base/vev_exception.h"
#include "engine/value/value_compare.h"

namespace vev {

// The variants sit behind pointers, so growing the row leaves existing values at their addresses.
void TVEVAORow::Resize(int32_t Count) {
  while (static_cast<int32_t>(Values.size()) < Count) Values.push_back(std::make_unique<TVEVVariant>());
  Values.resize(static_cast<size_t>(Count));
}

void TVEVAORow::CopyFrom(TVEVRowSource& Source, const std::vector<int32_t>& Columns) {
  const int32_t Count = Columns.empty() ? Source.ColumnCount() : static_cast<int32_t>(Columns.size());
  Resize(Count);
  TVEVVariant Value;
  for (int32_t i = 0; i < Count; ++i) {
    Source.GetColumnValue(Columns.empty() ? i : Columns[static_cast<size_t>(i)], Value);
    Values[static_cast<size_t>(i)]->Assign(Value, true);
  }
  // Every copy clears Matched, whatever the previous row had set.
  Matched = false;
}

int32_t CompareForOperator(const TVEVVariant& Left, const TVEVVariant& Right, int32_t Code,
                           const std::string& LeftName, const std::string& RightName) {
  try {
    if (Left.IsNull() || Right.IsNull()) {
      // Nulls never reach Compare: each null case returns a code of its own.
      if (Left.IsNull() && Right.IsNull()) return 5;
      return Left.IsNull() ? 3 : 4;
    }
    return Left.Compare(Right, true, false, false);
  } catch (const EVEVException& Error) {
    throw EVEVException(Code, "Cannot compare values for fields: %s, %s. Error: %s",
                        {LeftName, RightName, Error.GetMessage()});
  }
}

}  // namespace vev
