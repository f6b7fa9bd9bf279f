// The expression grammar: reads a condition or a value from the lexer's token cursor into a node tree.
#include "engine/expr/expression_parser.h"

#include <charconv>
#include <limits>

#include "engine/base/converts.h"
#include "engine/expr/base64.h"
#include "engine/expr/expr_arithmetic.h"
#include "engine/expr/expr_conditional.h"
#include "engine/expr/expr_date_function.h"
#include "engine/expr/expr_errors.h"
#include "engine/expr/expr_logic.h"
#include "engine/expr/expr_query_nodes.h"
#include "engine/expr/expr_sources.h"
#include "engine/expr/expr_string_function.h"
#include "engine/expr/sql_names.h"

namespace vev {

namespace {

using TNode = std::unique_ptr<TVEVExprNode>;

template <typename T, typename... TArgs>
std::unique_ptr<T> Make(TArgs&&... Args) {
  return std::make_unique<T>(std::forward<TArgs>(Args)...);
}

// Left becomes child 0 and Right child 1. Every binary node built here depends on this order.
TNode Pair(TNode Node, TNode Left, TNode Right) {
  Node->Children.push_back(std::move(Left));
  Node->Children.push_back(std::move(Right));
  return Node;
}

// These are plain-token texts that stand for operators. They are used so that a token such as "+"
// is never read as a column name or a table name.
bool IsOperatorText(std::string_view Text) {
  for (std::string_view Op : {"+", "-", "*", "/", "=", "<", ">", "<=", ">=", "<>", "||", "|"})
    if (Text == Op) return true;
  return false;
}

TExprOperator ComparisonOperator(std::string_view Text) {
  if (Text == "=") return TExprOperator::opEqual;
  if (Text == "<>") return TExprOperator::opNotEqual;
  if (Text == "<") return TExprOperator::opLess;
  if (Text == ">") return TExprOperator::opGreater;
  if (Text == "<=") return TExprOperator::opLessOrEqual;
  if (Text == ">=") return TExprOperator::opGreaterOrEqual;
  return TExprOperator::opNone;
}

// The node is recognised as a constant by its operator alone. This lets ESCAPE check a literal at
// parse time.
const TVEVExprNodeConst* AsConst(const TVEVExprNode& Node) {
  return Node.Operator == TExprOperator::opConst ? static_cast<const TVEVExprNodeConst*>(&Node) : nullptr;
}

// The text must have exactly Count decimal digits starting at At, with no sign. A text that is too
// short, or any non-digit, gives false.
bool ParseDigits(std::string_view Text, size_t At, size_t Count, int32_t& Value) {
  if (At + Count > Text.size()) return false;
  Value = 0;
  for (size_t I = At; I < At + Count; ++I) {
    if (Text[I] < '0' || Text[I] > '9') return false;
    Value = Value * 10 + (Text[I] - '0');
  }
  return true;
}

// Only the "YYYY-MM-DD" prefix is read. TryEncodeDate rejects a month or day out of range, and the
// caller checks the full length.
bool ParseDatePart(std::string_view Text, TDateTime& Result) {
  int32_t Year, Month, Day;
  return Text.size() >= 10 && ParseDigits(Text, 0, 4, Year) && Text[4] == '-' && ParseDigits(Text, 5, 2, Month) &&
         Text[7] == '-' && ParseDigits(Text, 8, 2, Day) && TryEncodeDate(Year, Month, Day, Result);
}

// The text must be exactly 8 characters with no fractional seconds, and milliseconds are set to 0.
bool ParseTimePart(std::string_view Text, TDateTime& Result) {
  int32_t Hour, Minute, Second;
  return Text.size() == 8 && ParseDigits(Text, 0, 2, Hour) && Text[2] == ':' && ParseDigits(Text, 3, 2, Minute) &&
         Text[5] == ':' && ParseDigits(Text, 6, 2, Second) && TryEncodeTime(Hour, Minute, Second, 0, Result);
}

}  // namespace

// The guard adds its levels before checking. On overflow it takes them back before raising, so
// Depth is left as it was.
TVEVExprParser::TDepth::TDepth(TVEVExprParser& Parser, int32_t Levels) : Parser(Parser), Levels(Levels) {
  Parser.Depth += Levels;
  if (Parser.Depth > MaxDepth) {
    Parser.Depth -= Levels;
    RaiseAtToken(ExprError::NestingDepth, "Expression nested too deeply at line %d, column %d", Parser.Current());
  }
}

// This adds one level per operator in a chain without an owning guard. ParseAdditive and
// ParseMultiplicative subtract their Chain count when the chain ends.
void TVEVExprParser::Deepen() {
  if (Depth >= MaxDepth)
    RaiseAtToken(ExprError::NestingDepth, "Expression nested too deeply at line %d, column %d", Current());
  ++Depth;
}

void TVEVExprParser::ExpectOpen() {
  if (!IsType(tktLeftParenthesis)) RaiseTokenExpected("(", Current());
  Skip();
}

void TVEVExprParser::ExpectClose() {
  if (!IsType(tktRightParenthesis))
    RaiseAtToken(ExprError::MissingParenthesis, "Missing symbol ')' at line %d, column %d", Current());
  Skip();
}

void TVEVExprParser::ExpectComma() {
  if (!IsType(tktComma))
    RaiseAtToken(ExprError::CommaExpected, "comma (\",\") expected but not found at line %d, column %d", Current());
  Skip();
}

void TVEVExprParser::ExpectWord(uint16_t Word, std::string_view Shown) {
  if (!IsWord(Word)) RaiseTokenExpected(Shown, Current());
  Skip();
}

// MayBeCondition is false for numbers, texts and similar nodes. First, the operand's opening
// token, is what the error message points at.
void TVEVExprParser::RequireCondition(const TVEVExprNode& Node, const TToken& First) const {
  if (!Node.MayBeCondition())
    RaiseAtToken(ExprError::BooleanExpected, "Boolean expression expected, but '%s' found at line %d, column %d",
                 First);
}

// The token is copied, not referenced, because the cursor moves on while parsing. Only the whole
// result must be able to serve as a condition.
TNode TVEVExprParser::ParseCondition() {
  if (!Lexer.CurrentToken()) throw EVEVException(ExprError::BlankCommand, "Blank SQL command");
  const TToken First = Current();
  TNode Node = ParseOr();
  RequireCondition(*Node, First);
  return Node;
}

TNode TVEVExprParser::ParseValue() {
  if (!Lexer.CurrentToken()) throw EVEVException(ExprError::BlankCommand, "Blank SQL command");
  return ParseOr();
}

// Precedence rises through the calls: OR, AND, NOT, IS truth tests, predicates, + - ||, * /, unary
// signs, primaries. A parenthesis returns here through ParsePrimary, so each nesting level adds to
// Depth and deep nesting raises NestingDepth instead of exhausting the stack.
TNode TVEVExprParser::ParseOr() {
  TDepth Level(*this);
  const TToken First = Current();
  TNode Left = ParseAnd();
  // A single operand is returned unchanged and need not be a condition. This is how ParseValue
  // accepts "1 + 2".
  if (!IsWord(RW("OR"))) return Left;
  RequireCondition(*Left, First);
  TNode Node = Make<TVEVExprNodeBoolean>(TExprOperator::opOr);
  Node->Children.push_back(std::move(Left));
  // A chain such as a OR b OR c becomes one node with three children instead of a nested tree, so
  // its depth stays constant.
  while (IsWord(RW("OR"))) {
    Skip();
    const TToken Next = Current();
    Node->Children.push_back(ParseAnd());
    RequireCondition(*Node->Children.back(), Next);
  }
  return Node;
}

TNode TVEVExprParser::ParseAnd() {
  const TToken First = Current();
  TNode Left = ParseNot();
  if (!IsWord(RW("AND"))) return Left;
  RequireCondition(*Left, First);
  TNode Node = Make<TVEVExprNodeBoolean>(TExprOperator::opAnd);
  Node->Children.push_back(std::move(Left));
  while (IsWord(RW("AND"))) {
    Skip();
    const TToken Next = Current();
    Node->Children.push_back(ParseNot());
    RequireCondition(*Node->Children.back(), Next);
  }
  return Node;
}

// NOT binds more loosely than predicates, so NOT a = b means NOT (a = b). Each repeated NOT
// recurses and takes a depth level.
TNode TVEVExprParser::ParseNot() {
  if (!IsWord(RW("NOT"))) return ParseTruthTest();
  TDepth Level(*this);
  Skip();
  const TToken First = Current();
  TNode Operand = ParseNot();
  RequireCondition(*Operand, First);
  TNode Node = Make<TVEVExprNodeBoolean>(TExprOperator::opNot);
  Node->Children.push_back(std::move(Operand));
  return Node;
}

// The loop wraps the node once per test, so x IS TRUE IS NOT FALSE nests two tests. IS NULL has
// already been consumed by ParsePredicate, which lets a IS NULL IS TRUE reach this loop.
TNode TVEVExprParser::ParseTruthTest() {
  const TToken First = Current();
  TNode Node = ParsePredicate();
  while (IsWord(RW("IS"))) {
    TDepth Level(*this);
    Skip();
    const bool Negated = IsWord(RW("NOT"));
    if (Negated) Skip();
    auto Test = Make<TVEVExprNodeBoolean>(TExprOperator::opIsTruth);
    Test->TestNegated = Negated;
    if (IsWord(RW("TRUE"))) {
      Test->TestedTruth = TTruth::True;
    } else if (IsWord(RW("FALSE"))) {
      Test->TestedTruth = TTruth::False;
    } else if (IsWord(RW("UNKNOWN"))) {
      Test->TestedTruth = TTruth::Unknown;
    } else {
      RaiseTokenExpected("TRUE, FALSE or UNKNOWN", Current());
    }
    Skip();
    RequireCondition(*Node, First);
    Test->Children.push_back(std::move(Node));
    Node = std::move(Test);
  }
  return Node;
}

TNode TVEVExprParser::ParsePredicate() {
  // EXISTS accepts only a parenthesised subquery.
  if (IsWord(RW("EXISTS"))) {
    Skip();
    auto Node = Make<TVEVExprNodeBoolean>(TExprOperator::opExists);
    Node->Children.push_back(ParseSubquery());
    return Node;
  }
  TNode Value = ParseAdditive();
  const TToken* Token = Lexer.CurrentToken();
  if (!Token) return Value;
  // Comparison symbols arrive as plain-text tokens. Any other plain token ends the predicate and
  // is left for the caller to reject.
  if (Token->TokenType == tktString) {
    const TExprOperator Operator = ComparisonOperator(Token->Text);
    if (Operator != TExprOperator::opNone) {
      Skip();
      return ParseComparison(Operator, std::move(Value));
    }
    return Value;
  }
  // NOT is taken here only when LIKE, BETWEEN or IN follows. Otherwise it stays current, to be
  // reported as an unexpected token by an outer level.
  const bool Negated =
      IsWord(RW("NOT")) && (IsWord(RW("LIKE"), 1) || IsWord(RW("BETWEEN"), 1) || IsWord(RW("IN"), 1));
  if (Negated) Skip();
  if (IsWord(RW("LIKE"))) return ParseLike(std::move(Value), Negated);
  if (IsWord(RW("BETWEEN"))) return ParseBetween(std::move(Value), Negated);
  if (IsWord(RW("IN"))) return ParseIn(std::move(Value), Negated);
  // Looking two tokens ahead keeps IS TRUE, IS FALSE and IS UNKNOWN for ParseTruthTest. The skips
  // consume IS, the optional NOT, and then NULL.
  if (IsWord(RW("IS")) && (IsWord(RW("NULL"), 1) || (IsWord(RW("NOT"), 1) && IsWord(RW("NULL"), 2)))) {
    Skip();
    const bool Not = IsWord(RW("NOT"));
    if (Not) Skip();
    Skip();
    auto Node = Make<TVEVExprNodeBoolean>(Not ? TExprOperator::opIsNotNull : TExprOperator::opIsNull);
    Node->Children.push_back(std::move(Value));
    return Node;
  }
  return Value;
}

// ANY, SOME and ALL require a subquery. Without a quantifier the right side is parsed as an
// additive value, so comparisons do not chain: in a = b = c, the second "=" is left for the
// caller.
TNode TVEVExprParser::ParseComparison(TExprOperator Operator, TNode Left) {
  TComparisonQuantifier Quantifier = TComparisonQuantifier::None;
  if (IsWord(RW("ANY")) || IsWord(RW("SOME"))) Quantifier = TComparisonQuantifier::Any;
  if (IsWord(RW("ALL"))) Quantifier = TComparisonQuantifier::All;
  if (Quantifier == TComparisonQuantifier::None) return MakeComparison(Operator, std::move(Left), ParseAdditive());
  Skip();
  auto Node = Make<TVEVExprNodeComparison>(Operator, false);
  Node->Quantifier = Quantifier;
  Node->Children.push_back(std::move(Left));
  Node->Children.push_back(ParseSubquery());
  return Node;
}

TNode TVEVExprParser::ParseLike(TNode Value, bool Negated) {
  Skip();
  auto Node = Make<TVEVExprNodeBoolean>(Negated ? TExprOperator::opNotLike : TExprOperator::opLike);
  Node->Children.push_back(std::move(Value));
  Node->Children.push_back(ParseAdditive());
  // Only a constant text escape can be length-checked now. Any other escape expression is kept as
  // the third child without a check here.
  if (IsWord(RW("ESCAPE"))) {
    Skip();
    const TToken EscapeToken = Current();
    TNode Escape = ParseAdditive();
    const TVEVExprNodeConst* Const = AsConst(*Escape);
    if (Const && Const->Result.IsText() && Const->Result.TextLength() != 1)
      RaiseAtToken(ExprError::EscapeLength,
                   "Invalid escape character length (should be a single character) at line %d, column %d",
                   EscapeToken);
    Node->Children.push_back(std::move(Escape));
  }
  return Node;
}

// The bounds are parsed as additive values, so the AND between them is never read as a logical
// AND. For example, x BETWEEN 1 AND 2 AND y parses as (x BETWEEN 1 AND 2) AND y.
TNode TVEVExprParser::ParseBetween(TNode Value, bool Negated) {
  Skip();
  auto Node = Make<TVEVExprNodeBoolean>(Negated ? TExprOperator::opNotBetween : TExprOperator::opBetween);
  Node->Children.push_back(std::move(Value));
  Node->Children.push_back(ParseAdditive());
  ExpectWord(RW("AND"), "AND");
  Node->Children.push_back(ParseAdditive());
  return Node;
}

TNode TVEVExprParser::ParseIn(TNode Value, bool Negated) {
  Skip();
  auto Node = Make<TVEVExprNodeBoolean>(Negated ? TExprOperator::opNotIn : TExprOperator::opIn);
  Node->Children.push_back(std::move(Value));
  // A two-token look-ahead tells IN (SELECT ...) from a value list. A list whose first item is a
  // parenthesised subquery still parses as a list.
  if (IsType(tktLeftParenthesis) && IsWord(RW("SELECT"), 1)) {
    Node->Children.push_back(ParseSubquery());
    return Node;
  }
  ExpectOpen();
  auto List = Make<TVEVExprNodeArray>();
  // A list needs at least one item. An empty "()" fails inside ParseAdditive with "Expression
  // expected".
  List->Children.push_back(ParseAdditive());
  while (IsType(tktComma)) {
    Skip();
    List->Children.push_back(ParseAdditive());
  }
  ExpectClose();
  Node->Children.push_back(std::move(List));
  return Node;
}

// The operators associate to the left, so a - b - c becomes (a - b) - c. Because +, - and || share
// one level, 'a' || 1 + 2 becomes ('a' || 1) + 2.
TNode TVEVExprParser::ParseAdditive() {
  TDepth Level(*this);
  TNode Left = ParseMultiplicative();
  int32_t Chain = 0;
  while (IsSymbol("+") || IsSymbol("-") || IsSymbol("||")) {
    const std::string Symbol = Current().Text;
    Deepen();  // a chain of operators builds a tree as deep as it is long
    ++Chain;
    Skip();
    TNode Right = ParseMultiplicative();
    TNode Node;
    if (Symbol == "||") {
      Node = Make<TVEVExprNodeStringFunction>(TExprOperator::opConcat);
    } else {
      Node = Make<TVEVExprNodeArithmetic>(Symbol == "+" ? TExprOperator::opAdd : TExprOperator::opSubtract);
    }
    Left = Pair(std::move(Node), std::move(Left), std::move(Right));
  }
  // The levels taken by Deepen are returned for the whole chain at once.
  Depth -= Chain;
  return Left;
}

// This is left-associative in the same way, so 2 * 3 / 4 becomes (2 * 3) / 4.
TNode TVEVExprParser::ParseMultiplicative() {
  TNode Left = ParseUnary();
  int32_t Chain = 0;
  while (IsSymbol("*") || IsSymbol("/")) {
    const bool Multiply = IsSymbol("*");
    Deepen();
    ++Chain;
    Skip();
    TNode Right = ParseUnary();
    Left = Pair(Make<TVEVExprNodeArithmetic>(Multiply ? TExprOperator::opMultiply : TExprOperator::opDivide),
                std::move(Left), std::move(Right));
  }
  Depth -= Chain;
  return Left;
}

// A unary plus creates no node, while a minus wraps its operand in opNegate. So -5 is a negation
// of the constant 5, not a negative constant. Every sign takes a depth level, so a long run of
// signs raises NestingDepth.
TNode TVEVExprParser::ParseUnary() {
  if (IsSymbol("+")) {
    TDepth Level(*this);
    Skip();
    return ParseUnary();
  }
  if (!IsSymbol("-")) return ParsePrimary();
  TDepth Level(*this);
  Skip();
  auto Node = Make<TVEVExprNodeArithmetic>(TExprOperator::opNegate);
  Node->Children.push_back(ParseUnary());
  return Node;
}

// Token refers to the current token and is read only before the first Skip. tktNone marks the end
// of the command.
TNode TVEVExprParser::ParsePrimary() {
  TDepth Level(*this);
  const TToken& Token = Current();
  switch (Token.TokenType) {
    case tktNone:
      RaiseAtToken(ExprError::UnexpectedEnd, "Unexpected end of SQL command found at line %d, column %d", Token);
    case tktInt:
    case tktFloat: return ParseNumber(Token);
    case tktQuotedString:
    case tktParameter: {
      auto Node = Make<TVEVExprNodeConst>();
      // A parameter that has a value is copied with its type. A parameter without a value, like a
      // quoted string, becomes text holding the token's text.
      if (Token.TokenType == tktParameter && Token.Value) {
        Node->Result.Assign(*Token.Value, true);
      } else {
        Node->Result.Clear(bdtString);
        Node->Result.SetAsString(Token.Text);
      }
      Skip();
      return Node;
    }
    case tktLeftParenthesis: {
      // A parenthesis followed by SELECT is a scalar subquery. Otherwise the inner part is parsed
      // from ParseOr, so both conditions and values can be grouped.
      if (IsWord(RW("SELECT"), 1)) return ParseSubquery();
      Skip();
      TNode Inner = ParseOr();
      ExpectClose();
      return Inner;
    }
    case tktBracketedString: return ParseColumn();
    case tktString:
      // Empty text and operator symbols are not names. They fall through to the "Expression
      // expected" error.
      if (IsOperatorText(Token.Text) || Token.Text.empty()) break;
      return ParseColumn();
    case tktReservedWord:
      // A back-quoted reserved word is a name.
      if (Token.ReservedWord == NoReservedWord) return ParseColumn();
      return ParseReservedWord(Token);
    default: break;
  }
  RaiseAtToken(ExprError::ExpressionExpected, "Expression expected, but '%s' found at line %d, column %d", Token);
}

// Integers that fit 32 bits become Integer and others become LargeInt, so 3000000000 is a
// LargeInt. An integer beyond 64 bits fails the first from_chars and is parsed again as a float.
// std::from_chars ignores the locale, so the decimal separator is always ".".
TNode TVEVExprParser::ParseNumber(const TToken& Token) {
  auto Node = Make<TVEVExprNodeConst>();
  const char* Begin = Token.Text.data();
  const char* End = Begin + Token.Text.size();
  if (Token.TokenType == tktInt) {
    int64_t Value = 0;
    const auto [Ptr, Error] = std::from_chars(Begin, End, Value);
    if (Error == std::errc() && Ptr == End) {
      if (Value >= std::numeric_limits<int32_t>::min() && Value <= std::numeric_limits<int32_t>::max()) {
        Node->Result.SetAsInteger(static_cast<int32_t>(Value));
      } else {
        Node->Result.SetAsLargeInt(Value);
      }
      Skip();
      return Node;
    }
  }
  // Floats, and integers too large for 64 bits.
  double Value = 0;
  const auto [Ptr, Error] = std::from_chars(Begin, End, Value);
  if (Error != std::errc() || Ptr != End)
    RaiseAtToken(ExprError::ExpressionExpected, "Expression expected, but '%s' found at line %d, column %d", Token);
  Node->Result.SetAsFloat(Value);
  Skip();
  return Node;
}

// A name may take one qualifier. In a.b.c the trailing ".c" is left for the caller. When nothing
// follows the dot, the comma expression skips the dot so the error is reported at the end of the
// command.
TNode TVEVExprParser::ParseColumn() {
  std::string Qualifier;
  std::string Name = Current().Text;
  Skip();
  if (IsType(tktDot)) {
    const TToken* Next = Ahead(1);
    const bool NameFollows = Next && (Next->TokenType == tktString || Next->TokenType == tktBracketedString ||
                                      Next->TokenType == tktQuotedString || Next->TokenType == tktReservedWord);
    if (!NameFollows) RaiseTokenExpected("field name", Next ? *Next : (Skip(), Current()));
    Skip();
    Qualifier = std::move(Name);
    Name = Current().Text;
    Skip();
  }
  return Make<TVEVExprNodeField>(std::move(Qualifier), std::move(Name));
}

// The function word is skipped and exactly one argument is read between parentheses. A comma after
// it raises a missing ")" error.
template <typename T>
TNode TVEVExprParser::ParseOneArgument(TExprOperator Operator) {
  Skip();
  ExpectOpen();
  auto Node = Make<T>(Operator);
  Node->Children.push_back(ParseOr());
  ExpectClose();
  return Node;
}

TNode TVEVExprParser::ParseReservedWord(const TToken& Token) {
  using O = TExprOperator;
  switch (Token.ReservedWord) {
    case RW("NULL"):
    case RW("TRUE"):
    case RW("FALSE"): {
      auto Node = Make<TVEVExprNodeConst>();
      // NULL leaves the constant's Result untouched, while TRUE and FALSE set a logical value.
      if (Token.ReservedWord != RW("NULL")) Node->Result.SetAsLogical(Token.ReservedWord == RW("TRUE"));
      Skip();
      return Node;
    }
    case RW("DATE"):
    case RW("TIME"):
    case RW("TIMESTAMP"): return ParseDateLiteral(Token);
    case RW("COUNT"):
    case RW("SUM"):
    case RW("AVG"):
    case RW("MIN"):
    case RW("MAX"): return ParseAggregate(Token);
    case RW("CASE"): return ParseCase();
    case RW("CAST"): return ParseCast();
    case RW("COALESCE"): return ParseCoalesce();
    case RW("EXTRACT"): return ParseExtract();
    case RW("SUBSTRING"): return ParseSubstring();
    case RW("POSITION"):
    case RW("POS"): return ParsePosition(Token);
    case RW("TODATE"):
    case RW("TOSTRING"): return ParseDateFormatFunction(Token);
    case RW("ROUND"): return ParseRound();
    case RW("LASTAUTOINC"): return ParseLastAutoInc();
    case RW("MIMETOBIN"): return ParseMimeToBin(Token);
    case RW("UPPER"): return ParseOneArgument<TVEVExprNodeStringFunction>(O::opUpper);
    case RW("LOWER"): return ParseOneArgument<TVEVExprNodeStringFunction>(O::opLower);
    case RW("TRIM"): return ParseOneArgument<TVEVExprNodeStringFunction>(O::opTrim);
    case RW("LTRIM"): return ParseOneArgument<TVEVExprNodeStringFunction>(O::opLTrim);
    case RW("RTRIM"): return ParseOneArgument<TVEVExprNodeStringFunction>(O::opRTrim);
    case RW("LENGTH"): return ParseOneArgument<TVEVExprNodeStringFunction>(O::opLength);
    case RW("VEV"): return ParseOneArgument<TVEVExprNodeArithmetic>(O::opAbs);
    case RW("ACOS"): return ParseOneArgument<TVEVExprNodeArithmetic>(O::opAcos);
    case RW("ASIN"): return ParseOneArgument<TVEVExprNodeArithmetic>(O::opAsin);
    case RW("ATAN"): return ParseOneArgument<TVEVExprNodeArithmetic>(O::opAtan);
    case RW("CEIL"): return ParseOneArgument<TVEVExprNodeArithmetic>(O::opCeil);
    case RW("COS"): return ParseOneArgument<TVEVExprNodeArithmetic>(O::opCos);
    case RW("EXP"): return ParseOneArgument<TVEVExprNodeArithmetic>(O::opExp);
    case RW("FLOOR"): return ParseOneArgument<TVEVExprNodeArithmetic>(O::opFloor);
    case RW("LOG"): return ParseOneArgument<TVEVExprNodeArithmetic>(O::opLog);
    case RW("SIGN"): return ParseOneArgument<TVEVExprNodeArithmetic>(O::opSign);
    case RW("SIN"): return ParseOneArgument<TVEVExprNodeArithmetic>(O::opSin);
    case RW("SQR"): return ParseOneArgument<TVEVExprNodeArithmetic>(O::opSqr);
    case RW("SQRT"): return ParseOneArgument<TVEVExprNodeArithmetic>(O::opSqrt);
    case RW("RAND"): return ParseOneArgument<TVEVExprNodeArithmetic>(O::opRand);
    case RW("POWER"): {
      Skip();
      ExpectOpen();
      TNode Base = ParseOr();
      ExpectComma();
      TNode Exponent = ParseOr();
      ExpectClose();
      return Pair(Make<TVEVExprNodeArithmetic>(O::opPower), std::move(Base), std::move(Exponent));
    }
    case RW("CURRENT_DATE"):
    case RW("CURRENT_TIME"):
    case RW("CURRENT_TIMESTAMP"):
    case RW("NOW"):
    case RW("SYSDATE"):
    case RW("ROWNUM"): {
      const uint16_t Word = Token.ReservedWord;
      Skip();
      // Empty parentheses are optional, and only the pair "()" is consumed. A "(" followed by
      // anything else stays current for the caller to reject. NOW and SYSDATE build the same node
      // as CURRENT_TIMESTAMP.
      if (IsType(tktLeftParenthesis) && IsType(tktRightParenthesis, 1)) {
        Skip();
        Skip();
      }
      if (Word == RW("ROWNUM")) return Make<TVEVExprNodeSystem>(O::opRowNum);
      if (Word == RW("CURRENT_DATE")) return Make<TVEVExprNodeDateFunction>(O::opCurrentDate);
      if (Word == RW("CURRENT_TIME")) return Make<TVEVExprNodeDateFunction>(O::opCurrentTime);
      return Make<TVEVExprNodeDateFunction>(O::opCurrentTimestamp);
    }
    default: break;
  }
  RaiseAtToken(ExprError::ExpressionExpected, "Expression expected, but '%s' found at line %d, column %d", Token);
}

// The literal must be a quoted string: 10 characters for DATE, 8 for TIME, and 19 for TIMESTAMP
// with one space at offset 10. Pattern is shown in the error. Text views the token and is used
// before the final Skip.
TNode TVEVExprParser::ParseDateLiteral(const TToken& Word) {
  const uint16_t Kind = Word.ReservedWord;
  const std::string_view Pattern =
      Kind == RW("DATE") ? "YYYY-MM-DD" : (Kind == RW("TIME") ? "HH:MM:SS" : "YYYY-MM-DD HH:MM:SS");
  Skip();
  const TToken& Literal = Current();
  const std::string_view Text = Literal.Text;
  TDateTime Date = 0, Time = 0;
  bool Valid = Literal.TokenType == tktQuotedString;
  if (Valid && Kind == RW("DATE")) Valid = Text.size() == 10 && ParseDatePart(Text, Date);
  if (Valid && Kind == RW("TIME")) Valid = ParseTimePart(Text, Time);
  if (Valid && Kind == RW("TIMESTAMP"))
    Valid = Text.size() == 19 && Text[10] == ' ' && ParseDatePart(Text.substr(0, 10), Date) &&
            ParseTimePart(Text.substr(11), Time);
  if (!Valid) RaiseTokenExpected(Pattern, Literal);
  auto Node = Make<TVEVExprNodeConst>();
  if (Kind == RW("DATE")) {
    Node->Result.SetAsDate(Date);
  } else if (Kind == RW("TIME")) {
    Node->Result.SetAsTime(Time);
  } else {
    Node->Result.SetAsDateTime(ComposeDateTime(Date, Time));
  }
  Skip();
  return Node;
}

// Name and Kind are copied before Skip because Word may refer to the current token. Only COUNT
// takes "*". ALL is accepted and behaves like no keyword. Empty parentheses raise ArgumentExpected
// with the name in upper case.
TNode TVEVExprParser::ParseAggregate(const TToken& Word) {
  using O = TExprOperator;
  const std::string Name = Word.Text;
  const uint16_t Kind = Word.ReservedWord;
  Skip();
  ExpectOpen();
  if (Kind == RW("COUNT") && IsSymbol("*")) {
    Skip();
    ExpectClose();
    return Make<TVEVExprNodeAggregated>(O::opCountAll);
  }
  if (IsType(tktRightParenthesis))
    throw EVEVException(ExprError::ArgumentExpected, "Argument expected for function '%s' at line %d, column %d",
                        {UpperSQLName(Name), Current().Line, Current().Column});
  const O Operator = Kind == RW("COUNT") ? O::opCount
                     : Kind == RW("SUM") ? O::opSum
                     : Kind == RW("AVG") ? O::opAvg
                     : Kind == RW("MIN") ? O::opMin
                                         : O::opMax;
  auto Node = Make<TVEVExprNodeAggregated>(Operator);
  if (IsWord(RW("DISTINCT"))) {
    Node->Distinct = true;
    Skip();
  } else if (IsWord(RW("ALL"))) {
    Skip();
  }
  Node->Children.push_back(ParseOr());
  ExpectClose();
  return Node;
}

// Children are laid out as the input when HasInput, then one WHEN and THEN pair after another,
// then the ELSE result when HasElse. In a simple CASE the input and the WHEN values are additive
// values, while the results allow full conditions.
TNode TVEVExprParser::ParseCase() {
  Skip();
  const bool Simple = !IsWord(RW("WHEN"));
  auto Node = Make<TVEVExprNodeCase>(TExprOperator::opCase);
  if (Simple) {
    if (!Lexer.CurrentToken() || IsWord(RW("END")) || IsWord(RW("ELSE")) || IsWord(RW("THEN")))
      RaiseAtToken(ExprError::CaseInput,
                   "Input expression for CASE function expected, but '%s' found at line %d, column %d", Current());
    Node->HasInput = true;
    Node->Children.push_back(ParseAdditive());
  }
  if (!IsWord(RW("WHEN"))) RaiseTokenExpected("WHEN", Current());
  while (IsWord(RW("WHEN"))) {
    Skip();
    const TToken First = Current();
    if (Simple) {
      Node->Children.push_back(ParseAdditive());
    } else {
      if (!Lexer.CurrentToken() || IsWord(RW("THEN")))
        RaiseAtToken(ExprError::CaseCondition,
                     "Search Condition for CASE function expected, but '%s' found at line %d, column %d", First);
      Node->Children.push_back(ParseOr());
      if (!Node->Children.back()->MayBeCondition())
        RaiseAtToken(ExprError::CaseCondition,
                     "Search Condition for CASE function expected, but '%s' found at line %d, column %d", First);
    }
    ExpectWord(RW("THEN"), "THEN");
    Node->Children.push_back(ParseOr());
  }
  if (IsWord(RW("ELSE"))) {
    Skip();
    if (!Lexer.CurrentToken() || IsWord(RW("END")))
      RaiseAtToken(ExprError::CaseElse,
                   "'Else Result Expression' for CASE function expected, but '%s' found at line %d, column %d",
                   Current());
    Node->HasElse = true;
    Node->Children.push_back(ParseOr());
  }
  ExpectWord(RW("END"), "END");
  return Node;
}

// The type name is matched in upper case against DataTypeTable. An optional size must be an
// integer token from 1 to 1 << 30, which is 1073741824. Size stays 0 when none is given.
TNode TVEVExprParser::ParseCast() {
  Skip();
  ExpectOpen();
  TNode Value = ParseOr();
  ExpectWord(RW("AS"), "AS");
  const TToken& TypeToken = Current();
  TDataType Type = dtNone;
  if (TypeToken.TokenType == tktString || TypeToken.TokenType == tktReservedWord) {
    const std::string Upper = UpperSQLName(TypeToken.Text);
    for (const TVEVDataTypeRow& Row : DataTypeTable)
      if (Row.Name == Upper) {
        Type = Row.DataType;
        break;
      }
  }
  if (Type == dtNone)
    RaiseAtToken(ExprError::FieldTypeExpected, "Field type expected, but '%s' found at line %d, column %d",
                 TypeToken);
  Skip();
  int32_t Size = 0;
  if (IsType(tktLeftParenthesis)) {
    Skip();
    const TToken& SizeToken = Current();
    int64_t Value64 = 0;
    const auto [Ptr, Error] =
        std::from_chars(SizeToken.Text.data(), SizeToken.Text.data() + SizeToken.Text.size(), Value64);
    if (SizeToken.TokenType != tktInt || Error != std::errc() || Value64 <= 0 || Value64 > 1 << 30)
      RaiseTokenExpected("size", SizeToken);
    Size = static_cast<int32_t>(Value64);
    Skip();
    ExpectClose();
  }
  ExpectClose();
  auto Node = Make<TVEVExprNodeCast>(Type, Size);
  Node->Children.push_back(std::move(Value));
  return Node;
}

// COALESCE reuses the CASE node class under opCoalesce. It needs at least one argument, and any
// number may follow after commas.
TNode TVEVExprParser::ParseCoalesce() {
  Skip();
  ExpectOpen();
  if (IsType(tktRightParenthesis) || !Lexer.CurrentToken())
    RaiseAtToken(ExprError::CoalesceArguments, "COALESCE arguments are missing at line %d, column %d", Current());
  auto Node = Make<TVEVExprNodeCase>(TExprOperator::opCoalesce);
  Node->Children.push_back(ParseOr());
  while (IsType(tktComma)) {
    Skip();
    Node->Children.push_back(ParseOr());
  }
  ExpectClose();
  return Node;
}

// Only the six reserved words name a part, and FROM is required. The error shows the whole EXTRACT
// form.
TNode TVEVExprParser::ParseExtract() {
  Skip();
  ExpectOpen();
  auto Node = Make<TVEVExprNodeDateFunction>(TExprOperator::opExtract);
  const TToken& Part = Current();
  const uint16_t Word = Part.TokenType == tktReservedWord ? Part.ReservedWord : NoReservedWord;
  switch (Word) {
    case RW("YEAR"): Node->Part = TDatePart::Year; break;
    case RW("MONTH"): Node->Part = TDatePart::Month; break;
    case RW("DAY"): Node->Part = TDatePart::Day; break;
    case RW("HOUR"): Node->Part = TDatePart::Hour; break;
    case RW("MINUTE"): Node->Part = TDatePart::Minute; break;
    case RW("SECOND"): Node->Part = TDatePart::Second; break;
    default: RaiseTokenExpected("YEAR or MONTH or DAY or HOUR or MINUTE or SECOND", Part);
  }
  Skip();
  ExpectWord(RW("FROM"), "EXTRACT (... FROM ...)");
  Node->Children.push_back(ParseOr());
  ExpectClose();
  return Node;
}

// Two forms are accepted: SUBSTRING(x FROM s [FOR n]) and SUBSTRING(x, s [, n]). The length
// separator must match the form of the first, so FROM cannot be followed by a comma. The Skip
// consumes FROM or the comma.
TNode TVEVExprParser::ParseSubstring() {
  Skip();
  ExpectOpen();
  auto Node = Make<TVEVExprNodeStringFunction>(TExprOperator::opSubstring);
  Node->Children.push_back(ParseOr());
  const bool FromForm = IsWord(RW("FROM"));
  if (!FromForm && !IsType(tktComma)) RaiseTokenExpected("FROM", Current());
  Skip();
  Node->Children.push_back(ParseOr());
  if (FromForm ? IsWord(RW("FOR")) : IsType(tktComma)) {
    Skip();
    Node->Children.push_back(ParseOr());
  }
  ExpectClose();
  return Node;
}

TNode TVEVExprParser::ParsePosition(const TToken& Word) {
  // POSITION uses "part IN text", while POS uses "part, text".
  const bool InForm = Word.ReservedWord == RW("POSITION");
  Skip();
  ExpectOpen();
  auto Node = Make<TVEVExprNodeStringFunction>(TExprOperator::opPosition);
  // The part is read without predicates, so that IN separates it from the text.
  Node->Children.push_back(InForm ? ParseAdditive() : ParseOr());
  if (InForm) {
    ExpectWord(RW("IN"), "IN");
  } else {
    ExpectComma();
  }
  Node->Children.push_back(ParseOr());
  ExpectClose();
  return Node;
}

// TODATE requires a format and TOSTRING accepts one optionally. The format must be a quoted
// literal, parsed once into a TDateFormater when the expression is parsed.
TNode TVEVExprParser::ParseDateFormatFunction(const TToken& Word) {
  const bool ToDate = Word.ReservedWord == RW("TODATE");
  Skip();
  ExpectOpen();
  auto Node = Make<TVEVExprNodeDateFunction>(ToDate ? TExprOperator::opToDate : TExprOperator::opToString);
  Node->Children.push_back(ParseOr());
  if (ToDate || IsType(tktComma)) {
    ExpectComma();
    const TToken& Format = Current();
    if (Format.TokenType != tktQuotedString)
      RaiseAtToken(ExprError::DateFormatExpected,
                   "Const DateFormat string expected, but '%s' found at line %d, column %d", Format);
    Node->Formater = std::make_unique<TDateFormater>(Format.Text);
    Skip();
  }
  ExpectClose();
  return Node;
}

// The form is ROUND(x [, digits [, mode]]). Every reserved-word id from HALFEVEN to RNDUP counts
// as a mode, so those words must stay adjacent in the numbering. The mode is stored as its offset
// plus one, so HALFEVEN gives 1.
TNode TVEVExprParser::ParseRound() {
  Skip();
  ExpectOpen();
  auto Node = Make<TVEVExprNodeArithmetic>(TExprOperator::opRound);
  Node->Children.push_back(ParseOr());
  if (IsType(tktComma)) {
    Skip();
    Node->Children.push_back(ParseOr());
    if (IsType(tktComma)) {
      Skip();
      const TToken& Mode = Current();
      const int32_t First = RW("HALFEVEN");
      const int32_t Index = Mode.TokenType == tktReservedWord ? Mode.ReservedWord - First : -1;
      if (Index < 0 || Index > RW("RNDUP") - First)
        RaiseTokenExpected("HALFEVEN, HALFPOS, HALFNEG, HALFDOWN, HALFUP, RNDNEG, RNDPOS, RNDDOWN or RNDUP", Mode);
      Node->RoundingMode = static_cast<TRoundingMode>(Index + 1);
      Skip();
    }
  }
  ExpectClose();
  return Node;
}

// The form is LASTAUTOINC(table [, MEMORY]). Services is the parser's Query and may be null, in
// which case the error comes only at evaluation.
TNode TVEVExprParser::ParseLastAutoInc() {
  Skip();
  ExpectOpen();
  auto Node = Make<TVEVExprNodeSystem>(TExprOperator::opLastAutoInc);
  const TToken& Table = Current();
  const bool IsName = Table.TokenType == tktString || Table.TokenType == tktQuotedString ||
                      Table.TokenType == tktBracketedString || Table.TokenType == tktReservedWord;
  if (!IsName || IsOperatorText(Table.Text)) RaiseTokenExpected("table name", Table);
  Node->TableName = Table.Text;
  Node->Services = Query;
  Skip();
  if (IsType(tktComma)) {
    Skip();
    ExpectWord(RW("MEMORY"), "MEMORY");
    Node->InMemory = true;
  }
  ExpectClose();
  return Node;
}

// The text is decoded once, here. A token that is not quoted, or that does not decode, raises
// StringArgument. An empty decoding leaves an empty BLOB without a terminator.
TNode TVEVExprParser::ParseMimeToBin(const TToken& Word) {
  const std::string Name = UpperSQLName(Word.Text);
  Skip();
  ExpectOpen();
  const TToken& Text = Current();
  std::optional<std::string> Bytes;
  if (Text.TokenType == tktQuotedString) Bytes = DecodeBase64(Text.Text);
  if (!Bytes)
    throw EVEVException(ExprError::StringArgument,
                        "String argument expected for function '%s', but '%s' found at line %d, column %d",
                        {Name, Text.Text, Text.Line, Text.Column});
  auto Node = Make<TVEVExprNodeBlob>();
  Node->Result.Clear(bdtBlob);
  if (!Bytes->empty()) {
    Bytes->push_back('\0');  // a BLOB value ends with a terminator byte
    Node->Result.SetRawData(Bytes->data(), static_cast<int32_t>(Bytes->size()), bdtBlob, true);
  }
  Skip();
  ExpectClose();
  return Node;
}

// Open is copied so the error can point at the parenthesis. The statement's ParseSubquery starts
// at SELECT and leaves the lexer after the query, so ")" must follow directly.
TNode TVEVExprParser::ParseSubquery() {
  const TToken Open = Current();
  ExpectOpen();
  if (!IsWord(RW("SELECT"))) RaiseTokenExpected("SELECT", Current());
  if (!Query)
    RaiseAtToken(ExprError::NoQuery, "Subquery at line %d, column %d where no statement can run it", Open);
  TNode Node = Make<TVEVExprNodeSubquery>(Query->ParseSubquery(Lexer));
  ExpectClose();
  return Node;
}

}  // namespace vev
