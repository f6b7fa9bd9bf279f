// Raw value comparison: the same-type path on the caller's bytes, otherwise through the common type.
#include "engine/value/value_compare.h"

#include <cstring>
#include <limits>
#include <string>

#include "engine/base/byte_coding.h"
#include "engine/base/vev_exception.h"
#include "engine/base/text_collation.h"
#include "engine/value/value_conversion.h"

namespace vev {
namespace {

// Stands in for an unknown size (Size -1), so a text scan stops only at its terminator or at
// CharCount.
constexpr int32_t NoLimit = std::numeric_limits<int32_t>::max();

// Uses only <, so a NaN on either side yields cmpEqual. Booleans order false before true.
int32_t Order(auto Left, auto Right) { return Left < Right ? cmpLess : (Right < Left ? cmpGreater : cmpEqual); }

// The collator must answer exactly -1, 0 or 1. Any other value throws 30045.
int32_t CollationResult(int Result) {
  switch (Result) {
    case -1: return cmpLess;
    case 0: return cmpEqual;
    case 1: return cmpGreater;
    default: throw EVEVException(30045, "Unknown return code: %d", {Result});
  }
}

// Characters to compare: up to the terminator, within the value's bytes and
// the character count.
int32_t CharLimit(int32_t ByteLimit, int32_t CharCount) {
  // A negative CharCount means no limit. With 11 bytes and CharCount 5 the limit is 5; with
  // CharCount 20 it is 11.
  return CharCount >= 0 && CharCount < ByteLimit ? CharCount : ByteLimit;
}

// Counts bytes before the first zero, within the size and the character limit. With Size -1 it
// reads until the terminator.
int32_t AnsiLength(const void* Data, int32_t Size, int32_t CharCount) {
  return static_cast<int32_t>(strnlen(static_cast<const char*>(Data), CharLimit(Size >= 0 ? Size : NoLimit, CharCount)));
}

// Wide text is read byte-wise (record fields are not aligned) into a buffer:
// on the stack for short texts, per thread for long ones.
class TWideText {
 public:
  // Size is halved into UTF-16 units. Text then points into Scratch or LongBuffer, so the object
  // must not outlive either one.
  TWideText(const void* Data, int32_t Size, int32_t CharCount, char16_t* Scratch, int32_t ScratchLength,
            std::u16string& LongBuffer) {
    const uint8_t* P = static_cast<const uint8_t*>(Data);
    const int32_t Limit = CharLimit(Size >= 0 ? Size / 2 : NoLimit, CharCount);
    while (Length < Limit && DecodeU16(P + 2 * Length) != 0) ++Length;
    char16_t* Dest = Scratch;
    // Texts longer than the stack scratch go into the per-thread buffer. That buffer only grows,
    // so later long texts on the same thread reuse its storage.
    if (Length > ScratchLength) {
      if (LongBuffer.size() < static_cast<size_t>(Length)) LongBuffer.resize(Length);
      Dest = LongBuffer.data();
    }
    for (int32_t i = 0; i < Length; ++i) Dest[i] = DecodeU16(P + 2 * i);
    Text = Dest;
  }
  const char16_t* Text = nullptr;
  int32_t Length = 0;
};

// Each side has its own scratch array and long buffer, so both decoded texts are alive together
// during the collation call.
int32_t CompareWideValues(const TVEVRawValue& Left, const TVEVRawValue& Right, bool IgnoreCase, int32_t CharCount) {
  constexpr int32_t ScratchLength = TVEVTextCollator::StackCharacters;
  char16_t LeftScratch[ScratchLength];
  char16_t RightScratch[ScratchLength];
  thread_local std::u16string LeftLong, RightLong;
  const TWideText L(Left.Data, Left.Size, CharCount, LeftScratch, ScratchLength, LeftLong);
  const TWideText R(Right.Data, Right.Size, CharCount, RightScratch, ScratchLength, RightLong);
  return CollationResult(UserTextCollator().CompareWide(L.Text, L.Length, R.Text, R.Length, IgnoreCase));
}

// The bits are decoded byte-wise and then copied into a float, because record bytes may be
// unaligned.
float DecodeSingle(const uint8_t* P) {
  const uint32_t Bits = DecodeU32(P);
  float Value;
  std::memcpy(&Value, &Bits, sizeof Value);
  return Value;
}

// Both sides have Type; nothing is copied or allocated (short texts).
int32_t CompareSameType(TBaseDataType Type, const TVEVRawValue& Left, const TVEVRawValue& Right, bool IgnoreCase,
                        int32_t CharCount) {
  const uint8_t* L = static_cast<const uint8_t*>(Left.Data);
  const uint8_t* R = static_cast<const uint8_t*>(Right.Data);
  switch (Type) {
    // BYTES go through the 8-bit collator like CHAR and STRING, so they also stop at the first
    // zero byte.
    case bdtChar:
    case bdtString:
    case bdtBytes:
      return CollationResult(UserTextCollator().CompareAnsi(
          reinterpret_cast<const char*>(L), AnsiLength(L, Left.Size, CharCount), reinterpret_cast<const char*>(R),
          AnsiLength(R, Right.Size, CharCount), IgnoreCase));
    case bdtWideChar:
    case bdtWideString:
      return CompareWideValues(Left, Right, IgnoreCase, CharCount);
    // SHORTINT reads the byte as signed. BYTE, further down, reads it unsigned, so 0xFF orders as
    // -1 in one and 255 in the other.
    case bdtShortInt: return Order(static_cast<int8_t>(L[0]), static_cast<int8_t>(R[0]));
    case bdtSmallInt: return Order(DecodeI16(L), DecodeI16(R));
    case bdtInteger:
    case bdtDate:
    case bdtTime:
      return Order(DecodeI32(L), DecodeI32(R));
    case bdtLargeInt: return Order(DecodeI64(L), DecodeI64(R));
    case bdtByte: return Order(L[0], R[0]);
    case bdtWord: return Order(DecodeU16(L), DecodeU16(R));
    case bdtCardinal: return Order(DecodeU32(L), DecodeU32(R));
    // Widening to a longer real is exact, so comparing in the stored width
    // orders as 80 bits would; NaN compares equal.
    case bdtSingle: return Order(DecodeSingle(L), DecodeSingle(R));
    // CURRENCY is stored as a double and is ordered as one.
    case bdtFloat:
    case bdtCurrency:
      return Order(DecodeDouble(L), DecodeDouble(R));
    case bdtExtended: return Order(DecodeExtended(L), DecodeExtended(R));
    // The day decides first and the time only breaks ties: (739000, 5) orders before (739001, 0).
    case bdtDateTime: {
      const int32_t ByDay = Order(DecodeI32(L), DecodeI32(R));
      return ByDay != cmpEqual ? ByDay : Order(DecodeI32(L + 4), DecodeI32(R + 4));
    }
    // Any nonzero value counts as true, so stored values 1 and 0xFFFF compare equal.
    case bdtLogical: return Order(DecodeU16(L) != 0, DecodeU16(R) != 0);
    default:
      // Reached for same-type BLOB or VARBYTES pairs and for codes outside 1 to 24.
      throw EVEVException(30047, "Unknown DataType: '%s'", {GetBaseDataTypeName(Type)});
  }
}

// An unknown size (-1) is measured first with ValueDataSize. The returned buffer owns the
// converted bytes.
TVEVValueBuffer ToCommonType(const TVEVRawValue& Side, TBaseDataType Common) {
  const int32_t Size = Side.Size >= 0 ? Side.Size : ValueDataSize(Side.Data, Side.Type, -1);
  return ConvertValue(Side.Data, Size, Side.Type, Common);
}

}  // namespace

// Null is tested before the data pointer, so a null side may carry no bytes. MEMO and WIDEMEMO
// pairs skip the same-type path, which has no case for them. The table sends MEMO with MEMO
// through CHAR, and WIDEMEMO with WIDEMEMO through WIDECHAR.
int32_t CompareRawValues(const TVEVRawValue& Left, const TVEVRawValue& Right, bool IgnoreCase, int32_t CharCount) {
  if (Left.Null || Right.Null) return Left.Null ? (Right.Null ? cmpBothNull : cmpLeftNull) : cmpRightNull;
  if (!Left.Data || !Right.Data) throw EVEVException(30140, "Value is Null");
  if (Left.Type == Right.Type && Left.Type != bdtMemo && Left.Type != bdtWideMemo)
    return CompareSameType(Left.Type, Left, Right, IgnoreCase, CharCount);

  const TBaseDataType Common = GetCommonBaseType(Left.Type, Right.Type, true);
  if (Common == bdtNone)
    throw EVEVException(30044, "Cannot compare Incompatible DataTypes: '%s' and '%s'",
                        {GetBaseDataTypeName(Left.Type), GetBaseDataTypeName(Right.Type)});
  // Declared outside the branches so the converted bytes live until CompareSameType returns.
  TVEVValueBuffer LeftBuffer, RightBuffer;
  TVEVRawValue L = Left, R = Right;
  if (Left.Type != Common) {
    LeftBuffer = ToCommonType(Left, Common);
    // The converted side carries its real size, so the text scans stay within the buffer.
    L = {LeftBuffer.Block.Data(), LeftBuffer.Size, Common, false};
  }
  if (Right.Type != Common) {
    RightBuffer = ToCommonType(Right, Common);
    R = {RightBuffer.Block.Data(), RightBuffer.Size, Common, false};
  }
  // INTEGER against STRING has common type STRING. The integer becomes decimal text, for example
  // "5", and the collator compares it with the other text as text, not as numbers.
  return CompareSameType(Common, L, R, IgnoreCase, CharCount);
}

int32_t CompareRawValuesSign(const TVEVRawValue& Left, const TVEVRawValue& Right, bool IgnoreCase,
                             int32_t CharCount) {
  // Only the less and left-null codes give -1, and only the greater and right-null codes give +1.
  // Equal and both-null fall to 0.
  switch (CompareRawValues(Left, Right, IgnoreCase, CharCount)) {
    case cmpLess:
    case cmpLeftNull:
      return -1;
    case cmpGreater:
    case cmpRightNull:
      return 1;
    default:
      return 0;
  }
}

}  // namespace vev
