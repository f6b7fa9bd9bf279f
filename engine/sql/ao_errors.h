// The native error codes of the relational operators, one per raise site.
#pragma once

#include <cstdint>

namespace vev::AOError {

// Raised by TVEVAOContext::SessionFor when a table needs the query's database and there is none.
constexpr int32_t CannotOpenTable = 10304;
constexpr int32_t JoinFieldsSameTable = 10305;
constexpr int32_t InvalidJoinField = 10306;
constexpr int32_t JoinListLengths = 10307;
constexpr int32_t JoinCompare = 10308;
constexpr int32_t InvalidGroupField = 10309;
// Raised when a select item that is a single field is not in the GROUP BY list;
// ExpressionNotGrouped covers other items and HAVING.
constexpr int32_t FieldNotGrouped = 10310;
constexpr int32_t ExpressionNotGrouped = 10311;
constexpr int32_t FieldNotInTable = 10312;
constexpr int32_t InvalidOrderByNumber = 10313;
constexpr int32_t InvalidFieldNumber = 10314;
constexpr int32_t FieldNotFound = 10315;
constexpr int32_t InvalidFieldLink = 10316;
constexpr int32_t InvalidTableReference = 10317;
constexpr int32_t HiddenField = 10318;
constexpr int32_t UnionCompare = 10319;
// Raised when comparing a row's group values to the current group's fails.
constexpr int32_t GroupCompare = 10320;
constexpr int32_t UnionColumnCount = 10324;
constexpr int32_t SortCompare = 10325;
constexpr int32_t InvalidUnionType = 10336;

}  // namespace vev::AOError
