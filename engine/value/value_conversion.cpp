// The conversion rules between base data types, grouped by the source type.
#include "engine/value/value_conversion.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/base/byte_coding.h"
#include "engine/base/code_page.h"
#include "engine/base/converts.h"
#include "engine/base/vev_exception.h"
#include "engine/value/date_time_encoding.h"
#include "engine/value/value_formats.h"
#include "engine/value/runtime_error.h"

namespace vev {
namespace {

// Thrown inside a conversion when the pair of types has no rule.
struct TNotConvertible {};
// TNotConvertible is caught in ConvertValue and becomes error 30052. Every other exception raised
// during a conversion becomes 30051.
[[noreturn]] void NotConvertible() { throw TNotConvertible{}; }
// Thrown inside a conversion when the value does not fit its rule.
[[noreturn]] void BadValue() { throw EHostRuntimeError("Invalid value"); }

// True is stored in two bytes as 0xFFFF. Readers treat any nonzero value as true.
constexpr int64_t LogicalTrue = 0xFFFF;

// Size is the exact byte count. Fixed types pass GetBaseDataTypeSize(Dest, 0).
TVEVValueBuffer NewBuffer(int32_t Size) {
  TVEVValueBuffer Buffer;
  Buffer.Block = TVEVMemBlock(Size);
  Buffer.Size = Size;
  return Buffer;
}

// Sizes are int32, so a total above the int32 maximum is refused. A terminator size of 1 stores
// 8-bit text ("abc" takes 4 bytes); a terminator size of 0 makes a plain copy.
TVEVValueBuffer BytesWithTerminator(const void* Bytes, size_t Count, size_t TerminatorSize) {
  if (Count + TerminatorSize > static_cast<size_t>(std::numeric_limits<int32_t>::max())) BadValue();
  TVEVValueBuffer Buffer = NewBuffer(static_cast<int32_t>(Count + TerminatorSize));
  if (Count) std::memcpy(Buffer.Block.Data(), Bytes, Count);
  std::memset(Buffer.Block.Data() + Count, 0, TerminatorSize);
  return Buffer;
}

// Each unit is written with EncodeU16, plus a zero unit: three characters take 8 bytes.
TVEVValueBuffer WideBuffer(std::u16string_view Text) {
  TVEVValueBuffer Buffer = NewBuffer(static_cast<int32_t>((Text.size() + 1) * 2));
  for (size_t i = 0; i < Text.size(); ++i) EncodeU16(Buffer.Block.Data() + 2 * i, Text[i]);
  EncodeU16(Buffer.Block.Data() + 2 * Text.size(), 0);
  return Buffer;
}

// Text targets: 8-bit text as it is, wide text widened from Windows-1252.
TVEVValueBuffer StoreAnsi(TBaseDataType Dest, std::string_view Text) {
  // Callers reach this only for text targets. Other targets fall through to NotConvertible.
  if (Dest == bdtChar || Dest == bdtString) return BytesWithTerminator(Text.data(), Text.size(), 1);
  if (IsWideTextBaseType(Dest)) return WideBuffer(Win1252ToUtf16(Text));
  NotConvertible();
}

TVEVValueBuffer StoreWide(TBaseDataType Dest, std::u16string_view Text) {
  if (IsWideTextBaseType(Dest)) return WideBuffer(Text);
  if (Dest == bdtChar || Dest == bdtString) {
    const std::string Narrow = Utf16ToWin1252(Text);
    return BytesWithTerminator(Narrow.data(), Narrow.size(), 1);
  }
  NotConvertible();
}

// Integer targets take the low bytes of the value (no range check).
TVEVValueBuffer StoreInteger(TBaseDataType Dest, int64_t Value) {
  // Keeps only the low bytes. 300 into SHORTINT stores 0x2C (44), and -1 into WORD stores 0xFFFF.
  TVEVValueBuffer Buffer = NewBuffer(GetBaseDataTypeSize(Dest, 0));
  uint8_t* P = Buffer.Block.Data();
  switch (Dest) {
    case bdtShortInt:
    case bdtByte:
      EncodeU8(P, static_cast<uint8_t>(Value));
      break;
    case bdtSmallInt:
    case bdtWord:
      EncodeU16(P, static_cast<uint16_t>(Value));
      break;
    case bdtInteger:
    case bdtCardinal:
      EncodeU32(P, static_cast<uint32_t>(Value));
      break;
    case bdtLargeInt:
      EncodeI64(P, Value);
      break;
    default:
      NotConvertible();
  }
  return Buffer;
}

// CURRENCY shares the double encoding. SINGLE narrows the value through a float cast.
TVEVValueBuffer StoreReal(TBaseDataType Dest, long double Value) {
  TVEVValueBuffer Buffer = NewBuffer(GetBaseDataTypeSize(Dest, 0));
  uint8_t* P = Buffer.Block.Data();
  switch (Dest) {
    case bdtSingle: {
      const float Single = static_cast<float>(Value);
      uint32_t Bits;
      std::memcpy(&Bits, &Single, sizeof Bits);
      EncodeU32(P, Bits);
      break;
    }
    case bdtFloat:
    case bdtCurrency:
      EncodeDouble(P, static_cast<double>(Value));
      break;
    case bdtExtended:
      EncodeExtended(P, Value);
      break;
    default:
      NotConvertible();
  }
  return Buffer;
}

TVEVValueBuffer StoreInt32(int32_t Value) {
  TVEVValueBuffer Buffer = NewBuffer(4);
  EncodeI32(Buffer.Block.Data(), Value);
  return Buffer;
}

TVEVValueBuffer StoreDateTime(TVEVTimeStamp Stamp) {
  TVEVValueBuffer Buffer = NewBuffer(8);
  EncodeI32(Buffer.Block.Data(), Stamp.Date);
  EncodeI32(Buffer.Block.Data() + 4, Stamp.Time);
  return Buffer;
}

TVEVValueBuffer StoreLogical(bool Value) {
  TVEVValueBuffer Buffer = NewBuffer(2);
  EncodeU16(Buffer.Block.Data(), Value ? LogicalTrue : 0);
  return Buffer;
}

// A number into any numeric target: integers truncate to their width, reals
// and CURRENCY take the value.
TVEVValueBuffer StoreNumber(TBaseDataType Dest, int64_t Value) {
  if (IsIntegerBaseType(Dest)) return StoreInteger(Dest, Value);
  return StoreReal(Dest, static_cast<long double>(Value));
}

// True for integers, reals and CURRENCY. Callers that must truncate test integer targets before
// this.
bool IsNumberTarget(TBaseDataType Dest) { return IsNumericBaseType(Dest); }

// NaN fails both bounds and throws. So do values such as 1e19.
int64_t TruncToInt64(long double Value) {
  const long double Truncated = std::trunc(Value);
  // 2^63 is exact in long double; anything at or beyond it does not fit.
  if (!(Truncated >= -0x1p63L && Truncated < 0x1p63L)) throw EHostRuntimeError(InvalidFloatOperationText);
  return static_cast<int64_t>(Truncated);
}

// Values outside the int32 range, such as 3e9, throw after the 64-bit truncation succeeds.
int32_t TruncToInt32(long double Value) {
  const int64_t Truncated = TruncToInt64(Value);
  if (Truncated < std::numeric_limits<int32_t>::min() || Truncated > std::numeric_limits<int32_t>::max())
    throw EHostRuntimeError(InvalidFloatOperationText);
  return static_cast<int32_t>(Truncated);
}

// Rule 3: integers.
TVEVValueBuffer FromInteger(int64_t Value, TBaseDataType Dest) {
  // Integers become decimal text with std::to_string: -42 becomes "-42".
  if (IsTextBaseType(Dest)) return StoreAnsi(Dest, std::to_string(Value));
  if (IsNumberTarget(Dest)) return StoreNumber(Dest, Value);
  switch (Dest) {
    case bdtDate:
    case bdtTime:
      // The integer is taken as the engine's own day number or millisecond count, with no
      // DateDelta shift. It is cut to 32 bits by the cast.
      return StoreInt32(static_cast<int32_t>(Value));
    case bdtDateTime:
      return StoreDateTime({static_cast<int32_t>(Value), 0});
    case bdtLogical:
      return StoreLogical(Value != 0);
    default:
      NotConvertible();
  }
}

// Rule 4: reals.
TVEVValueBuffer FromReal(long double Value, TBaseDataType Dest) {
  // Integer targets truncate toward zero with a range check: 2.9 gives 2 and -2.9 gives -2.
  if (IsTextBaseType(Dest)) return StoreAnsi(Dest, UserValueFormats().FormatReal(Value));
  if (IsIntegerBaseType(Dest)) return StoreInteger(Dest, TruncToInt64(Value));
  if (IsNumberTarget(Dest)) return StoreReal(Dest, Value);
  switch (Dest) {
    case bdtDate:
      return StoreInt32(TruncToInt32(Value));
    case bdtTime:
      // The truncated value is reduced modulo one day: 90 000 000 gives 3 600 000.
      return StoreInt32(static_cast<int32_t>(TruncToInt64(Value) % MSecsPerDay));
    case bdtDateTime: {
      const long double Whole = std::trunc(Value);
      // The whole part is the day and the fraction counts as milliseconds: 5.5 gives (5, 43 200
      // 000).
      return StoreDateTime({TruncToInt32(Whole), static_cast<int32_t>(std::trunc((Value - Whole) * MSecsPerDay))});
    }
    case bdtLogical:
      return StoreLogical(Value != 0);
    default:
      NotConvertible();
  }
}

// Rule 5: DATE.
TVEVValueBuffer FromDate(int32_t Day, TBaseDataType Dest) {
  // The no-date marker becomes empty text. Numeric targets receive the day number itself.
  if (IsTextBaseType(Dest)) return StoreAnsi(Dest, Day == NoDateMarker ? "" : UserValueFormats().FormatDate(Day));
  if (IsNumberTarget(Dest)) return StoreNumber(Dest, Day);
  switch (Dest) {
    case bdtDate:
      return StoreInt32(Day);
    case bdtTime:
      return StoreInt32(Day % MSecsPerDay);
    case bdtDateTime:
      return StoreDateTime({Day, 0});
    case bdtLogical:
      // Every day except the no-date marker is true.
      return StoreLogical(Day != NoDateMarker);
    default:
      NotConvertible();
  }
}

// Rule 6: TIME.
TVEVValueBuffer FromTime(int32_t MSecs, TBaseDataType Dest) {
  // Midnight (0) becomes empty text and converts to false as LOGICAL.
  if (IsTextBaseType(Dest)) return StoreAnsi(Dest, MSecs == 0 ? "" : UserValueFormats().FormatTime(MSecs));
  if (IsNumberTarget(Dest)) return StoreNumber(Dest, MSecs);
  switch (Dest) {
    case bdtDate:
    case bdtTime:
      return StoreInt32(MSecs);
    case bdtDateTime:
      // A time alone gets the no-date marker as its day. At midnight this is the pair FromDateTime
      // treats as empty.
      return StoreDateTime({NoDateMarker, MSecs});
    case bdtLogical:
      return StoreLogical(MSecs != 0);
    default:
      NotConvertible();
  }
}

// Rule 7: DATETIME.
TVEVValueBuffer FromDateTime(TVEVTimeStamp Stamp, TBaseDataType Dest) {
  // Empty means the no-date marker with zero time. It becomes "" as text and false as LOGICAL.
  const bool Empty = Stamp.Date == NoDateMarker && Stamp.Time == 0;
  if (IsTextBaseType(Dest)) return StoreAnsi(Dest, Empty ? "" : UserValueFormats().FormatDateTime(Stamp));
  // Integer targets take the day number and drop the time.
  if (IsIntegerBaseType(Dest)) return StoreInteger(Dest, Stamp.Date);
  if (IsNumberTarget(Dest)) {
    // The marker counts as day 0 here. (739000, 43 200 000) becomes 739000.5.
    const long double Day = Stamp.Date == NoDateMarker ? 0 : Stamp.Date;
    return StoreReal(Dest, Day + static_cast<long double>(Stamp.Time) / MSecsPerDay);
  }
  switch (Dest) {
    case bdtDate:
      return StoreInt32(Stamp.Date);
    case bdtTime:
      return StoreInt32(Stamp.Time);
    case bdtDateTime:
      return StoreDateTime(Stamp);
    case bdtLogical:
      return StoreLogical(!Empty);
    default:
      NotConvertible();
  }
}

// Rule 10: LOGICAL.
TVEVValueBuffer FromLogical(bool Value, TBaseDataType Dest) {
  // ParsedFromText accepts "TRUE" in any case, so this text converts back to true.
  if (IsTextBaseType(Dest)) return StoreAnsi(Dest, Value ? "True" : "False");
  if (IsNumberTarget(Dest)) return StoreNumber(Dest, Value ? 1 : 0);
  if (Dest == bdtLogical) return StoreLogical(Value);
  NotConvertible();
}

// Rule 11: CURRENCY.
TVEVValueBuffer FromCurrency(double Value, TBaseDataType Dest) {
  // Integer targets truncate with the same range check as reals.
  if (IsTextBaseType(Dest)) return StoreAnsi(Dest, UserValueFormats().FormatCurrency(Value));
  if (IsIntegerBaseType(Dest)) return StoreInteger(Dest, TruncToInt64(Value));
  if (IsNumberTarget(Dest)) return StoreReal(Dest, Value);
  if (Dest == bdtLogical) return StoreLogical(Value != 0);
  NotConvertible();
}

// A decimal integer, or hexadecimal after "$" or "0x"; leading blanks allowed.
int64_t ParseInteger(std::string_view Text, bool SixtyFourBits) {
  // Only spaces are skipped, not tabs. Trailing blanks are rejected by the digit loop.
  size_t i = 0;
  while (i < Text.size() && Text[i] == ' ') ++i;
  bool Negative = false;
  // At most one sign is read, before any "$" or "0x" prefix.
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) Negative = Text[i++] == '-';
  unsigned Base = 10;
  if (i < Text.size() && Text[i] == '$') {
    Base = 16;
    ++i;
  } else if (i + 1 < Text.size() && Text[i] == '0' && (Text[i + 1] == 'x' || Text[i + 1] == 'X')) {
    Base = 16;
    i += 2;
  }
  // The decimal limit adds one for a negative sign, so "-2147483648" fits 32 bits. Hexadecimal
  // allows the full unsigned width, so "$FFFFFFFF" is accepted.
  const uint64_t Limit = Base == 16 ? (SixtyFourBits ? UINT64_MAX : UINT32_MAX)
                                    : (SixtyFourBits ? uint64_t{INT64_MAX} + Negative : uint64_t{INT32_MAX} + Negative);
  uint64_t Value = 0;
  size_t Digits = 0;
  for (; i < Text.size(); ++i, ++Digits) {
    const char Ch = Text[i];
    unsigned Digit;
    if (Ch >= '0' && Ch <= '9') Digit = Ch - '0';
    else if (Base == 16 && Ch >= 'a' && Ch <= 'f') Digit = Ch - 'a' + 10;
    else if (Base == 16 && Ch >= 'A' && Ch <= 'F') Digit = Ch - 'A' + 10;
    else BadValue();
    // Value * Base + Digit stays within Limit exactly when Value <= (Limit - Digit) / Base. For
    // 32-bit decimal "2147483648", Value 214748364 exceeds 2147483639 / 10 = 214748363 and is
    // rejected. With a minus sign the limit gives 214748364, which is accepted.
    if (Value > (Limit - Digit) / Base) BadValue();
    Value = Value * Base + Digit;
  }
  // Empty, sign-only and prefix-only texts have no digits and are rejected.
  if (Digits == 0) BadValue();
  // Hexadecimal texts give the bit pattern ("$FFFFFFFF" is -1 for 32 bits).
  if (Base == 16 && !SixtyFourBits) Value = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(Value)));
  // Negation happens in unsigned arithmetic before the cast, so 2147483648 with a sign becomes
  // -2147483648.
  return Negative ? static_cast<int64_t>(0 - Value) : static_cast<int64_t>(Value);
}

