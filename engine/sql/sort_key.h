// Sort keys: the values of a row's sort columns as one byte string that memcmp orders as the engine's value comparison does.
//
// Each column adds a flag byte (0 null, 1 value: nulls first) and then its
// value: integers, dates and times as big-endian numbers with the sign bit
// turned over, reals by their IEEE bits made to order as numbers, texts as
// the collation key of the user's locale (case-insensitive where asked).
// A descending column has all its bytes inverted; every part is either of
// fixed width or ends with a byte that nothing before it holds, so that the
// inversion orders the column the other way round.
#pragma once

#include <string>

#include "engine/value/data_types.h"

namespace vev {

class TVEVVariant;

// Whether a column of the type can be part of a sort key.
bool SortKeySupports(TBaseDataType Type);

// Appends the column to Key. False (Key unchanged in meaning, to be thrown
// away) for a value that has no key: a real that is not a number, or a type
// SortKeySupports refuses.
bool AppendSortKey(const TVEVVariant& Value, bool Descending, bool NoCase, std::string& Key);

}  // namespace vev
