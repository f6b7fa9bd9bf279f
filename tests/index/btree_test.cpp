// B-trees in memory pages: a model-based run of random inserts and deletes, splits, merges, stepping, nearest search and positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/byte_coding.h"
#include "engine/index/btree.h"
#include "engine/page/memory_page_manager.h"
#include "support/error_code.h"

namespace vev {
namespace {

using test::ErrorCodeOf;
using TEntry = std::pair<int32_t, int32_t>;

constexpr int32_t Session = 1;

// Keys and entry data are signed 32-bit numbers; data breaks ties numerically.
class TIntKeyRef : public TVEVBTreeKeyRef {
 public:
  int32_t KeySize() const override { return 4; }
  int32_t DataSize() const override { return 4; }
  int32_t CompareKeys(const uint8_t* Left, const uint8_t*, const uint8_t* Right, const uint8_t*) override {
    return Order(DecodeI32(Left), DecodeI32(Right));
  }
  int32_t CompareData(const uint8_t* Left, const uint8_t* Right) const override {
    return Order(DecodeI32(Left), DecodeI32(Right));
  }

 private:
  static int32_t Order(int32_t L, int32_t R) { return L < R ? -1 : (L > R ? 1 : 0); }
};

struct TBytes {
  uint8_t Key[4];
  uint8_t Data[4];
  explicit TBytes(TEntry Entry) {
    EncodeI32(Key, Entry.first);
    EncodeI32(Data, Entry.second);
  }
};

class BTreeTest : public ::testing::Test {
 protected:
  // A data area of 18 + 4 x 8 bytes holds four entries per page, so small
  // runs already build trees of several levels.
  explicit BTreeTest(uint16_t DataSize = 50) : Pages(DataSize) {
    Root = TVEVBTree::CreateRoot(Pages, KeyRef, Session);
  }

  TVEVBTree Tree() { return TVEVBTree(Pages, KeyRef, Session, Root); }

  void Insert(TEntry Entry) {
    TBytes B(Entry);
    TVEVKeyPath Path;
    Tree().InsertEntry(B.Key, B.Data, Path);
    EXPECT_EQ(Read(Path), Entry);
  }
  bool Delete(TEntry Entry) {
    TBytes B(Entry);
    TVEVKeyPath Path;
    return Tree().DeleteEntry(B.Key, B.Data, Path);
  }
  TEntry Read(const TVEVKeyPath& Path) {
    uint8_t Key[4], Data[4];
    Tree().ReadEntry(Path, Key, Data);
    return {DecodeI32(Key), DecodeI32(Data)};
  }
  std::vector<TEntry> Forward() {
    std::vector<TEntry> Result;
    TVEVKeyPath Path;
    TVEVBTree T = Tree();
    for (bool Ok = T.GoFirst(Path); Ok; Ok = T.GoNext(Path)) Result.push_back(Read(Path));
    return Result;
  }
  std::vector<TEntry> Backward() {
    std::vector<TEntry> Result;
    TVEVKeyPath Path;
    TVEVBTree T = Tree();
    for (bool Ok = T.GoLast(Path); Ok; Ok = T.GoPrior(Path)) Result.push_back(Read(Path));
    std::reverse(Result.begin(), Result.end());
    return Result;
  }
  // The entry FindNearest reaches, or {-1, -1} when it reports none.
  TEntry Nearest(bool Forward, uint8_t Type, int32_t Key) {
    uint8_t Bytes[4];
    EncodeI32(Bytes, Key);
    TVEVKeyPath Path;
    return Tree().FindNearest(Forward, Path, Type, Bytes) ? Read(Path) : TEntry{-1, -1};
  }