// The fixed patterns: groups of exactly the given digit counts, each followed by
// one separator character of any kind, nothing after the last group.
template <size_t N>
bool ScanDigitGroups(std::string_view Text, const int (&Widths)[N], int32_t (&Values)[N]) {
  // "1234x56x78" with widths {4, 2, 2} gives 1234, 56 and 78; the values are checked by the
  // callers.
  size_t Pos = 0;
  for (size_t Group = 0; Group < N; ++Group) {
    int32_t Value = 0;
    int Count = 0;
    for (; Pos < Text.size() && Text[Pos] >= '0' && Text[Pos] <= '9'; ++Pos, ++Count) {
      if (Count == Widths[Group]) return false;  // a longer run would overflow the group's value
      Value = Value * 10 + (Text[Pos] - '0');
    }
    // A group shorter than its width fails, so a one-digit month does not match.
    if (Count != Widths[Group]) return false;
    Values[Group] = Value;
    if (Group + 1 < N) {
      // A separator must follow every group except the last. The text may not end early.
      if (Pos >= Text.size()) return false;
      ++Pos;
    }
  }
  // Anything after the last group rejects the pattern.
  return Pos == Text.size();
}

// TryEncodeTime decides validity, and the milliseconds are computed directly: 01:02:03 gives 3 723
// 000.
bool TryFixedTime(int32_t Hour, int32_t Minute, int32_t Second, int32_t& MSecs) {
  TDateTime Time;
  if (!TryEncodeTime(Hour, Minute, Second, 0, Time)) return false;
  MSecs = ((Hour * 60 + Minute) * 60 + Second) * 1000;
  return true;
}

