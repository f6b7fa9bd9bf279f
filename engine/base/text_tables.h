// Locale-aware case mapping and comparison of 8-bit (Windows-1252) and wide text.
//
// 8-bit text is mapped through three tables of the 256 Windows-1252 codes,
// built once from ICU for the user's locale: upper case, lower case and
// collation rank. Wide text is cased and compared by ICU directly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/user_locale.h"

namespace vev {

// The case and collation tables of the Windows-1252 codes under one locale.
// Constant after construction, so it may be read from any thread.
class TAnsiTextTables {
 public:
  // Builds the tables for the ICU locale id LocaleId ("" is the root locale).
  explicit TAnsiTextTables(const std::string& LocaleId);

  // The code's upper- and lower-case forms; a code whose other form is not a
  // single Windows-1252 character (such as ß) maps to itself.
  uint8_t Upper(uint8_t Code) const { return UpperTable[Code]; }
  uint8_t Lower(uint8_t Code) const { return LowerTable[Code]; }
  // The number of codes whose one-character text sorts before this code's
  // under the locale's comparison; codes that compare equal share a rank.
  uint8_t Rank(uint8_t Code) const { return RankTable[Code]; }

 private:
  std::array<uint8_t, 256> UpperTable{};
  std::array<uint8_t, 256> LowerTable{};
  std::array<uint8_t, 256> RankTable{};
};

// The tables of the user's locale, built at first use (thread-safe).
const TAnsiTextTables& UserAnsiTextTables();

inline uint8_t AnsiUpperChar(uint8_t Code) { return UserAnsiTextTables().Upper(Code); }
inline uint8_t AnsiLowerChar(uint8_t Code) { return UserAnsiTextTables().Lower(Code); }
inline uint8_t AnsiCollationRank(uint8_t Code) { return UserAnsiTextTables().Rank(Code); }
std::string AnsiUpperCase(std::string_view Text);
std::string AnsiLowerCase(std::string_view Text);

// Wide case mapping under a locale, the user's by default (Turkish "i" upper-
// cases to "İ"). The length never changes: a character whose case form is
// longer (ß, whose upper case is "SS") keeps itself, as in the 8-bit tables,
// so a cased text still fits the field it came from.
std::u16string WideUpperCase(std::u16string_view Text, const std::string& LocaleId = UserLocaleName());
std::u16string WideLowerCase(std::u16string_view Text, const std::string& LocaleId = UserLocaleName());
// Locale comparison of whole texts under the user's collator (text_collation.h):
// -1, 0 or 1. Safe from any thread. Comparing 8-bit texts code by code
// through Rank is a faster, character-wise approximation of it.
int WideCompareText(std::u16string_view A, std::u16string_view B, bool CaseInsensitive);
// The same for Windows-1252 text.
int AnsiCompareText(std::string_view A, std::string_view B, bool CaseInsensitive);

}  // namespace vev
