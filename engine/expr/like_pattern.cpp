// Matching a text against an SQL LIKE pattern with "%", "_" and an optional escape character.
#include "engine/expr/like_pattern.h"

#include <string>

#include "engine/base/text_collation.h"

namespace vev {

namespace {

bool SameChar(char A, char B, bool IgnoreCase) {
  if (A == B) return true;
  // Characters that differ are compared one at a time by the user collator's case-insensitive
  // comparison.
  return IgnoreCase && UserTextCollator().CompareAnsi(&A, 1, &B, 1, true) == 0;
}

bool SameChar(char16_t A, char16_t B, bool IgnoreCase) {
  if (A == B) return true;
  return IgnoreCase && UserTextCollator().CompareWide(&A, 1, &B, 1, true) == 0;
}

// Greedy matching with one back-track point (the last "%"): linear in
// practice and never recursive, whatever the pattern.
template <typename TChar>
bool Match(std::basic_string_view<TChar> Text, std::basic_string_view<TChar> Pattern, TChar Escape,
           bool IgnoreCase) {
  size_t T = 0, P = 0;
  // StarP is the pattern position just after the last "%" seen (npos when none); StarT is the text
  // position where that "%" began absorbing.
  size_t StarP = std::basic_string_view<TChar>::npos, StarT = 0;
  while (T < Text.size()) {
    if (P < Pattern.size()) {
      TChar PC = Pattern[P];
      // A "%" that is itself the escape character is no wildcard.
      if (PC == TChar('%') && !(Escape && PC == Escape)) {
        StarP = ++P;
        StarT = T;
        continue;
      }
      size_t Width = 1;
      bool Literal = false;
      // An escape character at the very end of the pattern is matched as an ordinary character.
      if (Escape && PC == Escape && P + 1 < Pattern.size()) {
        PC = Pattern[P + 1];
        Width = 2;
        Literal = true;
      }
      if ((!Literal && PC == TChar('_')) || SameChar(PC, Text[T], IgnoreCase)) {
        P += Width;
        ++T;
        continue;
      }
    }
    // On a mismatch the last "%" absorbs one more text character and matching resumes after it:
    // "%bd" against "abd" fails at "a", then matches "bd" from position 1.
    if (StarP == std::basic_string_view<TChar>::npos) return false;
    P = StarP;
    T = ++StarT;
  }
  while (P < Pattern.size() && Pattern[P] == TChar('%') && !(Escape && Pattern[P] == Escape)) ++P;
  return P == Pattern.size();
}

}  // namespace

bool MatchLike(std::string_view Text, std::string_view Pattern, char Escape, bool IgnoreCase) {
  return Match<char>(Text, Pattern, Escape, IgnoreCase);
}

bool MatchLike(std::u16string_view Text, std::u16string_view Pattern, char16_t Escape, bool IgnoreCase) {
  return Match<char16_t>(Text, Pattern, Escape, IgnoreCase);
}

}  // namespace vev
