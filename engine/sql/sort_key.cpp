/*
 * Builds sort keys that memcmp orders. AppendSortKey writes a null/value flag byte, then an
 * encoding chosen by base type, and finally inverts that column's bytes for descending order.
 * Fixed-width numbers go through AppendSigned or AppendBigEndian, reals through AppendReal, and
 * texts through the user text collator. SortKeySupports lists the types the switch handles, and
 * any other type returns false before Key is touched.
 */
#include "engine/sql/sort_key.h"

#include <cmath>
#include <cstring>

#include "engine/base/byte_coding.h"
#include "engine/base/text_collation.h"
#include "engine/value/variant.h"

namespace vev {

namespace {

// Writes the low Bytes bytes of Bits, most significant first, so that byte order matches numeric
// order.
void AppendBigEndian(uint64_t Bits, int32_t Bytes, std::string& Key) {
  for (int32_t i = Bytes - 1; i >= 0; --i) Key.push_back(static_cast<char>((Bits >> (8 * i)) & 0xFF));
}

void AppendSigned(int64_t Value, int32_t Bytes, std::string& Key) {
  // Flipping the sign bit maps signed order onto unsigned order: for 1 byte, -128 becomes 0x00, -1
  // becomes 0x7F, 0 becomes 0x80 and 127 becomes 0xFF. The mask keeps only the low Bytes bytes of
  // the sign-extended value.
  const uint64_t Sign = uint64_t{1} << (8 * Bytes - 1);
  AppendBigEndian((static_cast<uint64_t>(Value) ^ Sign) & (Bytes == 8 ? ~uint64_t{0} : (Sign << 1) - 1), Bytes, Key);
}

bool AppendReal(double Value, std::string& Key) {
  if (std::isnan(Value)) return false;
  if (Value == 0) Value = 0;  // -0 equals 0
  uint64_t Bits = 0;
  std::memcpy(&Bits, &Value, sizeof Bits);
  // Positive reals get the sign bit set and negative ones have every bit inverted: 1.0 (0x3FF0…)
  // becomes 0xBFF0…, while -1.0 (0xBFF0…) becomes 0x400F…, which sorts lower.
  Bits = (Bits & (uint64_t{1} << 63)) ? ~Bits : Bits | (uint64_t{1} << 63);
  AppendBigEndian(Bits, 8, Key);
  return true;
}

}  // namespace

bool SortKeySupports(TBaseDataType Type) {
  switch (Type) {
    case bdtChar:
    case bdtString:
    case bdtWideChar:
    case bdtWideString:
    case bdtShortInt:
    case bdtSmallInt:
    case bdtInteger:
    case bdtLargeInt:
    case bdtByte:
    case bdtWord:
    case bdtCardinal:
    case bdtDate:
    case bdtTime:
    case bdtDateTime:
    case bdtSingle:
    case bdtFloat:
    case bdtCurrency: return true;
    default: return false;
  }
}

bool AppendSortKey(const TVEVVariant& Value, bool Descending, bool NoCase, std::string& Key) {
  if (!SortKeySupports(Value.BaseType())) return false;
  // Start marks where this column begins, so that only its bytes are inverted for descending.
  const size_t Start = Key.size();
  if (Value.IsNull()) {
    Key.push_back(0);
  } else {
    Key.push_back(1);
    const uint8_t* P = Value.Data();
    const int32_t Size = Value.DataSize();
    switch (Value.BaseType()) {
      case bdtChar:
      case bdtString: {
        const auto* Text = reinterpret_cast<const char*>(P);
        // The text ends at the first zero byte or at DataSize, whichever comes first.
        UserTextCollator().AppendSortKeyAnsi(Text, static_cast<int32_t>(strnlen(Text, static_cast<size_t>(Size))),
                                             NoCase, Key);
        break;
      }
      case bdtWideChar:
      case bdtWideString: {
        std::u16string Text;
        // Reads 16-bit units until a zero unit or the end of the data; a trailing odd byte is
        // ignored.
        for (int32_t i = 0; i + 1 < Size && DecodeU16(P + i) != 0; i += 2) Text.push_back(static_cast<char16_t>(DecodeU16(P + i)));
        UserTextCollator().AppendSortKeyWide(Text.data(), static_cast<int32_t>(Text.size()), NoCase, Key);
        break;
      }
      case bdtShortInt: AppendSigned(static_cast<int8_t>(P[0]), 1, Key); break;
      case bdtSmallInt: AppendSigned(DecodeI16(P), 2, Key); break;
      case bdtInteger:
      case bdtDate:
      case bdtTime: AppendSigned(DecodeI32(P), 4, Key); break;
      case bdtLargeInt: AppendSigned(DecodeI64(P), 8, Key); break;
      case bdtByte: AppendBigEndian(P[0], 1, Key); break;
      case bdtWord: AppendBigEndian(DecodeU16(P), 2, Key); break;
      case bdtCardinal: AppendBigEndian(DecodeU32(P), 4, Key); break;
      case bdtDateTime:
        // The two 32-bit signed parts are written in turn, so the first part decides the order
        // before the second.
        AppendSigned(DecodeI32(P), 4, Key);
        AppendSigned(DecodeI32(P + 4), 4, Key);
        break;
      case bdtSingle: {
        float Single = 0;
        const uint32_t Bits = DecodeU32(P);
        std::memcpy(&Single, &Bits, sizeof Single);
        if (!AppendReal(Single, Key)) return false;
        break;
      }
      // Reached only by bdtFloat and bdtCurrency, the remaining supported types; both are read as
      // an 8-byte double.
      default: {
        double Real = 0;
        const uint64_t Bits = DecodeU64(P);
        std::memcpy(&Real, &Bits, sizeof Real);
        if (!AppendReal(Real, Key)) return false;
        break;
      }
    }
  }
  if (Descending)
    for (size_t i = Start; i < Key.size(); ++i) Key[i] = static_cast<char>(~static_cast<uint8_t>(Key[i]));
  return true;
}

}  // namespace vev
