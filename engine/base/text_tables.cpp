// Case and collation tables of the Windows-1252 codes, and wide case mapping and comparison, from ICU.
#include "engine/base/text_tables.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "engine/base/code_page.h"
#include "engine/base/text_collation.h"
#include "engine/base/vev_exception.h"

namespace vev {
namespace {

// An empty id gives ICU's root locale; any other id is handed to icu::Locale as it stands.
icu::Locale IcuLocale(const std::string& LocaleId) {
  return LocaleId.empty() ? icu::Locale::getRoot() : icu::Locale(LocaleId.c_str());
}

// Raises the same code 10437 as the collators, with ICU's status number as the message argument.
[[noreturn]] void RaiseIcuError(UErrorCode Status) {
  throw EVEVException(10437, "System error. Error code = %d", {static_cast<int32_t>(Status)});
}

// The UTF-16 character of each Windows-1252 code (undefined codes keep their
// C1 control character).
const std::array<char16_t, 256>& Win1252Characters() {
  // Built once, at first use, as a function-local static; a code that does not give exactly one
  // UTF-16 unit keeps its own value.
  static const std::array<char16_t, 256> Characters = [] {
    std::array<char16_t, 256> Result{};
    for (int Code = 0; Code < 256; ++Code) {
      std::u16string One = Win1252ToUtf16(std::string(1, static_cast<char>(Code)));
      Result[Code] = One.size() == 1 ? One[0] : static_cast<char16_t>(Code);
    }
    return Result;
  }();
  return Characters;
}

// The code whose character is Mapped, when it is a single Windows-1252
// character; else Code itself.
uint8_t CodeOf(const icu::UnicodeString& Mapped, uint8_t Code) {
  // A form of more than one unit, such as the "SS" upper case of ß, keeps Code; otherwise the
  // lowest matching code wins.
  if (Mapped.length() != 1) return Code;
  const std::array<char16_t, 256>& Characters = Win1252Characters();
  for (int Other = 0; Other < 256; ++Other)
    if (Characters[Other] == Mapped.charAt(0)) return static_cast<uint8_t>(Other);
  return Code;
}

using TCaseMapping = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// ICU's full case mapping of Text; its length may differ from Text's.
std::u16string FullCaseMapping(TCaseMapping Mapping, std::u16string_view Text, const char* Locale) {
  UErrorCode Status = U_ZERO_ERROR;
  int32_t Length = static_cast<int32_t>(Text.size());
  // Preflight with no buffer: ICU reports the needed length with U_BUFFER_OVERFLOW_ERROR, which is
  // expected here and not a failure.
  int32_t Needed = Mapping(nullptr, 0, Text.data(), Length, Locale, &Status);
  if (Status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(Status)) RaiseIcuError(Status);
  std::u16string Result(static_cast<size_t>(Needed), u'\0');
  // ICU functions do nothing when handed a status that already holds a failure, so the overflow
  // status is cleared before the real call.
  Status = U_ZERO_ERROR;
  Mapping(Result.data(), Needed, Text.data(), Length, Locale, &Status);
  if (U_FAILURE(Status)) RaiseIcuError(Status);
  return Result;
}

std::u16string MapCase(TCaseMapping Mapping, std::u16string_view Text, const std::string& LocaleId) {
  if (Text.empty()) return {};
  std::u16string Whole = FullCaseMapping(Mapping, Text, LocaleId.c_str());
  // For "straße" upper case gives "STRASSE" (7 units for 6), so the text is redone one character
  // at a time and gives "STRAßE".
  if (Whole.size() == Text.size()) return Whole;
  // Some character changed length: map character by character, keeping those
  // whose case form has another length.
  std::u16string Result;
  Result.reserve(Text.size());
  size_t Pos = 0;
  while (Pos < Text.size()) {
    // A lead surrogate followed by a trail one is a single character of two units; a lone
    // surrogate is taken as one unit.
    size_t Units = (U16_IS_LEAD(Text[Pos]) && Pos + 1 < Text.size() && U16_IS_TRAIL(Text[Pos + 1])) ? 2 : 1;
    std::u16string_view One = Text.substr(Pos, Units);
    std::u16string Mapped = FullCaseMapping(Mapping, One, LocaleId.c_str());
    Result += Mapped.size() == Units ? std::u16string_view(Mapped) : One;
    Pos += Units;
  }
  return Result;
}

// Maps any collator result onto -1, 0 or 1: 42 gives 1 - 0 = 1.
int Sign(int Value) { return (Value > 0) - (Value < 0); }

}  // namespace

TAnsiTextTables::TAnsiTextTables(const std::string& LocaleId) {
  icu::Locale Locale = IcuLocale(LocaleId);
  const std::array<char16_t, 256>& Characters = Win1252Characters();
  for (int Code = 0; Code < 256; ++Code) {
    icu::UnicodeString One(Characters[Code]);
    UpperTable[Code] = CodeOf(icu::UnicodeString(One).toUpper(Locale), static_cast<uint8_t>(Code));
    LowerTable[Code] = CodeOf(icu::UnicodeString(One).toLower(Locale), static_cast<uint8_t>(Code));
  }
  // A collator of LocaleId itself, not the user's, so the tables follow the locale they were built
  // for.
  TVEVTextCollator Collator(LocaleId);
  // 256 times 256 case-sensitive comparisons of single characters. A code never sorts before
  // itself, so at most 255 others count and the rank fits a byte.
  for (int Code = 0; Code < 256; ++Code) {
    int Before = 0;
    for (int Other = 0; Other < 256; ++Other)
      if (Collator.CompareWide(&Characters[Other], 1, &Characters[Code], 1, false) < 0) ++Before;
    RankTable[Code] = static_cast<uint8_t>(Before);
  }
}

const TAnsiTextTables& UserAnsiTextTables() {
  // Built once from the user's locale name; a later SetUserTextCollatorLocale does not rebuild it.
  static const TAnsiTextTables Tables(UserLocaleName());
  return Tables;
}

// Byte for byte through the tables, so the result is as long as Text.
std::string AnsiUpperCase(std::string_view Text) {
  const TAnsiTextTables& Tables = UserAnsiTextTables();
  std::string Result(Text);
  for (char& C : Result) C = static_cast<char>(Tables.Upper(static_cast<uint8_t>(C)));
  return Result;
}

std::string AnsiLowerCase(std::string_view Text) {
  const TAnsiTextTables& Tables = UserAnsiTextTables();
  std::string Result(Text);
  for (char& C : Result) C = static_cast<char>(Tables.Lower(static_cast<uint8_t>(C)));
  return Result;
}

std::u16string WideUpperCase(std::u16string_view Text, const std::string& LocaleId) {
  return MapCase(u_strToUpper, Text, LocaleId);
}

std::u16string WideLowerCase(std::u16string_view Text, const std::string& LocaleId) {
  return MapCase(u_strToLower, Text, LocaleId);
}

int WideCompareText(std::u16string_view A, std::u16string_view B, bool CaseInsensitive) {
  return Sign(UserTextCollator().CompareWide(A.data(), static_cast<int32_t>(A.size()), B.data(),
                                             static_cast<int32_t>(B.size()), CaseInsensitive));
}

int AnsiCompareText(std::string_view A, std::string_view B, bool CaseInsensitive) {
  return Sign(UserTextCollator().CompareAnsi(A.data(), static_cast<int32_t>(A.size()), B.data(),
                                             static_cast<int32_t>(B.size()), CaseInsensitive));
}

}  // namespace vev
