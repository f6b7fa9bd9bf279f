// Checked conversions of currency, dates and times, Booleans and variant array elements.
#include "engine/base/converts.h"

#include <cmath>
#include <cstdio>

#include "engine/base/format.h"
#include "engine/base/locale_formats.h"
#include "engine/base/vev_exception.h"

namespace vev {
namespace {

// 24 × 60 × 60 × 1000 milliseconds per day.
constexpr int64_t MSecsPerDay = 86400000;
// Day numbers of 0001-01-01 and 9999-12-31.
constexpr int64_t MinDayNumber = -693593;
constexpr int64_t MaxDayNumber = 2958465;
// 1899-12-30 counted from 1970-01-01.
constexpr int64_t UnixEpochDayNumber = 25569;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil, valid for every year of the range used here).
int64_t DaysFromCivil(int64_t Year, int64_t Month, int64_t Day) {
  // Years are counted from March, so the leap day falls at the end of a year. Traced for
  // 1970-01-01: Year 1969, Era 4, YearOfEra 369, DayOfYear 306, DayOfEra 135080, and 4 × 146097 +
  // 135080 − 719468 = 0.
  Year -= Month <= 2;
  int64_t Era = (Year >= 0 ? Year : Year - 399) / 400;
  int64_t YearOfEra = Year - Era * 400;
  int64_t DayOfYear = (153 * (Month + (Month > 2 ? -3 : 9)) + 2) / 5 + Day - 1;
  int64_t DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
  return Era * 146097 + DayOfEra - 719468;
}

void CivilFromDays(int64_t Days, int32_t& Year, int32_t& Month, int32_t& Day) {
  // This is the inverse of DaysFromCivil. Days 0 gives DayOfEra 135080, YearOfEra 369, DayOfYear
  // 306 and MonthIndex 10, which yields day 1, month 1, year 1970.
  Days += 719468;
  int64_t Era = (Days >= 0 ? Days : Days - 146096) / 146097;
  int64_t DayOfEra = Days - Era * 146097;
  int64_t YearOfEra = (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
  int64_t DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
  int64_t MonthIndex = (5 * DayOfYear + 2) / 153;
  Day = static_cast<int32_t>(DayOfYear - (153 * MonthIndex + 2) / 5 + 1);
  Month = static_cast<int32_t>(MonthIndex < 10 ? MonthIndex + 3 : MonthIndex - 9);
  Year = static_cast<int32_t>(YearOfEra + Era * 400 + (Month <= 2));
}

int64_t DayNumber(int32_t Year, int32_t Month, int32_t Day) {
  // The result counts from 1899-12-30, so 1970-01-01 becomes 25569.
  return DaysFromCivil(Year, Month, Day) + UnixEpochDayNumber;
}

// Whole days and milliseconds of the day; the time always counts forward from
// the day's midnight, also for negative values.
bool SplitDateTime(TDateTime Value, int64_t& Days, int64_t& MilliSeconds) {
  if (!std::isfinite(Value) || Value <= MinDayNumber - 1 || Value >= MaxDayNumber + 1) return false;
  // Days is truncated toward zero. The fraction's magnitude becomes milliseconds, so -1.25 gives
  // Days -1 and 21600000 ms (06:00).
  Days = static_cast<int64_t>(std::trunc(Value));
  MilliSeconds = std::llround(std::fabs(Value - static_cast<double>(Days)) * MSecsPerDay);
  // Rounding can reach a whole day: 0.99999999999 rounds to 86400000 ms and becomes the next day
  // at 0 ms.
  if (MilliSeconds >= MSecsPerDay) {
    MilliSeconds -= MSecsPerDay;
    ++Days;
  }
  // The range is checked again after the carry, which can push Days one past the bound.
  return Days >= MinDayNumber && Days <= MaxDayNumber;
}

// -1 is shown as "?" in error text.
std::string PartText(int32_t Part) { return Part == -1 ? "?" : std::to_string(Part); }

// The first index varies fastest. For bounds [0..2] and [1..4] with indices (1, 3), Offset = 1 × 1
// + (3 − 1) × 3 = 7. An out-of-range index only clears InBounds; the sum still completes.
int64_t ElementOffset(const TVariantArray& Data, std::span<const int32_t> Indices, bool& InBounds) {
  int64_t Offset = 0;
  int64_t Stride = 1;
  InBounds = true;
  for (size_t i = 0; i < Indices.size(); ++i) {
    auto [Low, High] = Data.Bounds[i];
    if (Indices[i] < Low || Indices[i] > High) InBounds = false;
    Offset += (static_cast<int64_t>(Indices[i]) - Low) * Stride;
    Stride *= static_cast<int64_t>(High) - Low + 1;
  }
  return Offset;
}

// Finds the element at Indices; the codes are those of the calling entry point.
THostVariant* FindElement(const THostVariant& Array, std::span<const int32_t> Indices, int32_t NotArrayCode,
                          int32_t CountCode, int32_t BoundsCode) {
  if (!Array.IsArray()) throw EVEVException(NotArrayCode, "Not a variant array");
  // An array flag without element storage is what the platform's array calls
  // refuse with E_INVALIDARG.
  constexpr int32_t InvalidArgStatus = static_cast<int32_t>(0x80070057u);
  if (!Array.Array) throw EVEVException(10437, "System error. Error code = %d", {InvalidArgStatus});
  TVariantArray& Data = *Array.Array;
  int32_t DimCount = static_cast<int32_t>(Data.Bounds.size());
  int32_t IndexCount = static_cast<int32_t>(Indices.size());
  auto BoundsError = [&](int32_t Code) {
    return EVEVException(Code, "Invalid variant array bounds. DimCount = %d, IndexCount = %d", {DimCount, IndexCount});
  };
  // Each entry point passes its own codes, so the same fault reports a code that tells which call
  // raised it.
  if (IndexCount != DimCount) throw BoundsError(CountCode);
  bool InBounds = false;
  int64_t Offset = ElementOffset(Data, Indices, InBounds);
  if (!InBounds) throw BoundsError(BoundsCode);
  // Bounds that multiply out to more elements than are stored are rejected before indexing.
  if (Offset >= static_cast<int64_t>(Data.Elements.size()))
    throw EVEVException(10437, "System error. Error code = %d", {InvalidArgStatus});
  return &Data.Elements[static_cast<size_t>(Offset)];
}

}  // namespace

// Currency is the value in units of 1/10000. For example, 1.23456 scales to 12345.6 and stores
// 12346.
bool TryFloatToCurrency(long double Value, int64_t& Result) {
  constexpr long double Bound = 9223372036854775807.0L;
  long double Scaled = Value * 10000.0L;
  // Written as a negated range test, so NaN also fails.
  if (!(Scaled >= -Bound && Scaled <= Bound)) return false;
  // The default rounding mode rounds halves to even, as the FPU store does.
  Result = static_cast<int64_t>(std::nearbyint(Scaled));
  return true;
}

int64_t FloatToCurrency(long double Value) {
  int64_t Result = 0;
  if (!TryFloatToCurrency(Value, Result))
    throw EVEVException(10439, "'%s' is not a valid currency value", {FloatToText(Value)});
  return Result;
}

// Shows 15 significant digits, with trailing zeros dropped. For example, 1234.5 gives mantissa
// digits "12345" and exponent 3, hence "1234" + separator + "5". Exponents from 15 up or below -5
// use E notation, so 1e20 gives "1E20".
std::string FloatToText(long double Value) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
  if (Value == 0) return "0";
  char Buf[64];
  std::snprintf(Buf, sizeof Buf, "%.14Le", Value);  // "-d.ddddddddddddddde+XX"
  std::string Text = Buf;
  bool Negative = Text[0] == '-';
  size_t E = Text.find('e');
  int Exponent = std::stoi(Text.substr(E + 1));
  std::string Digits = Text.substr(Negative ? 1 : 0, E - (Negative ? 1 : 0));
  Digits.erase(1, 1);  // the decimal point
  while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();
  const char Point = UserLocaleFormats().DecimalSeparator;
  std::string Out = Negative ? "-" : "";
  if (Exponent >= 15 || Exponent < -5) {
    Out += Digits.substr(0, 1);
    if (Digits.size() > 1) Out += Point + Digits.substr(1);
    return Out + "E" + std::to_string(Exponent);
  }
  // For 0.001 the digits are "1" with exponent -3, giving "0" + separator + "00" + "1".
  if (Exponent < 0) return Out + "0" + Point + std::string(-Exponent - 1, '0') + Digits;
  size_t IntDigits = static_cast<size_t>(Exponent) + 1;
  if (Digits.size() <= IntDigits) return Out + Digits + std::string(IntDigits - Digits.size(), '0');
  return Out + Digits.substr(0, IntDigits) + Point + Digits.substr(IntDigits);
}