bool TryFixedDate(int32_t Year, int32_t Month, int32_t Day, int32_t& DayNumber) {
  TDateTime Date;
  if (!TryEncodeDate(Year, Month, Day, Date)) return false;
  // Shifts the host day count into the engine's numbering: host day 0 becomes day number 693594.
  DayNumber = static_cast<int32_t>(Date) + DateDelta;
  return true;
}

bool TryFixedDateTime(std::string_view Text, TVEVTimeStamp& Stamp) {
  int32_t V[6];
  // The six-group date-time is tried first. If it scans but fails validation, the result is false.
  if (ScanDigitGroups(Text, {4, 2, 2, 2, 2, 2}, V))
    return TryFixedDate(V[0], V[1], V[2], Stamp.Date) && TryFixedTime(V[3], V[4], V[5], Stamp.Time);
  int32_t D[3];
  // The date-only pattern sets the time to midnight.
  if (ScanDigitGroups(Text, {4, 2, 2}, D)) {
    Stamp.Time = 0;
    return TryFixedDate(D[0], D[1], D[2], Stamp.Date);
  }
  return false;
}

// Dates, times and date-times from text: the fixed patterns (8-bit text only),
// then the locale's formats.
TVEVValueBuffer DateFromText(std::string_view Ansi, std::u16string_view Wide, bool FixedPatterns,
                             TBaseDataType Dest) {
  const TVEVValueFormats& Formats = UserValueFormats();
  TVEVTimeStamp Stamp;
  // TIME targets try the hh mm ss pattern, then the locale's time format.
  if (Dest == bdtTime) {
    int32_t V[3];
    if (FixedPatterns && ScanDigitGroups(Ansi, {2, 2, 2}, V) && TryFixedTime(V[0], V[1], V[2], Stamp.Time))
      return StoreInt32(Stamp.Time);
    if (Formats.TryParseTime(Wide, Stamp.Time)) return StoreInt32(Stamp.Time);
    BadValue();
  }
  // A fixed-pattern match skips locale parsing. A DATE target keeps only the day of a matched
  // date-time.
  const bool Found = (FixedPatterns && TryFixedDateTime(Ansi, Stamp)) ||
                     (Dest == bdtDate ? Formats.TryParseDate(Wide, Stamp.Date) : Formats.TryParseDateTime(Wide, Stamp));
  if (!Found) BadValue();
  return Dest == bdtDate ? StoreInt32(Stamp.Date) : StoreDateTime(Stamp);
}

