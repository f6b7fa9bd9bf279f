// Locale date names and separators from ICU.
#include "engine/base/locale_formats.h"

#include <unicode/dcfmtsym.h>
#include <unicode/dtfmtsym.h>
#include <unicode/smpdtfmt.h>

#include <memory>

#include "engine/base/code_page.h"
#include "engine/base/user_locale.h"

namespace vev {
namespace {

icu::Locale IcuLocale(const std::string& LocaleId) {
  return LocaleId.empty() ? icu::Locale::getRoot() : icu::Locale(LocaleId.c_str());
}

std::string ToAnsi(const icu::UnicodeString& Text) {
  return Utf16ToWin1252(std::u16string_view(reinterpret_cast<const char16_t*>(Text.getBuffer()), Text.length()));
}

// ICU abbreviates some names with a full stop ("jan.", "Mo."); the short names
// here are bare, so that they fit the three characters a short name is sized for.
std::string WithoutFullStop(std::string Name) {
  if (Name.size() > 1 && Name.back() == '.') Name.pop_back();
  return Name;
}

template <size_t N>
void CopyNames(const icu::UnicodeString* Names, int32_t Count, int32_t First, bool Short,
               std::array<std::string, N>& Into) {
  for (size_t i = 0; i < N && First + static_cast<int32_t>(i) < Count; ++i) {
    std::string Name = ToAnsi(Names[First + i]);
    Into[i] = Short ? WithoutFullStop(std::move(Name)) : std::move(Name);
  }
}

void ReadNames(const icu::Locale& Locale, TLocaleFormats& Formats) {
  UErrorCode Status = U_ZERO_ERROR;
  icu::DateFormatSymbols Symbols(Locale, Status);
  if (U_FAILURE(Status)) return;
  using S = icu::DateFormatSymbols;
  int32_t Count = 0;
  const icu::UnicodeString* Names = Symbols.getMonths(Count, S::FORMAT, S::ABBREVIATED);
  CopyNames(Names, Count, 0, true, Formats.ShortMonthNames);
  Names = Symbols.getMonths(Count, S::FORMAT, S::WIDE);
  CopyNames(Names, Count, 0, false, Formats.LongMonthNames);
  // Weekday arrays start with an unused entry; Sunday is entry 1.
  Names = Symbols.getWeekdays(Count, S::FORMAT, S::ABBREVIATED);
  CopyNames(Names, Count, 1, true, Formats.ShortDayNames);
  Names = Symbols.getWeekdays(Count, S::FORMAT, S::WIDE);
  CopyNames(Names, Count, 1, false, Formats.LongDayNames);
}

// The first character of a pattern that is not a pattern letter, outside quotes:
// "dd-MM-y" gives '-', "HH:mm" gives ':'. Keeps Fallback when there is none or
// it has no Windows-1252 form.
char SeparatorOf(const icu::UnicodeString& Pattern, char Fallback) {
  bool Quoted = false;
  for (int32_t i = 0; i < Pattern.length(); ++i) {
    char16_t C = Pattern.charAt(i);
    if (C == u'\'') Quoted = !Quoted;
    bool Letter = (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
    if (Quoted || Letter || C == u'\'') continue;
    if (C > 0x20 && C < 0x7F) return static_cast<char>(C);
    return Fallback;
  }
  return Fallback;
}

char PatternSeparator(icu::DateFormat* Format, char Fallback) {
  std::unique_ptr<icu::DateFormat> Owned(Format);
  auto* Simple = dynamic_cast<icu::SimpleDateFormat*>(Owned.get());
  if (!Simple) return Fallback;
  icu::UnicodeString Pattern;
  Simple->toPattern(Pattern);
  return SeparatorOf(Pattern, Fallback);
}

void ReadSeparators(const icu::Locale& Locale, TLocaleFormats& Formats) {
  Formats.DateSeparator =
      PatternSeparator(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, Locale), Formats.DateSeparator);
  Formats.TimeSeparator =
      PatternSeparator(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, Locale), Formats.TimeSeparator);
  UErrorCode Status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols Symbols(Locale, Status);
  if (U_FAILURE(Status)) return;
  std::string Decimal = ToAnsi(Symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
  if (Decimal.size() == 1 && Decimal[0] != '?') Formats.DecimalSeparator = Decimal[0];
}

}  // namespace

TLocaleFormats::TLocaleFormats(const std::string& LocaleId) {
  icu::Locale Locale = IcuLocale(LocaleId);
  ReadNames(LocaleId.empty() ? icu::Locale::getEnglish() : Locale, *this);
  ReadSeparators(Locale, *this);
}

const TLocaleFormats& UserLocaleFormats() {
  static const TLocaleFormats Formats(UserLocaleName());
  return Formats;
}

}  // namespace vev
