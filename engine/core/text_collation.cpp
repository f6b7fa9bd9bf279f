// ICU collators for the engine's text comparisons.
#include "engine/core/text_collation.h"

#include <unicode/ucol.h>

#include <array>

#include "engine/base/code_page.h"
#include "engine/base/vev_exception.h"
#include "engine/core/locale_registry.h"

namespace vev {
namespace {

// Windows-1252 to UTF-16, one entry per byte, from the ICU converter so that
// the comparison sees the same characters as every other conversion.
const std::array<char16_t, 256>& AnsiToWideTable() {
  // Built once, on the first call, by a function-local static whose initialization C++ runs only
  // once even across threads. A byte whose conversion does not yield exactly one UTF-16 unit maps
  // to its own code value, so each of the 256 bytes gets an entry and widening never changes a
  // string's length.
  static const std::array<char16_t, 256> Table = [] {
    std::array<char16_t, 256> T{};
    for (int Code = 0; Code < 256; ++Code) {
      const char Byte = static_cast<char>(Code);
      const std::u16string Wide = Win1252ToUtf16(std::string_view(&Byte, 1));
      T[Code] = Wide.size() == 1 ? Wide[0] : static_cast<char16_t>(Code);
    }
    return T;
  }();
  return Table;
}

// Returns a collator set up at the given strength, or throws. On any ICU failure the collator is
// closed and the status is raised as 10437, so a caller never gets a half-configured collator.
UCollator* OpenCollator(const std::string& LocaleName, UCollationStrength Strength) {
  UErrorCode Status = U_ZERO_ERROR;
  UCollator* Collator = ucol_open(LocaleName.c_str(), &Status);
  if (U_SUCCESS(Status)) ucol_setStrength(Collator, Strength);
  // Punctuation such as hyphen and apostrophe must weigh like any character,
  // whatever the locale's default.
  if (U_SUCCESS(Status)) ucol_setAttribute(Collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &Status);
  // With the case level off, the secondary-strength collator ignores case differences while the
  // tertiary one still weighs them; IgnoreCase chooses between exactly these two.
  if (U_SUCCESS(Status)) ucol_setAttribute(Collator, UCOL_CASE_LEVEL, UCOL_OFF, &Status);
  if (U_FAILURE(Status)) {
    ucol_close(Collator);
    throw EVEVException(10437, "System error. Error code = %d", {static_cast<int32_t>(Status)});
  }
  return Collator;
}

int Compare(const UCollator* Collator, const char16_t* Left, int32_t LeftLength, const char16_t* Right,
            int32_t RightLength) {
  return static_cast<int>(ucol_strcoll(Collator, reinterpret_cast<const UChar*>(Left), LeftLength,
                                       reinterpret_cast<const UChar*>(Right), RightLength));
}

void Widen(const char* Text, int32_t Length, char16_t* Dest) {
  const std::array<char16_t, 256>& Table = AnsiToWideTable();
  for (int32_t i = 0; i < Length; ++i) Dest[i] = Table[static_cast<uint8_t>(Text[i])];
}

TLocaleRegistry<TVEVTextCollator>& Collators() {
  static TLocaleRegistry<TVEVTextCollator> Registry;
  return Registry;
}

}  // namespace

// The byte table is built here, so the first comparison does not pay for it.
TVEVTextCollator::TVEVTextCollator(const std::string& LocaleName) : Locale(LocaleName) {
  AnsiToWideTable();
  CaseSensitive = OpenCollator(LocaleName, UCOL_TERTIARY);
  // If the second collator fails, the first is closed before the exception leaves, because a
  // constructor that throws runs no destructor.
  try {
    CaseInsensitive = OpenCollator(LocaleName, UCOL_SECONDARY);
  } catch (...) {
    ucol_close(CaseSensitive);
    throw;
  }
}

TVEVTextCollator::~TVEVTextCollator() {
  ucol_close(CaseSensitive);
  ucol_close(CaseInsensitive);
}

int TVEVTextCollator::CompareWide(const char16_t* Left, int32_t LeftLength, const char16_t* Right,
                                  int32_t RightLength, bool IgnoreCase) const {
  return Compare(IgnoreCase ? CaseInsensitive : CaseSensitive, Left, LeftLength, Right, RightLength);
}

int TVEVTextCollator::CompareAnsi(const char* Left, int32_t LeftLength, const char* Right, int32_t RightLength,
                                  bool IgnoreCase) const {
  const UCollator* Collator = IgnoreCase ? CaseInsensitive : CaseSensitive;
  // Both strings fit in stack arrays here. Since one byte widens to one UTF-16 unit, the widened
  // lengths equal the byte lengths.
  if (LeftLength <= StackCharacters && RightLength <= StackCharacters) {
    char16_t LeftWide[StackCharacters];
    char16_t RightWide[StackCharacters];
    Widen(Left, LeftLength, LeftWide);
    Widen(Right, RightLength, RightWide);
    return Compare(Collator, LeftWide, LeftLength, RightWide, RightLength);
  }
  // Longer strings share one per-thread buffer that grows and never shrinks: the left text goes
  // first, the right after it. With lengths 300 and 500, the left uses units 0–299 and the right
  // 300–799. Because the buffer is thread_local, threads comparing at the same time never share
  // it.
  thread_local std::u16string LongBuffer;
  if (LongBuffer.size() < static_cast<size_t>(LeftLength) + RightLength) LongBuffer.resize(LeftLength + RightLength);
  Widen(Left, LeftLength, LongBuffer.data());
  Widen(Right, RightLength, LongBuffer.data() + LeftLength);
  return Compare(Collator, LongBuffer.data(), LeftLength, LongBuffer.data() + LeftLength, RightLength);
}

// The collator of the registry's current locale, which SetUserTextCollatorLocale replaces.
const TVEVTextCollator& UserTextCollator() { return Collators().Current(); }

void SetUserTextCollatorLocale(const std::string& LocaleName) { Collators().Replace(LocaleName); }

}  // namespace vev
