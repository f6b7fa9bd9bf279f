// Relational operators over in-memory tables: the edge cases of each operator, nulls in every join and set operation, temporary tables left behind by a failing tree, and random trees checked against a brute-force evaluation.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/base/vev_exception.h"
#include "engine/expr/expression.h"
#include "engine/session/local_cursor.h"
#include "engine/sql/ao_group_by.h"
#include "engine/sql/ao_join.h"
#include "engine/sql/ao_table.h"
#include "engine/sql/ao_table_expr.h"
#include "engine/sql/ao_top_row_count.h"
#include "engine/sql/ao_union.h"
#include "table/table_test_support.h"

namespace vev::test {
namespace {

using TCell = std::optional<int32_t>;
using TRows = std::vector<std::vector<TCell>>;
using TTexts = std::vector<std::string>;

// Tables of INTEGER columns in the "MEMORY" database.
class RelationalOperators : public ::testing::Test {
 protected:
  // Opens two sessions by name: MEMORY holds every table MakeTable creates, and TEMP is only read
  // to count the temporary tables that operators leave behind.
  RelationalOperators() {
    Memory.DatabaseName = Memory.DatabaseFileName = "MEMORY";
    Memory.SetOpen(true);
    Temp.DatabaseName = Temp.DatabaseFileName = "TEMP";
    Temp.SetOpen(true);
  }

  // Creates Name with one INTEGER column per entry of Columns and posts each row; an empty cell is
  // written with a null pointer, and the tests read it back as null.
  void MakeTable(const std::string& Name, const std::vector<std::string>& Columns, const TRows& Rows) {
    TVEVLocalCursor Cursor(&Memory, Name);
    TVEVFieldDefs Fields;
    for (const std::string& Column : Columns) AddField(Fields, Column, dtInteger);
    Cursor.CreateTable(Fields, {}, {});
    Cursor.OpenTable();
    uint8_t* Buffer = Cursor.AllocateBuffer();
    Cursor.CurrentRecord = Buffer;
    for (const auto& Row : Rows) {
      Cursor.ClearRecord(Buffer, false);
      for (size_t i = 0; i < Row.size(); ++i)
        Cursor.WriteField(Buffer, static_cast<int32_t>(i), Row[i] ? &*Row[i] : nullptr, 4);
      Cursor.PostRecord(true);
      // ASSERT_EQ here returns from MakeTable only, so the calling test goes on after a failed
      // post.
      ASSERT_EQ(Cursor.LastErrorCode, 0) << Cursor.LastErrorText;
    }
    Cursor.ReleaseBuffer(Buffer);
  }

  std::unique_ptr<TVEVAOTable> Table(const std::string& Name, const std::string& Alias = "") {
    return std::make_unique<TVEVAOTable>(Context, Name, Alias, true);
  }

  // Counts the tables in the TEMP session; tests compare the count before and after a tree to find
  // temporary tables that were not dropped.
  int32_t TemporaryTableCount() {
    std::vector<std::string> Names;
    Temp.GetTableNames(Names);
    return static_cast<int32_t>(Names.size());
  }

  // Every row as its values joined by ",", nulls as "-".
  static TTexts Rows(TVEVAO& Operator, bool Sorted = false) {
    TTexts Result;
    // Opens only an inactive operator, so a caller may open it first or read it again.
    if (!Operator.Active()) Operator.Open();
    TVEVVariant Value;
    for (bool Found = Operator.First(); Found; Found = Operator.Next()) {
      std::string Row;
      for (int32_t i = 0; i < Operator.ColumnCount(); ++i) {
        Operator.GetFieldValue(i, Value);
        Row += (i ? "," : "") + (Value.IsNull() ? std::string("-") : Value.AsString());
      }
      Result.push_back(Row);
    }
    // Sorting lets tests compare results whose order the operator does not fix.
    if (Sorted) std::sort(Result.begin(), Result.end());
    return Result;
  }

  static std::unique_ptr<TVEVExpression> Parse(const std::string& Text, bool Condition = false) {
    return ParseExpressionText(Text, Condition);
  }