std::string UpperAscii(std::string_view Text) {
  std::string Upper(Text);
  // Only a to z change; other bytes stay as they are.
  for (char& Ch : Upper)
    if (Ch >= 'a' && Ch <= 'z') Ch = static_cast<char>(Ch - 'a' + 'A');
  return Upper;
}

// Rule 1 (and rules 2, 8 and 9 after narrowing) for the targets that are not
// text: numbers, LOGICAL, CURRENCY and, from Wide when given, dates.
TVEVValueBuffer ParsedFromText(std::string_view Text, const std::u16string* Wide, bool FixedPatterns,
                               TBaseDataType Dest) {
  // Only LARGEINT parses with 64-bit limits. CARDINAL uses the 32-bit limits.
  if (IsIntegerBaseType(Dest)) return StoreInteger(Dest, ParseInteger(Text, Dest == bdtLargeInt));
  if (IsRealBaseType(Dest)) {
    long double Value;
    // The decimal separator is always '.', whatever the locale. Infinities and NaN are rejected.
    if (!TryParseRealText(Text, '.', Value) || !std::isfinite(Value)) BadValue();
    return StoreReal(Dest, Value);
  }
  switch (Dest) {
    case bdtDate:
    case bdtTime:
    case bdtDateTime:
      // Given wide text keeps characters Windows-1252 cannot hold for the locale parsers.
      // Otherwise the 8-bit text is widened.
      return DateFromText(Text, Wide ? std::u16string_view(*Wide) : std::u16string_view(Win1252ToUtf16(Text)),
                          FixedPatterns, Dest);
    case bdtLogical: {
      const std::string Upper = UpperAscii(Text);
      // Only "1" and "TRUE" in any case give true. Any other text, including "", gives false
      // rather than an error.
      return StoreLogical(Upper == "1" || Upper == "TRUE");
    }
    case bdtCurrency: {
      double Value;
      // Uses the locale's currency parsing, not the '.' real parser.
      if (!UserValueFormats().TryParseCurrency(Text, Value)) BadValue();
      return StoreReal(Dest, Value);
    }
    default:
      NotConvertible();
  }
}

