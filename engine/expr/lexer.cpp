// TVEVLexer: cuts an SQL text into commands and tokens, resolving parameters while it reads.
#include "engine/expr/lexer.h"

#include <string_view>

#include "engine/base/vev_exception.h"
#include "engine/expr/sql_params.h"

namespace vev {

namespace {

bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsSeparator(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }
// Characters that end any open word or number.
bool EndsEveryToken(char C) {
  // Plus, minus and the dot are not in this set: Continue decides on them by token kind, so "1e-5"
  // stays one number while "a-b" splits into three tokens.
  return std::string_view("><=(),/*:?|").find(C) != std::string_view::npos;
}
bool IsExponent(char C) { return C == 'E' || C == 'e'; }

// One pass over the text, character by character.
class TLexerRun {
 public:
  TLexerRun(std::string_view Text, bool SkipParameterValues, const TVEVSQLParams* Params,
            std::vector<TSQLCommand>& Commands)
      : Text(Text), SkipParameterValues(SkipParameterValues), Params(Params), Commands(Commands) {}

  // Plain and delimited reading alternate until the text is used up. The final CloseCommand closes
  // any token still open, so a last command needs no ";". A text of only separators, comments and
  // semicolons produces no command at all.
  void Run() {
    while (Pos < Text.size()) {
      if (Delimited) {
        ReadDelimited();
      } else {
        ReadPlain();
      }
    }
    // A quote still open here makes CloseCommand throw 30061, with the line and column where the
    // open token began.
    if (Delimited) Unterminated = true;
    CloseCommand();
  }

 private:
  enum class TOpenKind { None, Word, Number, Dot, Operator, Delimited };

  // Returns '\0' past the end, so one-character lookahead at the last character reads nothing
  // outside Text.
  char At(size_t Index) const { return Index < Text.size() ? Text[Index] : '\0'; }

  // Every consumed character passes through here to keep Line and Column 1-based; '\r' moves
  // neither, so "\r\n" counts as one line break.
  void Advance() {
    const char C = Text[Pos++];
    if (C == '\n') {
      ++Line;
      Column = 1;
    } else if (C != '\r') {
      ++Column;
    }
  }

  void ReadPlain() {
    const char C = Text[Pos];
    const char Next = At(Pos + 1);
    // The open token is closed into the current command before the ";" is consumed; the ";" itself
    // never becomes a token.
    if (C == ';') {
      CloseCommand();
      Advance();
    } else if (C == '-' && Next == '-') {
      // A "--" comment runs to the end of the line, and the newline is consumed with it; it ends
      // any open token, even a number.
      CloseToken();
      while (Pos < Text.size() && Text[Pos] != '\n') Advance();
      if (Pos < Text.size()) Advance();
    } else if (C == '/' && Next == '*') {
      CloseToken();
      Advance();
      Advance();
      while (Pos < Text.size() && !(Text[Pos] == '*' && At(Pos + 1) == '/')) Advance();
      if (Pos < Text.size()) {
        Advance();
        Advance();
      }
    } else if (IsSeparator(C)) {
      CloseToken();
      Advance();
    } else if (!Continue(C)) {
      CloseToken();
      Start(C);
    }
  }

  // Appends C to the open token when it continues it; false when C starts a new token.
  bool Continue(char C) {
    switch (Open) {
      // Only "<=", "<>", ">=" and "||" pair up, and the pair is emitted at once, so "<<" becomes
      // two "<" tokens.
      case TOpenKind::Operator: {
        const std::string& Op = Token.Text;
        const bool Pair = (Op == "<" && (C == '=' || C == '>')) || (Op == ">" && C == '=') || (Op == "|" && C == '|');
        if (!Pair) return false;
        Append(C);
        CloseToken();
        return true;
      }
      // A dot followed by a digit turns into a number such as ".5", which CloseToken later types
      // tktFloat; otherwise the dot is emitted alone as tktDot, as in "t.col".
      case TOpenKind::Dot:
        if (!IsDigit(C)) return false;
        Open = TOpenKind::Number;
        Token.TokenType = tktInt;
        Append(C);
        return true;
      case TOpenKind::Number:
        if (EndsEveryToken(C)) return false;
        // A sign continues a number only right after an exponent letter: "1e-5" is one token,
        // "1-5" is "1", "-", "5".
        if ((C == '+' || C == '-') && !IsExponent(Token.Text.back())) return false;
        // Any other character, such as the letter in "12abc" or a quote, throws 30062 instead of
        // starting a new token.
        if (!IsDigit(C) && C != '.' && !IsExponent(C) && C != '+' && C != '-')
          throw EVEVException(30062, "Invalid numeric symbol '%s' at line %d, column %d",
                              {std::string(1, C), Line, Column});
        Append(C);
        return true;
      case TOpenKind::Word:
        // A word stops at a dot, a sign or an EndsEveryToken character; quotes, brackets and back
        // quotes do not stop it and are appended to the word.
        if (EndsEveryToken(C) || C == '.' || C == '+' || C == '-') return false;
        Append(C);
        return true;
      default: return false;
    }
  }

