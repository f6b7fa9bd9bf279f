// Direct internal files: chain creation and walking, positioned reads and writes, byte locks.
#include "engine/disk/direct_internal_file.h"

#include <algorithm>

#include "engine/base/byte_coding.h"
#include "engine/base/vev_exception.h"
#include "engine/disk/disk_page_manager.h"

namespace vev {
namespace {

constexpr int32_t PositionErrorCode = 20159;

[[noreturn]] void ThrowBeyondSize(int64_t FileSize, int64_t Position) {
  throw EVEVException(PositionErrorCode, "Seek position bigger then file size. FileSize=%d. Position=%d",
                      {FileSize, Position});
}

}  // namespace

TVEVInternalDBDirectAccessFile::TVEVInternalDBDirectAccessFile(TVEVDiskPageManager& Manager, uint16_t PageType)
    : Manager(Manager), Type(PageType) {}

void TVEVInternalDBDirectAccessFile::CheckOpen(const char* Operation) const {
  // Start of -1 is the closed state; each public content and lock operation checks it first.
  if (Start == -1)
    throw EVEVException(20156, "Cannot perform this operation (%s) on closed internal file", {Operation});
}

int32_t TVEVInternalDBDirectAccessFile::DataSize() const { return Manager.PageDataSize; }

void TVEVInternalDBDirectAccessFile::CreateFile(int32_t FileSize) {
  if (Start != -1)
    throw EVEVException(20157, "Cannot create Internal file. File already exists. StartPageNo=%d", {Start});
  FileSize = std::max(FileSize, 0);
  int64_t PageCount = InternalFilePagesFor(FileSize, DataSize());
  // Page numbers are gathered in a local vector and the object's fields are set only at the end,
  // so a throw while pinning leaves the object closed.
  std::vector<int32_t> Chain;
  TVEVPageGuard First = Manager.PinNewPage(SystemSessionID, Type);
  First->Encryptable = false;
  TVEVInternalFileHeader Header;
  Header.StoredSize = FileSize;
  Header.Encode(First->GetData());
  Chain.push_back(First->PageNo);
  {
    // A second pin of the first page, so the loop can pass the Previous guard from page to page
    // while First stays pinned until the chain is complete.
    TVEVPageGuard Previous = Manager.PinPage(SystemSessionID, First->PageNo, false, Type);
    for (int64_t i = 1; i < PageCount; ++i) {
      TVEVPageGuard Added = Manager.PinNewPage(SystemSessionID, Type);
      Added->Encryptable = false;
      // Each new page is linked from its predecessor, which is marked dirty so that the link gets
      // written.
      Previous->SetNextPageNo(Added->PageNo);
      Previous->IsDirty = true;
      Chain.push_back(Added->PageNo);
      Previous = std::move(Added);
    }
  }
  First.Release();
  Start = Chain.front();
  Size = FileSize;
  Pages = std::move(Chain);
}

// Reads only the internal file header that follows the page header of PageNo, straight from the
// file rather than through a pinned page.
TVEVInternalFileHeader TVEVInternalDBDirectAccessFile::ReadHeaderOf(int32_t PageNo) {
  uint8_t Bytes[TVEVInternalFileHeader::Size];
  Manager.ReadPagePart(Bytes, PageNo, sizeof Bytes, PageHeaderSize);
  return TVEVInternalFileHeader::Decode(Bytes);
}

void TVEVInternalDBDirectAccessFile::OpenFile(int32_t StartPageNo) {
  int32_t FileSize = std::max(ReadHeaderOf(StartPageNo).StoredSize, 0);
  int64_t PageCount = InternalFilePagesFor(FileSize, DataSize());
  std::vector<int32_t> Chain;
  int32_t PageNo = StartPageNo;
  // The walk stops at the end marker -1 or once the pages needed for the stored size are found,
  // and checks each page's type in its header before taking it.
  while (PageNo != -1 && static_cast<int64_t>(Chain.size()) < PageCount) {
    uint8_t Header[PageHeaderSize];
    Manager.ReadPagePart(Header, PageNo, PageHeaderSize, 0);
    uint16_t Found = DecodeU16(Header + PageHeaderOffset::PageType);
    if (Found != Type) throw EVEVException(20155, "Invalid PageType found: %d but expecting: %d", {Found, Type});
    Chain.push_back(PageNo);
    PageNo = DecodeI32(Header + PageHeaderOffset::NextPageNo);
  }
  // Example: three pages with a DataSize of 1000 give a capacity of 3000 minus the internal file
  // header's size.
  int64_t Capacity = static_cast<int64_t>(Chain.size()) * DataSize() - TVEVInternalFileHeader::Size;
  // A file of one page offers the whole page; a chain cut short offers what it holds.
  if (Chain.size() == 1 || FileSize > Capacity) FileSize = static_cast<int32_t>(Capacity);
  // The fields change only after the whole walk succeeds, so a 20155 leaves the object as it was.
  Start = StartPageNo;
  Size = FileSize;
  Pages = std::move(Chain);
}

void TVEVInternalDBDirectAccessFile::DeleteFile(int32_t StartPageNo) {
  // Steps are capped at the file's page count, so a chain that loops back on itself still ends.
  int64_t Limit = Manager.Header.TotalPageCount;
  int32_t PageNo = StartPageNo;
  for (int64_t Step = 0; PageNo != -1 && Step < Limit; ++Step) {
    uint8_t Header[PageHeaderSize];
    Manager.ReadPagePart(Header, PageNo, PageHeaderSize, 0);
    // The header is read before the page is removed so the next link is known; the object need not
    // be open, and StartPageNo is not compared with Start.
    Manager.RemovePage(SystemSessionID, PageNo);
    PageNo = DecodeI32(Header + PageHeaderOffset::NextPageNo);
  }
  Start = -1;
  Size = 0;
  Pages.clear();
}

int32_t TVEVInternalDBDirectAccessFile::GetSize() {
  CheckOpen("GetSize");
  // Read from disk on each call, so it gives the stored size, not OpenedSize.
  return ReadHeaderOf(Start).StoredSize;
}

TVEVInternalDBDirectAccessFile::TBytePlace TVEVInternalDBDirectAccessFile::PlaceOf(int64_t Position) const {
  TVEVInternalFilePlace Place = InternalFilePlace(Position, DataSize());
  // Checked against the chain, not Size: a position past Size that still lies within the last page
  // is accepted.
  if (Position < 0 || Place.ChainIndex >= static_cast<int64_t>(Pages.size())) ThrowBeyondSize(Size, Position);
  return {Pages[static_cast<size_t>(Place.ChainIndex)], PageHeaderSize + Place.DataOffset};
}

int32_t TVEVInternalDBDirectAccessFile::Transfer(uint8_t* Bytes, int32_t Count, int32_t Position, bool Write) {
  TVEVInternalFilePlace Place = InternalFilePlace(Position, DataSize());
  int32_t Done = 0;
  for (size_t Index = static_cast<size_t>(Place.ChainIndex); Done < Count && Index < Pages.size(); ++Index) {
    // Example with DataSize 1000, DataOffset 900 and Count 250: 100 bytes go to this page, then
    // DataOffset is reset to 0 and the other 150 go to the start of the next page.
    int32_t Piece = std::min(DataSize() - Place.DataOffset, Count - Done);
    int32_t Offset = PageHeaderSize + Place.DataOffset;
    if (Write)
      Manager.WritePagePart(Bytes + Done, Pages[Index], Piece, Offset);
    else
      Manager.ReadPagePart(Bytes + Done, Pages[Index], Piece, Offset);
    Done += Piece;
    Place.DataOffset = 0;
  }
  return Done;
}

int32_t TVEVInternalDBDirectAccessFile::DirectReadBuffer(void* Buffer, int32_t Count, int32_t Position) {
  CheckOpen("DirectReadBuffer");
  // A Position equal to Size is allowed, and Count is not cut down to Size, so a read can run on
  // to the end of the chain.
  if (Position < 0 || Position > Size) ThrowBeyondSize(Size, Position);
  if (Count <= 0) return 0;
  return Transfer(static_cast<uint8_t*>(Buffer), Count, Position, false);
}

void TVEVInternalDBDirectAccessFile::DirectWriteBuffer(const void* Buffer, int32_t Count, int32_t Position) {
  CheckOpen("DirectWriteBuffer");
  // The size is read from the first page on disk rather than taken from Size.
  int32_t FileSize = GetSize();
  if (Position < 0 || Count < 0 || int64_t{Position} + Count > FileSize)
    throw EVEVException(20158, "Cannot write after end of file. FileSize=%d. Position=%d, Count=%d",
                        {FileSize, Position, Count});
  // The stored size may exceed what the chain holds in a damaged file; the
  // check comes first so that nothing is written then either.
  if (int64_t{Position} + Count > Size)
    throw EVEVException(20158, "Cannot write after end of file. FileSize=%d. Position=%d, Count=%d",
                        {Size, Position, Count});
  // Transfer takes a non-const pointer, but with Write set it only reads from the buffer.
  Transfer(const_cast<uint8_t*>(static_cast<const uint8_t*>(Buffer)), Count, Position, true);
}

bool TVEVInternalDBDirectAccessFile::LockFile() {
  CheckOpen("LockFile");
  return Manager.LockPageByte(Start, 0);
}

bool TVEVInternalDBDirectAccessFile::UnlockFile() {
  CheckOpen("UnlockFile");
  return Manager.UnlockPageByte(Start, 0);
}

bool TVEVInternalDBDirectAccessFile::LockByte(int32_t Position) {
  CheckOpen("LockByte");
  TBytePlace Place = PlaceOf(Position);
  return Manager.LockPageByte(Place.PageNo, Place.PageOffset);
}

bool TVEVInternalDBDirectAccessFile::UnlockByte(int32_t Position) {
  CheckOpen("UnlockByte");
  TBytePlace Place = PlaceOf(Position);
  return Manager.UnlockPageByte(Place.PageNo, Place.PageOffset);
}

bool TVEVInternalDBDirectAccessFile::IsByteLocked(int32_t Position) {
  CheckOpen("IsByteLocked");
  TBytePlace Place = PlaceOf(Position);
  return Manager.IsPageByteLocked(Place.PageNo, Place.PageOffset);
}

template <typename TVisit>
bool TVEVInternalDBDirectAccessFile::ForEachPageRegion(int32_t Position, int32_t Count, TVisit&& Visit) {
  // An empty or negative range visits nothing and counts as success.
  if (Count <= 0) return true;
  // Both ends are placed before any visit, so a range that passes the chain throws 20159 before
  // Visit is called even once.
  TBytePlace First = PlaceOf(Position);
  TBytePlace Last = PlaceOf(int64_t{Position} + Count - 1);
  size_t FirstIndex = static_cast<size_t>(InternalFilePlace(Position, DataSize()).ChainIndex);
  size_t LastIndex = static_cast<size_t>(InternalFilePlace(int64_t{Position} + Count - 1, DataSize()).ChainIndex);
  // The first page from the start offset, the middle ones whole, the last up
  // to and including the last byte.
  for (size_t Index = FirstIndex; Index <= LastIndex; ++Index) {
    int32_t From = Index == FirstIndex ? First.PageOffset : PageHeaderSize;
    // Example: when the range lies in one page from offset 110 to 119, that page is both first and
    // last, so From is 110, To is 120 and Visit gets a length of 10.
    int32_t To = Index == LastIndex ? Last.PageOffset + 1 : PageHeaderSize + DataSize();
    if (!Visit(Pages[Index], From, To - From)) return false;
  }
  return true;
}

bool TVEVInternalDBDirectAccessFile::IsRegionLocked(int32_t Position, int32_t Count) {
  CheckOpen("IsRegionLocked");
  // The visitor answers "not locked", so the walk stops at the first locked part, and the negation
  // turns that stop into true.
  return !ForEachPageRegion(Position, Count, [this](int32_t PageNo, int32_t Offset, int32_t Length) {
    return !Manager.IsPageRegionLocked(PageNo, Offset, Length);
  });
}

bool TVEVInternalDBDirectAccessFile::LockRegion(int32_t Position, int32_t Count) {
  CheckOpen("LockRegion");
  TVEVDatabaseFile& File = Manager.DatabaseFile();
  int32_t Locked = 0;
  // Each part is locked at its absolute position in the database file, the page position plus the
  // offset; Locked counts the content bytes held so far.
  bool All = ForEachPageRegion(Position, Count, [&](int32_t PageNo, int32_t Offset, int32_t Length) {
    if (!File.LockByte(Length, Manager.GetPagePosition(PageNo) + Offset)) return false;
    Locked += Length;
    return true;
  });
  // Parts are visited in order from Position, so the bytes held are exactly [Position, Position +
  // Locked), and releasing that range leaves none of them held.
  if (!All && Locked > 0) UnlockRegion(Position, Locked);
  return All;
}

bool TVEVInternalDBDirectAccessFile::UnlockRegion(int32_t Position, int32_t Count) {
  CheckOpen("UnlockRegion");
  TVEVDatabaseFile& File = Manager.DatabaseFile();
  bool All = true;
  ForEachPageRegion(Position, Count, [&](int32_t PageNo, int32_t Offset, int32_t Length) {
    // Every part is released even after a failure, because the visitor always returns true;
    // UnlockByte comes before && so an All that is already false cannot skip it.
    All = File.UnlockByte(Length, Manager.GetPagePosition(PageNo) + Offset) && All;
    return true;
  });
  return All;
}

}  // namespace vev