// Rules 1 and 8: CHAR and STRING (with terminator), MEMO (without).
TVEVValueBuffer FromAnsiText(std::string_view Text, bool IsMemo, TBaseDataType Dest) {
  if (IsTextBaseType(Dest)) return StoreAnsi(Dest, Text);
  // Only CHAR and STRING copy into BLOB. A MEMO source falls through to ParsedFromText, which has
  // no BLOB rule.
  if (Dest == bdtBlob && !IsMemo) return BytesWithTerminator(Text.data(), Text.size(), 1);
  // Memos skip the fixed date patterns.
  return ParsedFromText(Text, nullptr, !IsMemo, Dest);
}

// Rules 2 and 9: WIDECHAR and WIDESTRING (with terminator), WIDEMEMO (without).
TVEVValueBuffer FromWideText(const std::u16string& Text, bool IsMemo, TBaseDataType Dest) {
  if (IsTextBaseType(Dest)) return StoreWide(Dest, Text);
  if (Dest == bdtBlob && !IsMemo) return WideBuffer(Text);
  // Numbers and LOGICAL parse the Windows-1252 narrowing, while dates use the original wide text.
  return ParsedFromText(Utf16ToWin1252(Text), &Text, false, Dest);
}

// The default branch reads FLOAT and CURRENCY, which are both doubles.
long double ReadReal(const uint8_t* P, TBaseDataType Type) {
  switch (Type) {
    case bdtSingle: {
      const uint32_t Bits = DecodeU32(P);
      float Single;
      std::memcpy(&Single, &Bits, sizeof Single);
      return Single;
    }
    case bdtExtended:
      return DecodeExtended(P);
    default:
      return DecodeDouble(P);
  }
}

