// Locale-aware comparison of 8-bit (Windows-1252) and 16-bit text with an ICU collator.
//
// Comparison follows the user's locale. Hyphen and apostrophe are ordinary
// characters (punctuation is never ignored); ignoring case keeps accents
// significant. A comparison allocates nothing for texts up to
// StackCharacters; longer 8-bit texts are widened in a per-thread buffer that
// is kept for the next call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct UCollator;

namespace vev {

class TVEVTextCollator {
 public:
  static constexpr int32_t StackCharacters = 256;

  // Collators of the ICU locale LocaleName ("" is the root locale). Throws
  // EVEVException 10437 when ICU cannot build them.
  explicit TVEVTextCollator(const std::string& LocaleName);
  ~TVEVTextCollator();
  TVEVTextCollator(const TVEVTextCollator&) = delete;
  TVEVTextCollator& operator=(const TVEVTextCollator&) = delete;

  // Compares Windows-1252 texts of the given lengths: <0, 0 or >0. Thread-safe.
  int CompareAnsi(const char* Left, int32_t LeftLength, const char* Right, int32_t RightLength,
                  bool IgnoreCase) const;
  // Compares UTF-16 texts of the given lengths: <0, 0 or >0. Thread-safe.
  int CompareWide(const char16_t* Left, int32_t LeftLength, const char16_t* Right, int32_t RightLength,
                  bool IgnoreCase) const;

  // Appends the collation key of the text to Key: two keys compare with
  // memcmp as the texts compare with CompareAnsi / CompareWide (same
  // IgnoreCase). The key ends with a 0 byte and holds no other. Thread-safe.
  void AppendSortKeyAnsi(const char* Text, int32_t Length, bool IgnoreCase, std::string& Key) const;
  void AppendSortKeyWide(const char16_t* Text, int32_t Length, bool IgnoreCase, std::string& Key) const;

  const std::string& LocaleName() const { return Locale; }

 private:
  std::string Locale;
  UCollator* CaseSensitive = nullptr;
  UCollator* CaseInsensitive = nullptr;
};

// The collator of the user's locale (UserLocaleName), built at first use.
const TVEVTextCollator& UserTextCollator();
// Replaces the user's collator, for a program that follows a locale change.
// Collators handed out before stay valid until the process ends.
void SetUserTextCollatorLocale(const std::string& LocaleName);

}  // namespace vev
