// The base page manager: cache lookup, pinning, LRU eviction, commit and rollback of a session's pages.
#include "engine/page/page_manager.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "engine/base/memory_manager.h"
#include "engine/base/vev_exception.h"

namespace vev {
namespace {

constexpr int32_t VersionStartLimit = 1073741823;

// Seeds for the page managers of this thread. A random device is slow to
// open, and a page manager is made each time a table is loaded.
std::mt19937& SeedSource() {
  thread_local std::mt19937 Source(std::random_device{}());
  return Source;
}

}  // namespace

TVEVPageManager::TVEVPageManager(uint16_t PageSize)
    : PageSize(PageSize), PageDataSize(static_cast<uint16_t>(PageSize - vev::PageHeaderSize)),
      Random(SeedSource()()) {
  int64_t ByMemory = MemoryManager().GetAvailableMemory() / MemoryPerCachedPage;
  MaxCachedPages = static_cast<int32_t>(std::min<int64_t>(ByMemory, MaxCachedPagesLimit));
}

TVEVPageManager::~TVEVPageManager() = default;

void TVEVPageManager::SetPageGeometry(uint16_t NewPageSize) {
  PageSize = NewPageSize;
  PageHeaderSize = vev::PageHeaderSize;
  PageDataSize = static_cast<uint16_t>(NewPageSize - vev::PageHeaderSize);
}

int32_t TVEVPageManager::RandomStartVersion() {
  return static_cast<int32_t>(std::uniform_int_distribution<int32_t>(0, VersionStartLimit - 1)(Random));
}

int32_t TVEVPageManager::GetTotalPageCount() { return PageCount; }
bool TVEVPageManager::IsCachedPageValid(int32_t, TVEVPage&) { return false; }
void TVEVPageManager::StoreSessionEpoch(int32_t, TVEVPage&) {}
bool TVEVPageManager::HasNewerVersion(const TVEVPage&) { return false; }

TVEVPageManager::TSessionPages* TVEVPageManager::FindSession(int32_t Session) const {
  for (const auto& Pages : SessionPages)
    if (Pages->SessionID == Session) return Pages.get();
  return nullptr;
}

TVEVPageManager::TSessionPages& TVEVPageManager::FindOrAddSession(int32_t Session) {
  if (TSessionPages* Found = FindSession(Session)) return *Found;
  SessionPages.push_back(std::make_unique<TSessionPages>());
  SessionPages.back()->SessionID = Session;
  return *SessionPages.back();
}

bool TVEVPageManager::HasSessionChanges(int32_t Session) const {
  const TSessionPages* Pages = FindSession(Session);
  return Pages && (!Pages->DirtyPages.Empty() || !Pages->AddedPages.empty() || !Pages->DeletedPages.empty());
}

void TVEVPageManager::RemovePage(int32_t Session, int32_t PageNo) {
  std::vector<int32_t>& Deleted = FindOrAddSession(Session).DeletedPages;
  // Freeing a page twice would fail the whole commit.
  if (std::find(Deleted.begin(), Deleted.end(), PageNo) == Deleted.end()) Deleted.push_back(PageNo);
}

TVEVPage* TVEVPageManager::ReadIntoCache(int32_t Session, int32_t PageNo, uint16_t ExpectedType) {
  auto Fresh = std::make_unique<TVEVPage>(this, PageNo, Session);
  // The read fills the whole buffer: a spare one needs no zeroing.
  TVEVMemBlock Spare = std::move(SpareBuffer);
  if (Spare.Data() && Spare.Size() == PageSize) Fresh->Buffer = static_cast<uint8_t*>(Spare.Release());
  TVEVPage* Page = CachedPages.Add(std::move(Fresh));
  try {
    if (!ReadPage(*Page))
      throw EVEVException(20299, "Error reading database file page. Page No: %d, type %d", {PageNo, ExpectedType});
    CheckReadPageType(Page->PageType(), ExpectedType);
    StoreSessionEpoch(Session, *Page);
  } catch (...) {
    // Content that failed to read or check must not be served from the cache.
    CachedPages.Delete(PageNo);
    throw;
  }
  return Page;
}

void TVEVPageManager::CheckReadPageType(uint16_t Found, uint16_t ExpectedType) const {
  if (!ToleratePageErrors && ExpectedType != AnyPageType && ExpectedType != Found)
    throw EVEVException(20153, "Invalid page type. Possible data corruption. Expecting type %d, but found %d",
                        {ExpectedType, Found});
}

const uint8_t* TVEVPageManager::LendCommittedPage(int32_t, int32_t, uint16_t) { return nullptr; }

TVEVPage* TVEVPageManager::GetPage(int32_t Session, int32_t PageNo, bool Validate, uint16_t ExpectedType) {
  if (Session == InvalidSessionID) throw EVEVException(20186, "Invalid Session ID");
  TSessionPages& Pages = FindOrAddSession(Session);
  TVEVPage* Page = Pages.DirtyPages.Find(PageNo);
  if (!Page) {
    Page = CachedPages.Find(PageNo);
    if (Page) {
      if (Page->UseCount > 0 && Page->SessionID != Session)
        throw EVEVException(20090, "Page is used by other session");
      if (Validate && !IsCachedPageValid(Session, *Page)) {
        if (HasNewerVersion(*Page)) {
          // Read as a new copy: a pin this session still holds keeps its bytes.
          SupersedeCopies(PageNo, InvalidSessionID);
          Page = ReadIntoCache(Session, PageNo, ExpectedType);
        } else {
          StoreSessionEpoch(Session, *Page);
        }
      }
    } else {
      Page = ReadIntoCache(Session, PageNo, ExpectedType);
    }
  }
  // Here the page is the session's own, a cached copy checked above, or one just read.
  Page->SessionID = Session;
  ++Page->UseCount;
  return Page;
}

TVEVPage* TVEVPageManager::AddNewPage(int32_t Session, uint16_t PageType) {
  if (Session == InvalidSessionID) throw EVEVException(20186, "Invalid Session ID");
  auto Page = std::make_unique<TVEVPage>(this, -1, Session);
  int32_t PageNo = AllocatePage(*Page);
  if (PageNo == -1) throw EVEVException(20064, "Invalid page number");
  try {
    TSessionPages& Pages = FindOrAddSession(Session);
    // A page that was free cannot be in use; a pin here means a damaged map.
    for (TVEVSortedPageList* List : {&CachedPages, &Pages.DirtyPages}) {
      TVEVPage* Older = List->Find(PageNo);
      if (Older && Older->UseCount > 0) throw EVEVException(20090, "Page is used by other session");
      if (Older) List->Delete(PageNo);
    }
    Page->PageNo = PageNo;
    if (!Page->Buffer) Page->AllocateBuffer();
    Page->UseCount = 1;
    Page->IsDirty = true;
    Page->JustRead = false;
    Page->SetPageType(PageType);
    Page->SetPageVersion(RandomStartVersion());
    Page->SessionID = Session;
    // Room for the entry below, so that nothing can fail after the page is listed.
    if (Pages.AddedPages.size() == Pages.AddedPages.capacity())
      Pages.AddedPages.reserve(Pages.AddedPages.size() + Pages.AddedPages.size() / 2 + 100);
    TVEVPage* Added = Pages.DirtyPages.Add(std::move(Page));
    Pages.AddedPages.push_back(PageNo);
    return Added;
  } catch (...) {
    ReturnAllocatedPage(PageNo);
    throw;
  }
}

void TVEVPageManager::ReturnAllocatedPage(int32_t PageNo) noexcept {
  try {
    FreePage(PageNo);
  } catch (const std::exception& E) {
    // The page stays marked used; the database checker reports it as lost.
    std::fprintf(stderr, "Returning page %d failed: %s\n", PageNo, E.what());
  }
}

void TVEVPageManager::ReleasePage(TVEVPage* Page) {
  assert(Page->UseCount > 0 && "ReleasePage of a page that is not pinned");
  if (Page->UseCount > 0) --Page->UseCount;
  bool InCache = Page->OwnerList == &CachedPages;
  if (Page->UseCount == 0) {
    Page->JustRead = false;
    if (InCache && Page->IsDirty) {
      // From now on only the session that changed the page sees the change.
      KeepSessionChange(CachedPages.Delete(Page->PageNo));
      return;
    }
    if (!Page->OwnerList) {
      ReleaseStalePage(Page);
      return;
    }
    if (InCache) CachedPages.Touch(Page);
  }
  if (InCache) EvictOneIfFull();
}

void TVEVPageManager::ReleaseStalePage(TVEVPage* Page) {
  auto It = std::find_if(StalePages.begin(), StalePages.end(),
                         [Page](const std::unique_ptr<TVEVPage>& Held) { return Held.get() == Page; });
  assert(It != StalePages.end() && "a page in no list");
  if (It == StalePages.end()) return;
  std::unique_ptr<TVEVPage> Owned = std::move(*It);
  StalePages.erase(It);
  // Changes made to the older bytes stay with their session, whose commit refuses them.
  if (Owned->IsDirty) KeepSessionChange(std::move(Owned));
}

void TVEVPageManager::KeepSessionChange(std::unique_ptr<TVEVPage> Changed) {
  TSessionPages& Pages = FindOrAddSession(Changed->SessionID);
  if (TVEVPage* Own = Pages.DirtyPages.Find(Changed->PageNo)) {
    // The session changed two copies of the page (one of them superseded
    // while pinned): neither holds all of its changes.
    Own->Stale = true;
    return;
  }
  Pages.DirtyPages.Add(std::move(Changed));
}

void TVEVPageManager::SupersedeCopies(int32_t PageNo, int32_t Committer) {
  if (CachedPages.Find(PageNo)) {
    StalePages.reserve(StalePages.size() + 1);
    std::unique_ptr<TVEVPage> Older = CachedPages.Delete(PageNo);
    if (Older->UseCount > 0) {
      Older->Stale = true;
      StalePages.push_back(std::move(Older));
    }
  }
  for (const auto& Pages : SessionPages) {
    if (Pages->SessionID == Committer) continue;
    if (TVEVPage* Modified = Pages->DirtyPages.Find(PageNo)) Modified->Stale = true;
  }
}

void TVEVPageManager::EvictOneIfFull() {
  if (CachedPages.Count() <= MaxCachedPages) return;
  TVEVPage* Oldest = CachedPages.FindLeastRecentlyUsed();
  if (Oldest && Oldest->UseCount == 0) KeepSpareBuffer(CachedPages.Delete(Oldest->PageNo));
}

void TVEVPageManager::KeepSpareBuffer(std::unique_ptr<TVEVPage> Page) {
  if (SpareBuffer.Data() || !Page->OwnsBuffer || !Page->Buffer) return;
  SpareBuffer = TVEVMemBlock::Adopt(std::exchange(Page->Buffer, nullptr));
}

void TVEVPageManager::CheckSessionPagesReleased(int32_t Session) const {
  const TSessionPages* Pages = FindSession(Session);
  bool Pinned = false;
  for (int32_t i = 0; i < CachedPages.Count() && !Pinned; ++i) {
    const TVEVPage* Page = CachedPages.At(i);
    Pinned = Page->UseCount > 0 && Page->SessionID == Session;
  }
  for (int32_t i = 0; Pages && i < Pages->DirtyPages.Count() && !Pinned; ++i)
    Pinned = Pages->DirtyPages.At(i)->UseCount > 0;
  for (const auto& Stale : StalePages) Pinned = Pinned || Stale->SessionID == Session;
  if (Pinned) throw EVEVException(20152, "Some session pages not released");
  if (!Pages) return;
  // A page this session frees must not be lent to another one.
  for (int32_t PageNo : Pages->DeletedPages) {
    const TVEVPage* Cached = CachedPages.Find(PageNo);
    if (Cached && Cached->UseCount > 0) throw EVEVException(20090, "Page is used by other session");
  }
  for (int32_t i = 0; i < Pages->DirtyPages.Count(); ++i) {
    const TVEVPage* Page = Pages->DirtyPages.At(i);
    if (!Page->IsDirty) throw EVEVException(20085, "Invalid page");
    // Writing it would put older bytes over a newer commit.
    if (Page->Stale) throw EVEVException(20091, "Page was changed by other session. Page No: %d", {Page->PageNo});
  }
}

void TVEVPageManager::FreeDeletedPages(TSessionPages& Pages) {
  for (int32_t PageNo : Pages.DeletedPages) {
    FreePage(PageNo);
    if (Pages.DirtyPages.Find(PageNo)) Pages.DirtyPages.Delete(PageNo);
    SupersedeCopies(PageNo, Pages.SessionID);
  }
  Pages.DeletedPages.clear();
  Pages.AddedPages.clear();
}

void TVEVPageManager::CacheCommittedPage(std::unique_ptr<TVEVPage> Page) {
  // A page in a session's DirtyPages carries that session's ID.
  SupersedeCopies(Page->PageNo, Page->SessionID);
  if (CachedPages.Count() < MaxCachedPages) CachedPages.Add(std::move(Page));
}

void TVEVPageManager::Commit(int32_t Session) {
  CheckSessionPagesReleased(Session);
  TSessionPages* Pages = FindSession(Session);
  if (!Pages) return;
  FreeDeletedPages(*Pages);
  // Ascending page order: the list is sorted. The pages written leave the
  // list together, also when a write fails (the others stay the session's
  // changes): one erase per page would make a commit quadratic in its pages.
  TVEVSortedPageList& Dirty = Pages->DirtyPages;
  int32_t Written = 0;
  try {
    for (; Written < Dirty.Count(); ++Written) {
      TVEVPage* Page = Dirty.At(Written);
      if (!Page->IsDirty) throw EVEVException(20085, "Invalid page");
      if (Page->UseCount > 0) throw EVEVException(20086, "Cannot write used page");
      WritePage(*Page);
      Page->IsDirty = false;
    }
  } catch (...) {
    for (std::unique_ptr<TVEVPage>& Page : Dirty.TakeFirst(Written)) CacheCommittedPage(std::move(Page));
    throw;
  }
  for (std::unique_ptr<TVEVPage>& Page : Dirty.TakeFirst(Written)) CacheCommittedPage(std::move(Page));
  Dirty.Clear();
}

void TVEVPageManager::Rollback(int32_t Session) {
  TSessionPages* Pages = FindSession(Session);
  if (!Pages) return;
  for (int32_t i = 0; i < Pages->DirtyPages.Count(); ++i) {
    const TVEVPage* Page = Pages->DirtyPages.At(i);
    if (!Page->IsDirty) throw EVEVException(20087, "Invalid index page");
    if (Page->UseCount > 0) throw EVEVException(20088, "Cannot remove used page");
  }
  Pages->DirtyPages.Clear();
  std::vector<int32_t> Added = std::move(Pages->AddedPages);
  Pages->AddedPages.clear();
  Pages->DeletedPages.clear();
  for (int32_t PageNo : Added) FreePage(PageNo);
}

void TVEVPageManager::FreePages() {
  for (const auto& Pages : SessionPages)
    if (!Pages->DirtyPages.Empty()) throw EVEVException(20097, "Cannot free non-commited pages");
  SessionPages.clear();
  CachedPages.Clear();
  StalePages.clear();
}

TVEVPageGuard TVEVPageManager::PinPage(int32_t Session, int32_t PageNo, bool Validate, uint16_t ExpectedType) {
  return TVEVPageGuard(*this, GetPage(Session, PageNo, Validate, ExpectedType));
}

TVEVPageGuard TVEVPageManager::PinNewPage(int32_t Session, uint16_t PageType) {
  return TVEVPageGuard(*this, AddNewPage(Session, PageType));
}

TVEVPageGuard::TVEVPageGuard(TVEVPageGuard&& Other) noexcept
    : Manager(std::exchange(Other.Manager, nullptr)), Page(std::exchange(Other.Page, nullptr)) {}

TVEVPageGuard& TVEVPageGuard::operator=(TVEVPageGuard&& Other) noexcept {
  if (this != &Other) {
    ReleaseQuietly();
    Manager = std::exchange(Other.Manager, nullptr);
    Page = std::exchange(Other.Page, nullptr);
  }
  return *this;
}

TVEVPageGuard::~TVEVPageGuard() { ReleaseQuietly(); }

void TVEVPageGuard::Release() {
  if (!Page) return;
  TVEVPage* Pinned = std::exchange(Page, nullptr);
  Manager->ReleasePage(Pinned);
}

void TVEVPageGuard::ReleaseQuietly() noexcept {
  try {
    Release();
  } catch (const std::exception& E) {
    std::fprintf(stderr, "Releasing a page failed: %s\n", E.what());
  }
}

}  // namespace vev