// The default branch reads CARDINAL without a sign: 0xFFFFFFFF becomes 4294967295.
int64_t ReadInteger(const uint8_t* P, TBaseDataType Type) {
  switch (Type) {
    case bdtShortInt: return static_cast<int8_t>(P[0]);
    case bdtSmallInt: return DecodeI16(P);
    case bdtInteger: return DecodeI32(P);
    case bdtLargeInt: return DecodeI64(P);
    case bdtByte: return P[0];
    case bdtWord: return DecodeU16(P);
    default: return DecodeU32(P);
  }
}

TVEVValueBuffer Convert(const uint8_t* P, int32_t Size, TBaseDataType Source, TBaseDataType Dest) {
  // A same-type conversion copies exactly Size bytes and adds no terminator.
  if (Source == Dest) return BytesWithTerminator(P, Size, 0);
  switch (Source) {
    case bdtChar:
    case bdtString:
      // CHAR and STRING stop at the first zero within Size.
      return FromAnsiText(AnsiTextOf(P, Size), false, Dest);
    case bdtMemo:
      // MEMO bytes are taken whole, zeros included.
      return FromAnsiText(std::string_view(reinterpret_cast<const char*>(P), Size), true, Dest);
    case bdtWideChar:
    case bdtWideString:
      return FromWideText(WideTextOf(P, Size), false, Dest);
    case bdtWideMemo: {
      // Size is halved into units; an odd last byte is dropped and zero units are kept.
      std::u16string Text(Size / 2, u'\0');
      for (size_t i = 0; i < Text.size(); ++i) Text[i] = DecodeU16(P + 2 * i);
      return FromWideText(Text, true, Dest);
    }
    case bdtShortInt: case bdtSmallInt: case bdtInteger: case bdtLargeInt:
    case bdtByte: case bdtWord: case bdtCardinal:
      return FromInteger(ReadInteger(P, Source), Dest);
    case bdtSingle:
    case bdtFloat:
    case bdtExtended:
      return FromReal(ReadReal(P, Source), Dest);
    case bdtDate:
      return FromDate(DecodeI32(P), Dest);
    case bdtTime:
      return FromTime(DecodeI32(P), Dest);
    case bdtDateTime:
      return FromDateTime({DecodeI32(P), DecodeI32(P + 4)}, Dest);
    case bdtLogical:
      return FromLogical(DecodeU16(P) != 0, Dest);
    case bdtCurrency:
      return FromCurrency(DecodeDouble(P), Dest);
    default:
      NotConvertible();
  }
}

