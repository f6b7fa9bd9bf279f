// Conversion of a value between any two base data types.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/memory_manager.h"
#include "engine/value/data_types.h"

namespace vev {

// An owned value buffer of the memory manager and the number of bytes in use.
struct TVEVValueBuffer {
  TVEVMemBlock Block;
  int32_t Size = 0;
};

// Converts the value of base type Source held in Size bytes at Data into a new
// buffer of base type Dest, laid out as in a record (text with its
// terminator). The same type gives a copy. Throws EVEVException 30052 when the
// pair cannot be converted and 30051 when this value cannot (a text that does
// not parse, a number out of range).
TVEVValueBuffer ConvertValue(const void* Data, int32_t Size, TBaseDataType Source, TBaseDataType Dest);

// The number of bytes of a value held at Data: up to and including the
// terminator for text types (at most MaxSize bytes are looked at; -1 for no
// limit), the width for fixed-size types, and MaxSize for BLOB, MEMO,
// WIDEMEMO, BYTES and VARBYTES.
int32_t ValueDataSize(const void* Data, TBaseDataType Type, int32_t MaxSize);

// The text of a CHAR or STRING value (up to its terminator or Size bytes) and of
// a WIDECHAR or WIDESTRING value (up to its terminator or Size / 2 characters).
std::string_view AnsiTextOf(const void* Data, int32_t Size);
std::u16string WideTextOf(const void* Data, int32_t Size);

}  // namespace vev
