// The base page manager over an in-memory store: session isolation, pinning, eviction, commit and rollback.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/base/byte_coding.h"
#include "engine/page/memory_page_manager.h"
#include "engine/page/page_manager.h"
#include "support/error_code.h"

namespace vev {
namespace {

using test::ErrorCodeOf;

constexpr uint16_t TestPageSize = 128;

// Committed pages live in a map; it records what the manager asks of its store.
class TMemoryPageManager : public TVEVPageManager {
 public:
  TMemoryPageManager() : TVEVPageManager(TestPageSize) {}

  int32_t AllocatePage(TVEVPage& Page) override {
    Page.AllocateBuffer();
    Allocated.insert(NextPageNo);
    return NextPageNo++;
  }
  void FreePage(int32_t PageNo) override {
    Allocated.erase(PageNo);
    Freed.push_back(PageNo);
  }
  bool ReadPage(TVEVPage& Page) override {
    ++Reads;
    if (!Page.Buffer) Page.AllocateBuffer();
    auto It = Store.find(Page.PageNo);
    if (It == Store.end()) return false;
    std::memcpy(Page.Buffer, It->second.data(), TestPageSize);
    Page.JustRead = true;
    return true;
  }
  void WritePage(TVEVPage& Page) override {
    Written.push_back(Page.PageNo);
    Store[Page.PageNo].assign(Page.Buffer, Page.Buffer + TestPageSize);
  }
  // The store's version differs only after PublishNewer.
  bool HasNewerVersion(const TVEVPage& Page) override {
    auto It = Store.find(Page.PageNo);
    return It != Store.end() && DecodeI32(It->second.data() + PageHeaderOffset::PageVersion) != Page.PageVersion();
  }

  // A committed page whose first data byte is Value.
  void Seed(int32_t PageNo, uint16_t Type, uint8_t Value) {
    TVEVPage Page(this, PageNo, 0);
    Page.AllocateBuffer();
    Page.SetPageType(Type);
    Page.GetData()[0] = Value;
    Store[PageNo].assign(Page.Buffer, Page.Buffer + TestPageSize);
  }
  // What a commit of another process does: a new version whose first data byte is Value.
  void PublishNewer(int32_t PageNo, uint8_t Value) {
    std::vector<uint8_t>& Bytes = Store[PageNo];
    EncodeI32(Bytes.data() + PageHeaderOffset::PageVersion,
              DecodeI32(Bytes.data() + PageHeaderOffset::PageVersion) + 1);
    Bytes[PageHeaderSize] = Value;
  }

