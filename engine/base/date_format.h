// Date format strings ("DD-MM-YYYY HH24:NN"): tokenising, parsing text and formatting values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/converts.h"
#include "engine/base/locale_formats.h"

namespace vev {

// The token kinds; the order is fixed (kind numbers 0 to 26).
enum class TDateFormatType : uint8_t {
  dfYYYY,   // four-digit year
  dfYY,     // two-digit year: parsed below 30 as 20xx, else 19xx
  dfYEAR,   // as YYYY
  dfQ,      // quarter 1 to 4; parsing sets the quarter's first month
  dfMONTH,  // full month name (skipped when parsing)
  dfMON,    // short month name (skipped)
  dfMM,     // two-digit month
  dfM,      // month without leading zero
  dfRM,     // month in Roman numerals (skipped)
  dfDDD,    // short day name (skipped)
  dfDD,     // two-digit day
  dfDAY,    // full day name (skipped)
  dfDY,     // day of the year 1 to 366 (skipped)
  dfDW,     // day of the week, 1 Monday to 7 Sunday (skipped)
  dfD,      // day without leading zero
  dfHH12,   // hour modulo 12, two digits
  dfHH24,   // hour 00 to 23
  dfHH,     // as HH12
  dfH12,    // hour modulo 12, no leading zero
  dfH24,    // hour 0 to 23, no leading zero
  dfH,      // as H12
  dfNN,     // two-digit minutes
  dfN,      // minutes, no leading zero
  dfSS,     // two-digit seconds
  dfS,      // seconds, no leading zero
  dfAMPM,   // "AM" or "PM"; parsing "PM" adds 12 to the hour
  dfLiteral
};

struct TDateFormatToken {
  TDateFormatType Kind;
  std::string Text;  // the text the token was read from; for a literal, its text
};

enum class TDateFormatResultKind { Date, Time, DateTime };

// The tokens of one date format string, built once and used for any number
// of conversions. Constant after construction, so it may be shared by threads.
class TDateFormater {
 public:
  // Tokenises Format: quoted text ('...' or "...") is literal; elsewhere the
  // longest token name matches first, without regard to case; other characters
  // are literal. Names come from Names, by default the user's locale.
  explicit TDateFormater(std::string_view Format);
  TDateFormater(std::string_view Format, std::shared_ptr<const TLocaleFormats> Names);

  // The date and time that Text shows in this format. Numbers are plain
  // decimal digits. A date without year, month or day is day 0 (1899-12-30). Throws EVEVException 30129 when an
  // AMPM token finds neither "AM" nor "PM", EConvertError for a number that
  // is not one or an invalid date or time.
  TDateTime ParseText(std::string_view Text) const;
  // Value in this format. Throws EConvertError for a value outside years 1 to 9999.
  std::string FormatValue(TDateTime Value) const;
  // The longest text FormatValue can give, to size result fields.
  int32_t MaxLength() const;
  // Date when every non-literal token is a date token, time when every one is
  // a time token, else (both, or literals only) date and time.
  TDateFormatResultKind ResultKind() const;

  const std::vector<TDateFormatToken>& Tokens() const { return TokenList; }

 private:
  void Tokenise(std::string_view Format);
  std::string TokenText(const TDateFormatToken& Token, const TDateParts& Parts, TDateTime Value) const;
  int32_t TokenWidth(const TDateFormatToken& Token) const;

  std::vector<TDateFormatToken> TokenList;
  std::shared_ptr<const TLocaleFormats> Names;
};

}  // namespace vev
