// Record search and filtering: ranges, key searches, filters, callbacks, distinct rows, and a model check of filtered navigation.
#include "engine/table/record_search.h"

#include <gtest/gtest.h>

#include "table/record_search_model.h"

namespace vev::test {
namespace {

class RecordSearchTest : public ::testing::Test {
 protected:
  RecordSearchTest() {
    const char* Names[] = {"Ann", "Bob", "Cor", "Dirk", "Els", "Mia", "Nel", "Zoe"};
    const char* Cities[] = {"Ede", "Gouda", "Ede", "Breda", "Gouda", "Ede", "Breda", "Ede"};
    for (int32_t I = 0; I < 8; ++I) T.Insert({I + 1, Names[I], Cities[I], 20 + I});
  }
  TSearchTable T{MemoryKind};
};

TEST_F(RecordSearchTest, RangeFromAInclusiveToCExclusive) {
  T.Insert({9, "A", "Ede", 50});
  T.Insert({10, "C", "Ede", 51});
  T.Cursor.CurrentIndexId = T.IndexId("BY_NAME");
  T.SetRange(T.Cursor.RangeStart, {-1, "A", "", -1}, 1, false);
  T.SetRange(T.Cursor.RangeEnd, {-1, "C", "", -1}, 1, true);
  T.Cursor.AtBOF = true;
  ASSERT_EQ(T.Table->GetRecord(&T.Cursor, grmNext), grOk);
  EXPECT_EQ(T.CurrentName(), "A");
  EXPECT_EQ(T.Walk(true), (std::vector<int32_t>{9, 1, 2}));
  EXPECT_EQ(T.Walk(false), (std::vector<int32_t>{9, 1, 2}));
  EXPECT_EQ(T.Table->GetRecordCount(&T.Cursor), 3);
  // A record outside the range is not one the cursor can stand on.
  T.Cursor.CurrentBookmark = {2, 0};  // "Cor"
  T.Cursor.AtBOF = T.Cursor.AtEOF = false;
  EXPECT_EQ(T.Table->GetRecord(&T.Cursor, grmCurrent), grNotFound);
}

TEST_F(RecordSearchTest, KeySearchWithoutAnIndexIsRefused) {
  T.Write({-1, "Bob", "", -1}, T.Cursor.Old.Data());
  ExpectError(20258, "No active index is set for Key search. Set Table.IndexName to the index on search fields.",
              [&] { T.Table->FindKey(&T.Cursor, T.Cursor.Old.Data()); });
}

TEST_F(RecordSearchTest, BoundsThatExcludeEachOtherFindNothingWithoutReadingARecord) {
  for (auto [First, Second] : {std::pair{"NAME > 'M' AND NAME < 'C'", ""},
                              std::pair{"NAME > 'M'", "NAME < 'C'"},
                              std::pair{"AGE = 21 AND AGE = 22", ""}}) {
    SCOPED_TRACE(std::string(First) + " / " + Second);
    T.Cursor.Filter = T.Condition(First);
    T.Cursor.SecondFilter = *Second ? T.Condition(Second) : nullptr;
    const int64_t Reads = T.Table->RecordReads;
    T.Cursor.AtBOF = true;
    T.Cursor.AtEOF = false;
    EXPECT_EQ(T.Table->GetRecord(&T.Cursor, grmNext), grAfterLast);
    EXPECT_EQ(T.Table->RecordReads, Reads);
  }
}

TEST_F(RecordSearchTest, FilterCallbackBuildsTheBitmapOfTheRecordsItAccepts) {
  int32_t Calls = 0;
  T.Cursor.FilterCallback = [&](TVEVCursor&, uint8_t*, const TVEVRecordID&) { return Calls++ % 2 == 0; };
  T.Table->RebuildRecordBitmap(&T.Cursor);
  TVEVRecordBitmap& Bitmap = *T.Cursor.RecordBitmap;
  EXPECT_EQ(Calls, 8);
  for (int32_t Position = 0; Position < 8; ++Position)
    EXPECT_EQ(Bitmap.Bits.GetBit(Position), Position % 2 == 0) << Position;
  EXPECT_EQ(T.Table->GetRecordCount(&T.Cursor), 4);
  // Moves and record numbers follow the bits without asking again.
  EXPECT_EQ(T.Walk(true), (std::vector<int32_t>{1, 3, 5, 7}));
  T.Table->SetRecNo(&T.Cursor, 3);
  EXPECT_EQ(T.CurrentID(), 5);
  EXPECT_EQ(T.Table->GetRecNo(&T.Cursor), 3);
  EXPECT_EQ(Calls, 8);
}

TEST_F(RecordSearchTest, AnEqualityOnThePrimaryKeyReadsOneRecord) {
  for (int32_t Round = 0; Round < 2; ++Round) {
    T.Insert({100 + Round, "Bob", "Ede", 30});
    T.Insert({200 + Round, "Bob", "Ede", 30});
  }
  // A key search on the primary index.
  T.Cursor.CurrentIndexId = T.IndexId("PK");
  T.Write({5, "", "", -1}, T.Cursor.Old.Data());
  int64_t Reads = T.Table->RecordReads;
  ASSERT_TRUE(T.Table->FindKey(&T.Cursor, T.Cursor.Old.Data()));
  EXPECT_EQ(T.CurrentName(), "Els");
  EXPECT_EQ(T.Table->RecordReads - Reads, 1);
  // A filter on it in natural order and in another index's order.
  for (const char* Order : {"", "BY_NAME"}) {
    SCOPED_TRACE(Order);
    T.Cursor.CurrentIndexId = *Order ? T.IndexId(Order) : -1;
    T.Cursor.Filter = T.Condition("ID = 201");
    T.Cursor.AtBOF = true;
    T.Cursor.AtEOF = false;
    Reads = T.Table->RecordReads;
    ASSERT_EQ(T.Table->GetRecord(&T.Cursor, grmNext), grOk);
    EXPECT_EQ(T.CurrentID(), 201);
    EXPECT_EQ(T.Table->RecordReads - Reads, 1);
  }
}

TEST_F(RecordSearchTest, ComparisonsTakenOutForAWalkAreBackAfterItAndAfterAnError) {
  // ID = 3 leaves the filter while the primary index walks; the rest of the
  // filter then fails on the record found.
  TVEVExpression* Failing = T.Condition("ID = 3 AND CAST(NAME AS INTEGER) > 0 AND AGE > 0");
  TVEVExpression* Passing = T.Condition("AGE > 0 AND ID = 3");
  for (TVEVExpression* Filter : {Passing, Failing}) {
    T.Cursor.Filter = Filter;
    T.Cursor.AtBOF = true;
    T.Cursor.AtEOF = false;
    if (Filter == Failing)
      EXPECT_THROW(T.Table->GetRecord(&T.Cursor, grmNext), EVEVException);
    else
      EXPECT_EQ(T.Table->GetRecord(&T.Cursor, grmNext), grOk);
    ASSERT_EQ(Filter->Root()->Children.size(), Filter == Failing ? 3u : 2u);
  }
  // Whole again: the same filter, evaluated on a record it rejects.
  T.Cursor.Filter = Passing;
  uint8_t* Other = T.Cursor.Old.Data();
  T.Write({4, "Dirk", "Breda", 23}, Other);
  T.Cursor.FilterRow.Record = Other;
  EXPECT_FALSE(Passing->IsTrue());
}

TEST_F(RecordSearchTest, DistinctRowsShowOneRecordPerGroup) {
  T.Cursor.CurrentIndexId = T.IndexId("BY_CITY_AGE");
  T.Cursor.DistinctColumnCount = 1;
  // Breda 23, 26; Ede 20, 22, 25, 27; Gouda 21, 24.
  EXPECT_EQ(T.Walk(true), (std::vector<int32_t>{4, 1, 2}));
  EXPECT_EQ(T.Walk(false), (std::vector<int32_t>{7, 8, 5}));
  EXPECT_EQ(T.Table->GetRecordCount(&T.Cursor), 3);
  EXPECT_EQ(T.Walk(true), (std::vector<int32_t>{4, 1, 2}));
}

TEST_F(RecordSearchTest, FilteredCursorsFollowChanges) {
  T.Cursor.Filter = T.Condition("CITY = 'Ede'");
  EXPECT_EQ(T.Table->GetRecordCount(&T.Cursor), 4);
  // An insert the filter accepts, and one it rejects, keep the bitmap in step.
  T.Insert({20, "Piet", "Ede", 40});
  T.Insert({21, "Jan", "Gouda", 40});
  EXPECT_FALSE(T.Cursor.RecordBitmap->IsStale());
  EXPECT_EQ(T.Walk(true), (std::vector<int32_t>{1, 3, 6, 8, 20}));
  // Deleting moves the cursor to the next record it sees, else the prior one.
  T.Table->SetRecNo(&T.Cursor, 2);
  ASSERT_EQ(T.CurrentID(), 3);
  ASSERT_TRUE(T.Table->DeleteRecord(&T.Cursor));
  EXPECT_EQ(T.CurrentID(), 6);
  T.Table->SetRecNo(&T.Cursor, 99);
  ASSERT_EQ(T.CurrentID(), 20);
  ASSERT_TRUE(T.Table->DeleteRecord(&T.Cursor));
  EXPECT_EQ(T.CurrentID(), 8);
  // An update that leaves the filter hides the record.
  T.Write({8, "Zoe", "Gouda", 27}, T.Cursor.CurrentRecord);
  ASSERT_TRUE(T.Table->UpdateRecord(&T.Cursor));
  EXPECT_EQ(T.Table->GetRecord(&T.Cursor, grmCurrent), grNotFound);
  EXPECT_EQ(T.Walk(true), (std::vector<int32_t>{1, 6}));
}

INSTANTIATE_TEST_SUITE_P(TableKinds, RecordSearchModel, ::testing::Values(MemoryKind, TemporaryKind),
                         [](const ::testing::TestParamInfo<TTableKind>& Info) { return Info.param.Name; });

}  // namespace
}  // namespace vev::test