  std::map<int32_t, std::vector<uint8_t>> Store;
  std::set<int32_t> Allocated;
  std::vector<int32_t> Freed;
  std::vector<int32_t> Written;
  int32_t NextPageNo = 100;
  int Reads = 0;
};

// The first data byte of a page as a session sees it, and a change of it in that session's name.
uint8_t FirstDataByte(TVEVPageManager& Manager, int32_t Session, int32_t PageNo) {
  TVEVPageGuard Page = Manager.PinPage(Session, PageNo, true, AnyPageType);
  return Page->GetData()[0];
}
void SetFirstDataByte(TVEVPageManager& Manager, int32_t Session, int32_t PageNo, uint8_t Value) {
  TVEVPageGuard Page = Manager.PinPage(Session, PageNo, true, AnyPageType);
  Page->GetData()[0] = Value;
  Page->IsDirty = true;
}

class PageManager : public ::testing::Test {
 protected:
  uint8_t FirstByte(int32_t Session, int32_t PageNo) { return FirstDataByte(Manager, Session, PageNo); }
  void Modify(int32_t Session, int32_t PageNo, uint8_t Value) { SetFirstDataByte(Manager, Session, PageNo, Value); }
  TMemoryPageManager Manager;
};

TEST_F(PageManager, SessionsSeeOnlyCommittedVersionsOfOthers) {
  Manager.Seed(7, ptTableRecord, 1);
  Modify(0, 7, 2);
  EXPECT_EQ(FirstByte(0, 7), 2);
  EXPECT_EQ(FirstByte(1, 7), 1);
  Manager.Commit(0);
  EXPECT_EQ(Manager.Written, std::vector<int32_t>{7});
  EXPECT_EQ(FirstByte(1, 7), 2);
  EXPECT_FALSE(Manager.HasSessionChanges(0));
}

TEST_F(PageManager, CommitWritesInAscendingOrderAndKeepsPagesCached) {
  for (int32_t PageNo : {9, 3, 5}) Manager.Seed(PageNo, ptTableRecord, 0);
  for (int32_t PageNo : {9, 3, 5}) Modify(4, PageNo, 1);
  Manager.Commit(4);
  EXPECT_EQ(Manager.Written, (std::vector<int32_t>{3, 5, 9}));
  int ReadsBefore = Manager.Reads;
  EXPECT_EQ(FirstByte(4, 5), 1);
  EXPECT_EQ(Manager.Reads, ReadsBefore);
}

TEST_F(PageManager, TypeChecksAndFailedReadsLeaveNothingCached) {
  Manager.Seed(4, ptTableBlob, 0);
  EXPECT_EQ(ErrorCodeOf([&] { Manager.PinPage(0, 4, true, ptTableIndex); }), 20153);
  EXPECT_EQ(Manager.CachedPages.Count(), 0);
  EXPECT_EQ(ErrorCodeOf([&] { Manager.PinPage(0, 4, true, AnyPageType); }), 0);
  EXPECT_EQ(test::ErrorMessageOf([&] { Manager.PinPage(0, 40, true, ptTableBlob); }),
            "Error reading database file page. Page No: 40, type 11 - Native error: 20299");
  EXPECT_EQ(Manager.CachedPages.Find(40), nullptr);
  Manager.ToleratePageErrors = true;
  EXPECT_EQ(ErrorCodeOf([&] { Manager.PinPage(0, 4, true, ptTableIndex); }), 0);
  EXPECT_EQ(ErrorCodeOf([&] { Manager.PinPage(-1, 4, true, AnyPageType); }), 20186);
}

TEST_F(PageManager, ACachedPageIsLentToOneSessionAtATime) {
  Manager.Seed(2, ptTableRecord, 0);
  TVEVPageGuard Held = Manager.PinPage(0, 2, true, AnyPageType);
  TVEVPageGuard Again = Manager.PinPage(0, 2, true, AnyPageType);
  EXPECT_EQ(Held->UseCount, 2);
  EXPECT_EQ(ErrorCodeOf([&] { Manager.PinPage(1, 2, true, AnyPageType); }), 20090);
  Again.Release();
  Held.Release();
  EXPECT_EQ(ErrorCodeOf([&] { Manager.PinPage(1, 2, true, AnyPageType); }), 0);
}

TEST_F(PageManager, EvictsTheLeastRecentlyUsedPageButNeverAPinnedOne) {
  Manager.SetMaxCachedPages(3);
  for (int32_t PageNo = 1; PageNo <= 5; ++PageNo) Manager.Seed(PageNo, ptTableRecord, 0);
  TVEVPageGuard Oldest = Manager.PinPage(0, 1, true, AnyPageType);
  for (int32_t PageNo = 2; PageNo <= 4; ++PageNo) FirstByte(0, PageNo);
  // Four cached, the oldest pinned: nothing may go.
  EXPECT_EQ(Manager.CachedPages.Count(), 4);
  Oldest.Release();
  // Releasing page 1 touched it; page 2 is now the oldest and goes.
  EXPECT_EQ(Manager.CachedPages.Count(), 3);
  EXPECT_EQ(Manager.CachedPages.Find(2), nullptr);
  FirstByte(0, 5);
  EXPECT_EQ(Manager.CachedPages.Find(3), nullptr);
  EXPECT_NE(Manager.CachedPages.Find(1), nullptr);
}

TEST_F(PageManager, RefusesToCommitOrRollBackPinnedPages) {
  Manager.Seed(3, ptTableRecord, 0);
  TVEVPageGuard Page = Manager.PinPage(0, 3, true, AnyPageType);
  Page->IsDirty = true;
  EXPECT_EQ(ErrorCodeOf([&] { Manager.Commit(0); }), 20152);
  EXPECT_TRUE(Manager.Written.empty());
  TVEVPageGuard New = Manager.PinNewPage(0, ptTableBlob);
  EXPECT_EQ(ErrorCodeOf([&] { Manager.Commit(0); }), 20152);
  EXPECT_EQ(ErrorCodeOf([&] { Manager.Rollback(0); }), 20088);
  EXPECT_TRUE(Manager.Written.empty());
  New.Release();
  Page.Release();
  Manager.Commit(0);
  EXPECT_EQ(Manager.Written, (std::vector<int32_t>{3, 100}));
}

TEST_F(PageManager, RollbackDropsChangesAndReturnsAllocatedPages) {
  Manager.Seed(3, ptTableRecord, 5);
  Modify(0, 3, 6);
  int32_t NewPageNo;
  {
    TVEVPageGuard New = Manager.PinNewPage(0, ptTableBlob);
    NewPageNo = New->PageNo;
    EXPECT_TRUE(New->IsDirty);
    EXPECT_EQ(New->PageType(), ptTableBlob);
    EXPECT_LT(New->PageVersion(), 1073741823);
  }
  Manager.Rollback(0);
  EXPECT_EQ(Manager.Freed, std::vector<int32_t>{NewPageNo});
  EXPECT_EQ(FirstByte(0, 3), 5);
  EXPECT_TRUE(Manager.Written.empty());
  EXPECT_FALSE(Manager.HasSessionChanges(0));
}

TEST_F(PageManager, RemovedPagesAreFreedOnceAtCommit) {
  Manager.Seed(6, ptTableRecord, 0);
  FirstByte(0, 6);
  Manager.RemovePage(0, 6);
  Manager.RemovePage(0, 6);
  Manager.Commit(0);
  EXPECT_EQ(Manager.Freed, std::vector<int32_t>{6});
  EXPECT_EQ(Manager.CachedPages.Find(6), nullptr);
}

TEST_F(PageManager, FreePagesRefusesWhileChangesAreUncommitted) {
  Manager.Seed(1, ptTableRecord, 0);
  Modify(0, 1, 9);
  EXPECT_EQ(test::ErrorMessageOf([&] { Manager.FreePages(); }), "Cannot free non-commited pages - Native error: 20097");
  Manager.Commit(0);
  Manager.FreePages();
  EXPECT_EQ(Manager.CachedPages.Count(), 0);
}

// Another process commits a page that session 0 holds pinned and changed; the
// session's next validated GetPage reads the newer version as a new copy, and
// changes to either copy can no longer be committed.
TEST_F(PageManager, ANewerVersionInTheStoreNeverRewritesAPinnedCopy) {
  for (bool OlderReleasedFirst : {true, false}) {
    SCOPED_TRACE(OlderReleasedFirst);
    int32_t PageNo = OlderReleasedFirst ? 5 : 6;
    Manager.Seed(PageNo, ptTableRecord, 1);
    TVEVPageGuard Older = Manager.PinPage(0, PageNo, true, AnyPageType);
    Older->GetData()[0] = 2;
    Older->IsDirty = true;
    Manager.PublishNewer(PageNo, 7);
    TVEVPageGuard Newer = Manager.PinPage(0, PageNo, true, AnyPageType);
    EXPECT_EQ(Older->GetData()[0], 2);
    EXPECT_EQ(Newer->GetData()[0], 7);
    Newer->GetData()[0] = 8;
    Newer->IsDirty = true;
    (OlderReleasedFirst ? Older : Newer).Release();
    (OlderReleasedFirst ? Newer : Older).Release();
    test::ExpectError(20091, "Page No: " + std::to_string(PageNo), [&] { Manager.Commit(0); });
    EXPECT_TRUE(Manager.Written.empty());
    Manager.Rollback(0);
    EXPECT_EQ(FirstByte(0, PageNo), 7);
  }
}

TEST_F(PageManager, GuardsHandOverTheirPin) {
  Manager.Seed(8, ptTableRecord, 0);
  TVEVPageGuard Outer;
  {
    TVEVPageGuard Inner = Manager.PinPage(0, 8, true, AnyPageType);
    Outer = std::move(Inner);
    EXPECT_FALSE(Inner);
  }
  EXPECT_EQ(Outer->UseCount, 1);
  TVEVPage* Page = Outer.Get();
  Outer = TVEVPageGuard();
  EXPECT_EQ(Page->UseCount, 0);
}

// A newer committed copy of a page supersedes the older ones, on the test's
// store and on the engine's memory page manager alike.
template <typename TManager>
class NewerCopies : public ::testing::Test {
 public:
  // Public: the race scenarios below act on the fixture from lambdas.
  // A committed page whose first data byte is 1.
  int32_t CommittedPage() {
    int32_t PageNo;
    {
      TVEVPageGuard Page = Manager.PinNewPage(0, ptTableIndex);
      Page->GetData()[0] = 1;
      PageNo = Page->PageNo;
    }
    Manager.Commit(0);
    return PageNo;
  }
  uint8_t FirstByte(int32_t Session, int32_t PageNo) { return FirstDataByte(Manager, Session, PageNo); }
  void Modify(int32_t Session, int32_t PageNo, uint8_t Value) { SetFirstDataByte(Manager, Session, PageNo, Value); }
  // The committed byte, read past the cache.
  uint8_t StoredByte(int32_t PageNo) {
    Manager.CachedPages.Clear();
    return FirstByte(9, PageNo);
  }

