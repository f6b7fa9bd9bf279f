// Temporary pages: the inner memory page manager below the memory share, the spill file above it.
#include "engine/memory/temporary_page_manager.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "engine/base/vev_exception.h"
#include "engine/page/page.h"

namespace vev {

// The page size adds the page header to DataSize. The memory share is a tenth of the available
// memory in data-size pages: 40,000,000 bytes with DataSize 4000 give 1000 memory pages. Page
// numbers from MaxMemoryPages on are file pages.
TVEVTemporaryPageManager::TVEVTemporaryPageManager(bool MemoryOnly, int64_t AvailableMemory, uint16_t DataSize)
    : TVEVPageManager(static_cast<uint16_t>(DataSize + vev::PageHeaderSize)),
      MaxMemoryPages(static_cast<int32_t>(std::min<int64_t>((AvailableMemory / 10) / DataSize, INT32_MAX))),
      MemoryOnly(MemoryOnly),
      Inner(DataSize) {}

TVEVTemporaryPageManager::~TVEVTemporaryPageManager() = default;

// Once a file write has failed, allocating, reading and writing keep throwing that error until
// Clear.
void TVEVTemporaryPageManager::CheckNotFailed() const {
  if (Failure) throw *Failure;
}

// With MaxMemoryPages 1000, page 1003 is bit 3 of the allocation map.
bool TVEVTemporaryPageManager::FileInUse(int32_t PageNo) const {
  const int32_t Bit = PageNo - MaxMemoryPages;
  return Bit >= 0 && Bit < AllocMap.BitCount() && AllocMap.GetBit(Bit);
}

// A memory-only manager has no share limit: every page is a memory page.
int32_t TVEVTemporaryPageManager::AllocatePage(TVEVPage& Page) {
  CheckNotFailed();
  // Below the share the inner manager's lowest free page is always a memory page.
  if (MemoryOnly || Inner.UsedCount < MaxMemoryPages) return Inner.AllocatePage(Page);
  return AllocateFilePage(Page);
}

// The lowest free bit is reused first, otherwise a new bit is appended. A file page sits at offset
// PageNo × PageSize, counted from the start of the file.
int32_t TVEVTemporaryPageManager::AllocateFilePage(TVEVPage& Page) {
  int32_t Bit = AllocMap.FindFirst(false);
  if (Bit < 0) Bit = AllocMap.BitCount();
  if (static_cast<int64_t>(Bit) + MaxMemoryPages >= INT32_MAX) return -1;
  const int32_t PageNo = MaxMemoryPages + Bit;
  try {
    if (!SpillFile) SpillFile = CreateTemporaryFileStream();
    const int64_t Needed = (static_cast<int64_t>(PageNo) + 1) * PageSize;
    // The file grows to one and a half times what this page needs: a need of 8,000 bytes makes it
    // 12,000. This spares a resize on each of the next pages.
    if (SpillFile->GetSize() < Needed) SpillFile->SetSize(Needed + Needed / 2);
  } catch (const std::system_error& Error) {
    // Nothing is taken yet: the allocation fails and the pages stay as they were.
    throw EVEVException(10600, "Cannot extend the temporary page file: %s", {std::string(Error.what())});
  }
  Page.AllocateBuffer();
  // Bit equals BitCount here, so the map grows by one cleared bit.
  if (Bit >= AllocMap.BitCount()) {
    const int32_t OldBits = AllocMap.BitCount();
    AllocMap.SetSize(Bit + 1);
    for (int32_t I = OldBits; I <= Bit; ++I) AllocMap.SetBit(I, false);
  }
  AllocMap.SetBit(Bit, true);
  if (PageNo >= PageCount) PageCount = PageNo + 1;
  // Counts file pages only; the inner manager keeps its own count.
  ++UsedCount;
  return PageNo;
}

void TVEVTemporaryPageManager::FreePage(int32_t PageNo) {
  if (!InFile(PageNo)) {
    Inner.FreePage(PageNo);
    return;
  }
  // Freeing a file page that is already free does nothing. The file does not shrink.
  if (!FileInUse(PageNo)) return;
  AllocMap.SetBit(PageNo - MaxMemoryPages, false);
  --UsedCount;
}

bool TVEVTemporaryPageManager::ReadPage(TVEVPage& Page) {
  CheckNotFailed();
  if (!InFile(Page.PageNo)) return Inner.ReadPage(Page);
  if (!SpillFile) throw EVEVException(30482, "Invalid pointer");
  // Reading a file page that is not allocated is an error, rather than returning stale file bytes.
  if (!FileInUse(Page.PageNo)) throw EVEVException(10396, "Page allocation not released. Page No: %d", {Page.PageNo});
  if (!Page.Buffer) Page.AllocateBuffer();
  SetStreamPosition(*SpillFile, 10602, static_cast<int64_t>(Page.PageNo) * PageSize);
  ReadStreamBuffer(Page.Buffer, PageSize, *SpillFile, 10603);
  Page.JustRead = true;
  return true;
}

void TVEVTemporaryPageManager::WriteFilePage(int32_t PageNo, const uint8_t* Buffer) {
  try {
    SetStreamPosition(*SpillFile, 10602, static_cast<int64_t>(PageNo) * PageSize);
    WriteStreamBuffer(Buffer, PageSize, *SpillFile, 10604);
  } catch (const EVEVException& Error) {
    // The error is kept so that the manager refuses later work, and it is still thrown to this
    // caller.
    Failure = Error;
    throw;
  }
}

void TVEVTemporaryPageManager::WritePage(TVEVPage& Page) {
  CheckNotFailed();
  if (!InFile(Page.PageNo)) {
    Inner.WritePage(Page);
    return;
  }
  // Throws 10397 when there is no spill file or when the file page is not allocated.
  if (!SpillFile || !FileInUse(Page.PageNo))
    throw EVEVException(10397, "Page allocation not released. Page No: %d", {Page.PageNo});
  WriteFilePage(Page.PageNo, Page.Buffer);
}

void TVEVTemporaryPageManager::Clear() {
  FreePages();
  Inner.Clear();
  AllocMap.SetSize(0);
  // The spill file is released with everything else, and Failure is cleared so the manager can be
  // used again.
  SpillFile.reset();
  PageCount = 0;
  UsedCount = 0;
  Failure.reset();
}

}  // namespace vev
