// The user's locale formats for dates, times, real numbers and currency amounts.
//
// Texts are the engine's 8-bit text (Windows-1252). Date patterns always show
// four-digit years; the calendar is the proleptic Gregorian one, in UTC, so a
// day number maps to exactly one calendar date.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/value/date_time_encoding.h"

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class SimpleDateFormat;
U_NAMESPACE_END

namespace vev {

class TVEVValueFormats {
 public:
  // Formats of the ICU locale LocaleName ("" is the root locale). Throws
  // EVEVException 10437 when ICU cannot build them.
  explicit TVEVValueFormats(const std::string& LocaleName);
  ~TVEVValueFormats();
  TVEVValueFormats(const TVEVValueFormats&) = delete;
  TVEVValueFormats& operator=(const TVEVValueFormats&) = delete;

  char DecimalSeparator() const { return Separator; }

  // The short date, the time, and the date followed by the time when the time
  // is not midnight.
  std::string FormatDate(int32_t DayNumber) const;
  std::string FormatTime(int32_t MSecs) const;
  std::string FormatDateTime(TVEVTimeStamp Stamp) const;
  // Parsing by the same formats; the whole text must match. A time alone also
  // parses without seconds, and a date-and-time without its time.
  bool TryParseDate(std::u16string_view Text, int32_t& DayNumber) const;
  bool TryParseTime(std::u16string_view Text, int32_t& MSecs) const;
  bool TryParseDateTime(std::u16string_view Text, TVEVTimeStamp& Stamp) const;

  // General format with up to 15 significant digits and the locale's decimal
  // separator ("1,5", "1E20", "1,5E-7").
  std::string FormatReal(long double Value) const;
  // The amount rounded to 4 decimals, without currency symbol or grouping.
  std::string FormatCurrency(double Value) const;
  // A number written with the locale's decimal separator.
  bool TryParseCurrency(std::string_view Text, double& Value) const;

  const std::string& LocaleName() const { return Locale; }

 private:
  bool TryParse(const icu::SimpleDateFormat& Format, std::u16string_view Text, TVEVTimeStamp& Stamp) const;
  std::string Format(const icu::SimpleDateFormat& Format, TVEVTimeStamp Stamp) const;

  std::string Locale;
  char Separator = '.';
  // ICU formats keep a calendar they change while working: one user at a time.
  mutable std::mutex FormatsLock;
  std::unique_ptr<icu::SimpleDateFormat> ShortDate;
  std::unique_ptr<icu::SimpleDateFormat> LongTime;
  std::unique_ptr<icu::SimpleDateFormat> ShortTime;
  std::unique_ptr<icu::SimpleDateFormat> DateLongTime;
  std::unique_ptr<icu::SimpleDateFormat> DateShortTime;
};

// Parses a real number written as [blanks][sign]digits[sep digits][E[sign]digits][blanks]
// with the given decimal separator; no grouping, no "INF" or "NAN".
bool TryParseRealText(std::string_view Text, char DecimalSeparator, long double& Value);

// The formats of the user's locale (UserLocaleName), built at first use.
const TVEVValueFormats& UserValueFormats();
// Replaces them, for a program that follows a locale change. Formats handed out
// before stay valid until the process ends.
void SetUserValueFormatsLocale(const std::string& LocaleName);

}  // namespace vev
