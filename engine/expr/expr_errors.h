// The native error codes of expression parsing and evaluation, and the raise helpers that place a token.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/base/vev_exception.h"

namespace vev {

struct TToken;

namespace ExprError {
constexpr int32_t ParamIndex = 30600;          // "List index out of bounds (%d)"
constexpr int32_t BlankCommand = 30601;        // "Blank SQL command"
constexpr int32_t BooleanExpected = 30602;     // "Boolean expression expected, but '%s' found at line %d, column %d"
constexpr int32_t FieldNotFound = 30603;       // "Field '%s' not found"
constexpr int32_t AmbiguousField = 30604;      // "Ambiguous field reference to '%s'"
constexpr int32_t TokenExpected = 30605;       // "Token '%s' expected, but '%s' found at line %d, column %d"
constexpr int32_t EscapeLength = 30606;        // "Invalid escape character length ..."
constexpr int32_t MissingParenthesis = 30607;  // "Missing symbol ')' at line %d, column %d"
constexpr int32_t ArgumentExpected = 30608;    // "Argument expected for function '%s' at line %d, column %d"
constexpr int32_t NotNumericArgument = 30609;  // "Not numeric argument in numeric operator '%s'"
constexpr int32_t DateFormatExpected = 30610;  // "Const DateFormat string expected, but '%s' found ..."
constexpr int32_t CannotConvert = 30611;       // "Cannot convert an expression to specified type: '%s'"
constexpr int32_t UnsupportedType = 30612;     // "Unsupported data type '%s'"
constexpr int32_t CommaExpected = 30613;       // "comma (\",\") expected but not found at line %d, column %d"
constexpr int32_t CoalesceArguments = 30614;   // "COALESCE arguments are missing at line %d, column %d"
constexpr int32_t CaseInput = 30615;           // "Input expression for CASE function expected, ..."
constexpr int32_t CaseCondition = 30616;       // "Search Condition for CASE function expected, ..."
constexpr int32_t CaseElse = 30617;            // "'Else Result Expression' for CASE function expected, ..."
constexpr int32_t StringArgument = 30618;      // "String argument expected for function '%s', but '%s' found ..."
constexpr int32_t UndeterminedType = 30619;    // "Cannot determine expression type"
constexpr int32_t ValueIsNull = 30620;         // "Value is Null"
constexpr int32_t SubqueryFields = 30621;      // "Subquery must have only one result field, ..."
constexpr int32_t SubqueryNoRow = 30622;       // "Subquery must have one row, but it contains 0 rows"
constexpr int32_t SubqueryRows = 30623;        // "Subquery must have only one row"
constexpr int32_t NotStringArgument = 30624;   // "Not string argument in function '%s'"
constexpr int32_t UnknownOperator = 30625;     // "Unknown operator: '%s'"
constexpr int32_t NotBound = 30626;            // "Dataset and AO not assigned"
constexpr int32_t KeyCount = 30627;            // "Count of FieldNames (%d) not equal counts of KeyValues (%d)"
constexpr int32_t NotAField = 30629;           // "Node is not a field"
constexpr int32_t ExpressionExpected = 30630;  // "Expression expected, but '%s' found at line %d, column %d"
constexpr int32_t UnexpectedEnd = 30631;       // "Unexpected end of SQL command found at line %d, column %d"
constexpr int32_t NoAggregates = 30632;        // an aggregate evaluated where no group is at hand
constexpr int32_t NoQuery = 30633;             // a subquery or LASTAUTOINC where no statement can run it
constexpr int32_t NoRowCounter = 30634;        // ROWNUM where no result rows are counted
constexpr int32_t UnexpectedToken = 30635;     // "Unexpected token '%s' found at line %d, column %d"
constexpr int32_t FieldTypeExpected = 30636;   // "Field type expected, but '%s' found at line %d, column %d"
constexpr int32_t NestingDepth = 30637;        // "Expression nested too deeply at line %d, column %d"
}  // namespace ExprError

// "<Format>" with the token's text, line and column appended to Args; the
// format ends with "'%s' found at line %d, column %d" or "at line %d, column %d".
[[noreturn]] void RaiseAtToken(int32_t Code, std::string_view Format, const TToken& Token);
// "Token '%s' expected, but '%s' found at line %d, column %d".
[[noreturn]] void RaiseTokenExpected(std::string_view Expected, const TToken& Token);

}  // namespace vev
