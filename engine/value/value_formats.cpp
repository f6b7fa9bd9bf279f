// Locale formats through ICU date formats and number symbols.
#include "engine/value/value_formats.h"

#include <unicode/dcfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/base/code_page.h"
#include "engine/base/converts.h"
#include "engine/base/locale_formats.h"
#include "engine/base/vev_exception.h"
#include "engine/base/locale_registry.h"

namespace vev {
namespace {

// Days from 1899-12-30 to 1970-01-01, the start of ICU's time line.
constexpr int64_t UnixEpochHostDay = 25569;

// Any ICU status that U_FAILURE counts as an error throws EVEVException 10437, with the numeric
// status in the message; warning statuses pass through.
void CheckIcu(UErrorCode Status) {
  if (U_FAILURE(Status)) throw EVEVException(10437, "System error. Error code = %d", {static_cast<int32_t>(Status)});
}

// Four-digit years, and plain spaces where the locale uses no-break spaces
// (they have no Windows-1252 form).
icu::UnicodeString NormalisePattern(const icu::UnicodeString& Pattern) {
  // Each run of unquoted 'y' letters of any length becomes exactly "yyyy", so "d/M/yy" yields
  // "d/M/yyyy". Apostrophes toggle Quoted, so letters inside quoted literal text are copied
  // unchanged, and a doubled apostrophe toggles twice and leaves the state as it was.
  icu::UnicodeString Result;
  bool Quoted = false;
  for (int32_t i = 0; i < Pattern.length(); ++i) {
    const char16_t Ch = Pattern.charAt(i);
    if (Ch == u'\'') Quoted = !Quoted;
    if (!Quoted && Ch == u'y') {
      while (i + 1 < Pattern.length() && Pattern.charAt(i + 1) == u'y') ++i;
      Result.append(u"yyyy", 4);
    } else if (Ch == 0x202F || Ch == 0x00A0) {
      Result.append(u' ');
    } else {
      Result.append(Ch);
    }
  }
  return Result;
}

// An EStyle of kNone leaves that half out, so this yields a date-only or time-only pattern. If ICU
// returns no format, or one that is not a SimpleDateFormat, the cast gives null and the function
// throws.
icu::UnicodeString StylePattern(icu::DateFormat::EStyle DateStyle, icu::DateFormat::EStyle TimeStyle,
                                const icu::Locale& Locale) {
  std::unique_ptr<icu::DateFormat> Format(icu::DateFormat::createDateTimeInstance(DateStyle, TimeStyle, Locale));
  auto* Simple = dynamic_cast<icu::SimpleDateFormat*>(Format.get());
  if (!Simple) CheckIcu(U_UNSUPPORTED_ERROR);
  icu::UnicodeString Pattern;
  Simple->toPattern(Pattern);
  return NormalisePattern(Pattern);
}

// Each format gets its own GMT calendar, so formatting and parsing involve no time-zone or
// daylight-saving shift. Because the calendar is not lenient, fields out of range (such as day 32)
// make parsing fail rather than roll over.
std::unique_ptr<icu::SimpleDateFormat> MakeFormat(const icu::UnicodeString& Pattern, const icu::Locale& Locale) {
  UErrorCode Status = U_ZERO_ERROR;
  auto Format = std::make_unique<icu::SimpleDateFormat>(Pattern, Locale, Status);
  CheckIcu(Status);
  auto Calendar = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::getGMT()->clone(), Locale, Status);
  CheckIcu(Status);
  // Proleptic Gregorian: no switch to the Julian calendar before 1582.
  Calendar->setGregorianChange(-1e300, Status);
  CheckIcu(Status);
  Calendar->setLenient(false);
  // adoptCalendar takes ownership, so the calendar is released from its unique_ptr only after
  // every status check has passed.
  Format->adoptCalendar(Calendar.release());
  return Format;
}

// Only U+0020 is trimmed; tabs and no-break spaces stay and make a parse fail.
std::u16string_view TrimBlanks(std::u16string_view Text) {
  while (!Text.empty() && Text.front() == u' ') Text.remove_prefix(1);
  while (!Text.empty() && Text.back() == u' ') Text.remove_suffix(1);
  return Text;
}

// Rounds toward negative infinity. For A = -1 and B = 86400000, A / B is 0, the remainder is
// nonzero and the signs differ, so the result is -1: a moment 1 ms before the epoch falls on the
// previous day.
int64_t FloorDiv(int64_t A, int64_t B) { return A / B - ((A % B != 0) && ((A < 0) != (B < 0))); }

std::string ToWin1252(const icu::UnicodeString& Text) {
  return Utf16ToWin1252(std::u16string_view(reinterpret_cast<const char16_t*>(Text.getBuffer()), Text.length()));
}

TLocaleRegistry<TVEVValueFormats>& Formats() {
  static TLocaleRegistry<TVEVValueFormats> Registry;
  return Registry;
}

}  // namespace

