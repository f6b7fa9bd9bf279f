// Case and collation tables of the Windows-1252 codes, and wide case mapping and comparison, from ICU.
#include "engine/base/text_tables.h"

#include <unicode/coll.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "engine/base/code_page.h"
#include "engine/base/vev_exception.h"

namespace vev {
namespace {

icu::Locale IcuLocale(const std::string& LocaleId) {
  return LocaleId.empty() ? icu::Locale::getRoot() : icu::Locale(LocaleId.c_str());
}

[[noreturn]] void RaiseIcuError(UErrorCode Status) {
  throw EVEVException(10437, "System error. Error code = %d", {static_cast<int32_t>(Status)});
}

// The UTF-16 character of each Windows-1252 code (undefined codes keep their
// C1 control character).
const std::array<char16_t, 256>& Win1252Characters() {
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
  if (Mapped.length() != 1) return Code;
  const std::array<char16_t, 256>& Characters = Win1252Characters();
  for (int Other = 0; Other < 256; ++Other)
    if (Characters[Other] == Mapped.charAt(0)) return static_cast<uint8_t>(Other);
  return Code;
}

std::unique_ptr<icu::Collator> MakeCollator(const std::string& LocaleId, icu::Collator::ECollationStrength Strength) {
  UErrorCode Status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> Result(icu::Collator::createInstance(IcuLocale(LocaleId), Status));
  if (U_FAILURE(Status) || !Result) RaiseIcuError(Status);
  Result->setStrength(Strength);
  // Punctuation (hyphen, apostrophe) weighs like any other character.
  Result->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, Status);
  if (U_FAILURE(Status)) RaiseIcuError(Status);
  return Result;
}

icu::UnicodeString AsUnicode(std::u16string_view Text) {
  return icu::UnicodeString(false, Text.data(), static_cast<int32_t>(Text.size()));
}

std::u16string AnsiToWide(std::string_view Text) {
  const std::array<char16_t, 256>& Characters = Win1252Characters();
  std::u16string Wide(Text.size(), u'\0');
  for (size_t i = 0; i < Text.size(); ++i) Wide[i] = Characters[static_cast<uint8_t>(Text[i])];
  return Wide;
}

using TCaseMapping = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// ICU's full case mapping of Text; its length may differ from Text's.
std::u16string FullCaseMapping(TCaseMapping Mapping, std::u16string_view Text, const char* Locale) {
  UErrorCode Status = U_ZERO_ERROR;
  int32_t Length = static_cast<int32_t>(Text.size());
  int32_t Needed = Mapping(nullptr, 0, Text.data(), Length, Locale, &Status);
  if (Status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(Status)) RaiseIcuError(Status);
  std::u16string Result(static_cast<size_t>(Needed), u'\0');
  Status = U_ZERO_ERROR;
  Mapping(Result.data(), Needed, Text.data(), Length, Locale, &Status);
  if (U_FAILURE(Status)) RaiseIcuError(Status);
  return Result;
}

std::u16string MapCase(TCaseMapping Mapping, std::u16string_view Text, const std::string& LocaleId) {
  if (Text.empty()) return {};
  std::u16string Whole = FullCaseMapping(Mapping, Text, LocaleId.c_str());
  if (Whole.size() == Text.size()) return Whole;
  // Some character changed length: map character by character, keeping those
  // whose case form has another length.
  std::u16string Result;
  Result.reserve(Text.size());
  size_t Pos = 0;
  while (Pos < Text.size()) {
    size_t Units = (U16_IS_LEAD(Text[Pos]) && Pos + 1 < Text.size() && U16_IS_TRAIL(Text[Pos + 1])) ? 2 : 1;
    std::u16string_view One = Text.substr(Pos, Units);
    std::u16string Mapped = FullCaseMapping(Mapping, One, LocaleId.c_str());
    Result += Mapped.size() == Units ? std::u16string_view(Mapped) : One;
    Pos += Units;
  }
  return Result;
}

const TTextCollator& UserCollator() {
  // ICU does not promise that one collator may serve several threads at once.
  thread_local const TTextCollator Collator(UserLocaleName());
  return Collator;
}

}  // namespace

TAnsiTextTables::TAnsiTextTables(const std::string& LocaleId) {
  icu::Locale Locale = IcuLocale(LocaleId);
  const std::array<char16_t, 256>& Characters = Win1252Characters();
  for (int Code = 0; Code < 256; ++Code) {
    icu::UnicodeString One(Characters[Code]);
    UpperTable[Code] = CodeOf(icu::UnicodeString(One).toUpper(Locale), static_cast<uint8_t>(Code));
    LowerTable[Code] = CodeOf(icu::UnicodeString(One).toLower(Locale), static_cast<uint8_t>(Code));
  }
  std::unique_ptr<icu::Collator> Collator = MakeCollator(LocaleId, icu::Collator::TERTIARY);
  for (int Code = 0; Code < 256; ++Code) {
    icu::UnicodeString Mine(Characters[Code]);
    int Before = 0;
    for (int Other = 0; Other < 256; ++Other) {
      UErrorCode Status = U_ZERO_ERROR;
      if (Collator->compare(icu::UnicodeString(Characters[Other]), Mine, Status) == UCOL_LESS) ++Before;
    }
    RankTable[Code] = static_cast<uint8_t>(Before);
  }
}

const TAnsiTextTables& UserAnsiTextTables() {
  static const TAnsiTextTables Tables(UserLocaleName());
  return Tables;
}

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

struct TTextCollator::TCollators {
  std::unique_ptr<icu::Collator> CaseSensitive;
  std::unique_ptr<icu::Collator> IgnoringCase;
};

TTextCollator::TTextCollator(const std::string& LocaleId)
    : Collators(new TCollators{MakeCollator(LocaleId, icu::Collator::TERTIARY),
                               MakeCollator(LocaleId, icu::Collator::SECONDARY)}) {}

TTextCollator::~TTextCollator() = default;

int TTextCollator::Compare(std::u16string_view A, std::u16string_view B, bool CaseInsensitive) const {
  UErrorCode Status = U_ZERO_ERROR;
  const icu::Collator& Collator = CaseInsensitive ? *Collators->IgnoringCase : *Collators->CaseSensitive;
  UCollationResult Result = Collator.compare(AsUnicode(A), AsUnicode(B), Status);
  if (U_FAILURE(Status)) RaiseIcuError(Status);
  return Result == UCOL_LESS ? -1 : (Result == UCOL_GREATER ? 1 : 0);
}

std::u16string WideUpperCase(std::u16string_view Text, const std::string& LocaleId) {
  return MapCase(u_strToUpper, Text, LocaleId);
}

std::u16string WideLowerCase(std::u16string_view Text, const std::string& LocaleId) {
  return MapCase(u_strToLower, Text, LocaleId);
}

int WideCompareText(std::u16string_view A, std::u16string_view B, bool CaseInsensitive) {
  return UserCollator().Compare(A, B, CaseInsensitive);
}

int AnsiCompareText(std::string_view A, std::string_view B, bool CaseInsensitive) {
  return UserCollator().Compare(AnsiToWide(A), AnsiToWide(B), CaseInsensitive);
}

}  // namespace vev
