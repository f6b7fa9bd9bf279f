// ICU collators for the engine's text comparisons.
#include "engine/base/text_collation.h"

#include <unicode/ucol.h>

#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/base/code_page.h"
#include "engine/base/vev_exception.h"
#include "engine/base/locale_registry.h"

namespace vev {
namespace {

// Windows-1252 to UTF-16, one entry per byte, from the ICU converter so that
// the comparison sees the same characters as every other conversion. Filled
// before main, so that the comparison reads it without a first-use check.
std::array<char16_t, 256> MakeAnsiToWideTable() {
  std::array<char16_t, 256> Table{};
  for (int Code = 0; Code < 256; ++Code) {
    const char Byte = static_cast<char>(Code);
    const std::u16string Wide = Win1252ToUtf16(std::string_view(&Byte, 1));
    Table[Code] = Wide.size() == 1 ? Wide[0] : static_cast<char16_t>(Code);
  }
  return Table;
}
const std::array<char16_t, 256> AnsiToWide = MakeAnsiToWideTable();

UCollator* OpenCollator(const std::string& LocaleName, UCollationStrength Strength) {
  UErrorCode Status = U_ZERO_ERROR;
  UCollator* Collator = ucol_open(LocaleName.c_str(), &Status);
  if (U_SUCCESS(Status)) ucol_setStrength(Collator, Strength);
  // Punctuation such as hyphen and apostrophe must weigh like any character,
  // whatever the locale's default.
  if (U_SUCCESS(Status)) ucol_setAttribute(Collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &Status);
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

// Windows-1252 agrees with Latin-1 (code = character) outside 0x80 to 0x9F.
bool OnlyC1RangeDiffers() {
  for (int Code = 0; Code < 256; ++Code)
    if ((Code < 0x80 || Code > 0x9F) && AnsiToWide[Code] != Code) return false;
  return true;
}
const bool LatinOutsideC1 = OnlyC1RangeDiffers();

#if defined(__SSE2__)
// Widens 16 bytes at Text into Dest: zero-extended, then the few bytes of 0x80
// to 0x9F (euro sign, quotes, dashes ...) from the table.
inline void Widen16(const char* Text, char16_t* Dest) {
  const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text));
  const __m128i Zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Dest), _mm_unpacklo_epi8(Bytes, Zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Dest + 8), _mm_unpackhi_epi8(Bytes, Zero));
  const __m128i High3 = _mm_and_si128(Bytes, _mm_set1_epi8(static_cast<char>(0xE0)));
  int C1 = _mm_movemask_epi8(_mm_cmpeq_epi8(High3, _mm_set1_epi8(static_cast<char>(0x80))));
  while (C1) {
    const int j = __builtin_ctz(C1);
    Dest[j] = AnsiToWide[static_cast<uint8_t>(Text[j])];
    C1 &= C1 - 1;
  }
}
#endif

// Widens 8-bit text, 16 bytes per step where the text is that long (the last
// step overlaps the one before).
void Widen(const char* Text, int32_t Length, char16_t* Dest) {
#if defined(__SSE2__)
  if (LatinOutsideC1 && Length >= 16) {
    for (int32_t i = 0; i + 16 <= Length; i += 16) Widen16(Text + i, Dest + i);
    if (Length % 16) Widen16(Text + Length - 16, Dest + Length - 16);
    return;
  }
#endif
  for (int32_t i = 0; i < Length; ++i) Dest[i] = AnsiToWide[static_cast<uint8_t>(Text[i])];
}

TLocaleRegistry<TVEVTextCollator>& Collators() {
  static TLocaleRegistry<TVEVTextCollator> Registry;
  return Registry;
}

}  // namespace

TVEVTextCollator::TVEVTextCollator(const std::string& LocaleName) : Locale(LocaleName) {
  CaseSensitive = OpenCollator(LocaleName, UCOL_TERTIARY);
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
  // Identical texts collate equal at every strength: the collator is not asked.
  if (LeftLength == RightLength && std::memcmp(Left, Right, sizeof(char16_t) * LeftLength) == 0) return 0;
  return Compare(IgnoreCase ? CaseInsensitive : CaseSensitive, Left, LeftLength, Right, RightLength);
}

int TVEVTextCollator::CompareAnsi(const char* Left, int32_t LeftLength, const char* Right, int32_t RightLength,
                                  bool IgnoreCase) const {
  if (LeftLength == RightLength && std::memcmp(Left, Right, LeftLength) == 0) return 0;
  const UCollator* Collator = IgnoreCase ? CaseInsensitive : CaseSensitive;
  if (LeftLength <= StackCharacters && RightLength <= StackCharacters) {
    char16_t LeftWide[StackCharacters];
    char16_t RightWide[StackCharacters];
    Widen(Left, LeftLength, LeftWide);
    Widen(Right, RightLength, RightWide);
    return Compare(Collator, LeftWide, LeftLength, RightWide, RightLength);
  }
  thread_local std::u16string LongBuffer;
  if (LongBuffer.size() < static_cast<size_t>(LeftLength) + RightLength) LongBuffer.resize(LeftLength + RightLength);
  Widen(Left, LeftLength, LongBuffer.data());
  Widen(Right, RightLength, LongBuffer.data() + LeftLength);
  return Compare(Collator, LongBuffer.data(), LeftLength, LongBuffer.data() + LeftLength, RightLength);
}

void TVEVTextCollator::AppendSortKeyWide(const char16_t* Text, int32_t Length, bool IgnoreCase,
                                         std::string& Key) const {
  const UCollator* Collator = IgnoreCase ? CaseInsensitive : CaseSensitive;
  const size_t Start = Key.size();
  // Most keys fit in a few bytes per character; the first call says how many the key needs.
  Key.resize(Start + static_cast<size_t>(Length) * 4 + 16);
  int32_t Needed = ucol_getSortKey(Collator, reinterpret_cast<const UChar*>(Text), Length,
                                   reinterpret_cast<uint8_t*>(Key.data() + Start), static_cast<int32_t>(Key.size() - Start));
  if (static_cast<size_t>(Needed) > Key.size() - Start) {
    Key.resize(Start + static_cast<size_t>(Needed));
    Needed = ucol_getSortKey(Collator, reinterpret_cast<const UChar*>(Text), Length,
                             reinterpret_cast<uint8_t*>(Key.data() + Start), Needed);
  }
  // Needed counts the closing 0 byte.
  Key.resize(Start + static_cast<size_t>(Needed));
}

void TVEVTextCollator::AppendSortKeyAnsi(const char* Text, int32_t Length, bool IgnoreCase, std::string& Key) const {
  if (Length <= StackCharacters) {
    char16_t Wide[StackCharacters];
    Widen(Text, Length, Wide);
    AppendSortKeyWide(Wide, Length, IgnoreCase, Key);
    return;
  }
  std::u16string Wide(static_cast<size_t>(Length), u'\0');
  Widen(Text, Length, Wide.data());
  AppendSortKeyWide(Wide.data(), Length, IgnoreCase, Key);
}

const TVEVTextCollator& UserTextCollator() { return Collators().Current(); }

void SetUserTextCollatorLocale(const std::string& LocaleName) { Collators().Replace(LocaleName); }

}  // namespace vev
