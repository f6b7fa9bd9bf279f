// The interfaces an expression calls for what lies above it: groups, row numbers, subqueries and table counters.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/expr/expr_query_nodes.h"
#include "engine/expr/expr_sources.h"
#include "engine/expr/expression.h"
#include "engine/expr/lexer.h"
#include "expr/expr_test_support.h"
#include "support/error_code.h"

namespace vev::test {
namespace {

// Rows of one or more columns; the first column's values are handed out.
class TListQuery : public TVEVSubquery {
 public:
  // Fields is what FieldCount reports, independent of how many values follow, so "SELECT 2 7" has
  // two fields and one row.
  TListQuery(int32_t Fields, std::vector<std::optional<int32_t>> Values) : Fields(Fields), Values(std::move(Values)) {}
  int32_t FieldCount() const override { return Fields; }
  bool First() override {
    Row = 0;
    // An empty list makes First false, which EXISTS and the empty IN / ALL / ANY cases depend on.
    return Row < Values.size();
  }
  // Row is advanced before the check, so after the last row Next is false and Row equals the size.
  bool Next() override { return ++Row < Values.size(); }
  void GetValue(TVEVVariant& Value) override {
    // Clearing to an integer leaves a null integer, which is kept for NULL entries.
    Value.Clear(bdtInteger);
    if (Values[Row]) Value.SetAsInteger(*Values[Row]);
  }

