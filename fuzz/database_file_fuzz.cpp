// Fuzz target: opening arbitrary bytes as a database file and reading its header records and pages.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/vev_exception.h"
#include "engine/disk/disk_page_manager.h"
#include "engine/disk/free_space_manager.h"

namespace {

// Caps the pages read per input, since the header may announce far more pages than the file holds.
constexpr int32_t MaxPagesRead = 64;

void ReadEverything(vev::TVEVDiskPageManager& Manager) {
  // The header's page count, capped at MaxPagesRead: a count of 1000 reads pages 0 to 63, and a
  // negative count reads none.
  int32_t Total = std::min(Manager.Header.TotalPageCount, MaxPagesRead);
  std::vector<uint8_t> Part(16);
  for (int32_t PageNo = 0; PageNo < Total; ++PageNo) {
    try {
      // Pinning and the part read sit in separate try blocks, so a refused pin still lets the raw
      // read and free-space lookup of the same page run.
      vev::TVEVPageGuard Page = Manager.PinPage(0, PageNo, true, vev::AnyPageType);
      (void)Page->NextPageNo();
    } catch (const vev::EVEVException&) {
    }
    try {
      Manager.ReadPagePart(Part.data(), PageNo, 16, vev::PageHeaderSize);
      (void)Manager.FreeSpaceManager()->IsPageUsed(PageNo);
    } catch (const vev::EVEVException&) {
    }
  }
  Manager.GetNextObjectID();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  int Fd = memfd_create("vevfuzz", 0);
  if (Fd < 0) return 0;
  if (Size > 0 && write(Fd, Data, Size) != static_cast<ssize_t>(Size)) {
    close(Fd);
    return 0;
  }
  std::string Path = "/proc/self/fd/" + std::to_string(Fd);
  // Two passes over the same bytes: strict single-user, then multi-user with page errors tolerated
  // once the file is open.
  for (bool Tolerate : {false, true}) {
    vev::TVEVDiskPageManager Manager;
    bool MultiUser = Tolerate;
    bool NeedRepair = false;
    bool ReadOnly = true;
    try {
      Manager.OpenDatabaseFile(Path, {"fuzz", 0}, MultiUser, false, NeedRepair, ReadOnly);
      Manager.ToleratePageErrors = Tolerate;
      ReadEverything(Manager);
    } catch (const vev::EVEVException&) {
    }
    // Closed whether or not opening or reading threw, before the next pass builds a fresh manager.
    Manager.CloseDatabaseFile();
  }
  close(Fd);
  return 0;
}
