// Comparison of two raw values of any base data types, with the six result codes.
#pragma once

#include <cstdint>

#include "engine/value/data_types.h"

namespace vev {

// Comparison results. Most callers fold the null codes so that null sorts
// before every value and equals null (FoldNullResult).
constexpr int32_t cmpEqual = 0;
constexpr int32_t cmpLess = 1;
constexpr int32_t cmpGreater = 2;
constexpr int32_t cmpLeftNull = 3;
constexpr int32_t cmpRightNull = 4;
constexpr int32_t cmpBothNull = 5;

// One side of a comparison: the bytes as laid out in a record, their count
// (-1 when the bytes end with their terminator or have their type's width),
// the base type and the null state. Data is only read, never copied, when
// both sides have the same type.
struct TVEVRawValue {
  const void* Data = nullptr;
  int32_t Size = -1;
  TBaseDataType Type = bdtNone;
  bool Null = false;
};

// Compares Left with Right in the user's locale. CharCount limits a text
// comparison to that many characters of each side (-1: the whole text).
// Returns one of the six result codes. Throws EVEVException 30044 for types
// without a common type, 30140 when a side that is not null has no bytes,
// 30047 for a type that has no order, 30051/30052 when a side cannot be
// converted to the common type.
int32_t CompareRawValues(const TVEVRawValue& Left, const TVEVRawValue& Right, bool IgnoreCase, int32_t CharCount);

// As CompareRawValues, as a sign: -1 for less and left null, +1 for greater and
// right null, 0 for equal and both null.
int32_t CompareRawValuesSign(const TVEVRawValue& Left, const TVEVRawValue& Right, bool IgnoreCase,
                             int32_t CharCount);

// Null sorts first and equals null: 3 becomes 1, 4 becomes 2, 5 becomes 0.
constexpr int32_t FoldNullResult(int32_t Result) {
  switch (Result) {
    case cmpLeftNull: return cmpLess;
    case cmpRightNull: return cmpGreater;
    case cmpBothNull: return cmpEqual;
    default: return Result;
  }
}

}  // namespace vev
