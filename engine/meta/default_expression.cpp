// Defaults that are expressions: recognising them, and the seam through which they are parsed.
#include "engine/meta/default_expression.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "engine/value/variant.h"

namespace vev {

namespace {

constexpr std::array<std::string_view, 5> CurrentTimeWords = {"NOW", "CURRENT_TIMESTAMP", "CURRENT_TIME",
                                                              "CURRENT_DATE", "SYSDATE"};

std::atomic<TVEVDefaultExpressionParser> InstalledParser{nullptr};

// Upper-cases only ASCII a to z in Text and compares with Word unchanged, so it matches in any
// letter case only because every entry in CurrentTimeWords is written in capitals; a length
// mismatch fails before any character is compared.
bool SameAsciiWord(std::string_view Text, std::string_view Word) {
  return Text.size() == Word.size() && std::equal(Text.begin(), Text.end(), Word.begin(), [](char T, char W) {
           return (T >= 'a' && T <= 'z' ? static_cast<char>(T - 32) : T) == W;
         });
}

// Removes one pair of matching outer quotes, single or double: "'now'" gives "now" and "''" gives
// an empty text, while a lone "'" or "'now\"" is returned as it is.
std::string_view Unquoted(std::string_view Text) {
  if (Text.size() >= 2 && (Text.front() == '\'' || Text.front() == '"') && Text.back() == Text.front())
    return Text.substr(1, Text.size() - 2);
  return Text;
}

}  // namespace

bool IsCurrentTimeWord(std::string_view Text) {
  Text = Unquoted(Text);
  return std::any_of(CurrentTimeWords.begin(), CurrentTimeWords.end(),
                     [Text](std::string_view Word) { return SameAsciiWord(Text, Word); });
}

bool IsDefaultValueExpression(const TVEVVariant& Value) {
  return Value.IsText() && !Value.IsNull() && IsCurrentTimeWord(Value.AsString());
}

// Loads the parser once, so a parser installed or replaced meanwhile by SetDefaultExpressionParser
// is seen either whole or not at all; with no parser, even a current-time word yields nullptr.
std::unique_ptr<TVEVDefaultExpression> ParseDefaultExpression(const TVEVVariant& Value) {
  TVEVDefaultExpressionParser Parser = InstalledParser.load();
  if (!Parser || !IsDefaultValueExpression(Value)) return nullptr;
  // The parser sees the bare word, so a quoted default is not read as a text literal.
  return Parser(std::string(Unquoted(Value.AsString())));
}

void SetDefaultExpressionParser(TVEVDefaultExpressionParser Parser) { InstalledParser.store(Parser); }

TVEVDefaultExpressionParser GetDefaultExpressionParser() { return InstalledParser.load(); }

}  // namespace vev
