// The user's locale and the formats of a locale.
#include <gtest/gtest.h>

#include "engine/base/locale_formats.h"
#include "engine/base/user_locale.h"

namespace vev {
namespace {

// The test programs run with LC_ALL=nl_NL.UTF-8 (tests/support/test_main.cpp).
TEST(UserLocale, IsTakenFromTheEnvironment) {
  EXPECT_EQ(UserLocaleName(), "nl_NL");
  const TLocaleFormats& Formats = UserLocaleFormats();
  EXPECT_EQ(Formats.DateSeparator, '-');
  EXPECT_EQ(Formats.TimeSeparator, ':');
  EXPECT_EQ(Formats.DecimalSeparator, ',');
  EXPECT_EQ(Formats.LongMonthNames[2], "maart");
  EXPECT_EQ(Formats.ShortDayNames[1], "ma");
}

TEST(LocaleFormats, RootLocaleHasEnglishNamesAndIsoSeparators) {
  TLocaleFormats Root("");
  EXPECT_EQ(Root.ShortMonthNames[0], "Jan");
  EXPECT_EQ(Root.LongDayNames[0], "Sunday");
  EXPECT_EQ(Root.DateSeparator, '-');
  EXPECT_EQ(Root.DecimalSeparator, '.');
  TLocaleFormats German("de_DE");
  EXPECT_EQ(German.DateSeparator, '.');
  EXPECT_EQ(German.LongMonthNames[2], "M\xE4rz");  // Windows-1252 text
  EXPECT_EQ(German.ShortDayNames[1], "Mo");       // "Mo." without its full stop
}

}  // namespace
}  // namespace vev
