// The page manager of temporary tables: pages in memory up to a share of the available memory, then in a spill file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/file_stream.h"
#include "engine/base/vev_exception.h"
#include "engine/meta/bits_array.h"
#include "engine/page/memory_page_manager.h"

namespace vev {

// Pages numbered below MaxMemoryPages (every page, with MemoryOnly) live in
// an inner memory page manager; the others in a temporary spill file at page
// number x page size, made on first need. Pages have the layout of memory
// pages (the generic header, then 4096 bytes of data).
//
// A page that cannot be written to the spill file leaves the file's content
// unknown, so the failure is sticky: every later allocation, read or write
// raises the same error, and the table's user learns of it instead of being
// served pages that may be torn.
class TVEVTemporaryPageManager : public TVEVPageManager {
 public:
  // AvailableMemory is the memory the engine reports free; a tenth of it may
  // hold pages.
  TVEVTemporaryPageManager(bool MemoryOnly, int64_t AvailableMemory, uint16_t DataSize = MemoryPageDataSize);
  ~TVEVTemporaryPageManager() override;

  int32_t AllocatePage(TVEVPage& Page) override;
  void FreePage(int32_t PageNo) override;
  // 30482 when a file page is asked for and there is no file; 10396 for a
  // page not in use.
  bool ReadPage(TVEVPage& Page) override;
  // 10397 for a page not in use.
  void WritePage(TVEVPage& Page) override;

  // Frees every page and the spill file; requires no session to hold
  // uncommitted pages.
  void Clear();
  bool HasSpillFile() const { return SpillFile != nullptr; }

  const int32_t MaxMemoryPages;
  const bool MemoryOnly;
  TVEVMemoryPageManager Inner;
  // Pages of the file part; bit set = in use.
  TVEVBitsArray AllocMap;
  int32_t UsedCount = 0;

 private:
  bool InFile(int32_t PageNo) const { return !MemoryOnly && PageNo >= MaxMemoryPages; }
  bool FileInUse(int32_t PageNo) const;
  int32_t AllocateFilePage(TVEVPage& Page);
  void WriteFilePage(int32_t PageNo, const uint8_t* Buffer);
  void CheckNotFailed() const;

  std::unique_ptr<TVEVFileStream> SpillFile;
  // The error of the write that failed; none while all is well.
  std::optional<EVEVException> Failure;
};

}  // namespace vev