 private:
  int32_t Fields;
  std::vector<std::optional<int32_t>> Values;
  size_t Row = 0;
};

// Parses "SELECT <fields> <v1> <v2> ..." (NULL for a null) up to the closing parenthesis.
class TQueryServices : public TVEVQueryServices {
 public:
  std::unique_ptr<TVEVSubquery> ParseSubquery(TVEVLexer& Lexer) override {
    // Steps from the SELECT token to the field count.
    Lexer.SetTokenIndex(Lexer.GetTokenIndex() + 1);
    const int32_t Fields = std::stoi(Lexer.CurrentToken()->Text);
    std::vector<std::optional<int32_t>> Values;
    // Stops at the closing parenthesis or at the end of the tokens, leaving the lexer on the
    // parenthesis.
    for (Lexer.SetTokenIndex(Lexer.GetTokenIndex() + 1);
         Lexer.CurrentToken() && Lexer.CurrentToken()->TokenType != tktRightParenthesis;
         Lexer.SetTokenIndex(Lexer.GetTokenIndex() + 1)) {
      const std::string& Text = Lexer.CurrentToken()->Text;
      Values.push_back(Text == "NULL" ? std::nullopt : std::optional<int32_t>(std::stoi(Text)));
    }
    return std::make_unique<TListQuery>(Fields, std::move(Values));
  }
  int64_t LastAutoIncValue(const std::string& TableName, bool InMemory) override {
    // For orders the disk value is 41 and the in-memory value 2, so the last case gives 41 + 2 =
    // 43; other tables give -1.
    return TableName == "orders" ? (InMemory ? 2 : 41) : -1;
  }
};

class TSources : public ::testing::Test {
 protected:
  // Every case is evaluated against a single row where N is 7.
  void SetUp() override { Rows.Add("N", bdtInteger).SetAsInteger(7); }
  // Passing Services lets the expression parser hand each parenthesised SELECT to TQueryServices.
  std::string Value(const std::string& Text) { return ValueOf(Text, Rows, &Services); }
  TTestRows Rows;
  TQueryServices Services;
};

TEST_F(TSources, SubqueriesAsValueListAndExistenceTest) {
  struct TCase {
    std::string Text;
    std::string Shown;
  };
  // A null among non-matching values makes IN, ALL and ANY unknown, e.g. 7 IN (1, NULL) is NULL;
  // over no rows NOT IN and ALL are TRUE and ANY is FALSE.
  const std::vector<TCase> Cases = {
      {"N = (SELECT 1 7)", "TRUE"},
      {"(SELECT 1 5) + 1", "6"},
      {"N IN (SELECT 1 1 7)", "TRUE"},
      {"N IN (SELECT 1 1 NULL)", "NULL"},
      {"N NOT IN (SELECT 1 1 2)", "TRUE"},
      {"N NOT IN (SELECT 1)", "TRUE"},
      {"N > ALL (SELECT 1 1 2)", "TRUE"},
      {"N > ALL (SELECT 1 1 8)", "FALSE"},
      {"N > ALL (SELECT 1 1 NULL)", "NULL"},
      {"N > ALL (SELECT 1)", "TRUE"},
      {"N = ANY (SELECT 1 1 7)", "TRUE"},
      {"N = SOME (SELECT 1 1 NULL)", "NULL"},
      {"N = ANY (SELECT 1)", "FALSE"},
      {"EXISTS (SELECT 1 3)", "TRUE"},
      {"NOT EXISTS (SELECT 1)", "TRUE"},
      {"LASTAUTOINC(orders) + LASTAUTOINC([orders], MEMORY)", "43"},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(Value(Case.Text), Case.Shown) << Case.Text;

  // A scalar subquery needs exactly one field and one row; two fields, zero rows and two rows each
  // raise their own code.
  ExpectError(30621, "Subquery must have only one result field, but subquery's FieldCount=2",
              [&] { Value("N = (SELECT 2 7)"); });
  ExpectError(30622, "Subquery must have one row, but it contains 0 rows", [&] { Value("N = (SELECT 1)"); });
  ExpectError(30623, "Subquery must have only one row", [&] { Value("N = (SELECT 1 7 7)"); });
}

// Answers each aggregate with a value that names it, and counts rows.
class TGroup : public TVEVAggregateSource, public TVEVRowCounter {
 public:
  void GetAggregateValue(const TVEVExprNodeAggregated& Node, TVEVVariant& Value) override {
    Seen.push_back(std::string(OperatorName(Node.Operator)) + (Node.Distinct ? " DISTINCT" : "") +
                   (Node.Argument() ? "(arg)" : ""));
    Value.Clear(bdtInteger);
    // The nth aggregate asked gets n * 10, so the six aggregates sum to 210 only if each is asked
    // once.
    Value.SetAsInteger(static_cast<int32_t>(Seen.size()) * 10);
  }
  // ROWNUM takes its value from the row counter, fixed at 5 here.
  int64_t CurrentRowNumber() const override { return 5; }
  std::vector<std::string> Seen;
};

TEST_F(TSources, AggregatesAndRowNumbersComeFromTheirSources) {
  auto Expression =
      ParseExpressionText("COUNT(*) + SUM(DISTINCT N) + AVG(ALL N * 2) + MIN(N) + MAX(N) + COUNT(N) + ROWNUM", false);
  EXPECT_TRUE(Expression->HasAggregates());
  EXPECT_FALSE(Expression->IsConstant());
  Expression->Bind(&Rows);
  TGroup Group;
  Expression->SetAggregateSource(&Group);
  Expression->SetRowCounter(&Group);
  EXPECT_EQ(Expression->Evaluate().AsLargeInt(), 10 + 20 + 30 + 40 + 50 + 60 + 5);
  // AVG(ALL ...) is recorded without DISTINCT, and COUNT(*) is recorded with no argument.
  EXPECT_EQ(Group.Seen, (std::vector<std::string>{"COUNT(*)", "SUM DISTINCT(arg)", "AVG(arg)", "MIN(arg)",
                                                  "MAX(arg)", "COUNT(arg)"}));

  TVEVExprNodeAggregated Sum(TExprOperator::opSum), Max(TExprOperator::opMax);
  // SUM refuses a string argument but accepts currency, while MAX accepts a string.
  ExpectError(30609, "Not numeric argument in numeric operator 'SUM'", [&] { Sum.CheckArgumentType(bdtString); });
  Sum.CheckArgumentType(bdtCurrency);
  Max.CheckArgumentType(bdtString);
}

}  // namespace
}  // namespace vev::test