  TVEVLocalSession Memory, Temp;
  TVEVAOContext Context{nullptr};
};

TEST_F(RelationalOperators, TopCountStartsAtTheGivenRow) {
  MakeTable("T", {"A"}, {{1}, {2}, {3}, {4}, {5}, {6}});
  // Three rows from row 2 on, counting from 1, give 2, 3, 4; from row 5 only two rows are left.
  TVEVAOSQLTopRowCount Top(Context, Table("T"), 3, 2);
  EXPECT_EQ(Rows(Top), (TTexts{"2", "3", "4"}));
  TVEVAOSQLTopRowCount Beyond(Context, Table("T"), 3, 5);
  EXPECT_EQ(Rows(Beyond), (TTexts{"5", "6"}));
}

TEST_F(RelationalOperators, SelectListColumnNeitherGroupedNorAggregatedIsRefused) {
  MakeTable("T", {"A", "B"}, {{1, 2}});
  TVEVAOGroupBy Plain(Context, Table("T"), TVEVFields());
  // A is neither grouped nor inside an aggregate, so Open refuses it with 10310 and names the
  // table and field.
  Plain.AddColumn(Parse("A"));
  Plain.AddColumn(Parse("COUNT(*)"));
  try {
    Plain.Open();
    FAIL() << "no error";
  } catch (const EVEVException& Error) {
    EXPECT_EQ(Error.NativeError(), 10310);
    EXPECT_NE(std::string(Error.what()).find("Field is not included in GROUP BY list. Table name = 'T', Field name = 'A'"),
              std::string::npos)
        << Error.what();
  }
  TVEVAOGroupBy Expression(Context, Table("T"), TVEVFields({"A"}));
  // B outside SUM in an expression, with only A grouped, gives a different code, 10311.
  Expression.AddColumn(Parse("B + SUM(A)"), "X");
  EXPECT_THROW(
      {
        try {
          Expression.Open();
        } catch (const EVEVException& Error) {
          EXPECT_EQ(Error.NativeError(), 10311);
          throw;
        }
      },
      EVEVException);
  TVEVAOGroupBy Missing(Context, Table("T"), TVEVFields({"C"}));
  // Grouping on a column that T lacks fails at Open too.
  EXPECT_THROW(Missing.Open(), EVEVException);
}

TEST_F(RelationalOperators, AggregatesFollowTheirNullAndEmptyGroupRules) {
  // Group null holds V 7 and 9: count 2, sum 16, avg 8; group 1 holds 5, null, 5: COUNT(*) 3,
  // COUNT(V) 2, one distinct value, sum 10; group 2 holds only a null V.
  MakeTable("T", {"G", "V"}, {{1, 5}, {1, {}}, {1, 5}, {2, {}}, {{}, 7}, {{}, 9}});
  TVEVAOGroupBy Group(Context, Table("T"), TVEVFields({"G"}));
  for (const char* Text : {"G", "COUNT(*)", "COUNT(V)", "COUNT(DISTINCT V)", "SUM(V)", "AVG(V)", "MIN(V)", "MAX(V)"})
    Group.AddColumn(Parse(Text));
  // Nulls form one group, first; a group of nulls only sums to null.
  EXPECT_EQ(Rows(Group), (TTexts{"-,2,2,2,16,8,7,9", "1,3,2,1,10,5,5,5", "2,1,0,0,-,-,-,-"}));

  MakeTable("E", {"V"}, {});
  TVEVAOGroupBy Empty(Context, Table("E"), TVEVFields());
  for (const char* Text : {"COUNT(*)", "SUM(V)", "MAX(V)"}) Empty.AddColumn(Parse(Text));
  // With no GROUP BY, an empty table still gives one row: COUNT(*) 0, and null for SUM and MAX.
  EXPECT_EQ(Rows(Empty), (TTexts{"0,-,-"}));

  TVEVAOGroupBy Having(Context, Table("T"), TVEVFields({"G"}));
  Having.AddColumn(Parse("G"));
  Having.SetHaving(Parse("COUNT(*) > 1", true));
  // Groups null (2 rows) and 1 (3 rows) pass COUNT(*) > 1; group 2, with one row, drops.
  EXPECT_EQ(Rows(Having), (TTexts{"-", "1"}));
}

TEST_F(RelationalOperators, OrderByDistinctAndProjection) {
  MakeTable("T", {"A", "B"}, {{3, 1}, {1, 2}, {3, 1}, {2, {}}, {1, 2}});
  TVEVAOTableExpr Sorted(Context, Table("T"));
  Sorted.AddColumn(Parse("B"));
  Sorted.AddColumn(Parse("A * 10"), "TEN");
  // A sort item is {column number from 1, column name, descending, no case}; column 2 here is TEN,
  // so the rows come as 30, 30, 20, 10, 10.
  Sorted.SortItems = {{2, "", true, false}};
  EXPECT_EQ(Rows(Sorted), (TTexts{"1,30", "1,30", "-,20", "2,10", "2,10"}));
  EXPECT_EQ(Sorted.Columns()[1].Name, "TEN");

  TVEVAOTableExpr Distinct(Context, Table("T"));
  Distinct.Distinct = true;
  // A named column is found by its name, with number 0; the repeated rows (3,1) and (1,2)
  // collapse, and A ascends.
  Distinct.SortItems = {{0, "A", false, false}};
  EXPECT_EQ(Rows(Distinct), (TTexts{"1,2", "2,-", "3,1"}));

  TVEVAOTableExpr Invalid(Context, Table("T"));
  // T has two columns, so number 3 is out of range.
  Invalid.SortItems = {{3, "", false, false}};
  try {
    Invalid.Open();
    FAIL();
  } catch (const EVEVException& Error) {
    EXPECT_EQ(Error.NativeError(), 10313);
    EXPECT_NE(std::string(Error.what()).find("Invalid field number in ORDER BY clause: 3"), std::string::npos);
  }
}

TEST_F(RelationalOperators, ColumnAccessErrors) {
  MakeTable("T", {"A"}, {{1}});
  TVEVAOTable T(Context, "T", "X", true);
  T.Open();
  // Field and alias names match without regard to case.
  EXPECT_EQ(T.FieldByName("a", "x"), 0);
  // Yields the native code of the exception, or 0 when none is thrown, so each check also fails
  // when the call succeeds.
  auto CodeOf = [](auto Call) {
    try {
      Call();
    } catch (const EVEVException& Error) {
      return Error.NativeError();
    }
    return 0;
  };
  EXPECT_EQ(CodeOf([&] { T.FieldByName("B"); }), 10315);
  EXPECT_EQ(CodeOf([&] { T.FindField("A", "Y"); }), 10317);
  TVEVVariant Value;
  EXPECT_EQ(CodeOf([&] { T.GetFieldValue(1, Value); }), 10314);
  TVEVAOTable Missing(Context, "NOPE", "", true);
  EXPECT_EQ(CodeOf([&] { Missing.Open(); }), 10304);
  // A set kind of 7 is refused by the constructor itself, before any Open.
  EXPECT_EQ(CodeOf([&] { TVEVAOUnion(Context, Table("T"), Table("T"), 7, false); }), 10336);
  TVEVAOJoin Same(Context, Table("T", "L"), Table("T", "R"), TVEVJoinKind::Inner);
  // Both join fields from the left input L give 10305, an unknown right field gives 10306, and
  // lists of unequal length give 10307 as soon as they are set.
  Same.SetJoinFields({"L.A"}, {"L.A"});
  EXPECT_EQ(CodeOf([&] { Same.Open(); }), 10305);
  TVEVAOJoin Unknown(Context, Table("T", "L"), Table("T", "R"), TVEVJoinKind::Inner);
  Unknown.SetJoinFields({"L.A"}, {"R.Z"});
  EXPECT_EQ(CodeOf([&] { Unknown.Open(); }), 10306);
  TVEVAOJoin Lengths(Context, Table("T", "L"), Table("T", "R"), TVEVJoinKind::Inner);
  EXPECT_EQ(CodeOf([&] { Lengths.SetJoinFields({"L.A"}, {}); }), 10307);
}

// L.K = {1, 2, 2, null}, R.K = {2, 3, null}: every join kind and set operation, as one table.
TEST_F(RelationalOperators, NullsInEveryJoinAndSetOperation) {
  // Nulls never match in a join, so only the two L rows with 2 meet R's 2; outer joins pad
  // unmatched rows, null keys included, with nulls, which is why the full join has two "-,-" rows.
  MakeTable("L", {"K"}, {{1}, {2}, {2}, {{}}});
  MakeTable("R", {"K"}, {{2}, {3}, {{}}});
  struct TJoinCase {
    TVEVJoinKind Kind;
    TTexts Expected;
  };
  const TJoinCase Joins[] = {
      {TVEVJoinKind::Inner, {"2,2", "2,2"}},
      {TVEVJoinKind::LeftOuter, {"-,-", "1,-", "2,2", "2,2"}},
      {TVEVJoinKind::RightOuter, {"-,-", "-,3", "2,2", "2,2"}},
      {TVEVJoinKind::FullOuter, {"-,-", "-,-", "-,3", "1,-", "2,2", "2,2"}},
  };
  for (const TJoinCase& Case : Joins) {
    TVEVAOJoin Join(Context, Table("L"), Table("R"), Case.Kind);
    Join.SetJoinFields({"L.K"}, {"R.K"});
    EXPECT_EQ(Rows(Join, true), Case.Expected) << static_cast<int>(Case.Kind);
  }
  struct TSetCase {
    int32_t Kind;
    bool All;
    TTexts Expected;
  };
  // In set operations nulls count as equal: EXCEPT ALL takes L's counts 1:1, 2:2, null:1 minus R's
  // 2:1, null:1, leaving 1 and one 2; INTERSECT ALL keeps min(2,1)=1 copy of 2 and one null.
  const TSetCase Sets[] = {
      {utUnion, false, {"-", "1", "2", "3"}},
      {utUnion, true, {"-", "-", "1", "2", "2", "2", "3"}},
      {utExcept, false, {"1"}},
      {utExcept, true, {"1", "2"}},
      {utIntersect, false, {"-", "2"}},
      {utIntersect, true, {"-", "2"}},
  };
  for (const TSetCase& Case : Sets) {
    TVEVAOUnion Union(Context, Table("L"), Table("R"), Case.Kind, Case.All);
    EXPECT_EQ(Rows(Union, true), Case.Expected) << Case.Kind << " " << Case.All;
  }
}

TEST_F(RelationalOperators, CrossNaturalUsingAndOnConditionJoins) {
  MakeTable("A", {"ID", "X"}, {{1, 10}, {2, 20}});
  MakeTable("B", {"id", "Y"}, {{1, 5}, {1, 6}, {3, 7}});
  TVEVAOJoin Cross(Context, Table("A"), Table("B"), TVEVJoinKind::Cross);
  // Two rows times three rows.
  EXPECT_EQ(Rows(Cross).size(), 6u);
  TVEVAOJoin Natural(Context, Table("A"), Table("B"), TVEVJoinKind::Inner);
  // The common column ID/id is matched without regard to case, and both key columns stay in the
  // result.
  Natural.SetNatural();
  EXPECT_EQ(Rows(Natural, true), (TTexts{"1,10,1,5", "1,10,1,6"}));
  TVEVAOJoin Using(Context, Table("A"), Table("B"), TVEVJoinKind::LeftOuter);
  Using.SetUsing({"ID"});
  // The ON condition only decides matches: A's row 1 keeps just B's (1,6), and row 2, with no
  // match, is padded with nulls.
  Using.SetOnCondition(Parse("Y > 5", true));
  EXPECT_EQ(Rows(Using, true), (TTexts{"1,10,1,6", "2,20,-,-"}));
  TVEVAOJoin Empty(Context, Table("A"), std::make_unique<TVEVAOTableExpr>(Context, Table("B")), TVEVJoinKind::Cross);
  // The right input filters every row away, so the cross join is empty.
  Empty.RightInput().SetCondition(Parse("Y > 100", true));
  EXPECT_TRUE(Rows(Empty).empty());
}

TEST_F(RelationalOperators, PushedDownConditionNarrowsTheTable) {
  MakeTable("T", {"A"}, {{1}, {2}, {3}, {{}}});
  auto T = Table("T", "Q");
  // The condition names the alias Q; the null row fails it, as 1 does.
  T->SetCondition(Parse("Q.A >= 2", true));
  EXPECT_EQ(Rows(*T, true), (TTexts{"2", "3"}));
}

TEST_F(RelationalOperators, FailingTreeLeavesNoTemporaryTables) {
  MakeTable("T", {"A"}, {{2}, {1}});
  const int32_t Before = TemporaryTableCount();
  {
    auto Sorted = std::make_unique<TVEVAOTableExpr>(Context, Table("T"));
    // Sorting puts T into a temporary table, which stays while the join's Open fails on the
    // missing NOPE table and goes when the block ends.
    Sorted->SortItems = {{1, "", false, false}};
    TVEVAOJoin Join(Context, std::move(Sorted), std::make_unique<TVEVAOTable>(Context, "NOPE", "", true),
                    TVEVJoinKind::Cross);
    EXPECT_THROW(Join.Open(), EVEVException);
    EXPECT_GT(TemporaryTableCount(), Before);  // the sorted input is still open
  }
  EXPECT_EQ(TemporaryTableCount(), Before);
  {
    // A computed text longer than its result column is refused, not cut, while the rows are copied.
    TVEVAOTableExpr Long(Context, Table("T"));
    // Code 10328 comes from Open, and after the block the TEMP count is back where it was.
    Long.AddColumn(Parse("'" + std::string(300, 'x') + "'"), "X");
    Long.Materialize = true;
    try {
      Long.Open();
      FAIL();
    } catch (const EVEVException& Error) {
      EXPECT_EQ(Error.NativeError(), 10328) << Error.what();
    }
  }
  EXPECT_EQ(TemporaryTableCount(), Before);
  {
    // A merge join orders both tables through temporary indexes, deleted again on closing.
    TVEVAOJoin Join(Context, Table("T", "L"), Table("T", "R"), TVEVJoinKind::Inner);
    // T holds 2 then 1, yet the rows come back in key order; after Close, no index is left on T.
    Join.SetJoinFields({"L.A"}, {"R.A"});
    EXPECT_EQ(Rows(Join), (TTexts{"1,1", "2,2"}));
    Join.Close();
    TVEVLocalCursor Check(&Memory, "T");
    Check.OpenTable();
    EXPECT_EQ(Check.IndexDefs.Count(), 0);
  }
  {
    // A distinct UNION of T with itself gives 1, 2; Close alone already drops its temporary table.
    TVEVAOUnion Union(Context, Table("T"), Table("T"), utUnion, false);
    EXPECT_EQ(Rows(Union), (TTexts{"1", "2"}));
    Union.Close();
    EXPECT_EQ(TemporaryTableCount(), Before);
  }
}

// Random small tables and operator trees against a brute-force evaluation.
class RandomTrees : public RelationalOperators {
 protected:
  // Makes 0 to 7 rows, and each cell is null or 1 to 4, so duplicates and null keys are common.
  TRows RandomRows(std::mt19937& Random, int32_t Columns) {
    TRows Rows(Random() % 8);
    for (auto& Row : Rows)
      for (int32_t i = 0; i < Columns; ++i) {
        const int32_t V = static_cast<int32_t>(Random() % 5);
        Row.push_back(V == 0 ? TCell() : TCell(V));
      }
    return Rows;
  }
  static std::string Text(const TCell& C) { return C ? std::to_string(*C) : "-"; }
  // Uses the same text form as Rows, so expected and actual rows compare as strings.
  static std::string Text(const std::vector<TCell>& Row) {
    std::string S;
    for (size_t i = 0; i < Row.size(); ++i) S += (i ? "," : "") + Text(Row[i]);
    return S;
  }
};

TEST_F(RandomTrees, MatchBruteForce) {
  // The fixed seed makes every round repeatable; each round makes tables under new names, since
  // MEMORY keeps the earlier ones.
  std::mt19937 Random(20261213);
  for (int Round = 0; Round < 40; ++Round) {
    const TRows A = RandomRows(Random, 2), B = RandomRows(Random, 2);
    const std::string NA = "A" + std::to_string(Round), NB = "B" + std::to_string(Round);
    MakeTable(NA, {"K", "V"}, A);
    MakeTable(NB, {"K", "W"}, B);
    const std::vector<TCell> NullPair(2);
    for (TVEVJoinKind Kind : {TVEVJoinKind::Inner, TVEVJoinKind::LeftOuter, TVEVJoinKind::RightOuter,
                              TVEVJoinKind::FullOuter, TVEVJoinKind::Cross}) {
      TTexts Expected;
      // Nested loops over A and B: null keys never match, and RightUsed marks matched right rows
      // so right and full joins can pad the rest.
      std::vector<bool> RightUsed(B.size());
      for (const auto& L : A) {
        bool Used = false;
        for (size_t j = 0; j < B.size(); ++j)
          if (Kind == TVEVJoinKind::Cross || (L[0] && B[j][0] && *L[0] == *B[j][0])) {
            Expected.push_back(Text(L) + "," + Text(B[j]));
            Used = RightUsed[j] = true;
          }
        if (!Used && (Kind == TVEVJoinKind::LeftOuter || Kind == TVEVJoinKind::FullOuter))
          Expected.push_back(Text(L) + ",-,-");
      }
      for (size_t j = 0; j < B.size(); ++j)
        if (!RightUsed[j] && (Kind == TVEVJoinKind::RightOuter || Kind == TVEVJoinKind::FullOuter))
          Expected.push_back("-,-," + Text(B[j]));
      std::sort(Expected.begin(), Expected.end());
      TVEVAOJoin Join(Context, Table(NA), Table(NB), Kind);
      // A cross join is built without join fields.
      if (Kind != TVEVJoinKind::Cross) Join.SetJoinFields({NA + ".K"}, {NB + ".K"});
      ASSERT_EQ(Rows(Join, true), Expected) << "round " << Round << " kind " << static_cast<int>(Kind);
    }
    // Set operations on whole rows, nulls equal.
    auto Count = [](const TRows& Rows, const std::string& Row) {
      int64_t N = 0;
      for (const auto& R : Rows) N += Text(R) == Row;
      return N;
    };
    TTexts Distinct;
    for (const auto& R : A) Distinct.push_back(Text(R));
    for (const auto& R : B) Distinct.push_back(Text(R));
    std::sort(Distinct.begin(), Distinct.end());
    Distinct.erase(std::unique(Distinct.begin(), Distinct.end()), Distinct.end());
    for (int32_t Kind : {utUnion, utExcept, utIntersect})
      for (bool All : {false, true}) {
        TTexts Expected;
        for (const std::string& Row : Distinct) {
          const int64_t L = Count(A, Row), R = Count(B, Row);
          // A row twice in A and once in B gives UNION ALL 3, UNION 1, EXCEPT ALL 1, EXCEPT 0,
          // INTERSECT ALL 1, INTERSECT 1.
          int64_t N = Kind == utUnion     ? (All ? L + R : 1)
                      : Kind == utExcept  ? (All ? std::max<int64_t>(L - R, 0) : (L > 0 && R == 0))
                                          : (All ? std::min(L, R) : (L > 0 && R > 0));
          while (N-- > 0) Expected.push_back(Row);
        }
        TVEVAOUnion Union(Context, Table(NA), Table(NB), Kind, All);
        ASSERT_EQ(Rows(Union, true), Expected) << "round " << Round << " kind " << Kind << " all " << All;
      }
    // ORDER BY K DESC, V, then TOP 3, 2; and DISTINCT. Nulls sort first, so last when descending.
    {
      // Null sorts below every value; comparing Y before X makes K descend with nulls last, and V
      // breaks ties ascending.
      auto Less = [](const TCell& A, const TCell& B) { return !A ? B.has_value() : (B && *A < *B); };
      TRows Sorted = A;
      std::stable_sort(Sorted.begin(), Sorted.end(), [&](const auto& X, const auto& Y) {
        if (Less(Y[0], X[0])) return true;
        if (Less(X[0], Y[0])) return false;
        return Less(X[1], Y[1]);
      });
      TTexts Expected;
      // TOP 3 from row 2 keeps sorted positions 1 to 3, counting from 0.
      for (size_t i = 1; i < Sorted.size() && i < 4; ++i) Expected.push_back(Text(Sorted[i]));
      auto Ordered = std::make_unique<TVEVAOTableExpr>(Context, Table(NA));
      // K is sorted by name, descending; V by its column number 2, ascending.
      Ordered->SortItems = {{0, "K", true, false}, {2, "", false, false}};
      TVEVAOSQLTopRowCount Top(Context, std::move(Ordered), 3, 2);
      ASSERT_EQ(Rows(Top), Expected) << "round " << Round;

      TTexts Unique;
      for (const auto& R : A) Unique.push_back(Text(R));
      std::sort(Unique.begin(), Unique.end());
      Unique.erase(std::unique(Unique.begin(), Unique.end()), Unique.end());
      TVEVAOTableExpr Distinct(Context, Table(NA));
      Distinct.Distinct = true;
      ASSERT_EQ(Rows(Distinct, true), Unique) << "round " << Round;
    }
    // Grouping: count and sum per key, nulls one group.
    TTexts Expected;
    // RandomRows makes only null or 1 to 4, so these five keys cover every group.
    for (const std::string& Key : {std::string("-"), std::string("1"), std::string("2"), std::string("3"),
                                   std::string("4")}) {
      int64_t N = 0, NonNull = 0, Sum = 0;
      for (const auto& R : A)
        if (Text(R[0]) == Key) {
          ++N;
          if (R[1]) ++NonNull, Sum += *R[1];
        }
      // A key with no rows gives no group; SUM is null when the group has no non-null V.
      if (N) Expected.push_back(Key + "," + std::to_string(N) + "," + (NonNull ? std::to_string(Sum) : "-"));
    }
    std::sort(Expected.begin(), Expected.end());
    TVEVAOGroupBy Group(Context, Table(NA), TVEVFields({"K"}));
    Group.AddColumn(Parse("K"));
    Group.AddColumn(Parse("COUNT(*)"));
    Group.AddColumn(Parse("SUM(V)"));
    ASSERT_EQ(Rows(Group, true), Expected) << "round " << Round;
  }
}

}  // namespace
}  // namespace vev::test