  void Append(char C) {
    Token.Text.push_back(C);
    Advance();
  }

  void Begin(TTokenType Type, TOpenKind Kind) {
    Token = TToken();
    Token.TokenType = Type;
    Token.Line = Line;
    Token.Column = Column;
    Open = Kind;
  }

  void Start(char C) {
    const char Next = At(Pos + 1);
    switch (C) {
      case '\'':
      case '"': return StartDelimited(tktQuotedString, C, false);
      case '[': return StartDelimited(tktBracketedString, ']', false);
      case '`': return StartDelimited(tktString, '`', false);
      case ':':
        // ":'x'", ":"x"" and ":[x]" become a named parameter in delimiters; a ":" followed by
        // anything else falls through and starts a word such as ":x".
        if (Next == '\'' || Next == '"' || Next == '[') {
          Begin(tktString, TOpenKind::Delimited);
          Advance();  // the ":" is kept as the token's first character
          Token.Text = ":";
          return StartDelimited(tktString, Next == '[' ? ']' : Next, true);
        }
        break;
      case '(':
        // The position is kept so a missing ")" is reported where its "(" stood; CloseCommand
        // checks at each command's end, so "(;)" fails at the ";".
        OpenParentheses.push_back({Line, Column});
        return EmitSingle(tktLeftParenthesis);
      case ')':
        if (OpenParentheses.empty())
          throw EVEVException(30060, "Unexpected symbol ')' found at line %d, column %d", {Line, Column});
        OpenParentheses.pop_back();
        return EmitSingle(tktRightParenthesis);
      case ',': return EmitSingle(tktComma);
      case '-':
      case '+':
      case '*':
      case '/':
      // Single-character tokens of type tktString; a sign in front of a number is its own token,
      // so "-5" lexes as "-" and "5".
      case '=': return EmitSingle(tktString);
      case '.':
        Begin(tktDot, TOpenKind::Dot);
        return Append(C);
      case '<':
      case '>':
      case '|':
        Begin(tktString, TOpenKind::Operator);
        return Append(C);
      default: break;
    }
    // Everything else, ":" and "?" included, opens a number when it is a digit and a word
    // otherwise; FinishWord later sorts words into parameters and reserved words.
    Begin(IsDigit(C) ? tktInt : tktString, IsDigit(C) ? TOpenKind::Number : TOpenKind::Word);
    Append(C);
  }

  void EmitSingle(TTokenType Type) {
    // Open is cleared once the character is taken, so nothing can pair with a parenthesis, comma
    // or single operator.
    Begin(Type, TOpenKind::Operator);
    Append(Text[Pos]);
    Open = TOpenKind::None;
    Emit();
  }

  void StartDelimited(TTokenType Type, char Terminator, bool ParameterName) {
    // For a delimited parameter name, Start has already begun the token and stored ":", which must
    // not be reset here.
    if (!ParameterName) Begin(Type, TOpenKind::Delimited);
    Advance();  // the opening quote
    Delimited = true;
    DelimitedTerminator = Terminator;
    BackQuoted = Terminator == '`';
    Unterminated = false;
  }

  void ReadDelimited() {
    const char C = Text[Pos];
    // Only inside back quotes does a backslash make the next character literal: the backslash is
    // dropped and the character kept, even a back quote. A backslash as the very last character is
    // kept as it is.
    if (BackQuoted && C == '\\' && Pos + 1 < Text.size()) {
      Advance();
      Append(Text[Pos]);
    } else if (C == DelimitedTerminator && At(Pos + 1) == DelimitedTerminator) {
      Advance();
      Append(C);
    } else if (C == DelimitedTerminator) {
      Advance();
      Delimited = false;
      FinishDelimited();
    } else {
      Append(C);
    }
  }

