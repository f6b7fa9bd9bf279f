// Page-index trees: per-page values, room search, record numbering and the record count check.
#include <gtest/gtest.h>

#include <map>

#include "engine/index/btree_page_index.h"
#include "engine/page/memory_page_manager.h"
#include "support/error_code.h"

namespace vev {
namespace {

using test::ErrorCodeOf;
using test::ErrorMessageOf;

// Session number passed to every call; the page manager keeps uncommitted page changes under it
// until Pages.Commit(Session).
constexpr int32_t Session = 3;

// Each test gets a fresh page manager and an index created in the constructor, so every test
// starts from an empty tree.
class RecordPageIndexTest : public ::testing::Test {
 protected:
  // Small pages (eight entries a leaf) so that a few hundred pages make a tree of several levels.
  RecordPageIndexTest() : Pages(66), Index(Pages, 4) { Index.CreateIndex(Session); }

  // A 66-byte data area fits the eight leaf entries named above: an 18-byte header plus eight
  // entries of a 4-byte page number and a 2-byte value (18 + 8 x 6 = 66).
  TVEVMemoryPageManager Pages;
  // Declared after Pages, so Pages is constructed first and the index is handed a live manager.
  TVEVBTreeRecordPageIndex Index;
};

TEST_F(RecordPageIndexTest, RecordsAreNumberedInPageOrder) {
  // Each page's value is its record count here: page 5 holds 3 records, page 2 holds 4 and page 9
  // holds 1, 8 in all.
  Index.AddPage(Session, 5, 3);
  Index.AddPage(Session, 2, 4);
  Index.AddPage(Session, 9, 1);
  struct TCase {
    int64_t RecordNo;
    int32_t PageNo, Ordinal;
  };
  // Records are counted from 1 in page-number order: page 2 holds records 1..4 (ordinals 0..3),
  // page 5 records 5..7, page 9 record 8.
  for (TCase Case : {TCase{1, 2, 0}, TCase{4, 2, 3}, TCase{5, 5, 0}, TCase{7, 5, 2}, TCase{8, 9, 0}}) {
    int32_t PageNo = -1, Ordinal = -1;
    Index.LocateRecord(Session, Case.RecordNo, PageNo, Ordinal);
    EXPECT_EQ(PageNo, Case.PageNo) << Case.RecordNo;
    EXPECT_EQ(Ordinal, Case.Ordinal) << Case.RecordNo;
  }
  int32_t PageNo, Ordinal;
  // Record 9 is one past the count of 8.
  EXPECT_EQ(ErrorMessageOf([&] { Index.LocateRecord(Session, 9, PageNo, Ordinal); }),
            "Cannot set RecNo greater than RecordCount - Native error: 20113");
  // Page 9 comes after 4 + 3 = 7 records; page 2, the lowest, after none.
  EXPECT_EQ(Index.RecordsBeforePage(Session, 9), 7);
  EXPECT_EQ(Index.RecordsBeforePage(Session, 2), 0);
  EXPECT_EQ(Index.RecordCount(Session), 8);
  // The check passes only when the given count matches the index's own; on a mismatch the message
  // carries both numbers.
  EXPECT_NO_THROW(Index.CheckRecordCount(Session, 8));
  EXPECT_EQ(ErrorMessageOf([&] { Index.CheckRecordCount(Session, 10); }),
            "Invalid table RecordPageIndex or MostUpdated. RecordPageIndex.RecordCount=8, "
            "MostUpdated.RecordCount=10 - Native error: 20292");
}

TEST_F(RecordPageIndexTest, ValuesChangeAndPagesComeAndGo) {
  Index.AddPage(Session, 2, 4);
  Index.AddPage(Session, 5, 4);
  // Both pages hold 4, and a page at 4 has no room for one more record, so no page is found.
  EXPECT_EQ(Index.FindPageWithRoom(Session, 1), -1);
  Index.SetPageValue(Session, 5, 3);
  EXPECT_EQ(Index.GetPageValue(Session, 5), 3);
  EXPECT_EQ(Index.FindPageWithRoom(Session, 1), 5);
  // Adding a page already listed fails with 20106; removing an unlisted page fails with 20105 and
  // setting its value with 20104.
  EXPECT_EQ(ErrorCodeOf([&] { Index.AddPage(Session, 5, 1); }), 20106);
  Index.RemovePage(Session, 5);
  EXPECT_EQ(ErrorCodeOf([&] { Index.RemovePage(Session, 5); }), 20105);
  EXPECT_EQ(ErrorCodeOf([&] { Index.SetPageValue(Session, 5, 1); }), 20104);
  // Page 2 is still at 4, so no page with room remains.
  EXPECT_EQ(Index.FindPageWithRoom(Session, 1), -1);
}

TEST_F(RecordPageIndexTest, NeighboursAndRoomFromAStartPage) {
  // Enough pages for several leaves; every fifth page has room.
  for (int32_t PageNo = 10; PageNo < 400; PageNo += 3)
    Index.AddPage(Session, PageNo, static_cast<uint16_t>(PageNo % 5 == 0 ? 2 : 4));
  // From is the start page; RoomAt, After and Before are the expected results of the three
  // searches, -1 for none.
  struct TCase {
    int32_t From, RoomAt, After, Before;
  };
  // Listed: 10, 13, 16 ... 397; with room: 10, 25, 40 ... 385.
  for (TCase Case : {TCase{INT32_MIN, 10, 10, -1}, TCase{10, 10, 13, -1}, TCase{11, 25, 13, 10},
                     TCase{26, 40, 28, 25}, TCase{386, -1, 388, 385}, TCase{397, -1, -1, 394},
                     TCase{1000, -1, -1, 397}}) {
    // The room search starts at From itself (From 10 finds 10) and goes upward; nothing at or
    // above 386 has room, since 400 is not listed.
    EXPECT_EQ(Index.FindPageWithRoom(Session, 1, Case.From), Case.RoomAt) << Case.From;
    int32_t Found = -1;
    uint16_t Value = 0;
    // PageAfter and PageBefore skip From itself: from 10 they give 13 and nothing.
    EXPECT_EQ(Index.PageAfter(Session, Case.From, Found, Value) ? Found : -1, Case.After) << Case.From;
    EXPECT_EQ(Index.PageBefore(Session, Case.From, Found, Value) ? Found : -1, Case.Before) << Case.From;
  }
  uint16_t Value = 0;
  EXPECT_TRUE(Index.FindPage(Session, 25, Value));
  EXPECT_EQ(Value, 2);
  EXPECT_FALSE(Index.FindPage(Session, 26, Value));
}

TEST_F(RecordPageIndexTest, ManyPagesStepBothWaysAndEmpty) {
  std::map<int32_t, uint16_t> Model;
  for (int32_t i = 0; i < 400; ++i) {
    // 401 is prime, so i * 37 mod 401 for i below 400 hits 400 distinct pages in scattered order;
    // only page 364 (400 x 37 mod 401) is never added.
    int32_t PageNo = (i * 37) % 401;
    Model[PageNo] = static_cast<uint16_t>(i % 5);
    Index.AddPage(Session, PageNo, static_cast<uint16_t>(i % 5));
  }
  // Model.erase returns 0 for pages not present, so RemovePage is called only for listed pages.
  for (int32_t PageNo = 0; PageNo < 401; PageNo += 3)
    if (Model.erase(PageNo)) Index.RemovePage(Session, PageNo);
  ASSERT_NO_THROW(Index.Tree(Session).CheckIntegrity());
  std::map<int32_t, uint16_t> Forward, Backward;
  TVEVKeyPath Path;
  int32_t PageNo;
  uint16_t Value;
  // Path carries the position from one call to the next; the walk ends when a call returns false.
  for (bool Ok = Index.FirstPage(Session, Path, PageNo, Value); Ok; Ok = Index.NextPage(Session, Path, PageNo, Value))
    Forward[PageNo] = Value;
  for (bool Ok = Index.LastPage(Session, Path, PageNo, Value); Ok; Ok = Index.PriorPage(Session, Path, PageNo, Value))
    Backward[PageNo] = Value;
  EXPECT_EQ(Forward, Model);
  EXPECT_EQ(Backward, Model);
  // Emptying keeps the root page under its number, while dropping frees it: afterwards AddPage
  // fails with 20102 and, once committed, no page is in use.
  int32_t Root = Index.RootPageNo;
  Index.EmptyIndex(Session);
  EXPECT_EQ(Index.RootPageNo, Root);
  EXPECT_FALSE(Index.FirstPage(Session, Path, PageNo, Value));
  Index.DropIndex(Session);
  EXPECT_EQ(ErrorMessageOf([&] { Index.AddPage(Session, 1, 1); }), "Invalid page number - Native error: 20102");
  Pages.Commit(Session);
  EXPECT_EQ(Pages.UsedCount, 0);
}

TEST(BlobPageIndexTest, RoomLeavesTwoBytesOfThePage) {
  TVEVMemoryPageManager Pages;
  TVEVBTreeBlobPageIndex Index(Pages);
  Index.CreateIndex(Session);
  // For blob pages the value is the bytes already used on the page rather than a record count.
  Index.AddPage(Session, 7, 4000);
  // 4000 + 93 < 4096 - 2, 4000 + 94 is not.
  EXPECT_EQ(Index.FindPageWithRoom(Session, 93), 7);
  EXPECT_EQ(Index.FindPageWithRoom(Session, 94), -1);
}

}  // namespace
}  // namespace vev
