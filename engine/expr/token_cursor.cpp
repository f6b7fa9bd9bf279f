/*
 * Gives parsers lookahead by offset and word, symbol and type tests over the lexer's current
 * command. The position is the lexer's own token index, so moves made through either are seen by
 * both.
 */
#include "engine/expr/token_cursor.h"

namespace vev {

const TToken& TVEVTokenCursor::Current() const {
  if (const TToken* Token = Lexer.CurrentToken()) return *Token;
  // EndToken is rebuilt on each call past the end, at the previous token's position, or at 1, 1
  // when there is none.
  EndToken = TToken();
  if (const TToken* Last = Lexer.TokenAt(Lexer.GetTokenIndex() - 1)) {
    EndToken.Line = Last->Line;
    EndToken.Column = Last->Column;
  } else {
    EndToken.Line = 1;
    EndToken.Column = 1;
  }
  return EndToken;
}

bool TVEVTokenCursor::IsWord(uint16_t Word, int32_t Count) const {
  const TToken* Token = Ahead(Count);
  // The NoReservedWord test keeps back-quoted reserved words from matching any word.
  return Token && TVEVLexer::IsReservedWord(*Token, Word) && Token->ReservedWord != NoReservedWord;
}

bool TVEVTokenCursor::IsSymbol(std::string_view Text, int32_t Count) const {
  const TToken* Token = Ahead(Count);
  return Token && Token->TokenType == tktString && Token->Text == Text;
}

bool TVEVTokenCursor::IsType(TTokenType Type, int32_t Count) const {
  const TToken* Token = Ahead(Count);
  return Token && Token->TokenType == Type;
}

}  // namespace vev