  void FinishDelimited() {
    Open = TOpenKind::None;
    // Any delimited tktString whose text starts with ":" is a parameter name, which covers ":'x'"
    // and also a back-quoted `:x`. A back-quoted reserved word keeps ReservedWord at
    // NoReservedWord, so IsReservedWord matches it only when asked for any word.
    if (Token.TokenType == tktString && !Token.Text.empty() && Token.Text[0] == ':') {
      FinishWord();
    } else if (BackQuoted && ReservedWordIndex(Token.Text) >= 0) {
      // A back-quoted reserved word is a reserved word, but none in particular.
      Token.TokenType = tktReservedWord;
    }
    Emit();
  }

  void CloseToken() {
    // A delimited token is closed only by its terminator in ReadDelimited, never by a separator or
    // by a new token.
    if (Open == TOpenKind::None || Open == TOpenKind::Delimited) return;
    const TOpenKind Kind = Open;
    Open = TOpenKind::None;
    // A number containing ".", "E" or "e" becomes tktFloat, as "2.0" or "1e5". Only words go on to
    // FinishWord, so a number never becomes a parameter or a reserved word.
    if (Kind == TOpenKind::Number && Token.Text.find_first_of(".Ee") != std::string::npos)
      Token.TokenType = tktFloat;
    if (Kind == TOpenKind::Word) FinishWord();
    Emit();
  }

  void FinishWord() {
    const char First = Token.Text.empty() ? '\0' : Token.Text[0];
    // With SkipParameterValues the marker keeps type tktString and its text with the ":" or "?".
    if (First == ':' || First == '?') {
      if (!SkipParameterValues) ResolveParameter(First == '?');
      return;
    }
    // The lookup ignores ASCII letter case, so "select" and "SELECT" get the same index.
    const int32_t Index = ReservedWordIndex(Token.Text);
    if (Index >= 0) {
      Token.TokenType = tktReservedWord;
      Token.ReservedWord = static_cast<uint16_t>(Index);
    }
  }

  void ResolveParameter(bool Positional) {
    const TVEVVariant* Param = nullptr;
    if (Positional) {
      // Positional markers are numbered across the whole text, since PositionalCount is not reset
      // per command: in "?;?" the second is Param2 and takes Items(1). Any text after "?" in the
      // word is replaced. Items throws 30600 when there are too few parameters.
      Token.Text = "Param" + std::to_string(++PositionalCount);
      if (Params) Param = &Params->Items(PositionalCount - 1);
    } else {
      // Named parameters drop their ":" and are looked up without regard to letter case.
      Token.Text.erase(0, 1);
      if (Params) Param = Params->FindParam(Token.Text);
    }
    // With a null Params list every resolved parameter fails here.
    if (!Param) throw EVEVException(30358, "Value for parameter '%s' not found", {Token.Text});
    // The value sits behind a shared pointer, so copies of the token share one value.
    auto Value = std::make_shared<TVEVVariant>();
    Value->Assign(*Param, true);
    Token.Value = std::move(Value);
    Token.TokenType = tktParameter;
  }

  void Emit() {
    // A command is created only with its first token, so empty statements such as ";;" add none.
    if (!CommandOpen) {
      Commands.emplace_back();
      CommandOpen = true;
    }
    Commands.back().Tokens.push_back(std::move(Token));
    Token = TToken();
  }

  void CloseCommand() {
    // The open token must be closed first, so it lands in the command being ended and not in the
    // next one.
    CloseToken();
    if (!OpenParentheses.empty()) {
      // Only the innermost unclosed "(" is reported.
      const auto [L, C] = OpenParentheses.back();
      throw EVEVException(30059, "Missing symbol ')' at line %d, column %d", {L, C});
    }
    if (Unterminated)
      throw EVEVException(30061, "Unterminated string at line %d, column %d", {Token.Line, Token.Column});
    CommandOpen = false;
  }

  std::string_view Text;
  const bool SkipParameterValues;
  const TVEVSQLParams* Params;
  std::vector<TSQLCommand>& Commands;

