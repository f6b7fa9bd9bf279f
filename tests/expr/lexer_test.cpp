// The SQL lexer: tokens and their positions, commands, reserved words, parameters and the lexer's errors.
#include "engine/expr/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/expr/reserved_words.h"
#include "engine/expr/sql_params.h"
#include "support/error_code.h"

namespace vev::test {
namespace {

// The tokens of every command as "type:text@line:column", commands separated by " ; ".
std::string TokensOf(const std::string& Text, bool Skip = false, const TVEVSQLParams* Params = nullptr) {
  // With Skip set, parameter markers stay as ordinary tokens and no values are looked up, so
  // Params may be null.
  TVEVLexer Lexer(Text, Skip, Params);
  std::string Shown;
  // A command's tokens can only be read after NextCommand has selected it. Commands are split at
  // ";", and empty ones produce nothing.
  while (Lexer.NextCommand()) {
    if (!Shown.empty()) Shown += " ; ";
    TToken Token;
    // GetCurrentToken gives the first token of the selected command, and GetNextToken returns
    // false once past the last one.
    for (bool More = Lexer.GetCurrentToken(Token); More; More = Lexer.GetNextToken(Token)) {
      // A space is added only when the text does not already end in one, so the " ; " separator is
      // not doubled.
      if (Shown.size() && Shown.back() != ' ') Shown += ' ';
      Shown += std::to_string(Token.TokenType) + ":" + Token.Text + "@" + std::to_string(Token.Line) + ":" +
               std::to_string(Token.Column);
    }
  }
  return Shown;
}

// Columns count from 1, and both \n and \r\n start a new line. Doubled quotes inside a string
// stand for one quote, "]]" inside brackets stands for "]", and a backslash escapes a back-quote.
// Comments are skipped: after the block comment, b is at 2:7. Underscores and digits keep Select_1
// one non-reserved word.
TEST(Lexer, CutsTextsIntoTypedTokensWithTheirPositions) {
  struct TCase {
    std::string Text;
    std::string Tokens;
  };
  const std::vector<TCase> Cases = {
      {"SELECT * FROM t; DELETE FROM t", "6:SELECT@1:1 1:*@1:8 6:FROM@1:10 1:t@1:15 ; 6:DELETE@1:18 6:FROM@1:25 1:t@1:30"},
      {"SELECT 1;", "6:SELECT@1:1 4:1@1:8"},
      {"'It''s'", "2:It's@1:1"},
      {"\"say \"\"hi\"\"\"", "2:say \"hi\"@1:1"},
      {"[My Table]", "3:My Table@1:1"},
      {"[select]", "3:select@1:1"},
      {"[a]]b]", "3:a]b@1:1"},
      {"`na\\`me`", "1:na`me@1:1"},
      {"1.5E+3 2e-1 .5 7", "5:1.5E+3@1:1 5:2e-1@1:8 5:.5@1:13 4:7@1:16"},
      {"a<>b", "1:a@1:1 1:<>@1:2 1:b@1:4"},
      {"x||y", "1:x@1:1 1:||@1:2 1:y@1:4"},
      {"a<=b>=c<d>e|f", "1:a@1:1 1:<=@1:2 1:b@1:4 1:>=@1:5 1:c@1:7 1:<@1:8 1:d@1:9 1:>@1:10 1:e@1:11 1:|@1:12 1:f@1:13"},
      {"a-b+c*d/e=f", "1:a@1:1 1:-@1:2 1:b@1:3 1:+@1:4 1:c@1:5 1:*@1:6 1:d@1:7 1:/@1:8 1:e@1:9 1:=@1:10 1:f@1:11"},
      {"t.col,f(x)", "1:t@1:1 11:.@1:2 1:col@1:3 10:,@1:6 1:f@1:7 8:(@1:8 1:x@1:9 9:)@1:10"},
      {"Select_1 select", "1:Select_1@1:1 6:select@1:10"},
      {"a\n  b\r\n c", "1:a@1:1 1:b@2:3 1:c@3:2"},
      {"a -- SELECT b\nc", "1:a@1:1 1:c@2:1"},
      {"a /* x\n y */ b", "1:a@1:1 1:b@2:7"},
      {"SELECT 1 -- SELECT", "6:SELECT@1:1 4:1@1:8"},
      {"", ""},
      {" ; ;", ""},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(TokensOf(Case.Text), Case.Tokens) << Case.Text;
}

TEST(Lexer, ReservedWordsKeepTheirIndexes) {
  struct TCase {
    std::string_view Word;
    int32_t Index;
  };
  // The lookup ignores case and gives -1 for a word that is not reserved.
  for (const TCase& Case : std::vector<TCase>{{"ABSOLUTE", 0}, {"select", 179}, {"SELECT", 179}, {"ZONE", 229},
                                              {"PASSWORD", 230}, {"RNDUP", 291}, {"Select_1", -1}, {"END-EXEC", 74}})
    EXPECT_EQ(ReservedWordIndex(Case.Word), Case.Index) << Case.Word;

  TVEVLexer Lexer("select `Select` [SELECT] name", false, nullptr);
  ASSERT_TRUE(Lexer.NextCommand());
  TToken Token;
  Lexer.GetTokenAt(0, Token);
  EXPECT_TRUE(TVEVLexer::IsReservedWord(Token, 179));
  // Passing NoReservedWord matches any reserved-word token, whichever word it is.
  EXPECT_TRUE(TVEVLexer::IsReservedWord(Token, NoReservedWord));
  Lexer.GetNextToken(Token);  // back-quoted: a reserved word, but no particular one
  EXPECT_EQ(Token.TokenType, tktReservedWord);
  EXPECT_FALSE(TVEVLexer::IsReservedWord(Token, 179));
  EXPECT_TRUE(TVEVLexer::IsReservedWord(Token, NoReservedWord));
  Lexer.GetNextToken(Token);  // bracketed: never a reserved word
  EXPECT_EQ(Token.TokenType, tktBracketedString);
  EXPECT_FALSE(TVEVLexer::IsReservedWord(Token, NoReservedWord));
  // PeekNextToken reads ahead without moving the position.
  EXPECT_TRUE(Lexer.PeekNextToken(Token));
  EXPECT_EQ(Token.Text, "name");
  EXPECT_EQ(Token.ReservedWord, NoReservedWord);
  Lexer.GetNextToken(Token);
  // Past the last token, GetNextToken returns false and resets Token to tktNone.
  EXPECT_FALSE(Lexer.GetNextToken(Token));
  EXPECT_EQ(Token.TokenType, tktNone);
  EXPECT_FALSE(Lexer.PeekNextToken(Token));
}

TEST(Lexer, ParametersTakeACopyOfTheirValueByNameOrPosition) {
  TVEVSQLParams Params;
  Params.Add().SetAsInteger(10);
  Params.Items(0).Name = "id";
  Params.Add().SetAsString("x");
  Params.Items(1).Name = "Other Name";

  // The ? markers take items by position whatever their names, and the count runs on into the
  // second command.
  TVEVLexer Lexer("WHERE id = :ID AND n = :[other name]; SELECT ? , ?", false, &Params);
  // The lexer copied the values when it was built, so the 99 set here is never seen.
  Params.Items(0).SetAsInteger(99);  // the tokens hold copies
  std::vector<TToken> Found;
  while (Lexer.NextCommand()) {
    TToken Token;
    for (bool More = Lexer.GetCurrentToken(Token); More; More = Lexer.GetNextToken(Token))
      if (Token.TokenType == tktParameter) Found.push_back(Token);
  }
  ASSERT_EQ(Found.size(), 4u);
  EXPECT_EQ(Found[0].Text, "ID");
  EXPECT_EQ(Found[0].Value->AsInteger(), 10);
  // A named marker matches regardless of case, and the token keeps the spelling of the text: ID
  // here, and the bracketed name with its space.
  EXPECT_EQ(Found[1].Text, "other name");
  EXPECT_EQ(Found[1].Value->AsString(), "x");
  // The column is that of the colon: W is column 1, and the second ':' is column 24.
  EXPECT_EQ(Found[1].Column, 24);
  EXPECT_EQ(Found[2].Text, "Param1");  // positions count across commands
  EXPECT_EQ(Found[2].Value->AsInteger(), 10);
  EXPECT_EQ(Found[3].Text, "Param2");
  EXPECT_EQ(Found[3].Value->AsString(), "x");

  // With Skip set, :id and ? come through as plain tokens holding their text, with no values
  // attached.
  EXPECT_EQ(TokensOf("a = :id AND b = ?", true), "1:a@1:1 1:=@1:3 1::id@1:5 6:AND@1:9 1:b@1:13 1:=@1:15 1:?@1:17");
}

// Every text here is tokenized and checked when the lexer is built, so each error is thrown by the
// constructor. One holds a single item named a: the second ? runs past it, and :b is not in it.
TEST(Lexer, RefusesMalformedTextsNamingThePlace) {
  TVEVSQLParams One;
  One.Add().Name = "a";
  struct TCase {
    std::string Text;
    int32_t Code;
    std::string Message;
  };
  const std::vector<TCase> Cases = {
      {"(a + b", 30059, "Missing symbol ')' at line 1, column 1"},
      {"f((a), (b)\n", 30059, "Missing symbol ')' at line 1, column 2"},
      {"(a); (b", 30059, "Missing symbol ')' at line 1, column 6"},
      {"a + b)", 30060, "Unexpected symbol ')' found at line 1, column 6"},
      {"a)(b", 30060, "Unexpected symbol ')' found at line 1, column 2"},
      {"x = 'abc", 30061, "Unterminated string at line 1, column 5"},
      {"x = [abc", 30061, "Unterminated string at line 1, column 5"},
      {"x =\n 12abc", 30062, "Invalid numeric symbol 'a' at line 2, column 4"},
      {"1.5x", 30062, "Invalid numeric symbol 'x' at line 1, column 4"},
      {"a = :b", 30358, "Value for parameter 'b' not found"},
      {"a = ? AND b = ?", 30600, "List index out of bounds (1)"},
  };
  for (const TCase& Case : Cases)
    ExpectError(Case.Code, Case.Message, [&] { TVEVLexer Lexer(Case.Text, false, &One); });
  // Without any parameter list, a named marker cannot be resolved.
  ExpectError(30358, "Value for parameter 'a' not found", [] { TVEVLexer Lexer("x = :a", false, nullptr); });
}

TEST(Lexer, CommandsAndTokensCanBeAddedAndWalked) {
  TVEVLexer Lexer("a b c", false, nullptr);
  // The count of commands is known as soon as the lexer is built, but the command index stays -1
  // until NextCommand is called.
  EXPECT_EQ(Lexer.CommandCount(), 1);
  EXPECT_EQ(Lexer.CurrentCommandIndex(), -1);
  TToken Token;
  EXPECT_FALSE(Lexer.GetCurrentToken(Token));
  ASSERT_TRUE(Lexer.NextCommand());
  EXPECT_TRUE(Lexer.GetTokenAt(2, Token));
  EXPECT_EQ(Token.Text, "c");
  EXPECT_EQ(Lexer.GetTokenIndex(), 2);
  // An index past the last token is refused.
  EXPECT_FALSE(Lexer.SetTokenIndex(3));
  EXPECT_FALSE(Lexer.NextCommand());

  // The added command becomes the current one, so the token appended next can be read back at
  // once.
  Lexer.AddCommand();
  Token.Text = "built";
  Lexer.AddToken(Token);
  EXPECT_EQ(Lexer.CommandCount(), 2);
  ASSERT_TRUE(Lexer.GetCurrentToken(Token));
  EXPECT_EQ(Token.Text, "built");
}

TEST(SQLParams, FindsByNameWithoutRegardToCase) {
  TVEVSQLParams Params;
  Params.Add().Name = "Amount";
  Params.Add().Name = "AMOUNT";
  // FindParam ignores case and returns the first match, so the item named AMOUNT is never found
  // under this name.
  EXPECT_EQ(Params.FindParam("amount"), &Params.Items(0));
  EXPECT_EQ(Params.FindParam("none"), nullptr);
  // A newly added parameter holds no value and is null.
  EXPECT_TRUE(Params.Items(1).IsNull());
  Params.Clear();
  EXPECT_EQ(Params.Count(), 0);
  // An index past the end throws rather than returning nothing.
  ExpectError(30600, "List index out of bounds (0)", [&] { Params.Items(0); });
}

}  // namespace
}  // namespace vev::test
