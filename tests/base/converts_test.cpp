// Currency, date and time encoding, Boolean text and variant array access.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "engine/base/converts.h"
#include "engine/base/vev_exception.h"
#include "support/error_code.h"

namespace vev {
namespace {

// The value is scaled by 10000 and rounded, and it is refused when the result is not finite or
// falls outside int64. For example, 0.00004 becomes 0.4, which rounds to 0, and 0.00006 becomes
// 0.6, which rounds to 1. 922337203685477 x 10000 = 9223372036854770000 fits below 2^63 - 1, but
// 922337203685478 gives 9223372036854780000, which does not.
TEST(Currency, ScaledByTenThousandWithinInt64) {
  struct TCase {
    long double Value;
    bool Valid;
    int64_t Scaled;
  };
  const TCase Cases[] = {
      {1.5L, true, 15000},
      {-1.5L, true, -15000},
      {0.00004L, true, 0},
      {0.00006L, true, 1},
      {922337203685477.0L, true, 9223372036854770000},  // near the largest currency value
      {-922337203685477.0L, true, -9223372036854770000},
      {922337203685478.0L, false, 0},  // just past it
      {9223372036854775808.0L / 10000, false, 0},  // x 10000 is 2^63, whose int64 cast would overflow
      {1e15L, false, 0},
      {-1e15L, false, 0},
      {std::numeric_limits<long double>::quiet_NaN(), false, 0},
      {std::numeric_limits<long double>::infinity(), false, 0},
  };
  for (const TCase& C : Cases) {
    int64_t Result = 0;
    // Result is compared only for valid cases, since nothing is promised about it after a refusal.
    EXPECT_EQ(TryFloatToCurrency(C.Value, Result), C.Valid) << static_cast<double>(C.Value);
    if (C.Valid) {
      EXPECT_EQ(Result, C.Scaled) << static_cast<double>(C.Value);
    }
  }
  // FloatToCurrency is the raising form. Its message shows the value in FloatToText's notation,
  // "1E15".
  EXPECT_EQ(FloatToCurrency(2.25), 22500);
  EXPECT_EQ(test::ErrorMessageOf([] { FloatToCurrency(1e15); }),
            "'1E15' is not a valid currency value - Native error: 10439");
}

// Up to 15 significant digits are shown. Large values switch to scientific notation from 1E15, and
// small ones from 1E-6, while 0.00001 stays fixed.
TEST(FloatToText, FifteenDigitsFixedOrScientific) {
  // The user's locale of this program is Dutch: the decimal separator is a comma.
  EXPECT_EQ(FloatToText(1.5), "1,5");
  EXPECT_EQ(FloatToText(-0.25), "-0,25");
  EXPECT_EQ(FloatToText(100), "100");
  EXPECT_EQ(FloatToText(123456789012345.0), "123456789012345");
  EXPECT_EQ(FloatToText(1e15), "1E15");
  EXPECT_EQ(FloatToText(1.25e20), "1,25E20");
  EXPECT_EQ(FloatToText(0.00001), "0,00001");
  EXPECT_EQ(FloatToText(0.000001), "1E-6");
  EXPECT_EQ(FloatToText(0.1), "0,1");  // 15 digits hide the binary rounding
  EXPECT_EQ(FloatToText(0), "0");
}

// The integer part counts days from 1899-12-30 and the fraction is the time of day. So 1900-01-01
// is day 2, and 2000-01-01 at noon is 36526 + 0.5.
TEST(MakeDateTime, ValidPartsGiveDaysSince18991230) {
  struct TCase {
    std::array<int32_t, 7> Parts;  // year, month, day, hour, minute, second, millisecond
    double Expected;
  };
  const TCase Cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0},
      {{1900, 1, 1, 0, 0, 0, 0}, 2},
      {{2000, 1, 1, 12, 0, 0, 0}, 36526.5},
      {{2000, 2, 29, 0, 0, 0, 0}, 36585},  // divisible by 400: a leap year
      {{2004, 2, 29, 0, 0, 0, 0}, 38046},
      {{1, 1, 1, 0, 0, 0, 0}, -693593},
      {{9999, 12, 31, 0, 0, 0, 0}, 2958465},
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25},  // before day 0 the time still counts forward
      {{2004, 10, 15, 23, 59, 59, 999}, 38275 + 86399999.0 / 86400000},
  };
  for (const TCase& C : Cases) {
    // The parts are unpacked as year, month, day, hour, minute, second and millisecond.
    auto [Y, M, D, H, N, S, Ms] = C.Parts;
    double Result = -1;
    ASSERT_TRUE(TryMakeDateTime(Y, M, D, H, N, S, Ms, Result)) << Y << "-" << M << "-" << D;
    EXPECT_DOUBLE_EQ(Result, C.Expected) << Y << "-" << M << "-" << D;
    // Decoding must give every part back, so each case also checks the inverse conversion.
    TDateParts Back = DecodeDateTime(Result);
    EXPECT_EQ((std::array<int32_t, 7>{Back.Year, Back.Month, Back.Day, Back.Hour, Back.Minute, Back.Second,
                                      Back.MilliSecond}),
              C.Parts);
  }
}

