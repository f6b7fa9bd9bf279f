// The sorted page list: ordering, errors, least-recently-used lookup, stepwise capacity, and the page header format.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "engine/page/page_controller.h"
#include "engine/page/page_manager.h"
#include "engine/page/sorted_page_list.h"
#include "support/error_code.h"
#include "support/hex_bytes.h"

namespace vev {
namespace {

using test::ErrorCodeOf;

// The smallest manager that gives pages their geometry.
class TGeometryOnly : public TVEVPageManager {
 public:
  // 128 is the page size given to the manager; the header test below finds 88 data bytes after a
  // 40-byte header, and 128 - 40 = 88.
  TGeometryOnly() : TVEVPageManager(128) {}
  // Nothing stands behind it: allocation gives -1, reads report false, and frees and writes do
  // nothing, so its pages have geometry but no backing.
  int32_t AllocatePage(TVEVPage&) override { return -1; }
  void FreePage(int32_t) override {}
  bool ReadPage(TVEVPage&) override { return false; }
  void WritePage(TVEVPage&) override {}
};

class SortedPageList : public ::testing::Test {
 protected:
  std::unique_ptr<TVEVPage> NewPage(int32_t PageNo) { return std::make_unique<TVEVPage>(&Manager, PageNo, 0); }
  TGeometryOnly Manager;
  TVEVSortedPageList List;
};

TEST_F(SortedPageList, KeepsPagesInAscendingOrder) {
  for (int32_t PageNo : {7, 3, 11, 5}) List.Add(NewPage(PageNo));
  std::vector<int32_t> Order;
  for (int32_t i = 0; i < List.Count(); ++i) Order.push_back(List.At(i)->PageNo);
  EXPECT_EQ(Order, (std::vector<int32_t>{3, 5, 7, 11}));
  // IndexOf gives the position in sorted order (7 follows 3 and 5, so 2) and -1 for a number not
  // held.
  EXPECT_EQ(List.IndexOf(7), 2);
  EXPECT_EQ(List.IndexOf(6), -1);
  EXPECT_EQ(List.Find(11)->OwnerList, &List);
  EXPECT_EQ(List.Find(4), nullptr);
  // Delete hands ownership back to the caller and clears OwnerList, so the removed page no longer
  // points at the list.
  std::unique_ptr<TVEVPage> Removed = List.Delete(5);
  EXPECT_EQ(Removed->PageNo, 5);
  EXPECT_EQ(Removed->OwnerList, nullptr);
  EXPECT_EQ(List.Count(), 3);
}

TEST_F(SortedPageList, ReportsMissingEntries) {
  // An empty list fails with 20165, apart from the 20166 of a missing key in a list that has
  // entries.
  EXPECT_EQ(ErrorCodeOf([&] { List.Delete(1); }), 20165);
  List.Add(NewPage(1));
  EXPECT_EQ(test::ErrorMessageOf([&] { List.Delete(2); }),
            "TSortedPageList.Delete - element not found, key = 2, itemCount = 1 - Native error: 20166");
  // Stranger carries the held page's number but is an object the list never took, and Touch
  // refuses it, so a matching number alone does not pass.
  TVEVPage Stranger(&Manager, 1, 0);
  EXPECT_EQ(ErrorCodeOf([&] { List.Touch(&Stranger); }), 20167);
}

TEST_F(SortedPageList, LeastRecentlyUsedFollowsAddAndTouch) {
  EXPECT_EQ(List.FindLeastRecentlyUsed(), nullptr);
  TVEVPage* First = List.Add(NewPage(10));
  TVEVPage* Second = List.Add(NewPage(2));
  List.Add(NewPage(30));
  // Least recently used follows the order of Add, not page number: page 10 was added first
  // although page 2 is lower.
  EXPECT_EQ(List.FindLeastRecentlyUsed(), First);
  List.Touch(First);
  EXPECT_EQ(List.FindLeastRecentlyUsed(), Second);
}

TEST_F(SortedPageList, OrderAndLeastRecentlyUsedFollowAModelUnderRandomChanges) {
  std::map<int32_t, int64_t> Stamps;  // page number -> last use, as a plain model
  int64_t Clock = 0;
  std::mt19937 Random(5);
  for (int32_t Step = 0; Step < 4000; ++Step) {
    const int32_t PageNo = static_cast<int32_t>(Random() % 60);
    const bool Held = Stamps.count(PageNo) != 0;
    // Outcomes 0 and 3 add, 1 and 4 touch, 2 and 5 fall to the default and delete, and 6 takes the
    // lowest pages: about two sevenths each, one seventh for TakeFirst.
    switch (Random() % 7) {
      case 6: {
        // The lowest pages leave together, in ascending order.
        const auto Number = static_cast<int32_t>(std::min<size_t>(Random() % 4, Stamps.size()));
        std::vector<int32_t> Taken, Expected;
        for (const std::unique_ptr<TVEVPage>& Page : List.TakeFirst(Number)) {
          Taken.push_back(Page->PageNo);
          ASSERT_EQ(Page->OwnerList, nullptr);
        }
        for (int32_t i = 0; i < Number; ++i) {
          Expected.push_back(Stamps.begin()->first);
          Stamps.erase(Stamps.begin());
        }
        ASSERT_EQ(Taken, Expected) << "step " << Step;
        ASSERT_EQ(List.Count(), static_cast<int32_t>(Stamps.size()));
        break;
      }
      case 0:
      case 3:
        if (Held) break;
        List.Add(NewPage(PageNo));
        // The clock rises on every add and touch, so no two stamps are equal and the model's
        // oldest page is unique.
        Stamps[PageNo] = ++Clock;
        break;
      case 1:
      case 4:
        if (!Held) break;
        List.Touch(List.Find(PageNo));
        Stamps[PageNo] = ++Clock;
        break;
      default:
        if (!Held) break;
        List.Delete(PageNo);
        Stamps.erase(PageNo);
    }
    TVEVPage* Oldest = List.FindLeastRecentlyUsed();
    if (Stamps.empty()) {
      ASSERT_EQ(Oldest, nullptr);
      continue;
    }
    auto Expected = std::min_element(Stamps.begin(), Stamps.end(),
                                     [](const auto& L, const auto& R) { return L.second < R.second; });
    ASSERT_NE(Oldest, nullptr);
    ASSERT_EQ(Oldest->PageNo, Expected->first) << "step " << Step;
  }
  List.Clear();
  EXPECT_EQ(List.FindLeastRecentlyUsed(), nullptr);
  List.Add(NewPage(3));
  EXPECT_EQ(List.FindLeastRecentlyUsed()->PageNo, 3);
}

TEST_F(SortedPageList, CapacityGrowsInDoublingStepsAndShrinksToTheCount) {
  std::vector<int64_t> Capacities;
  for (int32_t PageNo = 0; PageNo < 14001; ++PageNo) {
    int64_t Before = List.Capacity();
    List.Add(NewPage(PageNo));
    if (List.Capacity() != Before) Capacities.push_back(List.Capacity());
  }
  // The capacity rises by 2000, 4000, 8000 and then 10000; adding the 14001st page is what passes
  // 14000 and reaches 24000.
  EXPECT_EQ(Capacities, (std::vector<int64_t>{2000, 6000, 14000, 24000}));
  // Cut to the count whenever more slots are free than the shrink step (1000, doubling).
  Capacities.clear();
  for (int32_t PageNo = 14000; PageNo >= 10; --PageNo) {
    int64_t Before = List.Capacity();
    List.Delete(PageNo);
    if (List.Capacity() != Before) Capacities.push_back(List.Capacity());
  }
  // With 24000 slots: deleting page 14000 leaves 14000 held and 10000 free, over 1000, so cut to
  // 14000 and the step becomes 2000; at 11999 held 2001 are free, cut, step 4000; at 7998 held
  // 4001 are free, cut, step 8000, which the final 10 pages never exceed.
  EXPECT_EQ(Capacities, (std::vector<int64_t>{14000, 11999, 7998}));
  List.Clear();
  EXPECT_EQ(List.Capacity(), 0);
  EXPECT_EQ(List.Count(), 0);
}

TEST(PageHeader, InitialisedHeaderHasItsExactBytes) {
  TGeometryOnly Manager;
  TVEVPage Page(&Manager, 4, 0);
  Page.AllocateBuffer();
  EXPECT_EQ(test::ToHex(Page.Buffer, PageHeaderSize),
            "56455650"  // "VEVP"
            "00000000"  // PageVersion
            "0000"      // PageType
            "FFFFFFFF"  // NextPageNo
            "00000000"  // DataCRC
            "0000"      // reserved, StoredPlain
            "00" "00"   // CipherId, reserved
            "FFFFFFFF"  // ObjectID
            "FFFFFFFF"  // reserved
            "0000"
            "0000000000000000");
  Page.SetPageVersion(0x01020304);
  Page.SetPageType(ptTableIndex);
  Page.SetNextPageNo(77);
  Page.SetDataCRC(0xCA6598D0);
  Page.SetCipherId(6);
  Page.SetObjectID(-5);
  // Multi-byte fields are little-endian: 0x01020304 appears as 04030201, 77 as 4D000000, the CRC
  // as D09865CA, and -5 as FBFFFFFF in two's complement.
  EXPECT_EQ(test::ToHex(Page.Buffer + 4, 22), "040302010C004D000000D09865CA" "0000" "06" "00" "FBFFFFFF");
  EXPECT_EQ(Page.PageVersion(), 0x01020304);
  EXPECT_EQ(Page.PageType(), ptTableIndex);
  EXPECT_EQ(Page.NextPageNo(), 77);
  EXPECT_EQ(Page.DataCRC(), 0xCA6598D0u);
  EXPECT_EQ(Page.CipherId(), 6);
  EXPECT_EQ(Page.ObjectID(), -5);
  EXPECT_EQ(Page.GetData(), Page.Buffer + 40);
  EXPECT_EQ(Page.DataSize(), 88);
}

TEST(PageHeader, TypeNamesAndChecks) {
  EXPECT_EQ(PageTypeName(ptPFS), "PFS Page");
  EXPECT_EQ(PageTypeName(ptTableIndex), "TableIndex Page");
  EXPECT_EQ(ErrorCodeOf([] { PageTypeName(13); }), 30382);
  EXPECT_EQ(ErrorCodeOf([] { CheckPageType(ptEAM, ptEAM, 30423); }), 0);
  EXPECT_EQ(test::ErrorMessageOf([] { CheckPageType(ptUnknown, ptPFS, 30424); }),
            "Wrong page type. Found 'Unknown Page', but expecting: 'PFS Page' - Native error: 30424");
  // A type with no name still fails with the caller's code, 30424, not with the 30382 of
  // PageTypeName.
  EXPECT_EQ(ErrorCodeOf([] { CheckPageType(999, ptPFS, 30424); }), 30424);
}

TEST(PageBuffer, GrowsOnlyAnExistingBufferAndNeverShrinks) {
  TGeometryOnly Manager;
  TVEVPage Page(&Manager, 1, 0);
  // Growing needs a buffer first (20038), and a size below the current 128 is refused (20039).
  EXPECT_EQ(ErrorCodeOf([&] { Page.GrowBuffer(256); }), 20038);
  Page.AllocateBuffer();
  Page.GetData()[0] = 42;
  EXPECT_EQ(ErrorCodeOf([&] { Page.GrowBuffer(127); }), 20039);
  TVEVPageController Controller(&Page);
  Controller.GrowBuffer(256);
  Controller.SetIsDirty(true);
  EXPECT_TRUE(Page.IsDirty);
  EXPECT_EQ(Controller.GetData()[0], 42);
  // DataSize stays 88 after the buffer reaches 256, so it follows the page geometry, not the
  // buffer length.
  EXPECT_EQ(Controller.DataSize(), 88);
  // An epoch reads as unset until SetSessionEpoch stores one, and a negative session number reads
  // as unset too.
  EXPECT_EQ(Page.GetSessionEpoch(3).Set, false);
  Page.SetSessionEpoch(3, 9);
  EXPECT_EQ(Page.GetSessionEpoch(3).Epoch, 9);
  EXPECT_EQ(Page.GetSessionEpoch(-2).Set, false);
}

}  // namespace
}  // namespace vev
