// The page manager of in-memory tables: index pages kept in process memory, never in a file.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/meta/bits_array.h"
#include "engine/page/page_manager.h"

namespace vev {

// Page data size of memory pages.
constexpr uint16_t MemoryPageDataSize = 4096;

// Every page keeps the generic 40-byte page header in front of its data area,
// so that the shared page classes (type checks, the page cache) work on it
// unchanged; the data area has the full 4096 bytes. Pages are numbered from 0
// and reused lowest first. The committed content of a page lives in the store
// here; the cache and the sessions work on copies, so that a rollback drops a
// session's changes as it does for a file.
class TVEVMemoryPageManager : public TVEVPageManager {
 public:
  // DataSize other than 4096 serves tests that need pages of a few entries.
  explicit TVEVMemoryPageManager(uint16_t DataSize = MemoryPageDataSize);

  // The lowest free page, else MaxPageNo + 1; the store grows by GrowBy pages.
  // Throws 20037 when the map shows the chosen page in use.
  int32_t AllocatePage(TVEVPage& Page) override;
  void FreePage(int32_t PageNo) override;
  // Throws 10392 for a page that is not in use.
  bool ReadPage(TVEVPage& Page) override;
  // Throws 10393 for a page that is not in use.
  void WritePage(TVEVPage& Page) override;
  // The stored page itself when the session has no copy of its own and none
  // is cached: a read then costs neither a copy nor a cache entry. Throws
  // 10392 for a page that is not in use, 20153 for another page type.
  const uint8_t* LendCommittedPage(int32_t Session, int32_t PageNo, uint16_t ExpectedType) override;

  // Frees every page at once (emptying a memory table); requires no session
  // to hold uncommitted pages.
  void Clear();

  static constexpr int32_t GrowBy = 50;

  TVEVBitsArray AllocMap;
  int32_t MaxPageNo = -1;
  int32_t UsedCount = 0;

 private:
  bool InUse(int32_t PageNo) const;

  std::vector<TVEVMemBlock> Store;
};

}  // namespace vev
