// Date format strings: tokens, parsing, formatting, sizing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/base/date_format.h"
#include "engine/base/vev_exception.h"
#include "support/error_code.h"

namespace vev {
namespace {

using K = TDateFormatType;

// Lists each token's kind and source text in order, so a whole format can be compared in one
// expectation.
std::vector<std::pair<K, std::string>> TokensOf(std::string_view Format) {
  std::vector<std::pair<K, std::string>> Result;
  TDateFormater Formater(Format);
  for (const TDateFormatToken& T : Formater.Tokens()) Result.emplace_back(T.Kind, T.Text);
  return Result;
}

// Names match in any case and the longest name wins, which is why "DDDD" splits into DDD and D.
// Single or double quotes make a literal, and an unclosed quote runs to the end of the format.
TEST(DateFormater, TokenisesLongestNameFirstAndQuotesAsLiterals) {
  using L = std::vector<std::pair<K, std::string>>;
  EXPECT_EQ(TokensOf("'Year: 'YYYY"), (L{{K::dfLiteral, "Year: "}, {K::dfYYYY, "YYYY"}}));
  EXPECT_EQ(TokensOf("DD-MM-YY"),
            (L{{K::dfDD, "DD"}, {K::dfLiteral, "-"}, {K::dfMM, "MM"}, {K::dfLiteral, "-"}, {K::dfYY, "YY"}}));
  EXPECT_EQ(TokensOf("hh24:nn"), (L{{K::dfHH24, "hh24"}, {K::dfLiteral, ":"}, {K::dfNN, "nn"}}));
  EXPECT_EQ(TokensOf("Month DDDD"),
            (L{{K::dfMONTH, "Month"}, {K::dfLiteral, " "}, {K::dfDDD, "DDD"}, {K::dfD, "D"}}));
  EXPECT_EQ(TokensOf("x\"at\"HH12AMPM"),
            (L{{K::dfLiteral, "x"}, {K::dfLiteral, "at"}, {K::dfHH12, "HH12"}, {K::dfAMPM, "AMPM"}}));
  EXPECT_EQ(TokensOf("YYYYMMDD 'open"), (L{{K::dfYYYY, "YYYY"}, {K::dfMM, "MM"}, {K::dfDD, "DD"},
                                           {K::dfLiteral, " "}, {K::dfLiteral, "open"}}));
  EXPECT_EQ(TokensOf("Year"), (L{{K::dfYEAR, "Year"}}));
}

TEST(DateFormater, ParsesTextByTheTokens) {
  struct TCase {
    const char* Format;
    const char* Text;
    double Expected;
  };
  // 14:05 is 845 minutes of the 1440 in a day.
  const double T1405 = (14 * 60 + 5) / 1440.0;
  // A two-digit year below 30 goes to the 2000s and 30 or more to the 1900s. Quarter 4 starts the
  // date in month 10. In 12-hour form, hour 00 with PM is noon.
  const TCase Cases[] = {
      {"DD-MM-YY", "31-12-99", EncodeDate(1999, 12, 31)},
      {"DD-MM-YY", "01-01-29", EncodeDate(2029, 1, 1)},
      {"DD-MM-YY", "01-01-30", EncodeDate(1930, 1, 1)},
      {"HH24:NN", "14:05", T1405},  // no date: day 0, 1899-12-30
      {"YYYY-Q-DD", "2004-4-15", EncodeDate(2004, 10, 15)},
      {"YYYY-Q", "2004-4", 0},
      {"HH12 AMPM", "00 PM", 0.5},
      {"HH12 AMPM", "11 am", 11 / 24.0},
      {"D-M-YYYY H:N:S", "5-11-2004 9:07:3", EncodeDate(2004, 11, 5) + EncodeTime(9, 7, 3, 0)},
      {"D-M-YYYY", "15-1-2004", EncodeDate(2004, 1, 15)},
      {"DD MON YYYY", "15 mrt 2004", 0},  // names are skipped: without a month the date is day 0
      {"DD-MM-YYYY HH24", "29-12-1899 06", -1.25},
      {"'Year: 'YYYY-MM-DD", "Year: 2004-02-29", EncodeDate(2004, 2, 29)},
  };
  for (const TCase& C : Cases)
    EXPECT_DOUBLE_EQ(TDateFormater(C.Format).ParseText(C.Text), C.Expected) << C.Format << " " << C.Text;
}

TEST(DateFormater, ParseErrors) {
  // Each case raises a different error: a bad AM/PM word, a non-numeric field, an impossible date,
  // text shorter than the format, and an hour out of range.
  EXPECT_EQ(test::ErrorMessageOf([] { TDateFormater("HH AMPM").ParseText("03 XM"); }),
            "AM/PM word expected, but 'XM' found - Native error: 30129");
  EXPECT_EQ(test::ExpectConvertError("", [] { TDateFormater("DD-MM-YYYY").ParseText("3a-12-2004"); }),
            "''3a'' is not a valid integer value");
  const char* DateEncode = "Invalid argument to date encode";
  const char* TimeEncode = "Invalid argument to time encode";
  test::ExpectConvertError(DateEncode, [] { TDateFormater("DD-MM-YYYY").ParseText("31-02-2004"); });  // no such day
  // The missing year field is empty, and the empty text fails integer conversion.
  test::ExpectConvertError("'''' is not a valid integer value",
                           [] { TDateFormater("DD-MM-YYYY").ParseText("31-12"); });  // text too short
  test::ExpectConvertError(TimeEncode, [] { TDateFormater("HH24:NN").ParseText("24:00"); });
  test::ExpectConvertError(TimeEncode, [] { TDateFormater("HH12 AMPM").ParseText("12 PM"); });  // hour 24
}

TEST(DateFormater, FormatsValues) {
  const double Friday = EncodeDate(2004, 10, 15);  // a leap year's 289th day
  const double At1530 = Friday + EncodeTime(15, 30, 5, 0);
  struct TCase {
    const char* Format;
    double Value;
    const char* Expected;
  };
  // Hour 12 is written as 00 in 12-hour form. Q, RM, DY and DW give the quarter, the Roman month,
  // the day of the year and the day of the week, with Friday as 5.
  const TCase Cases[] = {
      {"HH12 AMPM", EncodeTime(15, 30, 0, 0), "03 PM"},
      {"HH12 AMPM", EncodeTime(12, 10, 0, 0), "00 PM"},
      {"H AMPM", EncodeTime(9, 0, 0, 0), "9 AM"},
      {"YYYY-MM-DD HH24:NN:SS", At1530, "2004-10-15 15:30:05"},
      {"D-M-YY H24:N:S H12 HH", At1530, "15-10-04 15:30:5 3 03"},
      {"Q RM DY DW", At1530, "4 X 289 5"},
      {"DAY DDD MONTH MON", At1530, "vrijdag vr oktober okt"},  // the user's locale is Dutch
      {"'Year: 'YEAR", At1530, "Year: 2004"},
      {"YYYY-MM-DD HH24:NN", -1.25, "1899-12-29 06:00"},
      {"DD-MM-YYYY", EncodeDate(1, 1, 1), "01-01-0001"},
  };
  for (const TCase& C : Cases) EXPECT_EQ(TDateFormater(C.Format).FormatValue(C.Value), C.Expected) << C.Format;
  // 1e7 days is past the last decodable date, 9999-12-31.
  test::ExpectConvertError("Invalid argument to date decode", [] { TDateFormater("YYYY").FormatValue(1e7); });
}

TEST(DateFormater, FormattedThenParsedGivesTheValueBack) {
  TDateFormater Format("HH12 AMPM");
  EXPECT_DOUBLE_EQ(Format.ParseText(Format.FormatValue(EncodeTime(12, 10, 0, 0))), 0.5);  // 00 PM is noon
  TDateFormater Full("DD-MM-YYYY HH24:NN:SS");
  double Value = EncodeDate(2031, 7, 4) + EncodeTime(23, 59, 58, 0);
  EXPECT_DOUBLE_EQ(Full.ParseText(Full.FormatValue(Value)), Value);
}

TEST(DateFormater, MaxLengthHoldsEveryFormattedValue) {
  // "at " is 3, HH24 2, ":" 1, NN 2, " " 1 and AMPM 2, which makes 11.
  EXPECT_EQ(TDateFormater("DD-MM-YYYY").MaxLength(), 10);
  EXPECT_EQ(TDateFormater("'at 'HH24:NN AMPM").MaxLength(), 11);
  // Spanish has a ten-letter month, wider than the nine a full name is sized for.
  auto Spanish = std::make_shared<const TLocaleFormats>("es_ES");
  TDateFormater Wide("DAY DDD DD MONTH MON YYYY DY RM", Spanish);
  int32_t Longest = 0;
  // Formatting all 366 days of 2004 brings every month and weekday name into the text at least
  // once.
  for (int Day = 0; Day < 366; ++Day) {
    std::string Text = Wide.FormatValue(EncodeDate(2004, 1, 1) + Day);
    Longest = std::max<int32_t>(Longest, static_cast<int32_t>(Text.size()));
  }
  EXPECT_LE(Longest, Wide.MaxLength());
}

// Only date tokens, day names and numbers included, give Date. Only time tokens give Time. Both
// kinds, or no field at all, give DateTime.
TEST(DateFormater, ResultKind) {
  EXPECT_EQ(TDateFormater("DD-MM-YYYY").ResultKind(), TDateFormatResultKind::Date);
  EXPECT_EQ(TDateFormater("DAY DW DY").ResultKind(), TDateFormatResultKind::Date);
  EXPECT_EQ(TDateFormater("HH12:NN:SS AMPM").ResultKind(), TDateFormatResultKind::Time);
  EXPECT_EQ(TDateFormater("YYYY HH24").ResultKind(), TDateFormatResultKind::DateTime);
  EXPECT_EQ(TDateFormater("'only text'").ResultKind(), TDateFormatResultKind::DateTime);
}

}  // namespace
}  // namespace vev
