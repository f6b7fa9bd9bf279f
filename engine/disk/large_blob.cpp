// Large BLOBs: writing a value with its page list, reading and checking the list, deleting the pages.
#include "engine/disk/large_blob.h"

#include <algorithm>
#include <cstring>

#include "engine/base/byte_coding.h"

namespace vev {

void TVEVLargeBlobFirstPage::Encode(uint8_t* Data) const {
  Header.Encode(Data);
  EncodeI32(Data + LargeBlobOffset::ListStartPageNo, ListStartPageNo);
  EncodeU16(Data + LargeBlobOffset::ListOffset, ListOffset);
  EncodeI32(Data + LargeBlobOffset::ListEntries, ListEntries);
}

TVEVLargeBlobFirstPage TVEVLargeBlobFirstPage::Decode(const uint8_t* Data) {
  return {TVEVBlobHeader::Decode(Data), DecodeI32(Data + LargeBlobOffset::ListStartPageNo),
          DecodeU16(Data + LargeBlobOffset::ListOffset), DecodeI32(Data + LargeBlobOffset::ListEntries)};
}

TVEVLargeBlobPages::TVEVLargeBlobPages(TVEVPageManager& Manager, int32_t Session)
    : Manager(Manager), Session(Session), DataSize(Manager.PageDataSize) {}

// The ceiling of the data offset plus StoredSize over D counts the pages the stored bytes fill
// when they start at LargeBlobOffset::Data of the first page. The page list is not counted.
int64_t TVEVLargeBlobPages::DataPagesFor(int64_t StoredSize, int32_t PageDataSize) {
  return (LargeBlobOffset::Data + StoredSize + PageDataSize - 1) / PageDataSize;
}

// Asks the page manager once and then keeps the count while this object lives. A negative
// TotalPageCount means it has not been asked yet.
int32_t TVEVLargeBlobPages::TotalPages() {
  if (TotalPageCount < 0) TotalPageCount = Manager.GetTotalPageCount();
  return TotalPageCount;
}

TVEVPageGuard TVEVLargeBlobPages::Pin(int32_t PageNo) { return Manager.PinPage(Session, PageNo, true, ptTableBlob); }

void TVEVLargeBlobPages::CheckPageNo(int32_t PageNo, int32_t HolderPageNo, const char* Field) {
  // Page 0 is the first free space map, never a BLOB page.
  if (PageNo <= 0 || PageNo >= TotalPages()) RaiseCorruptPage(HolderPageNo, ptTableBlob, Field, PageNo);
}

namespace {

// Moves a run of bytes over a chain of new pages: fills the current page to
// its end, then goes on at offset 0 of a new one, linked from the current one
// by NextPageNo when Link is set.
class TPageRunWriter {
 public:
  // Start stays owned by the caller. Each page that NextPage creates is held in Held until the
  // next one replaces it.
  TPageRunWriter(TVEVPageManager& Manager, int32_t Session, TVEVPage* Start, int32_t Offset)
      : Manager(Manager), Session(Session), Current(Start), Offset(Offset) {}

  // A new page is taken only while bytes remain. A run that ends exactly at a page end therefore
  // leaves the writer on a full page (see PageFull).
  void Write(const uint8_t* Bytes, int64_t Count, bool Link, std::vector<int32_t>* NewPages) {
    while (Count > 0) {
      if (Offset == Manager.PageDataSize) NextPage(Link, NewPages);
      int64_t N = std::min<int64_t>(Count, Manager.PageDataSize - Offset);
      std::memcpy(Current->GetData() + Offset, Bytes, static_cast<size_t>(N));
      Bytes += N;
      Count -= N;
      Offset += static_cast<int32_t>(N);
    }
  }
  // The new page ends its chain with -1. Link decides whether the current page points to it, and
  // NewPages, when given, records its number.
  void NextPage(bool Link, std::vector<int32_t>* NewPages) {
    TVEVPageGuard Next = Manager.PinNewPage(Session, ptTableBlob);
    Next->SetNextPageNo(-1);
    if (Link) Current->SetNextPageNo(Next->PageNo);
    if (NewPages) NewPages->push_back(Next->PageNo);
    Held = std::move(Next);
    Current = Held.Get();
    Offset = 0;
  }
  bool PageFull() const { return Offset == Manager.PageDataSize; }
  int32_t PageNo() const { return Current->PageNo; }
  int32_t At() const { return Offset; }

