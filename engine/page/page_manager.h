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
//   StalePages        superseded copies still pinned by their session (below)
// and each session record also keeps AddedPages (allocated by S, returned to
// the free space map on rollback) and DeletedPages (freed at S's commit).
//
// Newer copies. A newer committed copy of page P arrives when another session
// of this process commits P (or frees it), and in multi-user mode when a
// validated GetPage finds a newer version of P in the file. All older copies
// of P are then superseded at once (SupersedeCopies):
//   - the cached copy is freed, or, while a session pins it, marked Stale and
//     moved to StalePages, so that the pin stays valid but nobody else is
//     ever lent those bytes again; its last ReleasePage frees it, or, when
//     its session changed it meanwhile, moves it to that session's
//     DirtyPages, still Stale (when the session also changed the newer copy,
//     the one copy kept there is marked Stale: neither holds all changes);
//   - every other session's modified copy of P is marked Stale.
// A Stale copy holds changes made to older bytes; writing it would undo the
// newer commit, and the page alone cannot tell how to merge the two. So a
// commit of a session with a Stale page refuses (20091) before anything is
// written, and the session rolls back and redoes its work on the new copy.
// Until then the session keeps seeing its own changed copy, like any other
// change it has not committed.
//
// Invariants
//   1. A page number appears at most once in CachedPages and at most once in
//      each session's DirtyPages. CachedPages (the committed copy) and the
//      DirtyPages of several sessions (their modified copies) may each hold a
//      copy of the same page; StalePages may hold several.
//   2. A pinned page (UseCount > 0) is never freed, evicted, written by a
//      commit or dropped by a rollback: those raise instead (20086, 20088,
//      20090, 20152) before anything changes.
//   3. A page in CachedPages is pinned by at most one session at a time (20090).
//   4. A page enters CachedPages only after a successful read (type checked),
//      or as the written copy at commit; a failed read leaves nothing behind.
//   5. CachedPages never serves bytes older than the newest committed copy
//      this process has written or read: an older copy is superseded before
//      the newer one is cached.
//   6. A Stale copy is never written and never enters CachedPages.
//   7. Nothing is written to a page's place in the file before its session
//      commits, except by the free space map and direct internal files, which
//      bypass the cache.
//   8. Every pin is released exactly once; a second ReleasePage of one pin is
//      a caller's fault (asserted in debug builds).
//   9. Destruction never throws; the owner first calls FreePages, which raises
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
// When a newer committed copy arrives (SupersedeCopies):
//
//   CLEAN ---------------------------> freed (the newer copy takes its place)
//   PINNED by S ---------------------> STALE(S) ---ReleasePage, unchanged---> freed
//                                         |
//                                         | ReleasePage, S changed it
//                                         v
//   DIRTY(T) of another session T ---> DIRTY, Stale ---Commit: 20091, nothing written
//                                         |
//                                         +---Rollback---> freed
//
//   CLEAN     the committed content as of its read (in multi-user mode
//             trusted again only after IsCachedPageValid or a version check)
//   PINNED    lent to session S (UseCount > 0); S may change it and set IsDirty;
//             GetPage(S) from DIRTY(S) pins the private copy likewise
//   DIRTY(S)  only S sees it; the file and other sessions keep the committed
//             version until Commit(S) writes it between the two header writes
//             (FileState 1 on disk meanwhile, see TVEVDiskPageManager)
//   STALE(S)  superseded while S pinned it; S's pin stays valid, nobody else
//             sees it, and a later GetPage(S) is served the newer copy
//
// Threads: the page operations do not lock; the database object serialises
// every call (CriticalSection exists for callers that need it).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

#include "engine/base/memory_manager.h"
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
  // Writes the session's modified pages and frees its removed pages. Throws
  // 20091 before writing anything when one of them is Stale.
  virtual void Commit(int32_t Session);
  // True when the file holds a newer committed version of the cached page
  // than its buffer; the base never has one.
  virtual bool HasNewerVersion(const TVEVPage& Page);

  // The committed bytes of a page that neither the session's own changes nor
  // the cache hold, lent for reading without a pin or a copy by a manager
  // that keeps its pages in memory; nullptr when the page is to be pinned
  // with GetPage (always, in this base). Checks as a read into the cache
  // does. The bytes stay valid until the manager next allocates, writes or
  // frees a page; they are never written through.
  virtual const uint8_t* LendCommittedPage(int32_t Session, int32_t PageNo, uint16_t ExpectedType);

  // A newly allocated page of PageType, pinned and dirty in Session. Throws
  // 20064; a page allocated before a later failure goes back to the free space.
  TVEVPage* AddNewPage(int32_t Session, uint16_t PageType);
  // Unpins a page returned by GetPage or AddNewPage, once per pin.
  void ReleasePage(TVEVPage* Page);
  // Drops the session's modified pages and returns its allocated pages.
  virtual void Rollback(int32_t Session);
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
  // Superseded copies still pinned, in no particular order.
  std::vector<std::unique_ptr<TVEVPage>> StalePages;
  uint16_t PageSize;
  uint16_t PageHeaderSize = vev::PageHeaderSize;
  uint16_t PageDataSize;
  int32_t PageCount = 0;
  bool MultiUser = false;
  bool ToleratePageErrors = false;

 protected:
  void SetPageGeometry(uint16_t NewPageSize);
  // Throws 20153 when a page read from the store has another type than
  // expected (unless ToleratePageErrors).
  void CheckReadPageType(uint16_t Found, uint16_t ExpectedType) const;
  // Throws 20152 when a page of the session is still pinned (cached, own or
  // stale), 20091 when one of its modified pages is Stale.
  void CheckSessionPagesReleased(int32_t Session) const;
  // A pseudo-random first version below 1073741823 for a new page.
  int32_t RandomStartVersion();

  std::minstd_rand Random;

 private:
  TVEVPage* ReadIntoCache(int32_t Session, int32_t PageNo, uint16_t ExpectedType);
  void EvictOneIfFull();
  // Keeps the buffer of a page leaving the cache for the next page read into
  // it: with the cache full, every miss would otherwise free one buffer and
  // allocate (and zero) another.
  void KeepSpareBuffer(std::unique_ptr<TVEVPage> Page);
  void CacheCommittedPage(std::unique_ptr<TVEVPage> Page);
  void FreeDeletedPages(TSessionPages& Pages);
  // A newer committed copy of PageNo arrived (written by Committer, or read
  // from the file with Committer InvalidSessionID): the older copies become
  // Stale or go (see the design note).
  void SupersedeCopies(int32_t PageNo, int32_t Committer);
  // A buffer of PageSize bytes from a page that left the cache, or none.
  TVEVMemBlock SpareBuffer;
  // The last pin of a page in StalePages went.
  void ReleaseStalePage(TVEVPage* Page);
  // Moves a changed, unpinned page into its session's DirtyPages.
  void KeepSessionChange(std::unique_ptr<TVEVPage> Changed);
  // Returns a page allocated by a failed AddNewPage; never throws.
  void ReturnAllocatedPage(int32_t PageNo) noexcept;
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