bool IsLeapYear(int32_t Year) { return (Year % 4 == 0) && (Year % 100 != 0 || Year % 400 == 0); }

int32_t DaysInMonth(int32_t Year, int32_t Month) {
  static constexpr int32_t Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Month must already be 1..12, because it indexes the table directly.
  return (Month == 2 && IsLeapYear(Year)) ? 29 : Days[Month - 1];
}

bool TryEncodeDate(int32_t Year, int32_t Month, int32_t Day, TDateTime& Result) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month)) return false;
  Result = static_cast<TDateTime>(DayNumber(Year, Month, Day));
  return true;
}

TDateTime EncodeDate(int32_t Year, int32_t Month, int32_t Day) {
  TDateTime Result = 0;
  if (!TryEncodeDate(Year, Month, Day, Result)) throw EConvertError("Invalid argument to date encode");
  return Result;
}

bool TryEncodeTime(int32_t Hour, int32_t Minute, int32_t Second, int32_t MilliSecond, TDateTime& Result) {
  if (Hour < 0 || Hour >= 24 || Minute < 0 || Minute >= 60 || Second < 0 || Second >= 60 || MilliSecond < 0 ||
      MilliSecond >= 1000)
    return false;
  int64_t Total = ((static_cast<int64_t>(Hour) * 60 + Minute) * 60 + Second) * 1000 + MilliSecond;
  // For example, 12:00:00.000 is 43200000 ms, giving 0.5.
  Result = static_cast<TDateTime>(Total) / MSecsPerDay;
  return true;
}