  size_t Pos = 0;
  int32_t Line = 1;
  int32_t Column = 1;
  TToken Token;
  TOpenKind Open = TOpenKind::None;
  // True from an opening quote, bracket or back quote up to its terminator; Run then reads through
  // ReadDelimited.
  bool Delimited = false;
  bool BackQuoted = false;
  bool Unterminated = false;
  char DelimitedTerminator = '\0';
  bool CommandOpen = false;
  // Count of "?" markers resolved so far in the whole text.
  int32_t PositionalCount = 0;
  // Line and column of every "(" not yet closed in the current command.
  std::vector<std::pair<int32_t, int32_t>> OpenParentheses;
};

}  // namespace

// The run reads the member copy of the text and fills Commands; any lexing error thrown escapes
// the constructor.
TVEVLexer::TVEVLexer(const std::string& SQLText, bool SkipParameterValues, const TVEVSQLParams* Params)
    : Text(SQLText) {
  TLexerRun(Text, SkipParameterValues, Params, Commands).Run();
}

// The cursor starts at -1, steps to 0 on the first call and never passes CommandCount: with two
// commands the calls return true, true, false, false.
bool TVEVLexer::NextCommand() {
  if (CurrentCommand >= CommandCount()) return false;
  ++CurrentCommand;
  return CurrentCommand < CommandCount();
}

void TVEVLexer::AddCommand() {
  Commands.emplace_back();
  // The new command becomes current even when earlier ones were never read.
  CurrentCommand = CommandCount() - 1;
}

void TVEVLexer::AddToken(const TToken& Token) {
  // Without a current command the token is dropped.
  if (TSQLCommand* Command = Current()) Command->Tokens.push_back(Token);
}

TSQLCommand* TVEVLexer::Current() {
  return CurrentCommand >= 0 && CurrentCommand < CommandCount() ? &Commands[CurrentCommand] : nullptr;
}

const TSQLCommand* TVEVLexer::Current() const {
  return CurrentCommand >= 0 && CurrentCommand < CommandCount() ? &Commands[CurrentCommand] : nullptr;
}

const TToken* TVEVLexer::TokenAt(int32_t Index) const {
  const TSQLCommand* Command = Current();
  if (!Command || Index < 0 || Index >= Command->TokenCount()) return nullptr;
  return &Command->Tokens[Index];
}

const TToken* TVEVLexer::CurrentToken() const { return TokenAt(GetTokenIndex()); }

int32_t TVEVLexer::GetTokenIndex() const {
  const TSQLCommand* Command = Current();
  // Without a current command the index reads as 0.
  return Command ? Command->CurrentToken : 0;
}

namespace {
bool ReadToken(const TToken* Source, TToken& Token) {
  // Without a source the output becomes an empty tktNone token, as the getters promise past the
  // end.
  Token = Source ? *Source : TToken();
  return Source != nullptr;
}
}  // namespace

bool TVEVLexer::GetCurrentToken(TToken& Token) const { return ReadToken(CurrentToken(), Token); }

// The index stops at TokenCount, one past the last token, so repeated calls at the end keep
// returning false. The first call on a fresh command returns index 1; index 0 is read with
// GetCurrentToken.
bool TVEVLexer::GetNextToken(TToken& Token) {
  if (TSQLCommand* Command = Current(); Command && Command->CurrentToken < Command->TokenCount())
    ++Command->CurrentToken;
  return GetCurrentToken(Token);
}

bool TVEVLexer::PeekNextToken(TToken& Token) const { return ReadToken(TokenAt(GetTokenIndex() + 1), Token); }

bool TVEVLexer::SetTokenIndex(int32_t Index) {
  TSQLCommand* Command = Current();
  // TokenCount itself is accepted as the end position; the result is true only when Index names a
  // token.
  if (!Command || Index < 0 || Index > Command->TokenCount()) return false;
  Command->CurrentToken = Index;
  return Index < Command->TokenCount();
}

bool TVEVLexer::GetTokenAt(int32_t Index, TToken& Token) {
  // An index out of range leaves the cursor where it was, and the call returns false.
  SetTokenIndex(Index);
  return ReadToken(TokenAt(Index), Token);
}

bool TVEVLexer::IsReservedWord(const TToken& Token, uint16_t WordIndex) {
  return Token.TokenType == tktReservedWord && (Token.ReservedWord == WordIndex || WordIndex == NoReservedWord);
}

}  // namespace vev