bool HasMinimumSize(const void* Data, int32_t Size, TBaseDataType Type) {
  // Variable-width types need a known size, so -1 is refused. Fixed types need bytes and at least
  // their fixed width.
  if (IsTextBaseType(Type) || IsBlobBaseType(Type) || Type == bdtBytes || Type == bdtVarBytes) return Size >= 0;
  // Letting unknown codes pass makes Convert report them as not convertible (30052) rather than as
  // a bad value.
  if (Type < bdtChar || Type > bdtLast) return true;  // refused as not convertible
  return Data && Size >= GetBaseDataTypeSize(Type, 0);
}

}  // namespace

// Both errors carry the same text and differ only in their codes. Any failure inside, including a
// size or parse error, surfaces as 30051 unless the pair has no rule.
TVEVValueBuffer ConvertValue(const void* Data, int32_t Size, TBaseDataType Source, TBaseDataType Dest) {
  try {
    if (!HasMinimumSize(Data, Size, Source)) BadValue();
    return Convert(static_cast<const uint8_t*>(Data), Size, Source, Dest);
  } catch (const TNotConvertible&) {
    throw EVEVException(30052, "Cannot cast from '%s' to '%s'",
                        {GetBaseDataTypeName(Source), GetBaseDataTypeName(Dest)});
  } catch (...) {
    throw EVEVException(30051, "Cannot cast from '%s' to '%s'",
                        {GetBaseDataTypeName(Source), GetBaseDataTypeName(Dest)});
  }
}

int32_t ValueDataSize(const void* Data, TBaseDataType Type, int32_t MaxSize) {
  // A negative MaxSize means no limit beyond the int32 range.
  const size_t Limit = MaxSize < 0 ? static_cast<size_t>(std::numeric_limits<int32_t>::max()) : MaxSize;
  const uint8_t* P = static_cast<const uint8_t*>(Data);
  if (Type == bdtChar || Type == bdtString) {
    const size_t Length = strnlen(reinterpret_cast<const char*>(P), Limit);
    // The count includes the terminator: "abc" gives 4. With no zero within the limit, the whole
    // limit is returned.
    return static_cast<int32_t>(Length < Limit ? Length + 1 : Limit);
  }
  if (IsWideTextBaseType(Type)) {
    size_t Units = 0;
    while ((Units + 1) * 2 <= Limit && DecodeU16(P + 2 * Units) != 0) ++Units;
    // Counts whole units only. With a limit of 5 bytes and no terminator the answer is 4.
    return static_cast<int32_t>((Units + 1) * 2 <= Limit ? (Units + 1) * 2 : Units * 2);
  }
  // Blob and byte types have no terminator. They report the caller's MaxSize, or 0 when it is
  // unknown.
  if (IsBlobBaseType(Type) || Type == bdtBytes || Type == bdtVarBytes) return MaxSize < 0 ? 0 : MaxSize;
  // Fixed types report their width. This throws 30050 for codes outside 1 to 24.
  return GetBaseDataTypeSize(Type, 0);
}

std::string_view AnsiTextOf(const void* Data, int32_t Size) {
  // A null pointer or a non-positive size gives an empty view.
  if (!Data || Size <= 0) return {};
  const char* Text = static_cast<const char*>(Data);
  // The view points into the caller's bytes and ends at the first zero or at Size.
  return std::string_view(Text, strnlen(Text, static_cast<size_t>(Size)));
}

std::u16string WideTextOf(const void* Data, int32_t Size) {
  std::u16string Text;
  if (!Data) return Text;
  const uint8_t* P = static_cast<const uint8_t*>(Data);
  // Only whole two-byte units within Size are read. Decoding stops at the first zero unit.
  for (int32_t i = 0; (i + 1) * 2 <= Size; ++i) {
    const char16_t Ch = DecodeU16(P + 2 * i);
    if (Ch == 0) break;
    Text.push_back(Ch);
  }
  return Text;
}

}  // namespace vev