  TIntKeyRef KeyRef;
  TVEVMemoryPageManager Pages;
  int32_t Root;
};

// What FindNearest must reach, worked out on the sorted model.
TEntry ModelNearest(const std::multiset<TEntry>& Model, bool Forward, uint8_t Type, int32_t Key) {
  auto Qualifies = [&](const TEntry& E) {
    switch (Type) {
      case 1: return E.first == Key;
      case 2: return E.first < Key;
      case 3: return E.first > Key;
      case 4: return E.first <= Key;
      default: return E.first >= Key;
    }
  };
  if (Forward) {
    for (const TEntry& E : Model)
      if (Qualifies(E)) return E;
  } else {
    for (auto It = Model.rbegin(); It != Model.rend(); ++It)
      if (Qualifies(*It)) return *It;
  }
  return {-1, -1};
}

TEST_F(BTreeTest, RandomInsertsAndDeletesMatchAModel) {
  std::mt19937 Random(20261212);
  std::multiset<TEntry> Model;
  // A tiny cache: committed pages are read back from the store again and again.
  Pages.SetMaxCachedPages(4);
  constexpr int Operations = 100000;
  constexpr int Batch = 2000;
  for (int Op = 1; Op <= Operations; ++Op) {
    // Inserts outweigh deletes early on so the tree grows several levels,
    // then the balance tips so that it shrinks again through merges.
    bool Growing = Op < Operations / 2;
    bool DoInsert = Model.empty() || Random() % 100 < (Growing ? 60u : 40u);
    if (DoInsert) {
      TEntry Entry{static_cast<int32_t>(Random() % 3000) - 1500, static_cast<int32_t>(Random() % 40)};
      Insert(Entry);
      Model.insert(Entry);
    } else if (Random() % 10 == 0) {
      // An entry that is not there: same key as an existing one, other data.
      TEntry Missing{static_cast<int32_t>(Random() % 3000) - 1500, 1000};
      ASSERT_FALSE(Delete(Missing));
    } else {
      auto It = Model.begin();
      std::advance(It, static_cast<long>(Random() % Model.size()));
      ASSERT_TRUE(Delete(*It));
      Model.erase(It);
    }
    if (Op % Batch != 0) continue;
    SCOPED_TRACE(Op);
    ASSERT_NO_THROW(Tree().CheckIntegrity());
    std::vector<TEntry> Expected(Model.begin(), Model.end());
    ASSERT_EQ(Forward(), Expected);
    ASSERT_EQ(Backward(), Expected);
    ASSERT_EQ(Tree().CountEntries(), static_cast<int64_t>(Model.size()));
    for (int Probe = 0; Probe < 20; ++Probe) {
      int32_t Key = static_cast<int32_t>(Random() % 3200) - 1600;
      for (uint8_t Type = 1; Type <= 5; ++Type)
        for (bool Direction : {true, false})
          ASSERT_EQ(Nearest(Direction, Type, Key), ModelNearest(Model, Direction, Type, Key))
              << "type " << int(Type) << " key " << Key << " forward " << Direction;
    }
    // Half of the batches are committed, so the committed store and the
    // session's own copies both take part.
    if (Op % (2 * Batch) == 0) Pages.Commit(Session);
  }
  EXPECT_GT(Tree().Height(), 1);
}

// Committed pages that are not cached are read from the page store without
// a copy; a session's uncommitted changes must still be what it reads.
TEST_F(BTreeTest, ReadsWithoutACacheSeeCommittedPagesAndTheSessionsOwnChanges) {
  std::multiset<TEntry> Model;
  for (int32_t i = 0; i < 120; ++i) {
    TEntry Entry{(i * 37) % 50, i};
    Insert(Entry);
    Model.insert(Entry);
  }
  Pages.SetMaxCachedPages(0);
  Pages.Commit(Session);
  ASSERT_EQ(Pages.CachedPages.Count(), 0);
  const std::vector<TEntry> Committed(Model.begin(), Model.end());
  EXPECT_EQ(Forward(), Committed);
  EXPECT_EQ(Backward(), Committed);
  for (int32_t Key : {-1, 0, 17, 49, 50})
    for (uint8_t Type = 1; Type <= 5; ++Type)
      for (bool Ahead : {true, false})
        EXPECT_EQ(Nearest(Ahead, Type, Key), ModelNearest(Model, Ahead, Type, Key))
            << Key << " " << int(Type) << " " << Ahead;
  // Uncommitted changes: this session reads them, another one the committed tree.
  for (int32_t i = 0; i < 40; ++i) {
    ASSERT_TRUE(Delete({(i * 37) % 50, i}));
    Model.erase(Model.find({(i * 37) % 50, i}));
    Insert({100 + i, i});
    Model.insert({100 + i, i});
  }
  EXPECT_EQ(Forward(), std::vector<TEntry>(Model.begin(), Model.end()));
  EXPECT_EQ(Backward(), std::vector<TEntry>(Model.begin(), Model.end()));
  std::vector<TEntry> SeenByOther;
  TVEVBTree Other(Pages, KeyRef, Session + 1, Root);
  TVEVKeyPath Path;
  for (bool Ok = Other.GoFirst(Path); Ok; Ok = Other.GoNext(Path)) {
    uint8_t Key[4], Data[4];
    Other.ReadEntry(Path, Key, Data);
    SeenByOther.push_back({DecodeI32(Key), DecodeI32(Data)});
  }
  EXPECT_EQ(SeenByOther, Committed);
  Pages.Commit(Session);
  EXPECT_NO_THROW(Tree().CheckIntegrity());
  EXPECT_EQ(Forward(), std::vector<TEntry>(Model.begin(), Model.end()));
}

TEST_F(BTreeTest, EqualKeysAreOrderedByEntryData) {
  Insert({7, 5});
  Insert({7, 3});
  Insert({6, 9});
  EXPECT_EQ(Forward(), (std::vector<TEntry>{{6, 9}, {7, 3}, {7, 5}}));
}

TEST_F(BTreeTest, ManyDuplicatesAcrossPagesAreFoundAndDeletedByData) {
  // Every separator equals the key: only the subtrees' first entries can
  // tell where an entry goes.
  std::vector<int32_t> Data(300);
  for (int32_t i = 0; i < 300; ++i) Data[static_cast<size_t>(i)] = i;
  std::shuffle(Data.begin(), Data.end(), std::mt19937(7));
  for (int32_t D : Data) Insert({42, D});
  ASSERT_NO_THROW(Tree().CheckIntegrity());
  TBytes B({42, 150});
  TVEVKeyPath Path;
  ASSERT_TRUE(Tree().FindEntry(B.Key, B.Data, Path));
  EXPECT_EQ(Read(Path), (TEntry{42, 150}));
  for (int32_t D : Data) ASSERT_TRUE(Delete({42, D})) << D;
  EXPECT_EQ(Tree().CountEntries(), 0);
}

TEST_F(BTreeTest, DeletingEverythingLeavesAnEmptyRootLeafInPlace) {
  for (int32_t i = 0; i < 200; ++i) Insert({i, 0});
  ASSERT_GE(Tree().Height(), 3);
  for (int32_t i = 0; i < 200; ++i) ASSERT_TRUE(Delete({i, 0}));
  EXPECT_EQ(Tree().Height(), 1);
  EXPECT_TRUE(Forward().empty());
  TVEVKeyPath Path;
  EXPECT_FALSE(Tree().GoLast(Path));
  Pages.Commit(Session);
  // Only the root remains allocated, under its original number.
  EXPECT_EQ(Pages.UsedCount, 1);
  EXPECT_TRUE(Pages.AllocMap.GetBit(Root));
}

TEST_F(BTreeTest, FreeTreeKeepsOrReleasesTheRoot) {
  for (int32_t i = 0; i < 100; ++i) Insert({i, i});
  Tree().FreeTree(true);
  Pages.Commit(Session);
  EXPECT_EQ(Pages.UsedCount, 1);
  EXPECT_TRUE(Forward().empty());
  Insert({1, 1});
  Tree().FreeTree(false);
  Pages.Commit(Session);
  EXPECT_EQ(Pages.UsedCount, 0);
}

TEST_F(BTreeTest, RollbackRestoresTheCommittedTree) {
  for (int32_t i = 0; i < 30; ++i) Insert({i, 0});
  Pages.Commit(Session);
  std::vector<TEntry> Committed = Forward();
  for (int32_t i = 30; i < 80; ++i) Insert({i, 0});
  for (int32_t i = 0; i < 20; ++i) ASSERT_TRUE(Delete({i, 0}));
  Pages.Rollback(Session);
  EXPECT_EQ(Forward(), Committed);
  EXPECT_NO_THROW(Tree().CheckIntegrity());
}

TEST_F(BTreeTest, EmptyPathsAndMissingEntries) {
  TVEVKeyPath Path;
  EXPECT_EQ(ErrorCodeOf([&] { Tree().GoNext(Path); }), 20068);
  EXPECT_EQ(ErrorCodeOf([&] { Tree().GoPrior(Path); }), 20069);
  EXPECT_FALSE(Tree().GoFirst(Path));
  EXPECT_FALSE(Delete({1, 1}));
  EXPECT_EQ(Nearest(true, 5, 0), (TEntry{-1, -1}));
}

TEST_F(BTreeTest, IntegrityCheckFindsEntriesOutOfOrder) {
  for (int32_t i = 0; i < 3; ++i) Insert({i * 10, 0});
  {
    TVEVPageGuard Guard = Pages.PinPage(Session, Root, true, ptTableIndex);
    TVEVBTreePage Page(KeyRef);
    Page.SetPage(Guard.Get());
    EncodeI32(Page.EntryKey(2), 5);
    Page.SetIsDirty(true);
  }
  EXPECT_EQ(test::ErrorMessageOf([&] { Tree().CheckIntegrity(); }),
            "Index integrity error. PageNo=0 EntryNo=2 - Native error: 20028");
}

TEST_F(BTreeTest, IntegrityCheckFindsABrokenLevelChain) {
  for (int32_t i = 0; i < 10; ++i) Insert({i, 0});
  TVEVKeyPath Path;
  Tree().GoFirst(Path);
  {
    TVEVPageGuard Guard = Pages.PinPage(Session, Path.Levels[1].PageNo, true, ptTableIndex);
    TVEVBTreePage Page(KeyRef);
    Page.SetPage(Guard.Get());
    Page.SetNextPageNo(Root);
    Page.SetIsDirty(true);
  }
  EXPECT_EQ(ErrorCodeOf([&] { Tree().CheckIntegrity(); }), 20030);
}

TEST_F(BTreeTest, TreePageFieldsOutOfBoundsAreReportedWhenPinned) {
  // Ten entries: a root node over leaves of four 8-byte entries at most (18 + 4 x 8 <= 50).
  for (int32_t i = 0; i < 10; ++i) Insert({i, 0});
  TVEVKeyPath Path;
  Tree().GoFirst(Path);
  const int32_t Leaf = Path.Levels[1].PageNo;
  struct TCase {
    int32_t PageNo;
    int32_t Offset;
    std::vector<uint8_t> Bytes;
    std::string Field;
  };
  const std::vector<TCase> Cases = {
      {Leaf, BTreeHeaderOffset::EntryCount, {0x60, 0xEA}, "EntryCount = 60000"},
      {Leaf, BTreeHeaderOffset::EntryCount, {5, 0}, "EntryCount = 5"},
      {Leaf, BTreeHeaderOffset::KeySize, {8, 0}, "KeySize = 8"},
      {Leaf, BTreeHeaderOffset::HasExtraData, {2}, "HasExtraData = 2"},
      {Leaf, BTreeHeaderOffset::ExtraHeaderSize, {0xFE, 0xFF}, "ExtraHeaderSize = -2"},
      {Leaf, BTreeHeaderOffset::ExtraHeaderSize, {33, 0}, "ExtraHeaderSize = 33"},
      {Leaf, BTreeHeaderOffset::IsRoot, {1}, "IsRoot = 1"},
      {Root, BTreeHeaderOffset::IsRoot, {0}, "IsRoot = 0"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Field);
    std::vector<uint8_t> Saved;
    {
      TVEVPageGuard Guard = Pages.PinPage(Session, C.PageNo, true, ptTableIndex);
      uint8_t* Field = Guard->GetData() + C.Offset;
      Saved.assign(Field, Field + C.Bytes.size());
      std::copy(C.Bytes.begin(), C.Bytes.end(), Field);
      Guard->IsDirty = true;
    }
    TBytes First({0, 0});
    test::ExpectError(CorruptPageErrorCode,
                      "Corrupt page. PageNo: " + std::to_string(C.PageNo) + ", type 'TableIndex Page', " + C.Field,
                      [&] { Tree().FindEntry(First.Key, First.Data, Path); });
    TVEVPageGuard Guard = Pages.PinPage(Session, C.PageNo, true, ptTableIndex);
    std::copy(Saved.begin(), Saved.end(), Guard->GetData() + C.Offset);
  }
  // Restored, every page passes again.
  EXPECT_NO_THROW(Tree().CheckIntegrity());
}

// A memory page manager that refuses one page allocation: the RefuseAt-th from now (1 the next, 0 none).
class TRefusingPageManager : public TVEVMemoryPageManager {
 public:
  using TVEVMemoryPageManager::TVEVMemoryPageManager;
  int32_t AllocatePage(TVEVPage& Page) override {
    if (RefuseAt > 0 && --RefuseAt == 0) return -1;
    return TVEVMemoryPageManager::AllocatePage(Page);
  }
  int32_t RefuseAt = 0;
};

TEST(BTreeSplit, ARefusedPageLeavesTheTreeAsItWas) {
  // Ascending inserts into pages of four entries; each prefill is tried with
  // the first, second and third new page of the next insert refused, which
  // covers a root leaf split (two pages) and a leaf split that climbs into a
  // full root node (three pages).
  TIntKeyRef KeyRef;
  int32_t RefusedAfterFirstPage = 0;
  for (int32_t Prefill = 1; Prefill <= 40; ++Prefill) {
    // The new key goes to the last leaf, or to the first one, which has a next page.
    for (int32_t NewKey : {Prefill, -1}) {
      for (int32_t Refused = 1; Refused <= 3; ++Refused) {
        SCOPED_TRACE(testing::Message() << Prefill << " entries, key " << NewKey << ", new page " << Refused
                                        << " refused");
        TRefusingPageManager Pages(50);
        TVEVBTree Tree(Pages, KeyRef, Session, TVEVBTree::CreateRoot(Pages, KeyRef, Session));
        auto Insert = [&](int32_t Key) {
          TBytes B({Key, 0});
          TVEVKeyPath Path;
          Tree.InsertEntry(B.Key, B.Data, Path);
        };
        auto Entries = [&] {
          std::vector<TEntry> Result;
          TVEVKeyPath Path;
          uint8_t Key[4], Data[4];
          for (bool Ok = Tree.GoFirst(Path); Ok; Ok = Tree.GoNext(Path)) {
            Tree.ReadEntry(Path, Key, Data);
            Result.push_back({DecodeI32(Key), DecodeI32(Data)});
          }
          return Result;
        };
        for (int32_t Key = 0; Key < Prefill; ++Key) Insert(Key);
        Pages.Commit(Session);
        const std::vector<TEntry> Before = Entries();
        const int32_t Height = Tree.Height();
        const int32_t UsedPages = Pages.UsedCount;
        Pages.RefuseAt = Refused;
        int32_t Code = ErrorCodeOf([&] { Insert(NewKey); });
        if (Code == 0) {
          // The insert needed fewer new pages than the refused one.
          EXPECT_EQ(Entries().size(), Before.size() + 1);
          continue;
        }
        ASSERT_EQ(Code, 20064);
        if (Refused > 1) ++RefusedAfterFirstPage;
        EXPECT_EQ(Entries(), Before);
        EXPECT_EQ(Tree.Height(), Height);
        EXPECT_NO_THROW(Tree.CheckIntegrity());
        Pages.Commit(Session);
        EXPECT_EQ(Pages.UsedCount, UsedPages) << "pages leaked";
        // The same insert goes through once pages are given again.
        Insert(NewKey);
        EXPECT_EQ(Entries().size(), Before.size() + 1);
        EXPECT_NO_THROW(Tree.CheckIntegrity());
      }
    }
  }
  EXPECT_GT(RefusedAfterFirstPage, 5);
}

TEST_F(BTreeTest, RecordNumberWalksReportALeafChainThatLinksBack) {
  for (int32_t i = 0; i < 20; ++i) Insert({i, 0});
  TVEVKeyPath First, Last, Path;
  ASSERT_TRUE(Tree().GoFirst(First));
  ASSERT_TRUE(Tree().GoLast(Last));
  EXPECT_EQ(Tree().EntriesBefore(Last), 19);
  ASSERT_TRUE(Tree().GoToEntryNumber(19, Path));
  EXPECT_EQ(Read(Path), (TEntry{19, 0}));
  int32_t FirstLeaf = First.Levels[static_cast<size_t>(First.Depth - 1)].PageNo;
  int32_t LastLeaf = Last.Levels[static_cast<size_t>(Last.Depth - 1)].PageNo;
  ASSERT_NE(FirstLeaf, LastLeaf);
  auto Link = [&](int32_t PageNo, bool Next, int32_t Target) {
    TVEVPageGuard Guard = Pages.PinPage(Session, PageNo, true, ptTableIndex);
    TVEVBTreePage Page(KeyRef);
    Page.SetPage(Guard.Get());
    Next ? Page.SetNextPageNo(Target) : Page.SetPrevPageNo(Target);
    Page.SetIsDirty(true);
  };
  Link(LastLeaf, true, FirstLeaf);
  Link(FirstLeaf, false, LastLeaf);
  test::ExpectError(20029, "Circular links", [&] { Tree().GoToEntryNumber(20, Path); });
  test::ExpectError(20029, "Circular links", [&] { Tree().EntriesBefore(Last); });
}

// Page-index layout: 4-byte keys, 2-byte data.
class SmallPageTest : public ::testing::Test {
 protected:
  explicit SmallPageTest(uint16_t DataSize) : Pages(DataSize) {
    Root = TVEVBTree::CreateRoot(Pages, KeyRef, Session);
  }
  TVEVBTree Tree() { return TVEVBTree(Pages, KeyRef, Session, Root); }
  TVEVKeyPath Insert(int32_t Key, uint16_t Value) {
    uint8_t K[4], D[2];
    EncodeI32(K, Key);
    EncodeU16(D, Value);
    TVEVKeyPath Path;
    Tree().InsertEntry(K, D, Path);
    return Path;
  }
  TVEVPageKeyRef KeyRef;
  TVEVMemoryPageManager Pages;
  int32_t Root;
};

class PageFormatTest : public SmallPageTest {
 protected:
  PageFormatTest() : SmallPageTest(64) {}
};

TEST_F(PageFormatTest, RootLeafBytes) {
  Insert(0x0203, 0x0A0B);
  Insert(-2, 7);
  TVEVPageGuard Guard = Pages.PinPage(Session, Root, true, ptTableIndex);
  const uint8_t* Data = Guard->GetData();
  const std::vector<uint8_t> Expected = {
      1, 1,                    // IsRoot, IsLeaf
      0xFF, 0xFF, 0xFF, 0xFF,  // PrevPageNo -1
      0xFF, 0xFF, 0xFF, 0xFF,  // NextPageNo -1
      1, 0,                    // IsFirst, HasExtraData
      4, 0,                    // KeySize
      2, 0,                    // EntryCount
      0, 0,                    // ExtraHeaderSize
      0xFE, 0xFF, 0xFF, 0xFF, 7, 0,   // key -2, value 7
      0x03, 0x02, 0, 0, 0x0B, 0x0A};  // key 0x0203, value 0x0A0B
  EXPECT_EQ(std::vector<uint8_t>(Data, Data + Expected.size()), Expected);
  EXPECT_EQ(Guard->PageType(), ptTableIndex);
}

class ThreeEntryPageTest : public SmallPageTest {
 protected:
  // 18 + 3 x 6 bytes: exactly three leaf entries per page.
  ThreeEntryPageTest() : SmallPageTest(36) {}
};

TEST_F(ThreeEntryPageTest, FourthEntrySplitsTheRootLeafTwoAndTwo) {
  for (int32_t Key : {10, 20, 30, 40}) Insert(Key, 1);
  TVEVPageGuard Guard = Pages.PinPage(Session, Root, true, ptTableIndex);
  TVEVBTreePage RootPage(KeyRef);
  RootPage.SetPage(Guard.Get());
  ASSERT_FALSE(RootPage.IsLeaf());
  ASSERT_EQ(RootPage.EntryCount(), 2);
  EXPECT_EQ(DecodeI32(RootPage.EntryKey(0)), 0);
  EXPECT_EQ(DecodeI32(RootPage.EntryKey(1)), 30);
  for (int32_t EntryNo : {0, 1}) {
    TVEVPageGuard ChildGuard = Pages.PinPage(Session, RootPage.ChildPageNo(EntryNo), true, ptTableIndex);
    TVEVBTreePage Child(KeyRef);
    Child.SetPage(ChildGuard.Get());
    EXPECT_TRUE(Child.IsLeaf());
    EXPECT_FALSE(Child.IsRoot());
    EXPECT_EQ(Child.EntryCount(), 2);
  }
}

class FanOutTenTest : public SmallPageTest {
 protected:
  // 80 bytes: fan-out 80 div (4 + 4) = 10, and ten 6-byte leaf entries per page.
  FanOutTenTest() : SmallPageTest(80) {}
};

TEST_F(FanOutTenTest, PositionNumbers) {
  EXPECT_EQ(Tree().FanOut(), 10);
  EXPECT_EQ(Tree().PositionNumber(Insert(1, 0)), 1);
  EXPECT_EQ(Tree().PositionNumber(Insert(2, 0)), 2);
  for (int32_t Key = 3; Key <= 11; ++Key) Insert(Key, 0);
  ASSERT_EQ(Tree().Height(), 2);
  // 11 entries split 5 and 6: key 6 opens the second leaf.
  uint8_t K[4];
  EncodeI32(K, 6);
  TVEVKeyPath Path;
  ASSERT_TRUE(Tree().FindEntry(K, nullptr, Path));
  EXPECT_EQ(Tree().PositionNumber(Path), 2 * 11 + 1);
  TVEVKeyPath Back;
  ASSERT_TRUE(Tree().PathFromPositionNumber(23, Back));
  EXPECT_EQ(Back.Depth, 2);
  EXPECT_EQ(Back.Levels[1].PageNo, Path.Levels[1].PageNo);
  EXPECT_EQ(Back.Levels[1].EntryNo, 0);
  EXPECT_FALSE(Tree().PathFromPositionNumber(2 * 11 + 9, Back));
  EXPECT_DOUBLE_EQ(TVEVBTree::RelativePosition(Path), 0.5);
}

TEST_F(FanOutTenTest, AscendingInsertsLeaveHalfFullPages) {
  for (int32_t Key = 0; Key < 200; ++Key) Insert(Key, 0);
  std::vector<int32_t> LeafCounts;
  Tree().ForEachPage([&](TVEVBTreePage& Page, int32_t) {
    if (Page.IsLeaf()) LeafCounts.push_back(Page.EntryCount());
  });
  ASSERT_GT(LeafCounts.size(), 3u);
  for (size_t i = 0; i + 1 < LeafCounts.size(); ++i) EXPECT_EQ(LeafCounts[i], 5) << i;
  EXPECT_NO_THROW(Tree().CheckIntegrity());
}

}  // namespace
}  // namespace vev
