// TVEVTokenCursor: reading the lexer's current command token by token, as the parsers do.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/expr/lexer.h"

namespace vev {

class TVEVTokenCursor {
 public:
  explicit TVEVTokenCursor(TVEVLexer& Lexer) : Lexer(Lexer) {}

  // The current token; past the last token an empty one placed where the
  // last one was, so that messages still name a line and column.
  const TToken& Current() const;
  // The token Count places on, or nullptr past the end.
  const TToken* Ahead(int32_t Count) const { return Lexer.TokenAt(Lexer.GetTokenIndex() + Count); }
  bool AtEnd() const { return Ahead(0) == nullptr; }
  void Skip() { Lexer.SetTokenIndex(Lexer.GetTokenIndex() + 1); }
  bool IsWord(uint16_t Word, int32_t Count = 0) const;
  bool IsSymbol(std::string_view Text, int32_t Count = 0) const;
  bool IsType(TTokenType Type, int32_t Count = 0) const;

  TVEVLexer& Lexer;

 private:
  mutable TToken EndToken;
};

}  // namespace vev
