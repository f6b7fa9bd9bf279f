// In-memory page store: allocation map, page copies in and out of the store.
#include "engine/page/memory_page_manager.h"

#include <cstring>

#include "engine/base/byte_coding.h"
#include "engine/base/vev_exception.h"

namespace vev {

// The base manager's page size is the data size plus the 40-byte header: with the default, 4096 +
// 40 = 4136 bytes per page.
TVEVMemoryPageManager::TVEVMemoryPageManager(uint16_t DataSize)
    : TVEVPageManager(static_cast<uint16_t>(DataSize + vev::PageHeaderSize)) {}

// The range test comes before GetBit, so negative numbers and numbers beyond the map count as not
// in use.
bool TVEVMemoryPageManager::InUse(int32_t PageNo) const {
  return PageNo >= 0 && PageNo < AllocMap.BitCount() && AllocMap.GetBit(PageNo);
}

int32_t TVEVMemoryPageManager::AllocatePage(TVEVPage& Page) {
  // Every bit above MaxPageNo is clear, so a free bit found there is always MaxPageNo + 1. If
  // pages 0..4 are used and page 2 is then freed, page 2 is reused next.
  int32_t PageNo = AllocMap.FindFirst(false);
  if (PageNo < 0 || PageNo > MaxPageNo) PageNo = MaxPageNo + 1;
  // The map and the store grow together by GrowBy. With PageCount 50 and PageNo 50, both grow to
  // 100, and bits 50..99 are cleared explicitly.
  if (PageNo >= PageCount) {
    int32_t NewCount = PageCount + GrowBy;
    int32_t OldBits = AllocMap.BitCount();
    AllocMap.SetSize(NewCount);
    for (int32_t Bit = OldBits; Bit < NewCount; ++Bit) AllocMap.SetBit(Bit, false);
    Store.resize(static_cast<size_t>(NewCount));
    PageCount = NewCount;
  }
  if (AllocMap.GetBit(PageNo)) throw EVEVException(20037, "Page allocation not released");
  // Memory first: a failed allocation leaves the page free.
  Page.AllocateBuffer();
  // The store gets its own block holding a copy of the page's freshly initialised buffer. Later
  // changes to the page object reach the store only through WritePage.
  Store[static_cast<size_t>(PageNo)] = TVEVMemBlock(PageSize, true);
  std::memcpy(Store[static_cast<size_t>(PageNo)].Data(), Page.Buffer, PageSize);
  AllocMap.SetBit(PageNo, true);
  // MaxPageNo only rises here and FreePage never lowers it; freed pages below it come back through
  // FindFirst.
  if (PageNo > MaxPageNo) MaxPageNo = PageNo;
  ++UsedCount;
  return PageNo;
}

// Freeing a page that is not in use does nothing, so UsedCount is never decremented twice. The
// store slot stays in the vector with its block released.
void TVEVMemoryPageManager::FreePage(int32_t PageNo) {
  if (!InUse(PageNo)) return;
  AllocMap.SetBit(PageNo, false);
  Store[static_cast<size_t>(PageNo)].Free();
  --UsedCount;
}

// A page object without a buffer gets one here; the copy then overwrites its fresh header. The
// result is always true.
bool TVEVMemoryPageManager::ReadPage(TVEVPage& Page) {
  if (!InUse(Page.PageNo)) throw EVEVException(10392, "Page allocation not released");
  if (!Page.Buffer) Page.AllocateBuffer();
  std::memcpy(Page.Buffer, Store[static_cast<size_t>(Page.PageNo)].Data(), PageSize);
  Page.JustRead = true;
  return true;
}

void TVEVMemoryPageManager::WritePage(TVEVPage& Page) {
  if (!InUse(Page.PageNo)) throw EVEVException(10393, "Page allocation not released");
  std::memcpy(Store[static_cast<size_t>(Page.PageNo)].Data(), Page.Buffer, PageSize);
}

// A null result tells the caller to take the normal copying path. That happens for an invalid
// session, a page the session has dirtied, or a page in the cache. The type check reads the header
// of the stored bytes.
const uint8_t* TVEVMemoryPageManager::LendCommittedPage(int32_t Session, int32_t PageNo, uint16_t ExpectedType) {
  if (Session == InvalidSessionID) return nullptr;
  // A copy in the cache may be pinned and changed: GetPage decides about it.
  const TSessionPages* Pages = FindSession(Session);
  if ((Pages && Pages->DirtyPages.Find(PageNo)) || CachedPages.Find(PageNo)) return nullptr;
  if (!InUse(PageNo)) throw EVEVException(10392, "Page allocation not released");
  const uint8_t* Bytes = Store[static_cast<size_t>(PageNo)].Data();
  CheckReadPageType(DecodeU16(Bytes + PageHeaderOffset::PageType), ExpectedType);
  return Bytes;
}

// The base class's FreePages runs before the store is dropped. Resetting MaxPageNo to -1 makes the
// next allocation start at page 0.
void TVEVMemoryPageManager::Clear() {
  FreePages();
  Store.clear();
  AllocMap.SetSize(0);
  PageCount = 0;
  MaxPageNo = -1;
  UsedCount = 0;
}

}  // namespace vev
