// Scan search conditions: copying, the array's checks and the combination of two bounds on one index.
#include "engine/meta/search_condition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/base/memory_manager.h"
#include "meta/def_test_support.h"

namespace vev {
namespace {

using test::ErrorCodeOf;
using namespace ScanCondition;

constexpr int32_t NameIndex = 7;

// A condition on the one-column index NAME whose key is the text Bound.
TVEVScanSearchCondition NameCondition(uint8_t Type, const std::string& Bound, int32_t Columns = 1) {
  auto* Key = static_cast<uint8_t*>(MemoryManager().GetMem(static_cast<int64_t>(Bound.size()) + 1));
  std::memcpy(Key, Bound.c_str(), Bound.size() + 1);
  return TVEVScanSearchCondition(Type, NameIndex, Key, static_cast<int32_t>(Bound.size()) + 1, Columns, false);
}

int CompareKeys(const TVEVScanSearchCondition& A, const TVEVScanSearchCondition& B, int32_t) {
  return std::strcmp(reinterpret_cast<const char*>(A.KeyBuffer), reinterpret_cast<const char*>(B.KeyBuffer));
}

std::string KeyOf(const TVEVScanSearchCondition& C) { return reinterpret_cast<const char*>(C.KeyBuffer); }

TEST(ScanSearchCondition, CopyOwnsItsKeyEvenFromASharedOne) {
  uint8_t Shared[4] = {'a', 'b', 'c', 0};
  TVEVScanSearchCondition Original(GreaterOrEqual, 3, Shared, 4, 2, true);
  Original.PartialKey = 1;
  Original.Folded = 1;
  Original.Lists.Expressions.push_back(nullptr);
  TVEVScanSearchCondition Copy(Original);
  Shared[0] = 'z';
  EXPECT_EQ(Copy.SharedKey, 0);
  EXPECT_NE(Copy.KeyBuffer, Shared);
  EXPECT_EQ(KeyOf(Copy), "abc");
  EXPECT_EQ(Copy.ConditionType, GreaterOrEqual);
  EXPECT_EQ(Copy.KeyBufferSize, 4);
  EXPECT_EQ(Copy.KeyColumnCount, 2);
  EXPECT_EQ(Copy.IndexID, 3);
  EXPECT_EQ(Copy.PartialKey, 1);
  EXPECT_EQ(Copy.Folded, 1);
  EXPECT_EQ(Copy.Lists.Expressions.size(), 1u);
  // Original shares its key and must leave Shared alone when it goes.
}

TEST(ScanSearchConditionArray, AddAndDeleteChecks) {
  TVEVScanSearchConditionArray Array;
  TVEVScanSearchCondition Neither;
  EXPECT_EQ(test::ErrorMessageOf([&] { Array.AddCopy(Neither); }),
            "Invalid scan condition - indexID = -1, count = 0 - Native error: 10388");
  TVEVScanSearchCondition& Filter = Array.AddEmpty(nullptr);
  EXPECT_EQ(Filter.ConditionType, None);
  EXPECT_EQ(Filter.IndexID, -1);
  EXPECT_EQ(Filter.KeyBuffer, nullptr);
  Array.AddCopy(NameCondition(Less, "K"));
  EXPECT_EQ(Array.Count(), 2);
  EXPECT_EQ(ErrorCodeOf([&] { Array.Delete(2); }), 10413);
  Array.Delete(0);
  EXPECT_EQ(KeyOf(Array[0]), "K");
}

// Expected outcomes, cell by cell, of the combination table. Rows are (A's
// type, B's type); the three cells are A's key below, equal to and above B's.
// Each cell gives the outcome for equal column counts, for A with more
// columns and for B with more columns: E empty, A keep A, B keep B, 2 both,
// Q one equality.
struct TCombinationRow {
  uint8_t A, B;
  const char* Below;
  const char* Equal;
  const char* Above;
};

constexpr TCombinationRow CombinationRows[] = {
    {1, 1, "EEE", "AAB", "EEE"}, {1, 2, "AA2", "EE2", "EE2"}, {1, 3, "EE2", "EE2", "AA2"},
    {1, 4, "AAA", "AA2", "EEE"}, {1, 5, "EEE", "AA2", "AAA"}, {2, 1, "E2E", "E2E", "B2B"},
    {2, 2, "AAA", "ABA", "BBB"}, {2, 3, "EEE", "EEE", "222"}, {2, 4, "AAA", "AAA", "BBB"},
    {2, 5, "EEE", "E2E", "222"}, {3, 1, "B2B", "E2E", "E2E"}, {3, 2, "222", "EEE", "EEE"},
    {3, 3, "BBB", "ABA", "AAA"}, {3, 4, "222", "E2E", "EEE"}, {3, 5, "BBB", "AAA", "AAA"},
    {4, 1, "EEE", "B2B", "BBB"}, {4, 2, "AAA", "222", "BBB"}, {4, 3, "EEE", "EE2", "222"},
    {4, 4, "AAA", "AAB", "BBB"}, {4, 5, "EEE", "Q22", "222"}, {5, 1, "BBB", "B2B", "EEE"},
    {5, 2, "222", "EE2", "EEE"}, {5, 3, "BBB", "BBB", "AAA"}, {5, 4, "222", "Q22", "EEE"},
    {5, 5, "BBB", "AAB", "AAA"},
};

char Letter(TVEVConditionCombination Outcome) {
  switch (Outcome) {
    case TVEVConditionCombination::Empty: return 'E';
    case TVEVConditionCombination::KeepA: return 'A';
    case TVEVConditionCombination::KeepB: return 'B';
    case TVEVConditionCombination::Both: return '2';
    case TVEVConditionCombination::Equality: return 'Q';
  }
  return '?';
}

TEST(ConditionCombination, WholeTable) {
  constexpr int32_t Columns[3][2] = {{1, 1}, {2, 1}, {1, 2}};
  for (const TCombinationRow& Row : CombinationRows) {
    const char* Cells[3] = {Row.Below, Row.Equal, Row.Above};
    for (int Order = -1; Order <= 1; ++Order) {
      for (int C = 0; C < 3; ++C) {
        char Got = Letter(CombineConditions(Row.A, Columns[C][0], Row.B, Columns[C][1], Order));
        EXPECT_EQ(Got, Cells[Order + 1][C]) << "A " << int(Row.A) << " B " << int(Row.B) << " order " << Order
                                            << " columns " << Columns[C][0] << "/" << Columns[C][1];
      }
    }
  }
}

TEST(ConditionCombination, EqualityAgainstAWiderStrictBoundIsNotCompared) {
  TVEVScanSearchConditionArray Kept;
  ASSERT_TRUE(Kept.CombineIndexCondition(NameCondition(Equal, "K", 1), CompareKeys));
  bool Compared = false;
  auto Spy = [&](const TVEVScanSearchCondition&, const TVEVScanSearchCondition&, int32_t) {
    Compared = true;
    return 0;
  };
  ASSERT_TRUE(Kept.CombineIndexCondition(NameCondition(Less, "K", 2), Spy));
  EXPECT_FALSE(Compared);
  EXPECT_EQ(Kept.Count(), 2);
}

TEST(ConditionCombination, NameBoundsOnAOneColumnIndex) {
  struct TCase {
    uint8_t TypeA;
    const char* KeyA;
    uint8_t TypeB;
    const char* KeyB;
    bool Found;
    std::vector<uint8_t> KeptTypes;
  };
  const TCase Cases[] = {
      {GreaterOrEqual, "A", Less, "C", true, {GreaterOrEqual, Less}},
      {LessOrEqual, "K", GreaterOrEqual, "K", true, {Equal}},
      {Greater, "M", Less, "C", false, {}},
      {Less, "K", LessOrEqual, "K", true, {Less}},
      {LessOrEqual, "K", Less, "K", true, {LessOrEqual, Less}},
      {Greater, "C", GreaterOrEqual, "M", true, {GreaterOrEqual}},
  };
  for (const TCase& Case : Cases) {
    TVEVScanSearchConditionArray Kept;
    ASSERT_TRUE(Kept.CombineIndexCondition(NameCondition(Case.TypeA, Case.KeyA), CompareKeys));
    EXPECT_EQ(Kept.CombineIndexCondition(NameCondition(Case.TypeB, Case.KeyB), CompareKeys), Case.Found);
    if (!Case.Found) continue;
    std::vector<uint8_t> Types;
    for (int32_t I = 0; I < Kept.Count(); ++I) Types.push_back(Kept[I].ConditionType);
    EXPECT_EQ(Types, Case.KeptTypes) << Case.KeyA << " " << Case.KeyB;
  }
}

TEST(ConditionCombination, KeepingBReplacesAByACopyAndOtherIndexesAreLeftAlone) {
  TVEVScanSearchConditionArray Kept;
  TVEVScanSearchCondition Other = NameCondition(Equal, "Q");
  Other.IndexID = NameIndex + 1;
  Kept.AddCopy(Other);
  ASSERT_TRUE(Kept.CombineIndexCondition(NameCondition(Greater, "C"), CompareKeys));
  TVEVScanSearchCondition Narrower = NameCondition(GreaterOrEqual, "M");
  ASSERT_TRUE(Kept.CombineIndexCondition(Narrower, CompareKeys));
  ASSERT_EQ(Kept.Count(), 2);
  EXPECT_EQ(Kept[0].IndexID, NameIndex + 1);
  EXPECT_EQ(KeyOf(Kept[1]), "M");
  EXPECT_NE(Kept[1].KeyBuffer, Narrower.KeyBuffer);
  // A third bound is combined with the kept ones in turn.
  EXPECT_FALSE(Kept.CombineIndexCondition(NameCondition(Less, "D"), CompareKeys));
}

TEST(ConditionCombination, TwoBoundsMeetingInOneEqualityKeepWhatEitherStoodFor) {
  // A folded copy of a comparison meets a bound of its own (a range): the
  // equality is the range's as well, so it is no mere copy, and a plan that
  // uses it guarantees both comparisons.
  auto* First = reinterpret_cast<TVEVExprNode*>(0x10);
  auto* Second = reinterpret_cast<TVEVExprNode*>(0x20);
  TVEVScanSearchCondition Folded = NameCondition(LessOrEqual, "K");
  Folded.Folded = 1;
  Folded.Lists.Comparisons = {First};
  Folded.Lists.Expressions = {nullptr};
  TVEVScanSearchCondition Range = NameCondition(GreaterOrEqual, "K");
  Range.Lists.Comparisons = {Second};
  Range.Lists.Expressions = {nullptr};
  TVEVScanSearchConditionArray Kept;
  ASSERT_TRUE(Kept.CombineIndexCondition(Folded, CompareKeys));
  ASSERT_TRUE(Kept.CombineIndexCondition(Range, CompareKeys));
  ASSERT_EQ(Kept.Count(), 1);
  EXPECT_EQ(Kept[0].ConditionType, Equal);
  EXPECT_EQ(Kept[0].Folded, 0);
  EXPECT_EQ(Kept[0].Lists.Comparisons, (std::vector<TVEVExprNode*>{First, Second}));
}

}  // namespace
}  // namespace vev