TDateTime EncodeTime(int32_t Hour, int32_t Minute, int32_t Second, int32_t MilliSecond) {
  TDateTime Result = 0;
  if (!TryEncodeTime(Hour, Minute, Second, MilliSecond, Result)) throw EConvertError("Invalid argument to time encode");
  return Result;
}

// For a date before day 0, the time is subtracted. SplitDateTime reads the fraction's magnitude
// forward from midnight, so -1 at 06:00 becomes -1.25 and splits back to the same parts.
TDateTime ComposeDateTime(TDateTime Date, TDateTime Time) { return Date < 0 ? Date - Time : Date + Time; }

TDateParts DecodeDateTime(TDateTime Value) {
  int64_t Days = 0;
  int64_t MilliSeconds = 0;
  if (!SplitDateTime(Value, Days, MilliSeconds)) throw EConvertError("Invalid argument to date decode");
  TDateParts Parts;
  // Parts come from days counted from 1970-01-01, so the offset of day 0 is removed first.
  CivilFromDays(Days - UnixEpochDayNumber, Parts.Year, Parts.Month, Parts.Day);
  Parts.MilliSecond = static_cast<int32_t>(MilliSeconds % 1000);
  Parts.Second = static_cast<int32_t>(MilliSeconds / 1000 % 60);
  Parts.Minute = static_cast<int32_t>(MilliSeconds / 60000 % 60);
  // No modulo is needed for hours, because the milliseconds stay below one day.
  Parts.Hour = static_cast<int32_t>(MilliSeconds / 3600000);
  return Parts;
}

int32_t DayOfTheWeek(TDateTime Value) {
  TDateParts Parts = DecodeDateTime(Value);
  // Day 0, 1899-12-30, was a Saturday.
  int64_t Days = DayNumber(Parts.Year, Parts.Month, Parts.Day);
  // Numbers Monday 1 through Sunday 7; Saturday, day 0, gives (0 + 5) % 7 + 1 = 6. The second
  // modulo keeps negative day numbers in range.
  return static_cast<int32_t>(((Days + 5) % 7 + 7) % 7 + 1);
}

int32_t DayOfTheYear(TDateTime Value) {
  TDateParts Parts = DecodeDateTime(Value);
  // For example, 2024-03-01 is 31 + 29 + 1 = day 61.
  return static_cast<int32_t>(DayNumber(Parts.Year, Parts.Month, Parts.Day) - DayNumber(Parts.Year, 1, 1) + 1);
}

bool TryMakeDateTime(int32_t Year, int32_t Month, int32_t Day, int32_t Hour, int32_t Minute, int32_t Second,
                     int32_t MilliSecond, TDateTime& Result) {
  TDateTime Date = 0;
  TDateTime Time = 0;
  if (!TryEncodeDate(Year, Month, Day, Date) || !TryEncodeTime(Hour, Minute, Second, MilliSecond, Time)) return false;
  Result = ComposeDateTime(Date, Time);
  return true;
}

TDateTime MakeDateTime(int32_t Year, int32_t Month, int32_t Day, int32_t Hour, int32_t Minute, int32_t Second,
                       int32_t MilliSecond) {
  TDateTime Result = 0;
  if (TryMakeDateTime(Year, Month, Day, Hour, Minute, Second, MilliSecond, Result)) return Result;
  // The error text joins the parts with the user's locale separators.
  const TLocaleFormats& Formats = UserLocaleFormats();
  std::string Parts = PartText(Year) + Formats.DateSeparator + PartText(Month) + Formats.DateSeparator +
                      PartText(Day) + ' ' + PartText(Hour) + Formats.TimeSeparator + PartText(Minute) +
                      Formats.TimeSeparator + PartText(Second) + Formats.DecimalSeparator + PartText(MilliSecond);
  throw EConvertError(FormatText("''%s'' is not a valid date and time", {Parts}));
}

std::string BooleanToText(bool Value, bool UseText) {
  if (UseText) return Value ? "True" : "False";
  // The numeric form of true is "-1".
  return Value ? "-1" : "0";
}

THostVariant VarArrayGet(const THostVariant& Array, std::span<const int32_t> Indices) {
  return *FindElement(Array, Indices, 10433, 10435, 10436);
}

THostVariant& VarArrayElement(THostVariant& Array, std::span<const int32_t> Indices) {
  // This path reports both a wrong index count and an out-of-range index under one code.
  return *FindElement(Array, Indices, 10434, 10438, 10438);
}

}  // namespace vev