 private:
  TVEVPageManager& Manager;
  int32_t Session;
  TVEVPage* Current;
  TVEVPageGuard Held;
  int32_t Offset;
};

}  // namespace

// Puts the stored bytes on a new first page from LargeBlobOffset::Data, then on unlinked pages.
// Right behind them comes the list of every data page number, first page included, 4 bytes each
// and chained by NextPageNo. Returns the first page's number.
int32_t TVEVLargeBlobPages::Write(const TVEVBlobValue& Value) {
  TVEVPageGuard FirstPage = Manager.PinNewPage(Session, ptTableBlob);
  FirstPage->SetNextPageNo(-1);
  TVEVLargeBlobFirstPage First;
  First.Header = Value.Header(0);
  std::vector<int32_t> DataPages{FirstPage->PageNo};
  DataPages.reserve(static_cast<size_t>(DataPagesFor(Value.StoredSize, DataSize)));

  TPageRunWriter Run(Manager, Session, FirstPage.Get(), LargeBlobOffset::Data);
  Run.Write(Value.Bytes.Data(), Value.StoredSize, false, &DataPages);
  // Data that ended at a page end would put the list at offset 0 of a page not yet taken. Taking
  // that page now makes ListOffset 0, keeps the page out of DataPages and leaves it unlinked from
  // the data.
  if (Run.PageFull()) Run.NextPage(false, nullptr);
  First.ListStartPageNo = Run.PageNo();
  First.ListOffset = static_cast<uint16_t>(Run.At());
  First.ListEntries = static_cast<int32_t>(DataPages.size());

  std::vector<uint8_t> List(DataPages.size() * 4);
  for (size_t i = 0; i < DataPages.size(); ++i) EncodeI32(List.data() + 4 * i, DataPages[i]);
  Run.Write(List.data(), static_cast<int64_t>(List.size()), true, nullptr);

  // Written last, since the list's place is known only after the data.
  First.Encode(FirstPage->GetData());
  return FirstPage->PageNo;
}

// Checks only the page number, not the header's fields; ReadLayout runs CheckFirstPage on the
// result.
TVEVLargeBlobFirstPage TVEVLargeBlobPages::PeekFirstPage(int32_t PageNo) {
  CheckPageNo(PageNo, PageNo, "BlobPageNo");
  return TVEVLargeBlobFirstPage::Decode(Pin(PageNo)->GetData());
}

void TVEVLargeBlobPages::CheckFirstPage(int32_t FirstPageNo, const TVEVLargeBlobFirstPage& First) {
  const TVEVBlobHeader& Header = First.Header;
  auto Raise = [&](const char* Field, int64_t Value) { RaiseCorruptPage(FirstPageNo, ptTableBlob, Field, Value); };
  if (Header.BlockCount < 0) Raise("BlockCount", Header.BlockCount);
  if (Header.UncompressedSize < 0) Raise("UncompressedSize", Header.UncompressedSize);
  // A small value never gets pages of its own; and a value needs no more
  // pages than the file has (which also keeps the sums below in range).
  if (IsSmallBlob(Header.StoredSize, DataSize) || Header.StoredSize > int64_t{TotalPages()} * DataSize)
    Raise("StoredSize", Header.StoredSize);
  // Entries and offset must match what Write produces: with D = 100 and Data + StoredSize = 250,
  // ListEntries is 3 and ListOffset is 50.
  if (First.ListEntries != DataPagesFor(Header.StoredSize, DataSize)) Raise("ListEntries", First.ListEntries);
  if (First.ListOffset != (LargeBlobOffset::Data + Header.StoredSize) % DataSize) Raise("ListOffset", First.ListOffset);
  CheckPageNo(First.ListStartPageNo, FirstPageNo, "ListStartPageNo");
}

// Copies 4 x ListEntries bytes, starting at ListOffset of ListStartPageNo and going on from offset
// 0 of each page reached by NextPageNo. Every list page is recorded in order in Layout.ListPages,
// and an entry may straddle two pages.
std::vector<uint8_t> TVEVLargeBlobPages::ReadListBytes(TVEVLargeBlobLayout& Layout) {
  std::vector<uint8_t> Bytes(static_cast<size_t>(Layout.First.ListEntries) * 4);
  int32_t PageNo = Layout.First.ListStartPageNo;
  int32_t Offset = Layout.First.ListOffset;
  size_t Done = 0;
  Layout.ListPages.push_back(PageNo);
  while (true) {
    TVEVPageGuard Page = Pin(PageNo);
    size_t N = std::min<size_t>(Bytes.size() - Done, static_cast<size_t>(DataSize - Offset));
    std::memcpy(Bytes.data() + Done, Page->GetData() + Offset, N);
    Done += N;
    // Returns as soon as the list's bytes are copied, so the last list page's NextPageNo is never
    // followed.
    if (Done == Bytes.size()) return Bytes;
    int32_t Next = Page->NextPageNo();
    CheckPageNo(Next, PageNo, "NextPageNo");
    // A chain that comes back to one of its pages is damaged.
    if (std::find(Layout.ListPages.begin(), Layout.ListPages.end(), Next) != Layout.ListPages.end())
      RaiseCorruptPage(PageNo, ptTableBlob, "NextPageNo", Next);
    Layout.ListPages.push_back(Next);
    PageNo = Next;
    Offset = 0;
  }
}

TVEVLargeBlobLayout TVEVLargeBlobPages::ReadLayout(int32_t FirstPageNo) {
  TVEVLargeBlobLayout Layout;
  Layout.First = PeekFirstPage(FirstPageNo);
  CheckFirstPage(FirstPageNo, Layout.First);
  std::vector<uint8_t> List = ReadListBytes(Layout);
  const int32_t Entries = Layout.First.ListEntries;
  Layout.DataPages.resize(static_cast<size_t>(Entries));
  for (int32_t i = 0; i < Entries; ++i) {
    int32_t PageNo = DecodeI32(List.data() + 4 * i);
    // The page whose bytes hold the entry's first byte names the damage.
    int64_t ListPage = (int64_t{Layout.First.ListOffset} + 4 * int64_t{i}) / DataSize;
    CheckPageNo(PageNo, Layout.ListPages[static_cast<size_t>(ListPage)], "ListEntry");
    Layout.DataPages[static_cast<size_t>(i)] = PageNo;
  }
  // Write puts the first page itself first in the list.
  if (Layout.DataPages.front() != FirstPageNo)
    RaiseCorruptPage(Layout.First.ListStartPageNo, ptTableBlob, "ListEntry", Layout.DataPages.front());
  // A list behind stored bytes starts in the last data page.
  if (Layout.First.ListOffset > 0 && Layout.DataPages.back() != Layout.First.ListStartPageNo)
    RaiseCorruptPage(FirstPageNo, ptTableBlob, "ListStartPageNo", Layout.First.ListStartPageNo);
  return Layout;
}

// Copies StoredSize bytes page by page in list order: the first page from LargeBlobOffset::Data,
// the rest from offset 0, and the last one only in part.
void TVEVLargeBlobPages::Read(int32_t FirstPageNo, TVEVBlobValue& Value) {
  TVEVLargeBlobLayout Layout = ReadLayout(FirstPageNo);
  const TVEVBlobHeader& Header = Layout.First.Header;
  Value.BlockCount = Header.BlockCount;
  Value.UncompressedSize = Header.UncompressedSize;
  Value.Allocate(Header.StoredSize);
  int64_t Done = 0;
  int32_t Offset = LargeBlobOffset::Data;
  for (int32_t PageNo : Layout.DataPages) {
    TVEVPageGuard Page = Pin(PageNo);
    int64_t N = std::min<int64_t>(Header.StoredSize - Done, DataSize - Offset);
    std::memcpy(Value.Bytes.Data() + Done, Page->GetData() + Offset, static_cast<size_t>(N));
    Done += N;
    Offset = 0;
  }
}

// Reads the layout first, so every page number to remove has passed the layout checks.
void TVEVLargeBlobPages::Delete(int32_t FirstPageNo) {
  TVEVLargeBlobLayout Layout = ReadLayout(FirstPageNo);
  for (int32_t PageNo : Layout.DataPages) Manager.RemovePage(Session, PageNo);
  // The list start page is also the last data page unless the data filled it.
  for (int32_t PageNo : Layout.ListPages)
    if (PageNo != Layout.DataPages.back() || Layout.First.ListOffset == 0) Manager.RemovePage(Session, PageNo);
}

}  // namespace vev
