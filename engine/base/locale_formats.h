// The date names and separators of a locale, as the date and time conversions show them.
#pragma once

#include <array>
#include <string>

namespace vev {

// Month and day names and the date, time and decimal separators of one locale,
// all as Windows-1252 text. Built from ICU; constant after construction.
struct TLocaleFormats {
  // Built for the ICU locale id LocaleId ("" is the root locale, whose names
  // are taken from English, as the root locale has only placeholders).
  explicit TLocaleFormats(const std::string& LocaleId);

  std::array<std::string, 12> ShortMonthNames;  // [0] is January
  std::array<std::string, 12> LongMonthNames;
  std::array<std::string, 7> ShortDayNames;  // [0] is Sunday
  std::array<std::string, 7> LongDayNames;
  char DateSeparator = '-';
  char TimeSeparator = ':';
  char DecimalSeparator = '.';
};

// The formats of the user's locale (UserLocaleName()), built once at first use.
// Safe to call from any thread.
const TLocaleFormats& UserLocaleFormats();

}  // namespace vev
