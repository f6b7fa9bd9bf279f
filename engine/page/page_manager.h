// The base page manager: a shared cache of committed pages and private modified pages per session.
//
// Design note
// ===========
// Every page access names a session. A session's changes stay private until it
// commits; meanwhile other sessions read the committed version. Session -2 is
// the engine's own system session, -1 is invalid.
//
// Lists. A page object lives in exactly one list:
//   CachedPages       committed content, shared, bounded by MaxCachedPages,
//                     evicted least-recently-used; possibly pinned by one session
//   S.DirtyPages      pages modified by session S, visible only to S
// and each session record also keeps AddedPages (allocated by S, returned to
// the free space map on rollback) and DeletedPages (freed at S's commit).
//
// Invariants
//   1. A page number appears at most once per list. CachedPages (the committed
//      copy) and the DirtyPages of several sessions (their modified copies)
//      may each hold one copy of the same page.
//   2. A pinned page (UseCount > 0) is never freed, evicted, written by a
//      commit or dropped by a rollback: those raise instead (20086, 20088,
//      20090, 20152) before anything changes.
//   3. A page in CachedPages is pinned by at most one session at a time (20090).
//   4. A page enters CachedPages only after a successful read (type checked),
//      or as the written copy at commit; a failed read leaves nothing behind.
//   5. Nothing is written to a page's place in the file before its session
//      commits, except by the free space map and direct internal files, which
//      bypass the cache.
//   6. Destruction never throws; the owner first calls FreePages, which raises
//      20097 while a session still has uncommitted pages.
//
// Page states and transitions (the function behind each arrow):
//
//                 GetPage reads the file                GetPage(S)
//   (on disk) ---------------------------> CLEAN ---------------------> PINNED
//     ^    ^                               cached <--------------------  cached, by S
//     |    |  ReleasePage evicts the LRU     |  ^   ReleasePage, clean       |
//     |    +---------------------------------+  |                            | S sets IsDirty,
//     |                                         | Commit(S): WritePage       | ReleasePage
//     |    Rollback(S), or Commit(S)            |                            v
//     |    with the cache full                  +-------------------------- DIRTY(S)
//     +-------------------------------------------------------------------  private to S
//                                                     AddNewPage(S) -------^ (pinned)
//
//   CLEAN     the committed content as of its read (in multi-user mode
//             trusted again only after IsCachedPageValid or a version check)
//   PINNED    lent to session S (UseCount > 0); S may change it and set IsDirty;
//             GetPage(S) from DIRTY(S) pins the private copy likewise
//   DIRTY(S)  only S sees it; the file and other sessions keep the committed
//             version until Commit(S) writes it between the two header writes
//             (FileState 1 on disk meanwhile, see TVEVDiskPageManager)
//
// Threads: the page operations do not lock; the database object serialises
// every call (CriticalSection exists for callers that need it).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "engine/page/page.h"
#include "engine/page/sorted_page_list.h"

namespace vev {

class TVEVPageGuard;

constexpr int32_t SystemSessionID = -2;
constexpr int32_t InvalidSessionID = -1;
// Upper bound of the cache, and the bytes of available memory per cached page.
constexpr int32_t MaxCachedPagesLimit = 1000;
constexpr int64_t MemoryPerCachedPage = 65536;

class TVEVPageManager {
 public:
  struct TSessionPages {
    int32_t SessionID;
    TVEVSortedPageList DirtyPages;
    std::vector<int32_t> AddedPages;
    std::vector<int32_t> DeletedPages;
  };

  explicit TVEVPageManager(uint16_t PageSize);
  TVEVPageManager(const TVEVPageManager&) = delete;
  TVEVPageManager& operator=(const TVEVPageManager&) = delete;
  // Frees every page without writing; never throws.
  virtual ~TVEVPageManager();

