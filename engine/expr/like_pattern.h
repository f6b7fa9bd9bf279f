// Matching a text against an SQL LIKE pattern with "%", "_" and an optional escape character.
#pragma once

#include <string_view>

namespace vev {

// True when Text matches Pattern: "%" stands for any run of characters, "_"
// for one character, Escape (when not 0) makes the next pattern character
// literal. Other characters compare exactly, or with IgnoreCase by the user's
// locale without regard to letter case. Works on 8-bit and on 16-bit text.
bool MatchLike(std::string_view Text, std::string_view Pattern, char Escape, bool IgnoreCase);
bool MatchLike(std::u16string_view Text, std::u16string_view Pattern, char16_t Escape, bool IgnoreCase);

}  // namespace vev
