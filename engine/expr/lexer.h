// TVEVLexer: cuts an SQL text into commands and tokens, resolving parameters while it reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/reserved_words.h"
#include "engine/value/variant.h"

namespace vev {

class TVEVSQLParams;

enum TTokenType : uint8_t {
  tktNone = 0,               // end of the token list
  tktString = 1,             // a word, an operator, or a back-quoted name
  tktQuotedString = 2,       // text in single or double quotes
  tktBracketedString = 3,    // a name in square brackets
  tktInt = 4,                // a number without point or exponent
  tktFloat = 5,              // a number with a point or an exponent
  tktReservedWord = 6,       // a word of the reserved-word list
  tktParameter = 7,          // ":name", ":'name'", ":[name]" or "?"
  tktLeftParenthesis = 8,    // "("
  tktRightParenthesis = 9,   // ")"
  tktComma = 10,             // ","
  tktDot = 11,               // "." not inside a number
};

struct TToken {
  TTokenType TokenType = tktNone;
  uint16_t ReservedWord = NoReservedWord;
  // Without quotes or brackets, doubled terminators collapsed; a named
  // parameter without its ":", a positional one as "Param<n>".
  std::string Text;
  // A copy of the bound value; parameters only. Copies of a token share it.
  std::shared_ptr<const TVEVVariant> Value;
  int32_t Line = 0;
  int32_t Column = 0;
};

struct TSQLCommand {
  std::vector<TToken> Tokens;
  int32_t CurrentToken = 0;
  int32_t TokenCount() const { return static_cast<int32_t>(Tokens.size()); }
};

class TVEVLexer {
 public:
  // Lexes the whole text. Params may be null; with SkipParameterValues the
  // parameter markers stay plain words. Throws EVEVException 30059 to 30062
  // and 30358 (see the messages in lexer.cpp).
  TVEVLexer(const std::string& SQLText, bool SkipParameterValues, const TVEVSQLParams* Params);

  // Command cursor; before the first call there is no current command.
  bool NextCommand();
  // Appends an empty command and makes it current.
  void AddCommand();
  // Appends a copy of Token to the current command.
  void AddToken(const TToken& Token);
  int32_t CommandCount() const { return static_cast<int32_t>(Commands.size()); }
  int32_t CurrentCommandIndex() const { return CurrentCommand; }

  // Token cursor of the current command. The getters return false and a
  // token of type tktNone past the end.
  bool GetCurrentToken(TToken& Token) const;
  bool GetNextToken(TToken& Token);
  bool PeekNextToken(TToken& Token) const;
  int32_t GetTokenIndex() const;
  bool SetTokenIndex(int32_t Index);
  bool GetTokenAt(int32_t Index, TToken& Token);
  // The current token itself, or nullptr past the end (no copy made).
  const TToken* CurrentToken() const;
  const TToken* TokenAt(int32_t Index) const;

  // True for a reserved word token with index WordIndex, or any reserved word
  // when WordIndex is NoReservedWord.
  static bool IsReservedWord(const TToken& Token, uint16_t WordIndex);

  const std::string& SQLText() const { return Text; }

 private:
  TSQLCommand* Current();
  const TSQLCommand* Current() const;

  std::string Text;
  std::vector<TSQLCommand> Commands;
  int32_t CurrentCommand = -1;
};

}  // namespace vev