TVEVValueFormats::TVEVValueFormats(const std::string& LocaleName) : Locale(LocaleName) {
  const icu::Locale IcuLocale(LocaleName.c_str());
  UErrorCode Status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols Symbols(IcuLocale, Status);
  CheckIcu(Status);
  const std::string Decimal = ToWin1252(Symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
  // The symbol is used only if it converts to a single character other than '?'; anything else
  // falls back to '.'. A locale with a comma separator gives ','.
  Separator = Decimal.size() == 1 && Decimal[0] != '?' ? Decimal[0] : '.';

  using icu::DateFormat;
  const icu::UnicodeString DatePattern = StylePattern(DateFormat::kShort, DateFormat::kNone, IcuLocale);
  const icu::UnicodeString LongTimePattern = StylePattern(DateFormat::kNone, DateFormat::kMedium, IcuLocale);
  const icu::UnicodeString ShortTimePattern = StylePattern(DateFormat::kNone, DateFormat::kShort, IcuLocale);
  ShortDate = MakeFormat(DatePattern, IcuLocale);
  LongTime = MakeFormat(LongTimePattern, IcuLocale);
  ShortTime = MakeFormat(ShortTimePattern, IcuLocale);
  // The combined patterns join the date and the time with one space, and parsing expects exactly
  // that form.
  DateLongTime = MakeFormat(DatePattern + u" " + LongTimePattern, IcuLocale);
  DateShortTime = MakeFormat(DatePattern + u" " + ShortTimePattern, IcuLocale);
}

TVEVValueFormats::~TVEVValueFormats() = default;

std::string TVEVValueFormats::Format(const icu::SimpleDateFormat& Pattern, TVEVTimeStamp Stamp) const {
  // A day number is turned into whole days since 1970-01-01: a Date equal to DateDelta + 25569
  // gives Days 0, so the moment is Time milliseconds after the epoch.
  const int64_t Days = static_cast<int64_t>(Stamp.Date) - DateDelta - UnixEpochHostDay;
  const UDate Moment = static_cast<UDate>(Days * MSecsPerDay + Stamp.Time);
  icu::UnicodeString Text;
  {
    // The formats share one calendar each, so the lock is held only around the ICU call, not
    // around the conversion that follows.
    std::lock_guard<std::mutex> Guard(FormatsLock);
    Pattern.format(Moment, Text);
  }
  return ToWin1252(Text);
}

bool TVEVValueFormats::TryParse(const icu::SimpleDateFormat& Pattern, std::u16string_view Text,
                                 TVEVTimeStamp& Stamp) const {
  Text = TrimBlanks(Text);
  if (Text.empty()) return false;
  // Read-only aliasing constructor: ICU reads the caller's characters without copying them.
  const icu::UnicodeString Input(false, reinterpret_cast<const UChar*>(Text.data()), static_cast<int32_t>(Text.size()));
  icu::ParsePosition Position(0);
  UDate Moment;
  {
    std::lock_guard<std::mutex> Guard(FormatsLock);
    Moment = Pattern.parse(Input, Position);
  }
  // Fails when ICU reports an error index or leaves any text unread, so trailing characters are
  // rejected.
  if (Position.getErrorIndex() >= 0 || Position.getIndex() != Input.length()) return false;
  const int64_t MSecs = static_cast<int64_t>(std::floor(Moment));
  // Flooring the division keeps Time within 0 to MSecsPerDay - 1 even for moments before 1970.
  const int64_t Days = FloorDiv(MSecs, MSecsPerDay);
  const int64_t DayNumber = Days + UnixEpochHostDay + DateDelta;
  if (DayNumber < 1 || DayNumber > INT32_MAX) return false;
  Stamp.Date = static_cast<int32_t>(DayNumber);
  Stamp.Time = static_cast<int32_t>(MSecs - Days * MSecsPerDay);
  return true;
}

std::string TVEVValueFormats::FormatDate(int32_t DayNumber) const { return Format(*ShortDate, {DayNumber, 0}); }

// A Date of DateDelta makes Format compute a day before 1970. This does not matter because the
// time pattern shows no date fields.
std::string TVEVValueFormats::FormatTime(int32_t MSecs) const { return Format(*LongTime, {DateDelta, MSecs}); }

std::string TVEVValueFormats::FormatDateTime(TVEVTimeStamp Stamp) const {
  // With NoDateMarker only the time is shown. Exactly midnight (Time 0) shows the date alone.
  if (Stamp.Date == NoDateMarker) return FormatTime(Stamp.Time);
  return Format(Stamp.Time == 0 ? *ShortDate : *DateLongTime, Stamp);
}

bool TVEVValueFormats::TryParseDate(std::u16string_view Text, int32_t& DayNumber) const {
  TVEVTimeStamp Stamp;
  if (!TryParse(*ShortDate, Text, Stamp)) return false;
  DayNumber = Stamp.Date;
  return true;
}

bool TVEVValueFormats::TryParseTime(std::u16string_view Text, int32_t& MSecs) const {
  TVEVTimeStamp Stamp;
  // The medium pattern, with seconds, is tried first. The short pattern then accepts a time
  // written without seconds.
  if (!TryParse(*LongTime, Text, Stamp) && !TryParse(*ShortTime, Text, Stamp)) return false;
  MSecs = Stamp.Time;
  return true;
}

bool TVEVValueFormats::TryParseDateTime(std::u16string_view Text, TVEVTimeStamp& Stamp) const {
  // The order is date with seconds, then date without seconds, then date alone. A date alone
  // parses as midnight UTC, so Stamp.Time is 0.
  return TryParse(*DateLongTime, Text, Stamp) || TryParse(*DateShortTime, Text, Stamp) ||
         TryParse(*ShortDate, Text, Stamp);
}

std::string TVEVValueFormats::FormatReal(long double Value) const {
  // FloatToText writes the process-wide separator; these formats may be another locale's.
  std::string Text = FloatToText(Value);
  const char ProcessSeparator = UserLocaleFormats().DecimalSeparator;
  for (char& Ch : Text)
    if (Ch == ProcessSeparator) Ch = Separator;
  return Text;
}

// For a comma locale, 1.5 prints as "1.5000", trailing zeros are cut to "1.5", and the result is
// "1,5". For 2.0, the text "2.0000" loses its zeros and then the bare '.', giving "2". The size
// check skips the replacement once the point itself is gone. 400 bytes hold the widest double
// written with four decimals.
std::string TVEVValueFormats::FormatCurrency(double Value) const {
  char Buffer[400];
  std::snprintf(Buffer, sizeof Buffer, "%.4Lf", static_cast<long double>(Value));
  std::string Text = Buffer;
  const size_t Point = Text.find('.');
  if (Point != std::string::npos) {
    while (Text.back() == '0') Text.pop_back();
    if (Text.back() == '.') Text.pop_back();
    if (Text.size() > Point) Text[Point] = Separator;
  }
  // A tiny negative amount such as -0.00001 prints as "-0.0000" and trims to "-0", which is
  // returned as "0".
  return Text == "-0" ? std::string("0") : Text;
}

bool TVEVValueFormats::TryParseCurrency(std::string_view Text, double& Value) const {
  long double Parsed;
  if (!TryParseRealText(Text, Separator, Parsed)) return false;
  Value = static_cast<double>(Parsed);
  // A value within long double range can still overflow double to infinity. Such a value is
  // rejected here.
  return std::isfinite(Value);
}

bool TryParseRealText(std::string_view Text, char DecimalSeparator, long double& Value) {
  auto IsDigit = [](char Ch) { return Ch >= '0' && Ch <= '9'; };
  while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
  while (!Text.empty() && Text.back() == ' ') Text.remove_suffix(1);
  // Clean rebuilds the text in C form, with '.' and 'E' and a '+' sign dropped, so the
  // locale-independent from_chars can read it. With ',' as separator, " -1,5e3 " becomes "-1.5E3",
  // which is -1500.
  std::string Clean;
  size_t i = 0;
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) {
    if (Text[i] == '-') Clean += '-';
    ++i;
  }
  size_t MantissaDigits = 0;
  for (; i < Text.size() && IsDigit(Text[i]); ++i, ++MantissaDigits) Clean += Text[i];
  if (i < Text.size() && Text[i] == DecimalSeparator) {
    Clean += '.';
    for (++i; i < Text.size() && IsDigit(Text[i]); ++i, ++MantissaDigits) Clean += Text[i];
  }
  // Digits on either side of the separator count, so ",5" passes, while a bare "," or "E5" fails.
  if (MantissaDigits == 0) return false;
  if (i < Text.size() && (Text[i] == 'E' || Text[i] == 'e')) {
    Clean += 'E';
    ++i;
    if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) Clean += Text[i++];
    size_t ExponentDigits = 0;
    for (; i < Text.size() && IsDigit(Text[i]); ++i, ++ExponentDigits) Clean += Text[i];
    if (ExponentDigits == 0) return false;
  }
  if (i != Text.size()) return false;
  const auto [End, Error] = std::from_chars(Clean.data(), Clean.data() + Clean.size(), Value);
  // A value out of long double range makes from_chars report an error, so the parse fails.
  return Error == std::errc() && End == Clean.data() + Clean.size();
}

const TVEVValueFormats& UserValueFormats() { return Formats().Current(); }

void SetUserValueFormatsLocale(const std::string& LocaleName) { Formats().Replace(LocaleName); }

}  // namespace vev
