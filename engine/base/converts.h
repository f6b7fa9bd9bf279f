// Checked conversions: currency, date and time encoding, Boolean text, variant array elements.
//
// A TDateTime is a double: whole days since 1899-12-30 plus the fraction of
// the day. Before that day the value is negative and the fraction still counts
// forward from midnight: -1.25 is 1899-12-29 06:00.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "engine/base/host_variant.h"

namespace vev {

using TDateTime = double;

// The conversion error of the runtime: bad text for a number, an invalid date
// or time. Carries no native error code.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- Currency: an int64 holding the value times 10000 ----

// True when Value x 10000 lies within +-9223372036854775807; Result is then
// Value x 10000 rounded to the nearest integer (halves to even).
bool TryFloatToCurrency(long double Value, int64_t& Result);
// As TryFloatToCurrency; throws EVEVException 10439 when out of range.
int64_t FloatToCurrency(long double Value);

// ---- Floating-point text ----

// Shortest text of Value with up to 15 significant digits, fixed notation
// unless the value needs more than 15 integer digits or is below 0.00001
// ("1.5", "1E15", "1E-6"); the user's decimal separator.
std::string FloatToText(long double Value);

// ---- Dates and times ----

bool IsLeapYear(int32_t Year);
// 28 to 31; Month must be 1 to 12.
int32_t DaysInMonth(int32_t Year, int32_t Month);

// Day number of a date of years 1 to 9999 (Gregorian); false for an invalid date.
bool TryEncodeDate(int32_t Year, int32_t Month, int32_t Day, TDateTime& Result);
// Throws EConvertError "Invalid argument to date encode".
TDateTime EncodeDate(int32_t Year, int32_t Month, int32_t Day);
// Day fraction of a time; false unless hour < 24, minute < 60, second < 60, ms < 1000.
bool TryEncodeTime(int32_t Hour, int32_t Minute, int32_t Second, int32_t MilliSecond, TDateTime& Result);
// Throws EConvertError "Invalid argument to time encode".
TDateTime EncodeTime(int32_t Hour, int32_t Minute, int32_t Second, int32_t MilliSecond);
// A date plus a time of day, also for dates before 1899-12-30.
TDateTime ComposeDateTime(TDateTime Date, TDateTime Time);

struct TDateParts {
  int32_t Year = 0, Month = 0, Day = 0;
  int32_t Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

// The calendar parts of Value, the time rounded to the millisecond. Throws
// EConvertError "Invalid argument to date decode" for a value outside years
// 1 to 9999 (or not finite).
TDateParts DecodeDateTime(TDateTime Value);
// 1 (Monday) to 7 (Sunday); 1 to 366.
int32_t DayOfTheWeek(TDateTime Value);
int32_t DayOfTheYear(TDateTime Value);

// True when the parts form a valid date and time (years 1 to 9999); Result is
// the date's day number with the time of day.
bool TryMakeDateTime(int32_t Year, int32_t Month, int32_t Day, int32_t Hour, int32_t Minute, int32_t Second,
                     int32_t MilliSecond, TDateTime& Result);
// As TryMakeDateTime; throws EConvertError "''%s'' is not a valid date and time"
// with the parts joined by the user's date, time and decimal separators (a part
// given as -1 shows as "?").
TDateTime MakeDateTime(int32_t Year, int32_t Month, int32_t Day, int32_t Hour, int32_t Minute, int32_t Second,
                       int32_t MilliSecond);

// ---- Booleans ----

// "True"/"False" when UseText, else "-1"/"0".
std::string BooleanToText(bool Value, bool UseText);

// ---- Variant arrays ----

// The element of a variant array at Indices (one per dimension, each within
// its dimension's bounds), copied. Throws EVEVException 10433 when Array is
// not an array, 10435 when the index count differs from the dimension count,
// 10436 when an index is out of bounds, 10437 for a malformed array.
THostVariant VarArrayGet(const THostVariant& Array, std::span<const int32_t> Indices);
// The element itself, to read in place or to replace. Throws 10434 when Array
// is not an array, 10438 for a wrong index count or an index out of bounds,
// 10437 for a malformed array.
THostVariant& VarArrayElement(THostVariant& Array, std::span<const int32_t> Indices);

}  // namespace vev