  // Virtual operations in slot order.
  virtual int32_t GetTotalPageCount();
  virtual bool IsCachedPageValid(int32_t Session, TVEVPage& Page);
  virtual void StoreSessionEpoch(int32_t Session, TVEVPage& Page);
  // Gives the page a number (and a buffer); -1 when none is available.
  virtual int32_t AllocatePage(TVEVPage& Page) = 0;
  virtual void FreePage(int32_t PageNo) = 0;
  // Reads the page into its buffer; false when the read failed.
  virtual bool ReadPage(TVEVPage& Page) = 0;
  virtual void WritePage(TVEVPage& Page) = 0;
  // Marks the page to be freed when the session commits.
  virtual void RemovePage(int32_t Session, int32_t PageNo);
  // Returns the page pinned for Session: its own modified copy, else the
  // cached one, else read from the file. ExpectedType AnyPageType accepts any
  // type. Throws 20186, 20299, 20153, 20090. Every pin needs one ReleasePage.
  virtual TVEVPage* GetPage(int32_t Session, int32_t PageNo, bool Validate, uint16_t ExpectedType);
  // Writes the session's modified pages and frees its removed pages.
  virtual void Commit(int32_t Session);
  // Brings a cached page up to date with the file; the base has nothing to do.
  virtual void RevalidatePage(TVEVPage& Page);

  // A newly allocated page of PageType, pinned and dirty in Session. Throws 20064.
  TVEVPage* AddNewPage(int32_t Session, uint16_t PageType);
  // Unpins a page returned by GetPage or AddNewPage.
  void ReleasePage(TVEVPage* Page);
  // Drops the session's modified pages and returns its allocated pages.
  void Rollback(int32_t Session);
  // The RAII forms of GetPage and AddNewPage.
  TVEVPageGuard PinPage(int32_t Session, int32_t PageNo, bool Validate, uint16_t ExpectedType);
  TVEVPageGuard PinNewPage(int32_t Session, uint16_t PageType);
  // True when the session has modified, added or removed pages.
  bool HasSessionChanges(int32_t Session) const;
  // The check to run before destruction: throws 20097 while a session still
  // has modified pages; otherwise frees every page.
  void FreePages();

  TSessionPages* FindSession(int32_t Session) const;
  TSessionPages& FindOrAddSession(int32_t Session);
  void SetMaxCachedPages(int32_t Value) { MaxCachedPages = Value; }

  std::recursive_mutex CriticalSection;
  int32_t MaxCachedPages;
  TVEVSortedPageList CachedPages;
  std::vector<std::unique_ptr<TSessionPages>> SessionPages;
  uint16_t PageSize;
  uint16_t PageHeaderSize = vev::PageHeaderSize;
  uint16_t PageDataSize;
  int32_t PageCount = 0;
  bool MultiUser = false;
  bool ToleratePageErrors = false;

 protected:
  void SetPageGeometry(uint16_t NewPageSize);
  // Throws 20152 when a page of the session is still pinned (cached or own).
  void CheckSessionPagesReleased(int32_t Session) const;
  // A pseudo-random first version below 1073741823 for a new page.
  int32_t RandomStartVersion();

  std::minstd_rand Random;

 private:
  TVEVPage* ReadIntoCache(int32_t Session, int32_t PageNo, uint16_t ExpectedType);
  void EvictOneIfFull();
  void CacheCommittedPage(std::unique_ptr<TVEVPage> Page);
  void FreeDeletedPages(TSessionPages& Pages);
};

// Holds one pin of a page and releases it on destruction (move-only).
class TVEVPageGuard {
 public:
  TVEVPageGuard() = default;
  TVEVPageGuard(TVEVPageManager& Manager, TVEVPage* Page) : Manager(&Manager), Page(Page) {}
  TVEVPageGuard(TVEVPageGuard&& Other) noexcept;
  TVEVPageGuard& operator=(TVEVPageGuard&& Other) noexcept;
  TVEVPageGuard(const TVEVPageGuard&) = delete;
  TVEVPageGuard& operator=(const TVEVPageGuard&) = delete;
  // Releases the pin; a failure is reported on stderr, never thrown.
  ~TVEVPageGuard();

  TVEVPage* Get() const { return Page; }
  TVEVPage* operator->() const { return Page; }
  explicit operator bool() const { return Page != nullptr; }
  // Releases the pin now, raising what ReleasePage raises.
  void Release();

 private:
  void ReleaseQuietly() noexcept;

  TVEVPageManager* Manager = nullptr;
  TVEVPage* Page = nullptr;
};

}  // namespace vev