TEST(MakeDateTime, InvalidPartsAreRefused) {
  // Each entry breaks exactly one rule: February 29 outside a leap year, a day past the month's
  // end, month 0 or 13, day 0, year 0 or 10000, hour 24, minute 60, second 60, millisecond 1000,
  // or a negative hour.
  const std::array<int32_t, 7> Invalid[] = {
      {1900, 2, 29, 0, 0, 0, 0},  // divisible by 100, not by 400
      {2001, 2, 29, 0, 0, 0, 0},  {2001, 4, 31, 0, 0, 0, 0},  {2001, 13, 1, 0, 0, 0, 0},
      {2001, 0, 1, 0, 0, 0, 0},   {2001, 1, 0, 0, 0, 0, 0},   {0, 1, 1, 0, 0, 0, 0},
      {10000, 1, 1, 0, 0, 0, 0},  {2001, 1, 1, 24, 0, 0, 0},  {2001, 1, 1, 0, 60, 0, 0},
      {2001, 1, 1, 0, 0, 60, 0},  {2001, 1, 1, 0, 0, 0, 1000}, {2001, 1, 1, -1, 0, 0, 0},
  };
  for (const auto& P : Invalid) {
    // Result is preset, but it is not checked after a refusal.
    double Result = 12345;
    EXPECT_FALSE(TryMakeDateTime(P[0], P[1], P[2], P[3], P[4], P[5], P[6], Result)) << P[0] << "-" << P[1] << "-" << P[2];
  }
  // The parts are joined with the user's (Dutch) separators; -1 shows as "?".
  EXPECT_EQ(test::ExpectConvertError("", [] { MakeDateTime(2001, 2, 29, -1, 5, 0, 7); }),
            "''2001-2-29 ?:5:0,7'' is not a valid date and time");
}

TEST(DecodeDateTime, RoundsToTheMillisecondAndRefusesOutOfRange) {
  // This is less than half a millisecond before day 36527. Rounding to the millisecond therefore
  // carries into 2000-01-02 00:00.
  TDateParts Carried = DecodeDateTime(36526.9999999999);  // a hair before midnight
  EXPECT_EQ(Carried.Day, 2);
  EXPECT_EQ(Carried.Hour, 0);
  // From the two checks, Saturday is 6 and Monday (day 36528) is 1, so Monday counts as the first
  // day.
  EXPECT_EQ(DayOfTheWeek(36526), 6);  // 2000-01-01 was a Saturday
  EXPECT_EQ(DayOfTheWeek(36528), 1);
  // 2004 is a leap year, so December 31 is its 366th day.
  EXPECT_EQ(DayOfTheYear(EncodeDate(2004, 12, 31)), 366);
  const char* DateDecode = "Invalid argument to date decode";
  // 2958466 is one day past 9999-12-31 (2958465), and -693594.5 lies before 0001-01-01 (-693593).
  test::ExpectConvertError(DateDecode, [] { DecodeDateTime(2958466); });
  test::ExpectConvertError(DateDecode, [] { DecodeDateTime(-693594.5); });
  test::ExpectConvertError(DateDecode, [] { DecodeDateTime(std::nan("")); });
  test::ExpectConvertError("Invalid argument to date encode", [] { EncodeDate(2001, 2, 29); });
  test::ExpectConvertError("Invalid argument to time encode", [] { EncodeTime(24, 0, 0, 0); });
}

