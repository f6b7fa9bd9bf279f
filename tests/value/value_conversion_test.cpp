// The conversion matrix between base types, with the fixed date patterns and the locale formats.
#include <gtest/gtest.h>

#include "engine/value/date_time_encoding.h"
#include "engine/value/value_conversion.h"
#include "engine/value/variant.h"
#include "value/value_test_support.h"

namespace vev {
namespace {

using namespace test;

// How a converted value is checked.
enum class TRead { Text, Number, Stamp, Size };

// One conversion: a source value, the base type to convert to, how to read the result back, and
// the expected reading. When Error is non-zero, the native code of the expected cast error is
// given instead.
struct TCase {
  const char* Name;
  TRawSource Source;
  TBaseDataType Dest;
  TRead Read;
  std::string Expected;  // the value read back, or the error code when ErrorCode is set
  // Zero means the conversion must succeed.
  int32_t Error = 0;
};

// The converted bytes are read back as a non-null value of the destination type. Text and Number
// read through the variant; Stamp prints day and milliseconds as date/time. Size gives the byte
// count, which exposes terminators and empty results.
std::string ReadBack(const TVEVValueBuffer& Result, TBaseDataType Type, TRead Read) {
  TVEVVariant Value;
  Value.SetRawData(Result.Block.Data(), Result.Size, Type, false);
  switch (Read) {
    case TRead::Text: return Value.AsString();
    case TRead::Number: return std::to_string(Value.AsLargeInt());
    case TRead::Stamp: {
      const TVEVTimeStamp S = Value.AsTimeStamp();
      return std::to_string(S.Date) + "/" + std::to_string(S.Time);
    }
    default: return std::to_string(Result.Size);
  }
}

// On error, the expected message is rebuilt from the base type names of source and destination, so
// each failing row checks both names as well as the code.
void Check(const TCase& Case) {
  SCOPED_TRACE(Case.Name);
  if (Case.Error) {
    const std::string Names = "'" + std::string(GetBaseDataTypeName(Case.Source.Type)) + "' to '" +
                              std::string(GetBaseDataTypeName(Case.Dest)) + "'";
    const TRawSource& From = Case.Source;
    EXPECT_EQ(ErrorMessageOf([&] { ConvertValue(From.Bytes.data(), From.Size(), From.Type, Case.Dest); }),
              "Cannot cast from " + Names + " - Native error: " + std::to_string(Case.Error));
    return;
  }
  // The buffer owns the converted bytes and stays alive while ReadBack wraps them.
  const TVEVValueBuffer Result = ConvertValue(Case.Source.Bytes.data(), Case.Source.Size(), Case.Source.Type, Case.Dest);
  EXPECT_EQ(ReadBack(Result, Case.Dest, Case.Read), Case.Expected);
}

using TConversion = TLocaleTest;

// Used where the pair of types converts but this value cannot be read, such as bad digits, an
// out-of-range number or an invalid date.
constexpr int32_t CannotConvertValue = 30051;
// Used where the pair of types has no conversion at all, whatever the value.
constexpr int32_t NoConversion = 30052;
// The day number of the date written as 2004-01-02 in the fixed pattern; the text, integer, real
// and host-date cases all meet it.
constexpr int32_t Day20040102 = 731582;

TEST_F(TConversion, FromText) {
  // 70000 does not fit SMALLINT and keeps its low 16 bits: 70000 - 65536 = 4464. '$1F' reads as
  // hexadecimal 31. INTEGER refuses 5000000000, while LARGEINT takes it. Only '1' and 'true' in
  // any case read as true. 13:45:30 is 13*3600000 + 45*60000 + 30000 = 49530000 ms. Text to BLOB
  // keeps the terminator: 'abc' takes 4 bytes, wide 'ab' 6. An empty memo becomes 1 byte, the
  // terminator alone.
  const TCase Cases[] = {
      {"decimal", Str("123"), bdtInteger, TRead::Text, "123"},
      {"hexadecimal", Str("$1F"), bdtInteger, TRead::Text, "31"},
      {"truncated without range check", Str("70000"), bdtSmallInt, TRead::Text, "4464"},
      {"beyond 32 bits", Str("5000000000"), bdtInteger, TRead::Text, "", CannotConvertValue},
      {"64 bits", Str("5000000000"), bdtLargeInt, TRead::Text, "5000000000"},
      {"not a number", Str("12a"), bdtWord, TRead::Text, "", CannotConvertValue},
      {"real with point", Str("1.5"), bdtFloat, TRead::Text, "1.5"},
      {"real with comma", Str("1,5"), bdtFloat, TRead::Text, "", CannotConvertValue},
      {"real with exponent", Str(" -1e3 "), bdtExtended, TRead::Text, "-1000"},
      {"fixed date", Str("2004-01-02"), bdtDate, TRead::Number, std::to_string(Day20040102)},
      {"fixed date, slashes", Str("2004/01/02"), bdtDate, TRead::Number, std::to_string(Day20040102)},
      {"fixed date, blanks", Str("2004 01 02"), bdtDate, TRead::Number, std::to_string(Day20040102)},
      {"fixed date and time", Str("2004-01-02 13:45:30"), bdtDateTime, TRead::Stamp, "731582/49530000"},
      {"fixed date as date-time", Str("2004-01-02"), bdtDateTime, TRead::Stamp, "731582/0"},
      {"fixed date, invalid day", Str("2004-02-30"), bdtDate, TRead::Number, "", CannotConvertValue},
      {"fixed time", Str("13:45:30"), bdtTime, TRead::Number, "49530000"},
      {"logical 1", Str("1"), bdtLogical, TRead::Text, "True"},
      {"logical true", Str("true"), bdtLogical, TRead::Text, "True"},
      {"logical TRUE", Str("TRUE"), bdtLogical, TRead::Text, "True"},
      {"logical yes", Str("yes"), bdtLogical, TRead::Text, "False"},
      {"currency", Str("2.25"), bdtCurrency, TRead::Text, "2.25"},
      {"to wide text", Str("abc"), bdtWideChar, TRead::Text, "abc"},
      {"to BLOB with terminator", Str("abc"), bdtBlob, TRead::Size, "4"},
      {"to MEMO", Str("abc"), bdtMemo, TRead::Text, "", NoConversion},
      {"to BYTES", Str("abc", bdtChar), bdtBytes, TRead::Text, "", NoConversion},
      {"wide to number", Wide(u"42"), bdtInteger, TRead::Text, "42"},
      {"wide to BLOB", Wide(u"ab"), bdtBlob, TRead::Size, "6"},
      {"wide to VARBYTES", Wide(u"ab"), bdtVarBytes, TRead::Size, "", NoConversion},
      {"memo to text", Memo("12"), bdtString, TRead::Text, "12"},
      {"memo to number", Memo("12"), bdtInteger, TRead::Text, "12"},
      {"memo to BLOB", Memo("12"), bdtBlob, TRead::Size, "", NoConversion},
      {"empty memo to text", Memo(""), bdtChar, TRead::Size, "1"},
      {"wide memo to text", {bdtWideMemo, WideBytes(u"ab")}, bdtString, TRead::Text, "ab"},
  };
  for (const TCase& Case : Cases) Check(Case);
}

TEST_F(TConversion, FromNumbers) {
  // Narrowing and sign changes wrap without a check: -5 as CARDINAL is 2^32 - 5 = 4294967291, and
  // 300 as BYTE is 300 - 256 = 44. Reals truncate toward zero, and 1e30 fails for LARGEINT. FLOAT
  // 0.1 rounded to SINGLE reads back as 0.100000001490116. As a TIME, 90000000.7 truncates and
  // wraps a day: 90000000 - 86400000 = 3600000. Half a day is 43200000 ms. CURRENCY keeps four
  // decimals, so 1.23456 gives 1.2346.
  const TCase Cases[] = {
      {"integer to text", Int(bdtInteger, -42), bdtString, TRead::Text, "-42"},
      {"signed to unsigned", Int(bdtShortInt, -5), bdtCardinal, TRead::Text, "4294967291"},
      {"unsigned read unsigned", Int(bdtCardinal, 4294967295), bdtLargeInt, TRead::Text, "4294967295"},
      {"truncated to a byte", Int(bdtInteger, 300), bdtByte, TRead::Text, "44"},
      {"integer to real", Int(bdtWord, 7), bdtFloat, TRead::Text, "7"},
      {"integer to date", Int(bdtInteger, Day20040102), bdtDate, TRead::Number, "731582"},
      {"integer to time", Int(bdtInteger, 5), bdtTime, TRead::Number, "5"},
      {"integer to date-time", Int(bdtSmallInt, 5), bdtDateTime, TRead::Stamp, "5/0"},
      {"zero is false", Int(bdtInteger, 0), bdtLogical, TRead::Text, "False"},
      {"non-zero is true", Int(bdtByte, 2), bdtLogical, TRead::Text, "True"},
      {"integer to currency", Int(bdtLargeInt, 3), bdtCurrency, TRead::Text, "3"},
      {"integer to BLOB", Int(bdtInteger, 1), bdtBlob, TRead::Text, "", NoConversion},
      {"real truncates", Real(bdtFloat, 2.75), bdtInteger, TRead::Text, "2"},
      {"real truncates toward zero", Real(bdtFloat, -2.75), bdtInteger, TRead::Text, "-2"},
      {"real beyond 64 bits", Real(bdtFloat, 1e30), bdtLargeInt, TRead::Text, "", CannotConvertValue},
      {"real rounded to single", Real(bdtFloat, 0.1), bdtSingle, TRead::Text, "0.100000001490116"},
      {"real to date", Real(bdtFloat, 731582.9), bdtDate, TRead::Number, "731582"},
      {"real to time", Real(bdtFloat, 90000000.7), bdtTime, TRead::Number, "3600000"},
      {"real to date-time", Real(bdtExtended, 731582.5), bdtDateTime, TRead::Stamp, "731582/43200000"},
      {"real zero is false", Real(bdtSingle, 0), bdtLogical, TRead::Text, "False"},
      {"real to currency", Real(bdtFloat, 1.25), bdtCurrency, TRead::Text, "1.25"},
      {"currency rounded to 4 decimals", Real(bdtCurrency, 1.23456), bdtString, TRead::Text, "1.2346"},
      {"currency truncates", Real(bdtCurrency, 7.9), bdtInteger, TRead::Text, "7"},
      {"currency to date", Real(bdtCurrency, 1), bdtDate, TRead::Text, "", NoConversion},
      {"currency zero is false", Real(bdtCurrency, 0), bdtLogical, TRead::Text, "False"},
      {"true to text", Logical(true), bdtString, TRead::Text, "True"},
      {"false to integer", Logical(false), bdtInteger, TRead::Text, "0"},
      {"true to real", Logical(true), bdtFloat, TRead::Text, "1"},
      {"logical to date", Logical(true), bdtDate, TRead::Text, "", NoConversion},
  };
  for (const TCase& Case : Cases) Check(Case);
}

TEST_F(TConversion, FromDatesAndTimes) {
  // As a TIME, day value 86400005 keeps its remainder after 86400000 ms, which is 5. No date,
  // midnight and an empty date-time each convert to a 1-byte text and to false. A date-time at
  // midnight drops the time from its text. With no date, its real is the day fraction alone, 0.5.
  // BLOB, BYTES and bdtNone sources have no conversion.
  const TCase Cases[] = {
      {"date to text", Int(bdtDate, Day20040102), bdtString, TRead::Text, "2004-01-02"},
      {"no date is empty", Int(bdtDate, NoDateMarker), bdtString, TRead::Size, "1"},
      {"no date is false", Int(bdtDate, NoDateMarker), bdtLogical, TRead::Text, "False"},
      {"a date is true", Int(bdtDate, 1), bdtLogical, TRead::Text, "True"},
      {"date to integer", Int(bdtDate, Day20040102), bdtInteger, TRead::Text, "731582"},
      {"date to time", Int(bdtDate, 86400005), bdtTime, TRead::Number, "5"},
      {"date to date-time", Int(bdtDate, Day20040102), bdtDateTime, TRead::Stamp, "731582/0"},
      {"date to BLOB", Int(bdtDate, 1), bdtBlob, TRead::Text, "", NoConversion},
      {"midnight is empty", Int(bdtTime, 0), bdtString, TRead::Size, "1"},
      {"time to text", Int(bdtTime, 49530000), bdtString, TRead::Text, "13:45:30"},
      {"time to date-time", Int(bdtTime, 49530000), bdtDateTime, TRead::Stamp, "-2147483648/49530000"},
      {"time to date", Int(bdtTime, 5), bdtDate, TRead::Number, "5"},
      {"midnight is false", Int(bdtTime, 0), bdtLogical, TRead::Text, "False"},
      {"empty date-time", Stamp(NoDateMarker, 0), bdtString, TRead::Size, "1"},
      {"date-time at midnight", Stamp(Day20040102, 0), bdtString, TRead::Text, "2004-01-02"},
      {"date-time to text", Stamp(Day20040102, 49530000), bdtString, TRead::Text, "2004-01-02 13:45:30"},
      {"time only to text", Stamp(NoDateMarker, 49530000), bdtString, TRead::Text, "13:45:30"},
      {"date-time to real", Stamp(Day20040102, 43200000), bdtFloat, TRead::Text, "731582.5"},
      {"no date adds nothing", Stamp(NoDateMarker, 43200000), bdtFloat, TRead::Text, "0.5"},
      {"date-time to integer", Stamp(Day20040102, 5), bdtInteger, TRead::Text, "731582"},
      {"date-time to time", Stamp(Day20040102, 5), bdtTime, TRead::Number, "5"},
      {"empty date-time is false", Stamp(NoDateMarker, 0), bdtLogical, TRead::Text, "False"},
      {"time only is true", Stamp(NoDateMarker, 1), bdtLogical, TRead::Text, "True"},
      {"BLOB to text", {bdtBlob, "abc"}, bdtString, TRead::Text, "", NoConversion},
      {"BYTES to text", {bdtBytes, "abc"}, bdtString, TRead::Text, "", NoConversion},
      {"no type", {bdtNone, ""}, bdtString, TRead::Text, "", NoConversion},
  };
  for (const TCase& Case : Cases) Check(Case);
}

TEST_F(TConversion, DutchLocaleKeepsThePointForRealsAndTheFixedPatterns) {
  // Under nl_NL, reals are still read with a point but shown with a comma, while CURRENCY reads
  // the comma. Dates are read with the fixed year-first pattern or the locale's day-first form and
  // are shown day-first. '2004-1-2', run-together digits and a digit group past 32 bits are
  // refused, and wide text is not read with the fixed pattern.
  UseLocale("nl_NL");
  const TCase Cases[] = {
      {"comma refused", Str("1,5"), bdtFloat, TRead::Text, "", CannotConvertValue},
      {"point accepted, shown with comma", Str("1.5"), bdtFloat, TRead::Text, "1,5"},
      {"fixed pattern", Str("2004-01-02"), bdtDate, TRead::Number, std::to_string(Day20040102)},
      {"locale date", Str("02-01-2004"), bdtDate, TRead::Number, std::to_string(Day20040102)},
      {"not the fixed pattern", Str("2004-1-2"), bdtDate, TRead::Number, "", CannotConvertValue},
      {"run-together digits", Str("20040102"), bdtDate, TRead::Number, "", CannotConvertValue},
      {"digit group beyond 32 bits", Str("2004-088888888888-01"), bdtDate, TRead::Number, "", CannotConvertValue},
      {"date shown by locale", Int(bdtDate, Day20040102), bdtString, TRead::Text, "02-01-2004"},
      {"currency with comma", Str("1,5"), bdtCurrency, TRead::Text, "1,5"},
      {"wide text has no fixed pattern", Wide(u"2004-01-02"), bdtDate, TRead::Number, "", CannotConvertValue},
  };
  for (const TCase& Case : Cases) Check(Case);
}

TEST_F(TConversion, AmericanLocaleReadsMonthFirst) {
  // en_US reads and shows dates month first, so 1/2/2004 is the same day as the fixed 2004-01-02.
  UseLocale("en_US");
  const TCase Cases[] = {
      {"fixed pattern", Str("2004-01-02"), bdtDate, TRead::Number, std::to_string(Day20040102)},
      {"locale date", Str("1/2/2004"), bdtDate, TRead::Number, std::to_string(Day20040102)},
      {"date shown by locale", Int(bdtDate, Day20040102), bdtString, TRead::Text, "1/2/2004"},
  };
  for (const TCase& Case : Cases) Check(Case);
}

TEST_F(TConversion, WindowsCharactersSurviveWidening) {
  // Seven bytes with no terminator. The bytes above 0x7F widen to the characters expected below
  // and narrow back unchanged.
  const TVEVValueBuffer Wide = ConvertValue("caf\xe9 \x80", 7, bdtString, bdtWideString);
  TVEVVariant Value;
  Value.SetRawData(Wide.Block.Data(), Wide.Size, bdtWideString, false);
  EXPECT_EQ(Value.AsWideString(), u"caf\u00e9 \u20ac");
  EXPECT_EQ(Value.AsString(), "caf\xe9 \x80");
}

TEST(DateTimeEncoding, HostDatesMapToDayNumbersAndMilliseconds) {
  // The whole part of a host date counts days, so 37988.0 lands on day 731582, and 0.0 on
  // DateDelta. The fraction becomes milliseconds: 0.75 * 86400000 = 64800000.
  EXPECT_EQ(DateTimeToTimeStamp(37988.0), (TVEVTimeStamp{Day20040102, 0}));
  EXPECT_EQ(DateTimeToTimeStamp(0.75), (TVEVTimeStamp{DateDelta, 64800000}));
  // A negative host date keeps its time as a positive fraction. -1.25 is the day before DateDelta
  // at 0.25 day, 21600000 ms, and converts back exactly.
  EXPECT_EQ(DateTimeToTimeStamp(-1.25), (TVEVTimeStamp{DateDelta - 1, 21600000}));
  EXPECT_DOUBLE_EQ(TimeStampToDateTime({DateDelta - 1, 21600000}), -1.25);
  // Noon, 43200000 ms, adds 0.5 to the day count.
  EXPECT_DOUBLE_EQ(TimeStampToDateTime({Day20040102, 43200000}), 37988.5);
  // A time that rounds up to midnight belongs to the next day.
  EXPECT_EQ(DateTimeToTimeStamp(1.0 - 1e-12), (TVEVTimeStamp{DateDelta + 1, 0}));
  // Fractions of 1/2048 day are exact halves of a millisecond: ties go to even.
  EXPECT_EQ(DateTimeToTimeStamp(1.0 / 2048).Time, 42188);   // 42187.5
  // 3/2048 day is 126562.5 ms, which goes down to the even 126562, while 42187.5 above goes up to
  // the even 42188.
  EXPECT_EQ(DateTimeToTimeStamp(3.0 / 2048).Time, 126562);  // 126562.5
  // The runtime's own error, which carries no native code.
  EXPECT_EQ(ExpectError(0, "", [] { DateTimeToTimeStamp(1e300); }), "Invalid floating point operation");
}

}  // namespace
}  // namespace vev
