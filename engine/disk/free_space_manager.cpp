// Free space maps: searching, growing, marking, releasing and shrinking under the database lock.
#include "engine/disk/free_space_manager.h"

#include <algorithm>
#include <climits>

#include "engine/base/vev_exception.h"
#include "engine/disk/crash_point.h"
#include "engine/disk/database_file.h"
#include "engine/disk/disk_page_manager.h"

namespace vev {
namespace {

constexpr int32_t EmptyDatabaseGrowBy = 6;
constexpr uint8_t FullByte = 0xFF;
constexpr uint8_t ExtentFullBit = 2;
constexpr uint8_t ExtentAllUsed = 3;
constexpr uint8_t ExtentHasPages = 1;

}  // namespace

TVEVDatabaseFreeSpaceManager::TVEVDatabaseFreeSpaceManager(TVEVDiskPageManager& Manager)
    : Manager(Manager),
      Extent(Manager.Header.ExtentSize),
      PFSPages(int64_t{Manager.PageDataSize} * 8),
      EAMExtents(int64_t{Manager.PageDataSize} * 4),
      EAMPages(int64_t{Manager.PageDataSize} * 4 * Manager.Header.ExtentSize),
      LastUsed(Manager.Header.LastUsedPageNo),
      Total(Manager.Header.TotalPageCount) {}

int32_t TVEVDatabaseFreeSpaceManager::GrowBy() const {
  return Total == 0 ? EmptyDatabaseGrowBy : std::max(Total / 10, Extent);
}

int64_t TVEVDatabaseFreeSpaceManager::LastPFSIndex() const { return std::max(Total - 1, 0) / PFSPages; }
int64_t TVEVDatabaseFreeSpaceManager::LastEAMIndex() const { return std::max(Total - 1, 0) / EAMPages; }

int64_t TVEVDatabaseFreeSpaceManager::EAMPageNo(int64_t Index) const {
  int64_t PageNo = Index * EAMPages;
  return PageNo % PFSPages == 0 ? PageNo + 1 : PageNo;
}

bool TVEVDatabaseFreeSpaceManager::IsSystemPage(int64_t PageNo) const {
  if (PageNo < 0) return false;
  if (PageNo % PFSPages == 0 || PageNo % EAMPages == 0) return true;
  return (PageNo - 1) % PFSPages == 0 && (PageNo - 1) % EAMPages == 0;
}

void TVEVDatabaseFreeSpaceManager::CheckNotSystemPage(int32_t PageNo) const {
  if (IsSystemPage(PageNo)) throw EVEVException(30434, "Cannot delete PFS or EAM page. PageNo=%d", {PageNo});
}

int32_t TVEVDatabaseFreeSpaceManager::NextNonSystemPage(int64_t PageNo) const {
  while (IsSystemPage(PageNo)) ++PageNo;
  if (PageNo > INT32_MAX) throw EVEVException(20064, "Invalid page number");
  return static_cast<int32_t>(PageNo);
}

std::unique_ptr<TVEVPage> TVEVDatabaseFreeSpaceManager::ReadMapPage(int64_t PageNo, uint16_t PageType,
                                                                    int32_t TypeErrorCode) {
  auto Page = std::make_unique<TVEVPage>(&Manager, static_cast<int32_t>(PageNo), SystemSessionID);
  // A page that could not be read must not pass for a map page.
  if (!Manager.ReadPage(*Page)) Page->SetPageType(ptUnknown);
  CheckPageType(Page->PageType(), PageType, TypeErrorCode);
  return Page;
}

TVEVPage& TVEVDatabaseFreeSpaceManager::MapPage(int64_t PageNo, uint16_t PageType, int32_t TypeErrorCode) {
  auto Found = MapPages.find(PageNo);
  if (Found == MapPages.end()) {
    // Kept only once it passed the type check: a failed read is tried again next time.
    Found = MapPages.emplace(PageNo, ReadMapPage(PageNo, PageType, TypeErrorCode)).first;
  } else {
    CheckPageType(Found->second->PageType(), PageType, TypeErrorCode);
  }
  return *Found->second;
}

void TVEVDatabaseFreeSpaceManager::WriteMapPage(TVEVPage& Page) { Manager.WritePage(Page); }

void TVEVDatabaseFreeSpaceManager::ForgetMapPages() { MapPages.clear(); }

void TVEVDatabaseFreeSpaceManager::ForgetMapPagesFrom(int64_t PageNo) {
  MapPages.erase(MapPages.lower_bound(PageNo), MapPages.end());
}

void TVEVDatabaseFreeSpaceManager::CreateMapPage(int64_t PageNo, uint16_t PageType) {
  auto Page = std::make_unique<TVEVPage>(&Manager, static_cast<int32_t>(PageNo), SystemSessionID);
  Page->AllocateBuffer();
  Page->SetPageType(PageType);
  // A PFS page's own bit; for an EAM page, its first extent has pages.
  Page->GetData()[0] = 1;
  WriteMapPage(*Page);
  MapPages[PageNo] = std::move(Page);
}

template <typename TWork>
void TVEVDatabaseFreeSpaceManager::UnderDatabaseLock(int32_t LockErrorCode, TWork&& Work) {
  if (!RetryCall(LockRetryAttempts, LockRetrySleepMs, [this] { return Manager.LockDatabase(); }))
    throw EVEVException(LockErrorCode, "Database is locked");
  try {
    Manager.RefreshHeader();
    const int32_t OldLastUsed = Manager.Header.LastUsedPageNo;
    const int32_t OldTotal = Manager.Header.TotalPageCount;
    LastUsed = OldLastUsed;
    Total = OldTotal;
    auto WriteBack = [&] {
      if (LastUsed == OldLastUsed && Total == OldTotal) return;
      Manager.Header.LastUsedPageNo = LastUsed;
      Manager.Header.TotalPageCount = Total;
      Manager.WriteHeader();
    };
    try {
      Work();
    } catch (...) {
      WriteBack();
      throw;
    }
    WriteBack();
  } catch (...) {
    Manager.ForgetFileCopies();
    Manager.UnlockDatabase();
    throw;
  }
  Manager.UnlockDatabase();
}

int32_t TVEVDatabaseFreeSpaceManager::AllocatePage(int32_t) {
  int32_t PageNo = -1;
  UnderDatabaseLock(20231, [&] {
    PageNo = FindFreePage();
    if (PageNo == -1) PageNo = Grow();
    if (LastUsed < PageNo) LastUsed = PageNo;
  });
  return PageNo;
}

void TVEVDatabaseFreeSpaceManager::FreePage(int32_t PageNo) {
  UnderDatabaseLock(20232, [&] {
    MarkPage(PageNo, false);
    LastUsed = FindLastUsedPage();
    Shrink();
  });
}

int32_t TVEVDatabaseFreeSpaceManager::FindFreePage() {
  if (LastUsed == -1) return -1;
  int64_t Last = LastEAMIndex();
  int32_t PageNo = SearchEAMPage(Last);
  for (int64_t Index = 0; PageNo == -1 && Index < Last; ++Index) PageNo = SearchEAMPage(Index);
  if (PageNo != -1) TakePage(PageNo);
  return PageNo;
}

int32_t TVEVDatabaseFreeSpaceManager::SearchEAMPage(int64_t EAMIndex) {
  const TVEVPage& Map = MapPage(EAMPageNo(EAMIndex), ptEAM, 30423);
  const uint8_t* Data = Map.GetData();
  int64_t Candidate = -1;
  for (int64_t ByteNo = 0; ByteNo < Map.DataSize(); ++ByteNo) {
    if (Data[ByteNo] == FullByte) continue;
    for (int Entry = 0; Entry < 4 && Candidate == -1; ++Entry)
      if (((Data[ByteNo] >> (2 * Entry)) & ExtentFullBit) == 0) Candidate = EAMIndex * EAMExtents + ByteNo * 4 + Entry;
    break;
  }
  if (Candidate == -1) return -1;
  int64_t FirstPFS = Candidate * Extent / PFSPages;
  int64_t LastPFS = (Candidate * Extent + Extent - 1) / PFSPages;
  if (PFSPageNo(FirstPFS) >= Total) return -1;
  while (PFSPageNo(LastPFS) >= Total) --LastPFS;
  int32_t Found = -1;
  for (int64_t Index = FirstPFS; Index <= LastPFS; ++Index) {
    int32_t InThisPFS = FindFreeInPFS(Index);
    if (InThisPFS != -1) Found = InThisPFS;
  }
  return Found >= Total ? -1 : Found;
}

int32_t TVEVDatabaseFreeSpaceManager::FindFreeInPFS(int64_t PFSIndex) {
  const TVEVPage& Map = MapPage(PFSPageNo(PFSIndex), ptPFS, 30423);
  const uint8_t* Data = Map.GetData();
  for (int64_t ByteNo = 0; ByteNo < Map.DataSize(); ++ByteNo) {
    if (Data[ByteNo] == FullByte) continue;
    int Bit = 0;
    while (Data[ByteNo] & (1 << Bit)) ++Bit;
    int64_t PageNo = PFSPageNo(PFSIndex) + ByteNo * 8 + Bit;
    return PageNo > INT32_MAX ? -1 : static_cast<int32_t>(PageNo);
  }
  return -1;
}

// The order keeps a process killed at any step harmless: the file grows first
// (pages past the header's count are not part of the database), then the new
// map pages are written, then the header takes the new count with every new
// page free, and only then is one page marked used.
int32_t TVEVDatabaseFreeSpaceManager::Grow() {
  const bool WasEmpty = LastUsed == -1;
  const int32_t OldTotal = Total;
  const int32_t OldLastUsed = LastUsed;
  const int64_t OldLastPFS = WasEmpty ? -1 : LastPFSIndex();
  const int64_t OldLastEAM = WasEmpty ? -1 : LastEAMIndex();
  const int32_t Candidate = NextNonSystemPage(int64_t{LastUsed} + 1);
  int64_t Count = GrowBy();
  if (Candidate >= Total + Count) Count = int64_t{Candidate} - Total + 1;
  // A file never ends with a map page, so that the EAM page that follows a
  // PFS page is always inside the file.
  while (IsSystemPage(Total + Count - 1)) ++Count;
  if (Total + Count > INT32_MAX) throw EVEVException(20064, "Invalid page number");
  Manager.ExtendFile(static_cast<int32_t>(Count));
  Total = Manager.Header.TotalPageCount;
  CrashPoint(CrashPointGrowFileExtended);
  if (!WasEmpty) ReleaseBitsFrom(OldTotal);
  for (int64_t Index = OldLastPFS + 1; Index <= LastPFSIndex(); ++Index) CreateMapPage(PFSPageNo(Index), ptPFS);
  for (int64_t Index = OldLastEAM + 1; Index <= LastEAMIndex(); ++Index) CreateMapPage(EAMPageNo(Index), ptEAM);
  // The map entries count the pages up to the one about to be handed out.
  LastUsed = NextNonSystemPage(Candidate);
  for (int64_t Index = OldLastEAM + 1; Index <= LastEAMIndex(); ++Index)
    MarkPage(static_cast<int32_t>(EAMPageNo(Index)), true);
  for (int64_t Index = OldLastPFS + 1; Index <= LastPFSIndex(); ++Index)
    UpdateEAMEntry(static_cast<int32_t>(PFSPageNo(Index)));
  CrashPoint(CrashPointGrowMapsWritten);
  Manager.Header.TotalPageCount = Total;
  Manager.Header.LastUsedPageNo = OldLastUsed;
  Manager.WriteHeader();
  CrashPoint(CrashPointGrowHeaderWritten);
  TakePage(LastUsed);
  return LastUsed;
}

void TVEVDatabaseFreeSpaceManager::TakePage(int32_t PageNo) {
  // From here on the page is used but owned by nothing until its session commits.
  Manager.MarkUncommittedPages();
  MarkPage(PageNo, true);
}

// Pages from First on are not counted by the header. A map bit set there was
// left by a grow that a killed process did not finish (or marks a map page
// that a shrink cut off): those pages are free by definition.
void TVEVDatabaseFreeSpaceManager::ReleaseBitsFrom(int64_t First) {
  int64_t Index = First / PFSPages;
  // A map page at or past First is written anew by the next grow.
  if (PFSPageNo(Index) >= First) return;
  TVEVPage& Map = MapPage(PFSPageNo(Index), ptPFS, 30424);
  uint8_t* Data = Map.GetData();
  bool Changed = false;
  for (int64_t Offset = First - PFSPageNo(Index); Offset < PFSPages; ++Offset) {
    uint8_t Mask = static_cast<uint8_t>(1 << (Offset % 8));
    if (!(Data[Offset / 8] & Mask)) continue;
    Data[Offset / 8] = static_cast<uint8_t>(Data[Offset / 8] & ~Mask);
    Changed = true;
  }
  if (Changed) WriteMapPage(Map);
}

void TVEVDatabaseFreeSpaceManager::MarkPage(int32_t PageNo, bool Used) {
  SetPFSBit(PageNo, Used);
  UpdateEAMEntry(PageNo);
}

void TVEVDatabaseFreeSpaceManager::SetPFSBit(int32_t PageNo, bool Used) {
  if (PageNo < 0 || PageNo >= Total)
    throw EVEVException(30430, "Page: %d cannot be addressed. TotalPageCount=%d", {PageNo, Total});
  int64_t Index = PageNo / PFSPages;
  int64_t Offset = PageNo % PFSPages;
  TVEVPage& Map = MapPage(PFSPageNo(Index), ptPFS, 30424);
  uint8_t& Byte = Map.GetData()[Offset / 8];
  uint8_t Mask = static_cast<uint8_t>(1 << (Offset % 8));
  if (Used && (Byte & Mask)) throw EVEVException(30425, "Page: %d already used", {PageNo});
  if (!Used && !(Byte & Mask)) throw EVEVException(30427, "Page: %d already free", {PageNo});
  Byte = static_cast<uint8_t>(Used ? Byte | Mask : Byte & ~Mask);
  WriteMapPage(Map);
}

void TVEVDatabaseFreeSpaceManager::UpdateEAMEntry(int32_t PageNo) {
  if (PageNo < 0 || PageNo >= Total)
    throw EVEVException(30431, "Page: %d cannot be addressed. TotalPageCount=%d", {PageNo, Total});
  int64_t ExtentNo = PageNo / Extent;
  int64_t Index = ExtentNo / EAMExtents;
  int64_t InMap = ExtentNo % EAMExtents;
  TVEVPage& Map = MapPage(EAMPageNo(Index), ptEAM, 30428);
  int32_t UsedCount = 0;
  int32_t FreeCount = 0;
  // As IsPageUsed for each page of the extent.
  for (int64_t Page = ExtentNo * Extent; Page < (ExtentNo + 1) * Extent && (UsedCount == 0 || FreeCount == 0); ++Page) {
    int64_t PFSIndex = Page / PFSPages;
    bool Used = false;
    if (LastUsed >= PFSPageNo(PFSIndex)) Used = PFSBit(MapPage(PFSPageNo(PFSIndex), ptPFS, 30424), Page);
    ++(Used ? UsedCount : FreeCount);
  }
  uint8_t Value = FreeCount == 0 && UsedCount > 0 ? ExtentAllUsed : (UsedCount + FreeCount > 0 ? ExtentHasPages : 0);
  uint8_t& Byte = Map.GetData()[InMap / 4];
  int Shift = static_cast<int>(2 * (InMap % 4));
  uint8_t Updated = static_cast<uint8_t>((Byte & ~(3 << Shift)) | (Value << Shift));
  if (Updated == Byte) return;
  Byte = Updated;
  WriteMapPage(Map);
}

bool TVEVDatabaseFreeSpaceManager::IsPageUsed(int32_t PageNo) {
  if (PageNo < 0) return false;
  int64_t Index = PageNo / PFSPages;
  if (LastUsed < PFSPageNo(Index)) return false;
  // Outside the database lock of a multi-user file only the file itself says.
  if (!Manager.MayKeepFileCopies()) return PFSBit(*ReadMapPage(PFSPageNo(Index), ptPFS, 30424), PageNo);
  return PFSBit(MapPage(PFSPageNo(Index), ptPFS, 30424), PageNo);
}

bool TVEVDatabaseFreeSpaceManager::PFSBit(const TVEVPage& PFS, int64_t PageNo) const {
  int64_t Offset = PageNo % PFSPages;
  return (PFS.GetData()[Offset / 8] >> (Offset % 8)) & 1;
}

int32_t TVEVDatabaseFreeSpaceManager::FindLastUsedPage() {
  if (LastUsed == -1) return -1;
  for (int64_t Index = LastPFSIndex(); Index >= 0; --Index) {
    const TVEVPage& Map = MapPage(PFSPageNo(Index), ptPFS, 30432);
    const uint8_t* Data = Map.GetData();
    for (int64_t ByteNo = Map.DataSize() - 1; ByteNo >= 0; --ByteNo) {
      if (Data[ByteNo] == 0) continue;
      for (int Bit = 7; Bit >= 0; --Bit) {
        int64_t PageNo = PFSPageNo(Index) + ByteNo * 8 + Bit;
        // A bit past the page count is no page of the database (see ReleaseBitsFrom).
        if ((Data[ByteNo] >> Bit) & 1 && PageNo < Total && !IsSystemPage(PageNo)) return static_cast<int32_t>(PageNo);
      }
    }
  }
  return -1;
}

void TVEVDatabaseFreeSpaceManager::Shrink() {
  const int32_t Step = GrowBy();
  const int32_t FreeAtEnd = Total - LastUsed - 1;
  if (FreeAtEnd < Step) return;
  int32_t Cut = FreeAtEnd / Step * Step;
  // Keep the file from ending with a map page (see Grow).
  while (Cut > 0 && Total - Cut > 0 && IsSystemPage(Total - Cut - 1)) Cut -= Step;
  if (Cut <= 0) return;
  Manager.Header.LastUsedPageNo = LastUsed;
  Manager.TruncateFile(Cut);
  Total = Manager.Header.TotalPageCount;
  ReleaseBitsFrom(Total);
}

}  // namespace vev
