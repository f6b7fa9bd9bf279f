/*
 * Formats values the same way for every vev command. Dates and times arrive as a day count from 30
 * December 1899, with the time of day as the fraction. SplitDateTime turns that into days and
 * milliseconds, from which DateText builds the calendar date and ClockText the clock time.
 */
#include "tools/vev/value_text.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "engine/base/format.h"

namespace vevtool {

namespace {

// Days between 30 December 1899 and 1 January 1970.
constexpr int64_t UnixEpochDateTime = 25569;
constexpr int64_t MillisecondsPerDay = 86400000;

// Whole days and the milliseconds into the last one.
void SplitDateTime(double DateTime, int64_t& Days, int64_t& Milliseconds) {
  // floor puts negative values on the earlier day: -0.25 gives day -1 at 18:00. Rounding can reach
  // a whole day, as 0.9999999999 does, and that day is carried over.
  Days = static_cast<int64_t>(std::floor(DateTime));
  Milliseconds = std::llround((DateTime - static_cast<double>(Days)) * MillisecondsPerDay);
  if (Milliseconds >= MillisecondsPerDay) {
    ++Days;
    Milliseconds -= MillisecondsPerDay;
  }
}

std::string ClockText(int64_t Milliseconds) {
  const int64_t Seconds = Milliseconds / 1000;
  // Milliseconds are truncated, not rounded, to whole seconds.
  return vev::FormatText("%.2d:%.2d:%.2d", {Seconds / 3600, Seconds / 60 % 60, Seconds % 60});
}

}  // namespace

std::string ShortestNumber(double Number) {
  char Buffer[32];
  auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Number);
  return std::string(Buffer, Result.ptr);
}

std::string DateText(double DateTime, bool WithTime) {
  int64_t Days = 0;
  int64_t Milliseconds = 0;
  SplitDateTime(DateTime, Days, Milliseconds);
  // Subtracting 25569 counts days from 1970-01-01 for sys_days, so 25569.5 shows as
  // 1970-01-01T12:00:00.
  std::chrono::year_month_day Date{std::chrono::sys_days(std::chrono::days(Days - UnixEpochDateTime))};
  std::string Text = vev::FormatText("%.4d-%.2d-%.2d", {static_cast<int32_t>(Date.year()),
                                                        static_cast<uint32_t>(Date.month()),
                                                        static_cast<uint32_t>(Date.day())});
  if (!WithTime) return Text;
  return Text + "T" + ClockText(Milliseconds);
}

std::string TimeText(double DateTime) {
  int64_t Days = 0;
  int64_t Milliseconds = 0;
  SplitDateTime(DateTime, Days, Milliseconds);
  return ClockText(Milliseconds);
}

std::string HexText(const std::string& Bytes) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string Text;
  Text.reserve(Bytes.size() * 2);
  for (unsigned char Byte : Bytes) {
    Text += Digits[Byte >> 4];
    Text += Digits[Byte & 15];
  }
  return Text;
}

std::string CsvField(const std::string& Text) {
  if (Text.find_first_of(",\"\r\n") == std::string::npos) return Text;
  std::string Quoted = "\"";
  for (char C : Text) {
    // A quote is doubled: a"b becomes "a""b".
    if (C == '"') Quoted += '"';
    Quoted += C;
  }
  return Quoted + "\"";
}

}  // namespace vevtool
