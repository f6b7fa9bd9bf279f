// The expression grammar: reads a condition or a value from the lexer's token cursor into a node tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/expr/expr_node.h"
#include "engine/expr/lexer.h"
#include "engine/expr/token_cursor.h"

namespace vev {

class TVEVQueryServices;

// Precedence, lowest first: OR; AND; NOT; IS [NOT] TRUE / FALSE / UNKNOWN;
// the predicates (comparisons, LIKE, BETWEEN, IN, IS NULL, EXISTS); "+", "-",
// "||"; "*", "/"; unary "-"; primaries. Reading stops before the first token
// that cannot continue the expression, which stays current in the lexer.
class TVEVExprParser {
 public:
  // Query parses subqueries and answers LASTAUTOINC; it may be null, and a
  // subquery then raises 30633.
  TVEVExprParser(TVEVLexer& Lexer, TVEVQueryServices* Query) : Lexer(Lexer), Query(Query), Tokens(Lexer) {}

  // Throws 30601 when no token is left, 30602 when the expression can be no condition.
  std::unique_ptr<TVEVExprNode> ParseCondition();
  std::unique_ptr<TVEVExprNode> ParseValue();

  // Deeper nesting than this is refused, so that no input exhausts the stack.
  static constexpr int32_t MaxDepth = 200;

 private:
  using TNode = std::unique_ptr<TVEVExprNode>;

  TNode ParseOr();
  TNode ParseAnd();
  TNode ParseNot();
  TNode ParseTruthTest();
  TNode ParsePredicate();
  TNode ParseComparison(TExprOperator Operator, TNode Left);
  TNode ParseLike(TNode Value, bool Negated);
  TNode ParseBetween(TNode Value, bool Negated);
  TNode ParseIn(TNode Value, bool Negated);
  TNode ParseAdditive();
  TNode ParseMultiplicative();
  TNode ParseUnary();
  TNode ParsePrimary();
  TNode ParseNumber(const TToken& Token);
  TNode ParseColumn();
  TNode ParseReservedWord(const TToken& Token);
  TNode ParseDateLiteral(const TToken& Word);
  TNode ParseAggregate(const TToken& Word);
  TNode ParseCase();
  TNode ParseCast();
  TNode ParseCoalesce();
  TNode ParseExtract();
  TNode ParseSubstring();
  TNode ParsePosition(const TToken& Word);
  TNode ParseDateFormatFunction(const TToken& Word);
  TNode ParseRound();
  TNode ParseLastAutoInc();
  TNode ParseMimeToBin(const TToken& Word);
  TNode ParseSubquery();
  // One "(" argument ")" of a function node of class T.
  template <typename T>
  TNode ParseOneArgument(TExprOperator Operator);

  const TToken& Current() const { return Tokens.Current(); }
  const TToken* Ahead(int32_t Count) const { return Tokens.Ahead(Count); }
  void Skip() { Tokens.Skip(); }
  bool IsWord(uint16_t Word, int32_t Count = 0) const { return Tokens.IsWord(Word, Count); }
  bool IsSymbol(std::string_view Text, int32_t Count = 0) const { return Tokens.IsSymbol(Text, Count); }
  bool IsType(TTokenType Type, int32_t Count = 0) const { return Tokens.IsType(Type, Count); }
  void ExpectOpen();
  void ExpectClose();
  void ExpectComma();
  void ExpectWord(uint16_t Word, std::string_view Shown);
  void RequireCondition(const TVEVExprNode& Node, const TToken& First) const;

  // One level deeper for good (the caller takes it back); throws 30637 past MaxDepth.
  void Deepen();
  // Counts nesting while a parse function runs.
  class TDepth {
   public:
    TDepth(TVEVExprParser& Parser, int32_t Levels = 1);
    ~TDepth() { Parser.Depth -= Levels; }
   private:
    TVEVExprParser& Parser;
    int32_t Levels;
  };

  TVEVLexer& Lexer;
  TVEVQueryServices* Query;
  TVEVTokenCursor Tokens;
  int32_t Depth = 0;
};

}  // namespace vev
