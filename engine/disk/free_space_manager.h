// The free space maps of a database file: PFS and EAM pages, allocation, growth, release and shrinking.
//
// Geometry (D = PageDataSize, E = ExtentSize):
//   PagesPerPFS   = D x 8      a PFS page has one bit per page (1 used, 0 free)
//   ExtentsPerEAM = D x 4      an EAM page has two bits per extent of E pages
//   PagesPerEAM   = D x 4 x E
//
// PFS page j sits at page j x PagesPerPFS and covers the next PagesPerPFS pages:
// page offset k is bit (k mod 8) of data byte (k div 8).
// EAM page i sits at page i x PagesPerEAM, or one page later when that is a PFS
// position (always for i = 0: page 0 is PFS 0, page 1 is EAM 0). Extent x' of
// its range has the two bits at shift 2 x (x' mod 4) of data byte x' div 4:
//   3 = every page of the extent used, 1 = some page free, 0 = never set.
// Only the upper bit ("full") steers the search.
//
// System pages (the PFS and EAM pages) are never handed out, freed or
// encrypted. The map pages bypass the page cache and are written back to the
// file at once when they change.
//
// Every allocation and release holds the database lock byte and takes the
// DatabaseHeader as the file holds it, so processes sharing the file work on
// one map and on the latest TotalPageCount and LastUsedPageNo.
//
// Copies. The map pages read are kept here, so that one allocation reads each
// of them once: in single-user mode for as long as the file is open (this
// process is the only writer, and every change is written through), in
// multi-user mode only while the database lock is held (the page manager
// drops them when it takes or releases the byte). Any failure under the lock
// drops them too, since a copy may then hold a change that never reached the
// file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "engine/page/page.h"

namespace vev {

class TVEVDiskPageManager;

class TVEVDatabaseFreeSpaceManager {
 public:
  explicit TVEVDatabaseFreeSpaceManager(TVEVDiskPageManager& Manager);

  // The number of a page now marked used; Hint is ignored. Throws 20231 when
  // the database lock cannot be had.
  int32_t AllocatePage(int32_t Hint);
  // Marks the page free, recomputes LastUsedPageNo and shrinks the file.
  // Throws 20232 when the database lock cannot be had, 30427 for a free page.
  void FreePage(int32_t PageNo);
  bool IsSystemPage(int64_t PageNo) const;
  // Throws 30434 for a system page.
  void CheckNotSystemPage(int32_t PageNo) const;
  bool IsPageUsed(int32_t PageNo);
  int32_t GrowBy() const;

  int32_t ExtentSize() const { return Extent; }
  int64_t PagesPerPFS() const { return PFSPages; }
  int64_t ExtentsPerEAM() const { return EAMExtents; }
  int64_t PagesPerEAM() const { return EAMPages; }
  int32_t LastUsedPageNo() const { return LastUsed; }
  int32_t TotalPageCount() const { return Total; }
  int64_t PFSPageNo(int64_t Index) const { return Index * PFSPages; }
  int64_t EAMPageNo(int64_t Index) const;

  // Drops the kept map pages; the next use reads them from the file.
  void ForgetMapPages();
  // Drops the kept map pages from PageNo on (cut off the file).
  void ForgetMapPagesFrom(int64_t PageNo);

 private:
  // Runs Work under the database lock between a header re-read and, when the
  // two fields changed, a header write (also when Work fails).
  template <typename TWork>
  void UnderDatabaseLock(int32_t LockErrorCode, TWork&& Work);
  std::unique_ptr<TVEVPage> ReadMapPage(int64_t PageNo, uint16_t PageType, int32_t TypeErrorCode);
  // The kept copy of a map page, read on first use; only while
  // MayKeepFileCopies of the page manager holds. A change to it must be
  // written with WriteMapPage before the database lock is released.
  TVEVPage& MapPage(int64_t PageNo, uint16_t PageType, int32_t TypeErrorCode);
  void WriteMapPage(TVEVPage& Page);
  void CreateMapPage(int64_t PageNo, uint16_t PageType);
  int64_t LastPFSIndex() const;
  int64_t LastEAMIndex() const;
  int32_t NextNonSystemPage(int64_t PageNo) const;

  int32_t FindFreePage();
  int32_t SearchEAMPage(int64_t EAMIndex);
  int32_t FindFreeInPFS(int64_t PFSIndex);
  int32_t Grow();
  // Clears the map bits of pages from First on in the PFS page that covers First.
  void ReleaseBitsFrom(int64_t First);
  void MarkPage(int32_t PageNo, bool Used);
  // Marks the page handed out used, after the page manager marked the file
  // for pages not yet committed (MarkUncommittedPages).
  void TakePage(int32_t PageNo);
  void SetPFSBit(int32_t PageNo, bool Used);
  void UpdateEAMEntry(int32_t PageNo);
  // The used bit of PageNo in PFS, the PFS page that covers it.
  bool PFSBit(const TVEVPage& PFS, int64_t PageNo) const;
  int32_t FindLastUsedPage();
  void Shrink();

  TVEVDiskPageManager& Manager;
  int32_t Extent;
  int64_t PFSPages;
  int64_t EAMExtents;
  int64_t EAMPages;
  int32_t LastUsed;
  int32_t Total;
  std::map<int64_t, std::unique_ptr<TVEVPage>> MapPages;
};

}  // namespace vev