// The second argument chooses words or numbers. As a number, true is -1.
TEST(BooleanToText, WordsOrNumbers) {
  EXPECT_EQ(BooleanToText(true, true), "True");
  EXPECT_EQ(BooleanToText(false, true), "False");
  EXPECT_EQ(BooleanToText(true, false), "-1");
  EXPECT_EQ(BooleanToText(false, false), "0");
}

// The bounds are {low, high} per dimension: 1..2 and 0..2. An element's offset is (i0 - low0) +
// (i1 - low1) x count0, with count0 = 2.
TEST(VariantArray, ElementsByIndexFirstIndexFastest) {
  THostVariant Array = THostVariant::VariantArray({{1, 2}, {0, 2}});
  const int32_t At21[] = {2, 1};
  VarArrayElement(Array, At21) = THostVariant::Integer(7);
  EXPECT_EQ(Array.Array->Elements[3].Int, 7);  // (2 - 1) + (1 - 0) x 2
  THostVariant Copy = VarArrayGet(Array, At21);
  EXPECT_EQ(Copy.VarType(), TVarType::varInteger);
  EXPECT_EQ(Copy.Int, 7);
  const int32_t At10[] = {1, 0};
  // An element never assigned reads back as empty.
  EXPECT_TRUE(VarArrayGet(Array, At10).IsEmpty());
}

// VarArrayGet and VarArrayElement each raise their own native codes. VarArrayElement uses one code
// for both kinds of bound error.
TEST(VariantArray, Errors) {
  THostVariant Array = THostVariant::VariantArray({{1, 2}, {0, 2}});
  THostVariant Scalar = THostVariant::Integer(1);
  const int32_t One[] = {1};
  const int32_t Outside[] = {3, 0};
  const int32_t Fine[] = {1, 0};
  EXPECT_EQ(test::ErrorMessageOf([&] { VarArrayGet(Scalar, Fine); }), "Not a variant array - Native error: 10433");
  EXPECT_EQ(test::ErrorMessageOf([&] { VarArrayElement(Scalar, Fine); }), "Not a variant array - Native error: 10434");
  EXPECT_EQ(test::ErrorMessageOf([&] { VarArrayGet(Array, One); }),
            "Invalid variant array bounds. DimCount = 2, IndexCount = 1 - Native error: 10435");
  EXPECT_EQ(test::ErrorMessageOf([&] { VarArrayGet(Array, Outside); }),
            "Invalid variant array bounds. DimCount = 2, IndexCount = 2 - Native error: 10436");
  EXPECT_EQ(test::ErrorMessageOf([&] { VarArrayElement(Array, One); }),
            "Invalid variant array bounds. DimCount = 2, IndexCount = 1 - Native error: 10438");
  EXPECT_EQ(test::ErrorMessageOf([&] { VarArrayElement(Array, Outside); }),
            "Invalid variant array bounds. DimCount = 2, IndexCount = 2 - Native error: 10438");
  // The copy keeps the array flag but drops its elements, and the get then reports a system error.
  THostVariant Hollow = Array;
  Hollow.Array.reset();  // an array flag without elements
  EXPECT_EQ(test::ErrorMessageOf([&] { VarArrayGet(Hollow, Fine); }),
            "System error. Error code = -2147024809 - Native error: 10437");
}

}  // namespace
}  // namespace vev
