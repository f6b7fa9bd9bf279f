// Transacted internal files: chain upkeep, whole-content reads and writes, optional compression.
#include "engine/disk/transacted_internal_file.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "engine/base/compression.h"
#include "engine/base/memory_manager.h"
#include "engine/base/vev_exception.h"
#include "engine/disk/disk_page_manager.h"

namespace vev {
namespace {

// Sets the page manager's ToleratePageErrors for one scope.
class TToleratePageErrorsScope {
 public:
  // Turns ToleratePageErrors on and keeps the previous value; the destructor puts that value back,
  // so a nested scope leaves an outer setting as it was, also when an exception unwinds the scope.
  explicit TToleratePageErrorsScope(TVEVPageManager& Manager)
      : Manager(Manager), Saved(std::exchange(Manager.ToleratePageErrors, true)) {}
  ~TToleratePageErrorsScope() { Manager.ToleratePageErrors = Saved; }
  // Copying is disabled, so the saved value is restored exactly once.
  TToleratePageErrorsScope(const TToleratePageErrorsScope&) = delete;
  TToleratePageErrorsScope& operator=(const TToleratePageErrorsScope&) = delete;

 private:
  TVEVPageManager& Manager;
  bool Saved;
};

// Encodes a default-constructed header into the page data; CreateFile and ResetFile both start a
// file from this state.
void WriteEmptyHeader(TVEVPage& Page) { TVEVInternalFileHeader().Encode(Page.GetData()); }

}  // namespace

// A negative size is clamped to 0, and no block is taken for a size of 0.
TVEVInternalDBTransactedAccessFile::TContent::TContent(int32_t Size) : Size(std::max(Size, 0)) {
  if (this->Size > 0) Bytes = TVEVMemBlock(this->Size);
}

TVEVInternalDBTransactedAccessFile::TVEVInternalDBTransactedAccessFile(TVEVDiskPageManager& Manager,
                                                                       uint16_t PageType)
    : Manager(Manager), Type(PageType) {}

// Start == -1 is the closed state; CreateFile and OpenFile set it, and DeleteFile puts it back.
void TVEVInternalDBTransactedAccessFile::CheckOpen(const char* Operation) const {
  if (Start == -1)
    throw EVEVException(30389, "Cannot perform this operation (%s) on closed internal file", {Operation});
}

int64_t TVEVInternalDBTransactedAccessFile::PagesFor(int64_t Size) const {
  return InternalFilePagesFor(Size, Manager.PageDataSize);
}

// Every chain page is pinned with this file's page type.
TVEVPageGuard TVEVInternalDBTransactedAccessFile::PinChainPage(int32_t Session, int32_t PageNo, bool Validate) {
  return Manager.PinPage(Session, PageNo, Validate, Type);
}

void TVEVInternalDBTransactedAccessFile::CreateFile(int32_t Session) {
  // A second CreateFile on an open object would lose the first chain, so it is refused.
  if (Start != -1)
    throw EVEVException(30383, "Cannot create Internal file. File already exists. StartPageNo=%d", {Start});
  TVEVPageGuard First = Manager.PinNewPage(Session, Type);
  WriteEmptyHeader(*First.Get());
  // Start is set only after the header is written.
  Start = First->PageNo;
}

void TVEVInternalDBTransactedAccessFile::OpenFile(int32_t StartPageNo) {
  // Passing -1 leaves an open file open.
  if (StartPageNo != -1) Start = StartPageNo;
}

// The walk starts at StartPageNo, not at Start, so it can free a chain this object has not opened.
void TVEVInternalDBTransactedAccessFile::DeleteFile(int32_t Session, int32_t StartPageNo) {
  // A damaged chain could loop; no chain is longer than the file.
  int64_t Limit = Manager.Header.TotalPageCount;
  int32_t PageNo = StartPageNo;
  // Step is the number of pages already removed, so a chain of N pages passes when N is at most
  // TotalPageCount.
  for (int64_t Step = 0; PageNo != -1; ++Step) {
    if (Step >= Limit)
      throw EVEVException(20300,
                          "Error getting %d-th table file page. Probably database is corrupted and needs repair.",
                          {Step});
    // The link is read before RemovePage. The pinned temporary is destroyed at the end of this
    // statement, so the page is no longer held by this guard when it is removed.
    int32_t Next = PinChainPage(Session, PageNo, true)->NextPageNo();
    Manager.RemovePage(Session, PageNo);
    PageNo = Next;
  }
  // Start is cleared only after the whole chain is removed; if an exception is thrown, the object
  // keeps its old Start.
  Start = -1;
}

TVEVInternalDBTransactedAccessFile::TSizeInfo TVEVInternalDBTransactedAccessFile::GetSize(int32_t Session,
                                                                                         bool Validate) {
  CheckOpen("GetSize");
  TVEVPageGuard First = PinChainPage(Session, Start, Validate);
  TVEVInternalFileHeader Header = TVEVInternalFileHeader::Decode(First->GetData());
  return {Header.StoredSize, Header.UncompressedSize, Header.CompressionAlgorithm, First->JustRead};
}

int32_t TVEVInternalDBTransactedAccessFile::GetUncompressedSize(int32_t Session) {
  return GetSize(Session, true).UncompressedSize;
}

// This follows N links from Start; N of 0 or less returns Start without pinning any page. Step in
// the error is the index of the page whose link is -1.
int32_t TVEVInternalDBTransactedAccessFile::GetChainPageNo(int32_t Session, int32_t N) {
  CheckOpen("GetChainPageNo");
  int32_t PageNo = Start;
  for (int32_t Step = 0; Step < N; ++Step) {
    int32_t Next = PinChainPage(Session, PageNo, true)->NextPageNo();
    if (Next == -1)
      throw EVEVException(20300,
                          "Error getting %d-th table file page. Probably database is corrupted and needs repair.",
                          {Step});
    PageNo = Next;
  }
  return PageNo;
}

// Previous keeps the current tail pinned until the next new page is linked to it and it is marked
// dirty. The move then makes the new page the tail.
void TVEVInternalDBTransactedAccessFile::AppendPages(int32_t Session, int32_t LastPageNo, int64_t Count) {
  TVEVPageGuard Previous = PinChainPage(Session, LastPageNo, true);
  for (int64_t i = 0; i < Count; ++i) {
    TVEVPageGuard Added = Manager.PinNewPage(Session, Type);
    Previous->SetNextPageNo(Added->PageNo);
    Previous->IsDirty = true;
    Previous = std::move(Added);
  }
}

// The inner scope releases the guard of the new last page before the dropped pages are walked.
void TVEVInternalDBTransactedAccessFile::CutChainAfter(int32_t Session, int32_t PageNo, int64_t DroppedCount) {
  int32_t Next;
  {
    TVEVPageGuard Last = PinChainPage(Session, PageNo, true);
    Next = Last->NextPageNo();
    Last->SetNextPageNo(-1);
    Last->IsDirty = true;
  }
  // The dropped pages are freed when the session commits and stay in the
  // file when it rolls back.
  for (int64_t i = 0; i < DroppedCount && Next != -1; ++i) {
    int32_t Dropped = Next;
    // Each link is read before the page is removed, as in DeleteFile.
    Next = PinChainPage(Session, Dropped, true)->NextPageNo();
    Manager.RemovePage(Session, Dropped);
  }
}

void TVEVInternalDBTransactedAccessFile::SetSize(int32_t Session, int32_t StoredSize, uint8_t Algorithm,
                                                 int32_t UncompressedSize) {
  CheckOpen("SetSize");
  TVEVPageGuard First = PinChainPage(Session, Start, true);
  TVEVInternalFileHeader Header = TVEVInternalFileHeader::Decode(First->GetData());
  // A negative stored size in the header is treated as the new size, so no pages are added or cut.
  int64_t OldPages = PagesFor(Header.StoredSize < 0 ? StoredSize : Header.StoredSize);
  int64_t NewPages = PagesFor(StoredSize);
  // For example, with OldPages 3 and NewPages 5, two pages are appended after chain page 2. With
  // OldPages 5 and NewPages 2, the chain is cut after chain page 1 and three pages are dropped.
  if (NewPages > OldPages)
    AppendPages(Session, GetChainPageNo(Session, static_cast<int32_t>(OldPages - 1)), NewPages - OldPages);
  else if (NewPages < OldPages)
    CutChainAfter(Session, GetChainPageNo(Session, static_cast<int32_t>(NewPages - 1)), OldPages - NewPages);
  // The header is rebuilt from its defaults, so fields that are not set here do not keep old
  // values.
  Header = TVEVInternalFileHeader();
  Header.StoredSize = StoredSize;
  Header.UncompressedSize = UncompressedSize;
  Header.CompressionAlgorithm = Algorithm;
  Header.Encode(First->GetData());
  First->IsDirty = true;
  First.Release();
}

// Content starts after the file header on the first page and at offset 0 on each later page. The
// loop stops at Count bytes or at the end of the chain, and a short chain shows up only as a
// smaller return value.
int64_t TVEVInternalDBTransactedAccessFile::TransferContent(int32_t Session, uint8_t* Bytes, int64_t Count, bool Write,
                                                            bool Validate) {
  int64_t Done = 0;
  int32_t PageNo = Start;
  int32_t Offset = TVEVInternalFileHeader::Size;
  while (Done < Count && PageNo != -1) {
    TVEVPageGuard Page = PinChainPage(Session, PageNo, Validate);
    // The piece is whatever is left on the page or whatever is left to move, whichever is smaller.
    // On the first page, the room is PageDataSize minus the header size.
    int64_t Piece = std::min<int64_t>(Manager.PageDataSize - Offset, Count - Done);
    if (Write) {
      std::memcpy(Page->GetData() + Offset, Bytes + Done, static_cast<size_t>(Piece));
      Page->IsDirty = true;
    } else {
      std::memcpy(Bytes + Done, Page->GetData() + Offset, static_cast<size_t>(Piece));
    }
    Done += Piece;
    Offset = 0;
    PageNo = Page->NextPageNo();
  }
  return Done;
}

void TVEVInternalDBTransactedAccessFile::WriteFile(int32_t Session, const void* Buffer, int32_t Level,
                                                   uint8_t Algorithm, int32_t Count) {
  CheckOpen("WriteFile");
  // A negative Count is written as an empty file.
  Count = std::max(Count, 0);
  // Nothing to compress: an empty content is stored as it is, which every
  // coder would refuse.
  if (Count == 0) Algorithm = 0;
  TVEVMemBlock Packed;
  const uint8_t* Stored = static_cast<const uint8_t*>(Buffer);
  int32_t StoredSize = Count;
  if (Algorithm != 0) {
    void* Out = nullptr;
    if (!CompressBuffer(Algorithm, static_cast<uint8_t>(Level), Buffer, Count, Out, StoredSize))
      throw EVEVException(20187, "Table file compression error");
    // The memory block takes over the coder's output, so it is freed on return and also when
    // SetSize or the copy throws.
    Packed = TVEVMemBlock::Adopt(Out);
    Stored = Packed.Data();
  }
  // The chain is sized for the stored (possibly compressed) bytes, while the header also records
  // Count as the uncompressed size.
  SetSize(Session, StoredSize, Algorithm, Count);
  // With Write set, TransferContent only reads from this buffer, so the const_cast does not lead
  // to a write into the caller's data.
  TransferContent(Session, const_cast<uint8_t*>(Stored), StoredSize, true, true);
}

void TVEVInternalDBTransactedAccessFile::ReadFile(int32_t Session, void* Buffer, bool Validate, int32_t Count) {
  CheckOpen("ReadFile");
  // The size check comes before the Count <= 0 return, so even an empty read pins the first page.
  TSizeInfo Info = GetSize(Session, Validate);
  if (Info.UncompressedSize < Count)
    throw EVEVException(30387, "Cannot Read internal file. FileSize=%d. ReadSize=%d", {Info.UncompressedSize, Count});
  if (Count <= 0) return;
  if (Info.CompressionAlgorithm == 0) {
    ReadStored(Session, static_cast<uint8_t*>(Buffer), Count, Validate);
    return;
  }
  // A compressed file is decompressed whole, even when only a prefix is asked for.
  TVEVMemBlock Plain = ReadUnpacked(Session, Info, Validate);
  std::memcpy(Buffer, Plain.Data(), static_cast<size_t>(Count));
}

TVEVInternalDBTransactedAccessFile::TContent TVEVInternalDBTransactedAccessFile::ReadWholeFile(int32_t Session,
                                                                                             bool Validate) {
  // Errors from this method are reported under the ReadFile name.
  CheckOpen("ReadFile");
  TSizeInfo Info = GetSize(Session, Validate);
  if (Info.UncompressedSize <= 0) return TContent(0);
  // Memory for compressed content is checked and taken inside ReadUnpacked, against the stored
  // size.
  if (Info.CompressionAlgorithm != 0) {
    TContent Content(0);
    Content.Bytes = ReadUnpacked(Session, Info, Validate);
    Content.Size = Info.UncompressedSize;
    return Content;
  }
  // The size comes from the file: the chain must hold it before it is allocated.
  CheckChainHolds(Session, Info.UncompressedSize, Validate);
  TContent Content(Info.UncompressedSize);
  ReadStored(Session, Content.Data(), Content.Size, Validate);
  return Content;
}

TVEVMemBlock TVEVInternalDBTransactedAccessFile::ReadUnpacked(int32_t Session, const TSizeInfo& Info, bool Validate) {
  // A compressed file with no stored bytes cannot be valid and is reported as corrupt.
  if (Info.StoredSize <= 0) throw EVEVException(20189, "Table file decompression error. Possible table corruption");
  // The chain is checked before StoredSize bytes are allocated, for the same reason as in
  // ReadWholeFile.
  CheckChainHolds(Session, Info.StoredSize, Validate);
  TVEVMemBlock Packed(Info.StoredSize);
  ReadStored(Session, Packed.Data(), Info.StoredSize, Validate);
  void* Out = nullptr;
  // PlainSize goes in as the expected size and is compared with the header's uncompressed size
  // after decoding.
  int32_t PlainSize = Info.UncompressedSize;
  bool Decoded = DecompressBuffer(Info.CompressionAlgorithm, Packed.Data(), Info.StoredSize, PlainSize, Out);
  // The output is adopted before the check, so it is freed when the exception below is thrown.
  TVEVMemBlock Plain = TVEVMemBlock::Adopt(Out);
  if (!Decoded || PlainSize != Info.UncompressedSize)
    throw EVEVException(20189, "Table file decompression error. Possible table corruption");
  return Plain;
}

void TVEVInternalDBTransactedAccessFile::ReadStored(int32_t Session, uint8_t* Bytes, int64_t Count, bool Validate) {
  int64_t Done = TransferContent(Session, Bytes, Count, false, Validate);
  if (Done < Count)
    throw EVEVException(30388, "Cannot Read internal file. BytesRead=%d. ReadSize=%d", {Done, Count});
}

void TVEVInternalDBTransactedAccessFile::CheckChainHolds(int32_t Session, int64_t Size, bool Validate) {
  // Held counts the pages confirmed so far, starting with Start. For example, when Needed is 3,
  // two links are followed; when Needed is 1 or less, no page is pinned.
  int64_t Needed = PagesFor(Size);
  int32_t PageNo = Start;
  // A chain that links back holds no more than the pages it passes once.
  std::set<int32_t> Entered{Start};
  for (int64_t Held = 1; Held < Needed; ++Held) {
    int32_t Next = PinChainPage(Session, PageNo, Validate)->NextPageNo();
    // A negative link ends the chain too early. A page number seen before means a loop, which can
    // hold no more bytes.
    if (Next < 0 || !Entered.insert(Next).second)
      throw EVEVException(30388,
                          "Internal file damaged. Page %d states %d bytes, but its chain ends at page %d after %d pages",
                          {Start, Size, PageNo, Held});
    PageNo = Next;
  }
}

void TVEVInternalDBTransactedAccessFile::ResetFile(int32_t Session) {
  if (Start == -1) throw EVEVException(20301, "Invalid page number");
  // Page errors are tolerated only while this method runs, so a damaged first page can still be
  // pinned.
  TToleratePageErrorsScope Tolerate(Manager);
  TVEVPageGuard First = PinChainPage(Session, Start, true);
  // The version goes on, so that other processes see the page changed.
  int32_t Version = First->PageVersion();
  First->InitHeader();
  First->SetPageVersion(Version);
  First->SetPageType(Type);
  WriteEmptyHeader(*First.Get());
  // Kept with the session's changes, so that the cache cannot drop or
  // revalidate the reset page before the caller writes the file.
  First->IsDirty = true;
}

}  // namespace vev
