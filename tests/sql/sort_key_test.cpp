// Sort keys order as the value comparison does: every pair of a mixed sample, ascending and descending, with and without case.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/sql/sort_key.h"
#include "engine/value/value_compare.h"
#include "engine/value/variant.h"

namespace vev::test {
namespace {

// Key comparison can return any negative or positive number; reducing both sides to -1, 0 or 1
// lets the test compare signs, e.g. a compare result of 5 becomes 1.
int Sign(int Value) { return (Value > 0) - (Value < 0); }

// The folded comparison as -1, 0, 1.
int Expected(const TVEVVariant& A, const TVEVVariant& B, bool Descending, bool NoCase) {
  // Only the case flag varies with the sort key's NoCase; the two other flags stay false for every
  // pair.
  const int32_t Result = A.Compare(B, false, false, NoCase);
  // Any result other than equal or less counts as greater, so the expected order is always -1, 0
  // or 1.
  const int Order = Result == cmpEqual ? 0 : (Result == cmpLess ? -1 : 1);
  // Descending flips the sign, so a pair where A sorts before B expects 1 instead of -1.
  return Descending ? -Order : Order;
}

// Builds fourteen values of one type: string types take the fixed texts by index, numeric types
// take random numbers, and index 1 holds an extreme value for the types that have one.
std::vector<std::unique_ptr<TVEVVariant>> Sample(TBaseDataType Type, std::mt19937& Random) {
  std::vector<std::unique_ptr<TVEVVariant>> Values;
  const char* Texts[] = {"", "a", "A", "ab", "Ab", "abc", "b", "B", "\xE9t\xE9", "ete", "zz", "a-b", "a b", "Z"};
  for (int i = 0; i < 14; ++i) {
    auto Value = std::make_unique<TVEVVariant>(Type);
    // Random() % 2000 lies in 0..1999, so N runs from -1000 to 999. Random is shared across types,
    // so each type's values depend on the types sampled before it.
    const int64_t N = static_cast<int64_t>(Random() % 2000) - 1000;
    switch (Type) {
      case bdtString: Value->SetAsString(Texts[i]); break;
      case bdtWideString: Value->SetAsString(Texts[i]); break;
      case bdtInteger: Value->SetAsInteger(static_cast<int32_t>(i == 1 ? INT32_MIN : N)); break;
      // Multiplying by 1000000007 spreads the values; at most about 1000 * 1000000007, which fits
      // in int64.
      case bdtLargeInt: Value->SetAsLargeInt(i == 1 ? INT64_MIN : N * 1000000007LL); break;
      // N + 1000 lies in 0..1999, which fits a uint16; index 1 takes 65535, the top of the range.
      case bdtWord: Value->SetAsWord(static_cast<uint16_t>(i == 1 ? 65535 : N + 1000)); break;
      // Index 1 is negative zero, which must order like zero; dividing by 7 gives values with
      // fractions.
      case bdtFloat: Value->SetAsFloat(i == 1 ? -0.0 : static_cast<double>(N) / 7.0); break;
      case bdtSmallInt: Value->SetAsSmallInt(static_cast<int16_t>(N)); break;
      default: break;
    }
    // String types keep all fourteen texts; the other types lose their first value to null, so
    // null is also ordered against every other value.
    if (i == 0 && Type != bdtString && Type != bdtWideString) Value->SetNull();
    Values.push_back(std::move(Value));
  }
  return Values;
}

TEST(SortKeys, OrderAsTheValueComparison) {
  // A fixed seed gives the same samples on every run, so a failure can be repeated.
  std::mt19937 Random(5);
  for (TBaseDataType Type : {bdtString, bdtWideString, bdtInteger, bdtLargeInt, bdtWord, bdtFloat, bdtSmallInt}) {
    ASSERT_TRUE(SortKeySupports(Type));
    const auto Values = Sample(Type, Random);
    // Every ordered pair, including a value with itself, under all four flag settings: 14 * 14 * 4
    // = 784 checks per type.
    for (bool Descending : {false, true})
      for (bool NoCase : {false, true})
        for (const auto& A : Values)
          for (const auto& B : Values) {
            // The keys start empty for each pair because AppendSortKey adds to the string it is
            // given.
            std::string KeyA, KeyB;
            ASSERT_TRUE(AppendSortKey(*A, Descending, NoCase, KeyA));
            ASSERT_TRUE(AppendSortKey(*B, Descending, NoCase, KeyB));
            EXPECT_EQ(Sign(KeyA.compare(KeyB)), Expected(*A, *B, Descending, NoCase))
                << "type " << int(Type) << " '" << A->AsString() << "' vs '" << B->AsString() << "' desc "
                << Descending << " nocase " << NoCase;
          }
  }
  // A blob has no sort key: AppendSortKey must report failure instead of producing a key.
  TVEVVariant Blob(bdtBlob);
  std::string Key;
  EXPECT_FALSE(AppendSortKey(Blob, false, false, Key));
}

}  // namespace
}  // namespace vev::test
