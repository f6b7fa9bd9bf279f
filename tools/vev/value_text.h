// How the vev commands print values: numbers, dates and CSV fields, the same way in every command.
#pragma once

#include <string>

namespace vevtool {

// The shortest text that reads back as the same double.
std::string ShortestNumber(double Number);

// "YYYY-MM-DD" for a date, "YYYY-MM-DDTHH:MM:SS" for a timestamp; DateTime
// counts days since 30 December 1899, the time as the fraction.
std::string DateText(double DateTime, bool WithTime);

// "HH:MM:SS" of the fraction of a day in DateTime.
std::string TimeText(double DateTime);

// Two lowercase hexadecimal digits per byte.
std::string HexText(const std::string& Bytes);

// A CSV field (RFC 4180): quoted when it holds a comma, quote or line break.
std::string CsvField(const std::string& Text);

}  // namespace vevtool
