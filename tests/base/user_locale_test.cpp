// Fixes the user's locale of this test program to Dutch, before anything reads it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/base/locale_formats.h"
#include "engine/base/user_locale.h"

namespace vev {
namespace {

// Runs during static initialisation, before main and so before the first use
// of the user's locale, which is read once. Dutch has separators and names
// that differ from the English defaults, so a test shows where they are used.
const bool DutchLocale = [] {
  setenv("LC_ALL", "nl_NL.UTF-8", 1);
  return true;
}();

TEST(UserLocale, IsTakenFromTheEnvironment) {
  ASSERT_TRUE(DutchLocale);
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
