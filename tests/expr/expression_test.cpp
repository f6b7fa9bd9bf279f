// Expressions: parsing with precedence, evaluation over a row with nulls, binding, and the parse and evaluation errors.
#include "engine/expr/expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/expr/expr_node.h"
#include "engine/expr/expression_parser.h"
#include "engine/expr/lexer.h"
#include "engine/expr/sql_params.h"
#include "expr/expr_test_support.h"
#include "support/error_code.h"

namespace vev::test {
namespace {

// One row: N 7, NAME 'Jansen', EMPTY null text, X null integer, F 2.5,
// D 2004-01-02, B true, W wide 'Ümit'.
class TExpression : public ::testing::Test {
 protected:
  // EMPTY and X are added without a value, so they stay null for every test in this fixture.
  void SetUp() override {
    Rows.Add("N", bdtInteger).SetAsInteger(7);
    Rows.Add("NAME", bdtString).SetAsString("Jansen");
    Rows.Add("EMPTY", bdtString);
    Rows.Add("X", bdtInteger);
    Rows.Add("F", bdtFloat).SetAsFloat(2.5);
    Rows.Add("D", bdtDate).SetAsDate(EncodeDate(2004, 1, 2));
    Rows.Add("B", bdtLogical).SetAsLogical(true);
    Rows.Add("W", bdtWideString).SetAsWideString(u"\u00dcmit");
  }
  // Serves both as the row that expressions bind to and, through its name index, as the values a
  // test changes between evaluations.
  TTestRows Rows;
};

// Repeats Part Count times; a Count of zero or less gives an empty string. The parse-error cases
// use it to build long chains of unary minus.
std::string Repeat(const std::string& Part, int Count) {
  std::string Text;
  for (int I = 0; I < Count; ++I) Text += Part;
  return Text;
}

// One expression text and the text its value should show as.
struct TCase {
  std::string Text;
  std::string Shown;
};

// All cases share Rows and none of them changes it, so their order does not matter.
void ExpectValues(TTestRows& Rows, const std::vector<TCase>& Cases) {
  for (const TCase& Case : Cases) {
    std::string Shown;
    // Any std::exception is turned into "error: " plus its message, so an unexpected throw shows
    // up as a mismatch and the remaining cases still run.
    try {
      Shown = ValueOf(Case.Text, Rows);
    } catch (const std::exception& Error) {
      Shown = std::string("error: ") + Error.what();
    }
    // The expression text is streamed into the failure message so that the failing case is named.
    EXPECT_EQ(Shown, Case.Shown) << Case.Text;
  }
}

// Subtraction groups from the left: 10 - 4 - 3 is (10 - 4) - 3 = 3, not 9. Integer division
// truncates 7 / 2 to 3, while a float operand gives 3.5. In 'a' || 1 + 1, ('a' || 1) gives a1, and
// adding 1 to that text appends, giving a11.
TEST_F(TExpression, PrecedenceGroupsAsTheGrammarSays) {
  ExpectValues(Rows, {
                         {"1 + 2 * 3", "7"},
                         {"(1 + 2) * 3", "9"},
                         {"-N + 10", "3"},
                         {"10 - 4 - 3", "3"},
                         {"7 / 2", "3"},
                         {"7.0 / 2", "3.5"},
                         {"N = 7 OR N = 8 AND N = 9", "TRUE"},   // a OR (b AND c)
                         {"(N = 7 OR N = 8) AND N = 9", "FALSE"},
                         {"NOT N = 8", "TRUE"},                  // NOT (a = b)
                         {"NOT N = 7 OR B", "TRUE"},
                         {"N + 1 BETWEEN 2 * 4 AND 9", "TRUE"},
                         {"NAME || '-' || (N + 1)", "Jansen-8"},
                         {"'a' || 1 + 1", "a11"},  // "||" and "+" bind alike, from the left
                         {"N = 7 IS TRUE", "TRUE"},
                         {"NOT N = 8 IS FALSE", "FALSE"},        // NOT ((N = 8) IS FALSE)
                     });
}

// With X null, X = 1 is unknown. OR with a true side gives TRUE and AND with a false side gives
// FALSE, whatever the order of the sides. AND with a true side stays NULL. A column compared with
// '' tests for null. A column compared with a text or NULL constant sorts nulls first, so X = NULL
// and N > NULL are TRUE. Two constants behave differently: 1 = NULL is NULL, while 'a' = NULL is
// FALSE. IN over a list that holds NULL is NULL unless a match is found. NOT BETWEEN excludes both
// ends.
TEST_F(TExpression, NullsFollowThreeValuedLogicAndTheComparisonRules) {
  ExpectValues(Rows, {
                         // strict comparisons with a null are unknown, also under NOT
                         {"X = 1", "NULL"},
                         {"NOT X = 1", "NULL"},
                         {"1 = NULL", "NULL"},
                         {"X = 1 OR N = 7", "TRUE"},
                         {"X = 1 AND N = 8", "FALSE"},
                         {"X = 1 AND N = 7", "NULL"},
                         {"N = 8 AND X = 1", "FALSE"},
                         {"N = 7 OR X = 1", "TRUE"},
                         {"X = 1 OR N = 8", "NULL"},
                         {"NOT NULL", "NULL"},
                         {"X IS NULL", "TRUE"},
                         {"N IS NOT NULL", "TRUE"},
                         {"(X = 1) IS UNKNOWN", "TRUE"},
                         {"(X = 1) IS NOT UNKNOWN", "FALSE"},
                         {"(N = 7) IS NOT TRUE", "FALSE"},
                         {"(N = 8) IS FALSE", "TRUE"},
                         // a column against an empty text tests for null
                         {"EMPTY = ''", "TRUE"},
                         {"NAME = ''", "FALSE"},
                         {"NAME <> ''", "TRUE"},
                         {"'' = EMPTY", "TRUE"},
                         // a column against a text or null constant orders nulls first
                         {"EMPTY < 'a'", "TRUE"},
                         {"EMPTY = NULL", "TRUE"},
                         {"X = NULL", "TRUE"},
                         {"N = NULL", "FALSE"},
                         {"N > NULL", "TRUE"},
                         {"'a' = NULL", "FALSE"},
                         // arithmetic and functions pass nulls on; "||" takes null as empty
                         {"X + 1", "NULL"},
                         {"-X", "NULL"},
                         {"UPPER(EMPTY)", "NULL"},
                         {"EMPTY || 'x'", "x"},
                         {"X BETWEEN 1 AND 3", "NULL"},
                         {"X NOT BETWEEN 1 AND 3", "NULL"},
                         {"N IN (1, NULL)", "NULL"},
                         {"N NOT IN (1, NULL)", "NULL"},
                         {"N IN (7, NULL)", "TRUE"},
                         {"N NOT IN (1, 2)", "TRUE"},
                         {"EMPTY LIKE '%'", "NULL"},
                         {"COALESCE(NULL, 'x')", "x"},
                         {"COALESCE(X, EMPTY, N)", "7"},
                         {"COALESCE(X, NULL)", "NULL"},
                         {"0 NOT BETWEEN 1 AND 3", "TRUE"},
                         {"1 NOT BETWEEN 1 AND 3", "FALSE"},
                         {"3 NOT BETWEEN 1 AND 3", "FALSE"},
                         {"4 NOT BETWEEN 1 AND 3", "TRUE"},
                     });
}

// LIKE is case sensitive, and ESCAPE makes the next pattern character literal. Simple CASE
// compares by equality, so WHEN NULL never matches a null X and the ELSE result is taken.
// SUBSTRING counts from 1: FROM 0 FOR 2 yields only 'a', and a start past the end yields NULL.
// POSITION and POS give 0 when the text is absent. EXP(0) + LOG(1) + COS(0) + SIN(0) + ATAN(0) +
// ASIN(0) is 1 + 0 + 1 + 0 + 0 + 0 = 2. RAND is only checked for its range.
TEST_F(TExpression, FunctionsLikeCaseAndCast) {
  ExpectValues(Rows, {
                         {"NAME LIKE 'Jan%'", "TRUE"},
                         {"NAME LIKE 'jan%'", "FALSE"},
                         {"NAME LIKE '_ansen'", "TRUE"},
                         {"NAME LIKE '%'", "TRUE"},
                         {"NAME LIKE 'J%n%n'", "TRUE"},
                         {"NAME LIKE 'J%x'", "FALSE"},
                         {"NAME NOT LIKE '%s_n'", "FALSE"},
                         {"'10%' LIKE '10!%' ESCAPE '!'", "TRUE"},
                         {"'100' LIKE '10!%' ESCAPE '!'", "FALSE"},
                         {"'a_c' LIKE 'a\\_c' ESCAPE '\\'", "TRUE"},
                         {"'abc' LIKE 'a\\_c' ESCAPE '\\'", "FALSE"},
                         {"W LIKE '\xDC%'", "TRUE"},
                         {"CASE N WHEN 1 THEN 'one' WHEN 7 THEN 'seven' ELSE 'many' END", "seven"},
                         {"CASE N WHEN 1 THEN 'one' ELSE 'many' END", "many"},
                         {"CASE WHEN N > 5 THEN 'big' END", "big"},
                         {"CASE WHEN N > 9 THEN 'big' END", "NULL"},
                         {"CASE X WHEN NULL THEN 'null' ELSE 'other' END", "other"},
                         {"CAST('12' AS INTEGER) + 1", "13"},
                         {"CAST(F AS INTEGER)", "2"},
                         {"CAST('abc' AS VARCHAR(2))", "ab"},
                         {"CAST(NULL AS INTEGER)", "NULL"},
                         {"CAST('2004-01-02' AS DATE)", "2004-01-02"},
                         {"UPPER(NAME)", "JANSEN"},
                         {"LOWER(NAME)", "jansen"},
                         {"UPPER(W)", "\xC3\x9CMIT"},
                         {"TRIM('  a b  ') || '|'", "a b|"},
                         {"LTRIM('  a b  ') || '|'", "a b  |"},
                         {"RTRIM('  a b  ') || '|'", "  a b|"},
                         {"SUBSTRING(NAME FROM 2 FOR 3)", "ans"},
                         {"SUBSTRING(NAME, 4)", "sen"},
                         {"SUBSTRING('abc' FROM 0 FOR 2)", "a"},
                         {"SUBSTRING('abc' FROM 5)", "NULL"},
                         {"POSITION('se' IN NAME)", "4"},
                         {"POS('q', NAME)", "0"},
                         {"LENGTH(NAME)", "6"},
                         {"VEV(-5)", "5"},
                         {"VEV(-2.5)", "2.5"},
                         {"VEV(N)", "7"},
                         {"SQR(3)", "9"},
                         {"SQRT(16)", "4"},
                         {"POWER(2, 10)", "1024"},
                         {"SIGN(-3)", "-1"},
                         {"FLOOR(-2.5)", "-3"},
                         {"CEIL(2.1)", "3"},
                         {"EXP(0) + LOG(1) + COS(0) + SIN(0) + ATAN(0) + ASIN(0)", "2"},
                         {"RAND(1) < 1", "TRUE"},
                         {"MIMETOBIN('SGVsbG8=')", "Hello"},
                     });
}

// Date arithmetic works in whole days: D - 2 crosses into 2003-12-31, and date minus date gives
// the day count 2. A format with only time parts makes TODATE show just a time, with NN giving the
// minutes. The CURRENT_DATE and NOW cases depend on the clock of the machine running the test.
TEST_F(TExpression, DatesLiteralsAndFormats) {
  ExpectValues(Rows, {
                         {"DATE '2004-01-02' = D", "TRUE"},
                         {"D + 1", "2004-01-03"},
                         {"D - 2", "2003-12-31"},
                         {"D - DATE '2003-12-31'", "2"},
                         {"TIME '13:14:15'", "13:14:15"},
                         {"TIMESTAMP '2004-02-29 13:14:15'", "2004-02-29 13:14:15"},
                         {"EXTRACT(YEAR FROM D)", "2004"},
                         {"EXTRACT(MONTH FROM D)", "1"},
                         {"EXTRACT(DAY FROM D)", "2"},
                         {"EXTRACT(HOUR FROM TIMESTAMP '2004-01-02 13:14:15')", "13"},
                         {"EXTRACT(MINUTE FROM TIMESTAMP '2004-01-02 13:14:15')", "14"},
                         {"EXTRACT(SECOND FROM TIME '13:14:15')", "15"},
                         {"EXTRACT(YEAR FROM X)", "NULL"},
                         {"TODATE('02-01-2004', 'DD-MM-YYYY')", "2004-01-02"},
                         {"TODATE('13:14', 'HH24:NN')", "13:14:00"},
                         {"TODATE('02-01-2004 13:14', 'DD-MM-YYYY HH24:NN')", "2004-01-02 13:14:00"},
                         {"TOSTRING(D, 'YYYY/MM/DD')", "2004/01/02"},
                         {"TOSTRING(N)", "7"},
                         {"CURRENT_DATE > DATE '2020-01-01'", "TRUE"},
                         {"NOW >= CURRENT_DATE", "TRUE"},
                     });
}

// The second argument true asks for a boolean condition. The named parameter n is matched by :n.
// The unnamed ? takes the first item by position, here 'Jan%'.
TEST_F(TExpression, ParametersAreTheirBoundValues) {
  TVEVSQLParams Params;
  Params.Add().SetAsString("Jan%");
  Params.Add().SetAsInteger(7);
  Params.Items(1).Name = "n";
  auto Expression = ParseExpressionText("N = :n AND NAME LIKE ?", true, nullptr, &Params);
  Expression->Bind(&Rows);
  EXPECT_TRUE(Expression->IsTrue());
  // The expression stays bound to Rows and reads N again on each evaluation, so changing N from 7
  // to 8 flips the result without binding again.
  Rows["N"].SetAsInteger(8);
  EXPECT_FALSE(Expression->IsTrue());
}

TEST_F(TExpression, ParsingStopsAtTheFirstTokenThatCannotContinue) {
  // The flag false makes parameter markers be resolved, but this text has none, so no parameter
  // list is needed.
  TVEVLexer Lexer("SELECT N + 1, NAME FROM t WHERE (N) > 1 ORDER BY N", false, nullptr);
  ASSERT_TRUE(Lexer.NextCommand());
  // Index 0 is SELECT, so parsing starts at N.
  Lexer.SetTokenIndex(1);
  TVEVExpression First, Second, Condition;
  // ParseValue stops without consuming the comma and leaves it as the current token; the next
  // parse has to step past it.
  First.ParseValue(nullptr, Lexer);
  EXPECT_EQ(Lexer.CurrentToken()->TokenType, tktComma);
  Lexer.SetTokenIndex(Lexer.GetTokenIndex() + 1);
  Second.ParseValue(nullptr, Lexer);
  EXPECT_EQ(Lexer.CurrentToken()->Text, "FROM");
  // Steps over FROM, t and WHERE so that ParseCondition starts at the opening parenthesis.
  Lexer.SetTokenIndex(Lexer.GetTokenIndex() + 3);
  Condition.ParseCondition(nullptr, Lexer);
  EXPECT_EQ(Lexer.CurrentToken()->Text, "ORDER");

  // Result types and field references are resolved only when an expression is bound; the parses
  // above took no row.
  Condition.Bind(&Rows);
  EXPECT_TRUE(Condition.IsTrue());
  Second.Bind(&Rows);
  EXPECT_TRUE(Second.IsFieldReference());
  EXPECT_EQ(Second.FieldNode().Name, "NAME");
  EXPECT_EQ(Second.ResultType(), bdtString);
  EXPECT_FALSE(First.IsFieldReference());
  // FieldNode is only available when the whole expression is a single column; on N + 1 it throws.
  ExpectError(30629, "Node is not a field", [&] { First.FieldNode(); });
  First.Bind(&Rows);
  EXPECT_EQ(First.ResultType(), bdtInteger);
  EXPECT_FALSE(First.IsConstant());
  // Arithmetic over literals, including LENGTH of a literal, counts as constant even without
  // binding. NOW does not, although it reads no column.
  EXPECT_TRUE(ParseExpressionText("1 + 2 * LENGTH('ab')", false)->IsConstant());
  EXPECT_FALSE(ParseExpressionText("NOW", false)->IsConstant());
  EXPECT_FALSE(First.HasAggregates());
}

// Columns come from two sources qualified A and B. Qualifiers and names match regardless of case
// and may be bracketed. 1 + 2 * 10 + 3 * 100 = 321. Only needs no qualifier because only B has it,
// while a bare ID is ambiguous.
TEST_F(TExpression, ColumnsBindByOptionalQualifierAndName) {
  TTestRows Joined;
  Joined.Add("ID", bdtInteger, "A").SetAsInteger(1);
  Joined.Add("ID", bdtInteger, "B").SetAsInteger(2);
  Joined.Add("Only", bdtInteger, "B").SetAsInteger(3);
  EXPECT_EQ(ValueOf("a.id + b.ID * 10 + [only] * 100", Joined), "321");
  EXPECT_EQ(ValueOf("[B].[Only]", Joined), "3");
  ExpectError(30604, "Ambiguous field reference to 'ID'", [&] { ValueOf("ID", Joined); });
  ExpectError(30603, "Field 'C.ID' not found", [&] { ValueOf("C.ID", Joined); });
  ExpectError(30603, "Field 'NOPE' not found", [&] { ValueOf("NOPE + 1", Joined); });
  auto Unbound = ParseExpressionText("ID", false);
  // An expression that was never bound throws when it is evaluated.
  ExpectError(30626, "Dataset and AO not assigned", [&] { Unbound->Evaluate(); });
}

// The same parsed condition is bound in turn to a date column and to a text column. Each binding
// decides afresh how the text constants are compared with the column's type.
TEST_F(TExpression, ConstantsMeetTheirColumnsTypeAnewAtEveryBinding) {
  auto Condition = ParseExpressionText("V = '2004-01-02' AND V IN (DATE '2003-01-01', '2004-01-02')", true);
  TTestRows Dates, Texts;
  Dates.Add("V", bdtDate).SetAsDate(EncodeDate(2004, 1, 2));
  Texts.Add("V", bdtString).SetAsString("2004-01-02");
  Condition->Bind(&Dates);  // the texts become dates once
  EXPECT_TRUE(Condition->IsTrue());
  Condition->Bind(&Texts);  // compared as written: as texts
  EXPECT_TRUE(Condition->IsTrue());
  // As texts, 2004/01/02 no longer equals 2004-01-02, although as a date it would name the same
  // day.
  Texts["V"].SetAsString("2004/01/02");
  EXPECT_FALSE(Condition->IsTrue());
}

// Each field name is paired with the value at the same index, and all pairs must be equal. The
// lowercase n finds N because names match regardless of case. NoText is never set, and it matches
// the null EMPTY.
TEST_F(TExpression, KeyLookupConditionsCompareEveryFieldWithItsValue) {
  TVEVVariant Seven(bdtInteger), Name(bdtString), NoText(bdtString);
  Seven.SetAsInteger(7);
  Name.SetAsString("Jansen");
  auto Lookup = MakeKeyLookupCondition({"n", "NAME", "EMPTY"}, {&Seven, &Name, &NoText});
  Lookup->Bind(&Rows);
  EXPECT_TRUE(Lookup->IsTrue());
  Rows["NAME"].SetAsString("Janssen");
  EXPECT_FALSE(Lookup->IsTrue());
  auto Single = MakeKeyLookupCondition({"X"}, {&Seven});
  Single->Bind(&Rows);
  // The null X compared with 7 leaves the truth unknown rather than false.
  EXPECT_EQ(Single->Truth(), TTruth::Unknown);
  // Lists of different lengths are refused when the condition is built, before any binding.
  ExpectError(30627, "Count of FieldNames (2) not equal counts of KeyValues (1)",
              [&] { MakeKeyLookupCondition({"N", "NAME"}, {&Seven}); });
}

TEST_F(TExpression, ParseErrorsNameTheTokenAndItsPlace) {
  struct TErrorCase {
    std::string Text;
    int32_t Code;
    std::string Message;
  };
  const std::vector<TErrorCase> Cases = {
      {"", 30601, "Blank SQL command"},
      {"(N + 1", 30059, "Missing symbol ')' at line 1, column 1"},
      {"N + 1)", 30060, "Unexpected symbol ')' found at line 1, column 6"},
      {"N +", 30631, "Unexpected end of SQL command found at line 1, column 3"},
      {"N = 1 AND\n  2", 30602, "Boolean expression expected, but '2' found at line 2, column 3"},
      {"NOT 'x'", 30602, "Boolean expression expected, but 'x' found at line 1, column 5"},
      {"N + 1", 30602, "Boolean expression expected, but 'N' found at line 1, column 1"},
      {"(N + 1) IS TRUE", 30602, "Boolean expression expected, but '(' found at line 1, column 1"},
      {"N IS MAYBE", 30605, "Token 'TRUE, FALSE or UNKNOWN' expected, but 'MAYBE' found at line 1, column 6"},
      {"EXTRACT(WEEK FROM D) = 1", 30605,
       "Token 'YEAR or MONTH or DAY or HOUR or MINUTE or SECOND' expected, but 'WEEK' found at line 1, column 9"},
      {"EXTRACT(YEAR D) = 1", 30605, "Token 'EXTRACT (... FROM ...)' expected, but 'D' found at line 1, column 14"},
      {"N BETWEEN 1 OR 2", 30605, "Token 'AND' expected, but 'OR' found at line 1, column 13"},
      {"NAME LIKE 'a' ESCAPE '!!'", 30606,
       "Invalid escape character length (should be a single character) at line 1, column 22"},
      {"COUNT() > 1", 30608, "Argument expected for function 'COUNT' at line 1, column 7"},
      {"COALESCE() IS NULL", 30614, "COALESCE arguments are missing at line 1, column 10"},
      {"POWER(2 3) = 8", 30613, "comma (\",\") expected but not found at line 1, column 9"},
      {"TODATE('x', NAME) IS NULL", 30610, "Const DateFormat string expected, but 'NAME' found at line 1, column 13"},
      {"CASE END", 30615, "Input expression for CASE function expected, but 'END' found at line 1, column 6"},
      {"CASE WHEN THEN 1 END", 30616, "Search Condition for CASE function expected, but 'THEN' found at line 1, column 11"},
      {"CASE WHEN N + 1 THEN B END", 30616,
       "Search Condition for CASE function expected, but 'N' found at line 1, column 11"},
      {"CASE WHEN B THEN B ELSE END", 30617,
       "'Else Result Expression' for CASE function expected, but 'END' found at line 1, column 25"},
      {"CASE N WHEN 1 THEN B", 30605, "Token 'END' expected, but '' found at line 1, column 20"},
      {"MIMETOBIN(NAME) IS NULL", 30618,
       "String argument expected for function 'MIMETOBIN', but 'NAME' found at line 1, column 11"},
      {"MIMETOBIN('*') IS NULL", 30618,
       "String argument expected for function 'MIMETOBIN', but '*' found at line 1, column 11"},
      {"DATE '2004-13-01' = D", 30605, "Token 'YYYY-MM-DD' expected, but '2004-13-01' found at line 1, column 6"},
      {"DATE '2004-1-2' = D", 30605, "Token 'YYYY-MM-DD' expected, but '2004-1-2' found at line 1, column 6"},
      {"TIME '25:00:00' = D", 30605, "Token 'HH:MM:SS' expected, but '25:00:00' found at line 1, column 6"},
      {"TIMESTAMP '2004-01-02' = D", 30605,
       "Token 'YYYY-MM-DD HH:MM:SS' expected, but '2004-01-02' found at line 1, column 11"},
      {"CAST(N AS BLOB) IS NULL", 30612, "Unsupported data type 'BLOB'"},
      {"CAST(N AS NOTATYPE) IS NULL", 30636, "Field type expected, but 'NOTATYPE' found at line 1, column 11"},
      {"CAST(N INTEGER) IS NULL", 30605, "Token 'AS' expected, but 'INTEGER' found at line 1, column 8"},
      {"ROUND(F, 1, UP) = 1", 30605,
       "Token 'HALFEVEN, HALFPOS, HALFNEG, HALFDOWN, HALFUP, RNDNEG, RNDPOS, RNDDOWN or RNDUP' expected, but 'UP' "
       "found at line 1, column 13"},
      {"UPPER(NAME, 1) = 'A'", 30607, "Missing symbol ')' at line 1, column 11"},
      {"N = 1 FROM", 30635, "Unexpected token 'FROM' found at line 1, column 7"},
      {"N = 1; N = 2", 30635, "Unexpected token 'N' found at line 1, column 8"},
      {"N = * 2", 30630, "Expression expected, but '*' found at line 1, column 5"},
      {"N = FROM", 30630, "Expression expected, but 'FROM' found at line 1, column 5"},
      {"N = 1.2.3", 30630, "Expression expected, but '1.2.3' found at line 1, column 5"},
      {"EXISTS (SELECT 1)", 30633, "Subquery at line 1, column 8 where no statement can run it"},
      {"N IN (SELECT 1)", 30633, "Subquery at line 1, column 6 where no statement can run it"},
      {"N = ANY (1)", 30605, "Token 'SELECT' expected, but '1' found at line 1, column 10"},
      {std::string(300, '(') + "B" + std::string(300, ')'), 30637, "Expression nested too deeply at line 1, column"},
      {"B AND " + Repeat("- ", 300) + "1 = 1", 30637, "Expression nested too deeply at line 1, column"},
  };
  // Every text is parsed with true, that is, as a condition, which is why N + 1 alone is refused
  // as non-boolean.
  for (const TErrorCase& Case : Cases)
    ExpectError(Case.Code, Case.Message, [&] { ParseExpressionText(Case.Text, true); });
}

// Each of these texts parses but fails only when evaluated against Rows. The failures are a
// non-text LIKE operand, an impossible cast, SUM, ROWNUM or LASTAUTOINC with nothing to supply
// them, division by zero, and a one-argument ROUND whose integer result overflows, reported with
// code 0.
TEST_F(TExpression, EvaluationErrors) {
  struct TErrorCase {
    std::string Text;
    int32_t Code;
    std::string Message;
  };
  const std::vector<TErrorCase> Cases = {
      {"N LIKE 'x'", 30624, "Not string argument in function 'LIKE'"},
      {"CAST('abc' AS INTEGER)", 30611, "Cannot convert an expression to specified type: 'INTEGER'"},
      {"SUM(N) + 1", 30632, "Aggregate function 'SUM' used where no group of rows is at hand"},
      {"ROWNUM", 30634, "ROWNUM used where no result rows are counted"},
      {"LASTAUTOINC(orders)", 30633, "LASTAUTOINC of table 'orders' used outside a statement"},
      {"N / 0", 30128, "Division error: Division by zero"},
      {"ROUND(1e12)", 0, "Integer overflow"},
  };
  for (const TErrorCase& Case : Cases) ExpectError(Case.Code, Case.Message, [&] { ValueOf(Case.Text, Rows); });
  // A lone NULL has no type, so asking for ResultType throws even before any binding.
  ExpectError(30619, "Cannot determine expression type", [] { ParseExpressionText("NULL", false)->ResultType(); });
}

}  // namespace
}  // namespace vev::test