  TManager Manager;
};

using TMemoryStores = ::testing::Types<TMemoryPageManager, TVEVMemoryPageManager>;
TYPED_TEST_SUITE(NewerCopies, TMemoryStores);

TYPED_TEST(NewerCopies, APinnedCopyKeepsItsBytesButIsNeverServedAgain) {
  int32_t PageNo = this->CommittedPage();
  this->Modify(1, PageNo, 2);
  TVEVPageGuard Held = this->Manager.PinPage(2, PageNo, true, AnyPageType);
  this->Manager.Commit(1);
  EXPECT_EQ(Held->GetData()[0], 1);
  // Others, and the pinning session itself, get the newer copy at once.
  EXPECT_EQ(this->FirstByte(3, PageNo), 2);
  EXPECT_EQ(this->FirstByte(2, PageNo), 2);
  Held.Release();
  EXPECT_EQ(this->FirstByte(2, PageNo), 2);
  EXPECT_EQ(this->StoredByte(PageNo), 2);
}

// Session 2 changes bytes older than session 1's commit: its commit refuses
// before writing, and after a rollback it works on the newer copy.
TYPED_TEST(NewerCopies, ChangesToASupersededCopyAreRefusedAtCommit) {
  struct TCase {
    const char* Name;
    bool Freed;
    std::function<void(TestFixture&, int32_t)> Race;
  } Cases[] = {
      {"changed while pinned during the commit", false,
       [](TestFixture& T, int32_t PageNo) {
         T.Modify(1, PageNo, 2);
         TVEVPageGuard Held = T.Manager.PinPage(2, PageNo, true, AnyPageType);
         T.Manager.Commit(1);
         Held->GetData()[0] = 9;
         Held->IsDirty = true;
       }},
      {"changed before the commit", false,
       [](TestFixture& T, int32_t PageNo) {
         T.Modify(1, PageNo, 2);
         T.Modify(2, PageNo, 9);
         T.Manager.Commit(1);
       }},
      {"changed, then freed by the other session", true,
       [](TestFixture& T, int32_t PageNo) {
         T.Modify(2, PageNo, 9);
         T.Manager.RemovePage(1, PageNo);
         T.Manager.Commit(1);
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    int32_t PageNo = this->CommittedPage();
    Case.Race(*this, PageNo);
    test::ExpectError(20091, "Page No: " + std::to_string(PageNo), [&] { this->Manager.Commit(2); });
    this->Manager.Rollback(2);
    if (Case.Freed) continue;
    EXPECT_EQ(this->StoredByte(PageNo), 2);
    this->Modify(2, PageNo, 3);
    this->Manager.Commit(2);
    EXPECT_EQ(this->StoredByte(PageNo), 3);
  }
}

TEST(MemoryPageManager, AFailedAddNewPageReturnsThePageItAllocated) {
  TVEVMemoryPageManager Manager;
  int32_t PageNo = Manager.PinNewPage(0, ptTableIndex)->PageNo;
  Manager.Commit(0);
  TVEVPageGuard Held = Manager.PinPage(1, PageNo, true, AnyPageType);
  // A damaged map offers the pinned page as free.
  Manager.FreePage(PageNo);
  test::ExpectError(20090, "", [&] { Manager.AddNewPage(2, ptTableIndex); });
  EXPECT_FALSE(Manager.AllocMap.GetBit(PageNo));
  EXPECT_EQ(Manager.UsedCount, 0);
  EXPECT_FALSE(Manager.HasSessionChanges(2));
}

// Pages neither cached nor changed by the session are lent from the store;
// any copy of the session's or in the cache is read through GetPage instead.
TEST(MemoryPageManager, LendsOnlyCommittedBytesThatNoCopyShadows) {
  TVEVMemoryPageManager Manager;
  Manager.SetMaxCachedPages(0);
  int32_t PageNo = -1;
  {
    TVEVPageGuard Page = Manager.PinNewPage(1, ptTableIndex);
    PageNo = Page->PageNo;
    Page->GetData()[0] = 5;
  }
  EXPECT_EQ(Manager.LendCommittedPage(1, PageNo, ptTableIndex), nullptr);
  // Before the commit the store holds the page as allocated, as a read into the cache would find it.
  test::ExpectError(20153, "but found 0", [&] { Manager.LendCommittedPage(2, PageNo, ptTableIndex); });
  Manager.Commit(1);
  const uint8_t* Lent = Manager.LendCommittedPage(2, PageNo, ptTableIndex);
  ASSERT_NE(Lent, nullptr);
  EXPECT_EQ(Lent[PageHeaderSize], 5);
  {
    TVEVPageGuard Changed = Manager.PinPage(1, PageNo, true, ptTableIndex);
    Changed->GetData()[0] = 6;
    Changed->IsDirty = true;
    // Pinned and changed in the cache: only GetPage may hand it out.
    EXPECT_EQ(Manager.LendCommittedPage(1, PageNo, ptTableIndex), nullptr);
    EXPECT_EQ(Manager.LendCommittedPage(2, PageNo, ptTableIndex), nullptr);
  }
  // Session 1 sees its change; the others still the committed bytes.
  EXPECT_EQ(Manager.LendCommittedPage(1, PageNo, ptTableIndex), nullptr);
  EXPECT_EQ(Manager.LendCommittedPage(2, PageNo, ptTableIndex)[PageHeaderSize], 5);
  Manager.Commit(1);
  EXPECT_EQ(Manager.LendCommittedPage(2, PageNo, ptTableIndex)[PageHeaderSize], 6);
  EXPECT_EQ(Manager.LendCommittedPage(InvalidSessionID, PageNo, ptTableIndex), nullptr);
  test::ExpectError(20153, "Expecting type 11", [&] { Manager.LendCommittedPage(2, PageNo, ptTableBlob); });
  EXPECT_NE(Manager.LendCommittedPage(2, PageNo, AnyPageType), nullptr);
  test::ExpectError(10392, "", [&] { Manager.LendCommittedPage(2, PageNo + 1, ptTableIndex); });
  Manager.SetMaxCachedPages(10);
  Manager.PinPage(2, PageNo, true, ptTableIndex);  // now cached
  EXPECT_EQ(Manager.LendCommittedPage(2, PageNo, ptTableIndex), nullptr);
}

TEST(PageManagerDeathTest, ASecondReleaseOfOnePinIsCaught) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are off in this build";
#else
  TVEVMemoryPageManager Manager;
  TVEVPage* Page = Manager.AddNewPage(0, ptTableIndex);
  Manager.ReleasePage(Page);
  EXPECT_DEATH(Manager.ReleasePage(Page), "not pinned");
#endif
}

}  // namespace
}  // namespace vev
