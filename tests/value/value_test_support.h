// Builders of raw values of each base type, and a fixture that fixes the locale.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/base/byte_coding.h"
#include "engine/base/user_locale.h"
#include "engine/value/data_types.h"
#include "engine/base/text_collation.h"
#include "engine/value/value_formats.h"
#include "support/error_code.h"

namespace vev::test {

// A value as the bytes of a record field.
struct TRawSource {
  TBaseDataType Type;
  std::string Bytes;
  int32_t Size() const { return static_cast<int32_t>(Bytes.size()); }
};

inline TRawSource Str(const std::string& Text, TBaseDataType Type = bdtString) {
  return {Type, Text + std::string(1, '\0')};
}
inline TRawSource Memo(const std::string& Text) { return {bdtMemo, Text}; }
inline std::string WideBytes(const std::u16string& Text) {
  std::string Bytes(Text.size() * 2, '\0');
  for (size_t i = 0; i < Text.size(); ++i) EncodeU16(reinterpret_cast<uint8_t*>(Bytes.data()) + 2 * i, Text[i]);
  return Bytes;
}
inline TRawSource Wide(const std::u16string& Text, TBaseDataType Type = bdtWideString) {
  return {Type, WideBytes(Text) + std::string(2, '\0')};
}
inline TRawSource Int(TBaseDataType Type, int64_t Value) {
  std::string Bytes(GetBaseDataTypeSize(Type, 0), '\0');
  for (size_t i = 0; i < Bytes.size(); ++i) Bytes[i] = static_cast<char>(static_cast<uint64_t>(Value) >> (8 * i));
  return {Type, Bytes};
}
inline TRawSource Real(TBaseDataType Type, long double Value) {
  std::string Bytes(GetBaseDataTypeSize(Type, 0), '\0');
  uint8_t* P = reinterpret_cast<uint8_t*>(Bytes.data());
  if (Type == bdtSingle) {
    const float Single = static_cast<float>(Value);
    uint32_t Bits;
    std::memcpy(&Bits, &Single, 4);
    EncodeU32(P, Bits);
  } else if (Type == bdtExtended) {
    EncodeExtended(P, Value);
  } else {
    EncodeDouble(P, static_cast<double>(Value));
  }
  return {Type, Bytes};
}
inline TRawSource Stamp(int32_t Day, int32_t MSecs) {
  std::string Bytes(8, '\0');
  EncodeI32(reinterpret_cast<uint8_t*>(Bytes.data()), Day);
  EncodeI32(reinterpret_cast<uint8_t*>(Bytes.data()) + 4, MSecs);
  return {bdtDateTime, Bytes};
}
inline TRawSource Logical(bool Value) { return Int(bdtLogical, Value ? 0xFFFF : 0); }

// Every test starts in the root locale ("." decimal separator, year-month-day
// dates) whatever the environment says, and may switch to another; the
// user's locale of the test program (Dutch) is back for the tests after it.
class TLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override { UseLocale(""); }
  void TearDown() override { UseLocale(UserLocaleName()); }
  static void UseLocale(const std::string& Name) {
    SetUserValueFormatsLocale(Name);
    SetUserTextCollatorLocale(Name);
  }
};

}  // namespace vev::test
