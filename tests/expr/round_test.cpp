// ROUND: the nine modes against hand-computed values, ties, negative digits and the representation tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/expr/decimal_rounding.h"
#include "engine/expr/expression.h"

namespace vev::test {
namespace {

// Parses Text as a value, not a condition, and evaluates it with no row bound.
double RoundBySQL(const std::string& Text) {
  return ParseExpressionText(Text, false)->Evaluate().AsFloat();
}

TEST(Round, EveryModeAgainstHandComputedValues) {
  struct TCase {
    const char* Value;
    int Digits;
    const char* Mode;
    double Expected;
  };
  // Negative digits round to tens, hundreds and so on: 1250 at -2 under HALFEVEN is 1200. 1.005 is
  // stored slightly below 1.005, yet HALFUP gives 1.01, so near-ties within the representation
  // error count as ties.
  const std::vector<TCase> Cases = {
      // ties to even; 0.125 is exact in binary, 0.135 is not
      {"2.5", 0, "HALFEVEN", 2}, {"3.5", 0, "HALFEVEN", 4}, {"-2.5", 0, "HALFEVEN", -2}, {"2.4", 0, "HALFEVEN", 2},
      {"0.125", 2, "HALFEVEN", 0.12}, {"0.135", 2, "HALFEVEN", 0.14}, {"1250", -2, "HALFEVEN", 1200},
      {"1350", -2, "HALFEVEN", 1400}, {"1251", -2, "HALFEVEN", 1300},
      // ties toward +infinity / -infinity
      {"2.5", 0, "HALFPOS", 3}, {"-2.5", 0, "HALFPOS", -2}, {"0.285", 2, "HALFPOS", 0.29},
      {"-1250", -2, "HALFPOS", -1200}, {"2.5", 0, "HALFNEG", 2}, {"-2.5", 0, "HALFNEG", -3},
      {"1250", -2, "HALFNEG", 1200}, {"2.6", 0, "HALFNEG", 3},
      // ties toward / away from zero
      {"2.5", 0, "HALFDOWN", 2}, {"-2.5", 0, "HALFDOWN", -2}, {"2.6", 0, "HALFDOWN", 3},
      {"-1250", -2, "HALFDOWN", -1200}, {"2.5", 0, "HALFUP", 3}, {"-2.5", 0, "HALFUP", -3},
      {"0.285", 2, "HALFUP", 0.29}, {"1.005", 2, "HALFUP", 1.01}, {"-1250", -2, "HALFUP", -1300},
      {"2.4", 0, "HALFUP", 2},
      // floor, ceiling, truncation, away from zero
      {"2.7", 0, "RNDNEG", 2}, {"-2.3", 0, "RNDNEG", -3}, {"2", 0, "RNDNEG", 2}, {"1299", -2, "RNDNEG", 1200},
      {"-1201", -2, "RNDNEG", -1300}, {"2.1", 0, "RNDPOS", 3}, {"-2.7", 0, "RNDPOS", -2}, {"2", 0, "RNDPOS", 2},
      {"1201", -2, "RNDPOS", 1300}, {"0.281", 2, "RNDPOS", 0.29}, {"2.7", 0, "RNDDOWN", 2},
      {"-2.7", 0, "RNDDOWN", -2}, {"1299", -2, "RNDDOWN", 1200}, {"0.29", 2, "RNDDOWN", 0.29},
      {"2.1", 0, "RNDUP", 3}, {"-2.1", 0, "RNDUP", -3}, {"2", 0, "RNDUP", 2}, {"-1201", -2, "RNDUP", -1300},
      {"1.1", 1, "RNDUP", 1.1}, {"0.281", 2, "RNDUP", 0.29},
  };
  for (const TCase& Case : Cases) {
    // Builds texts such as ROUND(2.5, 0, HALFEVEN).
    const std::string Text =
        std::string("ROUND(") + Case.Value + ", " + std::to_string(Case.Digits) + ", " + Case.Mode + ")";
    // EXPECT_DOUBLE_EQ allows a few units in the last place, since results such as 0.12 are not
    // exact in binary.
    EXPECT_DOUBLE_EQ(RoundBySQL(Text), Case.Expected) << Text;
  }
}

// Without a mode, ties go to even: 2.5 gives 2 and -3.5 gives -4. One argument yields an integer,
// and a digit count yields a float. NaN passes through, and NULL stays null.
TEST(Round, WithoutModeTiesGoToEvenAndOneArgumentGivesAnInteger) {
  auto Whole = ParseExpressionText("ROUND(2.5)", false);
  EXPECT_EQ(Whole->Evaluate().BaseType(), bdtInteger);
  EXPECT_EQ(Whole->Evaluate().AsInteger(), 2);
  EXPECT_EQ(ParseExpressionText("ROUND(-3.5)", false)->Evaluate().AsInteger(), -4);
  auto Places = ParseExpressionText("ROUND(0.125, 2)", false);
  EXPECT_EQ(Places->Evaluate().BaseType(), bdtFloat);
  EXPECT_DOUBLE_EQ(Places->Evaluate().AsFloat(), 0.12);
  EXPECT_TRUE(std::isnan(RoundBySQL("ROUND(SQRT(-1), 2, HALFUP)")));
  EXPECT_TRUE(ParseExpressionText("ROUND(NULL, 2)", false)->Evaluate().IsNull());
}

TEST(Round, ExtremeDigitsAndMagnitudesKeepTheValueWhole) {
  // Extreme digit counts do not break the power of ten: -400 digits give 0, and 400 digits leave
  // 0.5 unchanged.
  EXPECT_EQ(RoundDecimal(123.0, -400, TRoundingMode::RndUp), 0.0);
  EXPECT_EQ(RoundDecimal(0.5, 400, TRoundingMode::HalfUp), 0.5);
  // The None mode leaves the value as it is.
  EXPECT_EQ(RoundDecimal(1.25, 2, TRoundingMode::None), 1.25);
  // Above 2^52 every double is whole: no mode may move it.
  const double Big = 4503599627370497.0;
  // Casts 1 through 9 to the rounding-mode enumeration so that each of the nine modes is tried.
  for (int Mode = 1; Mode <= 9; ++Mode) EXPECT_EQ(RoundDecimal(Big, 0, static_cast<TRoundingMode>(Mode)), Big);
  // Infinity passes through unchanged.
  EXPECT_EQ(RoundDecimal(INFINITY, 2, TRoundingMode::HalfUp), INFINITY);
}

}  // namespace
}  // namespace vev::test
