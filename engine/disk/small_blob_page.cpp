// Small BLOB pages: walking, adding, deleting and reading the values that share a page.
#include "engine/disk/small_blob_page.h"

#include <algorithm>
#include <cstring>

#include "engine/base/byte_coding.h"
#include "engine/base/vev_exception.h"

namespace vev {

uint16_t TVEVSmallBlobPage::BlobCount() const { return DecodeU16(GetData()); }

// Marks the page dirty so the new count reaches the file.
void TVEVSmallBlobPage::SetBlobCount(uint16_t Value) {
  EncodeU16(GetData(), Value);
  SetIsDirty(true);
}

// Never returns; the error names this page and its page type.
void TVEVSmallBlobPage::RaiseCorrupt(const char* Field, int64_t Value) const {
  RaiseCorruptPage(GetPageNo(), Page->PageType(), Field, Value);
}

TVEVSmallBlobPage::TLayout TVEVSmallBlobPage::Walk() const {
  const int32_t Size = DataSize();
  const uint16_t Count = BlobCount();
  // Each BLOB takes at least its header: a larger count cannot be right, and
  // is refused before anything is sized by it.
  if (SmallBlobPageCountSize + int64_t{Count} * BlobHeaderSize > Size) RaiseCorrupt("BlobCount", Count);
  TLayout Layout;
  Layout.Entries.reserve(Count);
  for (uint16_t i = 0; i < Count; ++i) {
    // Earlier values may have used the room the count test assumed was left for headers, so each
    // header is checked again where it actually starts.
    if (Layout.End + BlobHeaderSize > Size) RaiseCorrupt("BlobCount", Count);
    TVEVBlobHeader Header = TVEVBlobHeader::Decode(GetData() + Layout.End);
    // StoredSize must fit in what remains after this header. This keeps End at or below Size for
    // every later step.
    if (Header.StoredSize < 0 || Header.StoredSize > Size - Layout.End - BlobHeaderSize)
      RaiseCorrupt("StoredSize", Header.StoredSize);
    Layout.Entries.push_back(Layout.End);
    Layout.End += BlobHeaderSize + static_cast<int32_t>(Header.StoredSize);
  }
  return Layout;
}

// Each call walks the page again, so the cost grows with the number of BLOBs before Index.
int32_t TVEVSmallBlobPage::EntryAt(int32_t Index) const {
  TLayout Layout = Walk();
  if (Index < 0 || Index >= static_cast<int32_t>(Layout.Entries.size()))
    throw EVEVException(20171, "Cannot find blob field");
  return Layout.Entries[Index];
}

int32_t TVEVSmallBlobPage::EndOffset() const { return Walk().End; }

// The i16 at the start of each checked header is compared with SubID. Only positions that Walk
// accepted are read.
int32_t TVEVSmallBlobPage::FindBlob(int16_t SubID) const {
  for (int32_t Entry : Walk().Entries)
    if (DecodeI16(GetData() + Entry) == SubID) return Entry;
  return -1;
}

int32_t TVEVSmallBlobPage::FindOrRaise(int16_t SubID) const {
  int32_t Entry = FindBlob(SubID);
  if (Entry < 0) throw EVEVException(20171, "Cannot find blob field");
  return Entry;
}

int16_t TVEVSmallBlobPage::NewSubID() const {
  std::vector<int16_t> Used;
  for (int32_t Entry : Walk().Entries) Used.push_back(DecodeI16(GetData() + Entry));
  // The search starts at BlobCount taken as an i16. For ids {0, 1, 3} and a count of 3, it tries
  // 3, which is taken, and then returns 4.
  auto Id = static_cast<int16_t>(BlobCount());
  // Every id but -1 is tried once at most.
  for (int32_t Tries = 0; Tries < 65536 && Id != LargeBlobSubID; ++Tries) {
    if (std::find(Used.begin(), Used.end(), Id) == Used.end()) return Id;
    // The step goes through u16, so 32767 becomes -32768 without signed overflow.
    Id = Id == -2 ? int16_t{0} : static_cast<int16_t>(static_cast<uint16_t>(Id) + 1);
  }
  throw EVEVException(20172, "Invalid blob field ID");
}

// Need counts the header. With End at 70, a 30-byte value needs 52 bytes, and 70 + 52 = 122
// against a data area of 100 throws 20290. The header and bytes are written before the count is
// raised.
TVEVBlobReference TVEVSmallBlobPage::AddBlob(const TVEVBlobValue& Value, int32_t SizeInBlobPageIndex) {
  TLayout Layout = Walk();
  const int64_t Need = Value.StoredSize + BlobHeaderSize;
  if (Layout.End + Need > DataSize())
    throw EVEVException(20290,
                        "Cannot add blob. Page is full: BlobCount=%d, BlobOffset=%d, BlobSize=%d, PageDataSize=%d, "
                        "SizeInBlobPageIndex=%d",
                        {BlobCount(), Layout.End, Need, DataSize(), SizeInBlobPageIndex});
  int16_t SubID = NewSubID();
  uint8_t* At = GetData() + Layout.End;
  Value.Header(SubID).Encode(At);
  if (Value.StoredSize > 0) std::memcpy(At + BlobHeaderSize, Value.Bytes.Data(), static_cast<size_t>(Value.StoredSize));
  SetBlobCount(static_cast<uint16_t>(BlobCount() + 1));
  return {GetPageNo(), SubID};
}

int32_t TVEVSmallBlobPage::DeleteBlob(const TVEVBlobReference& Reference) {
  // End is taken before anything moves, because the shift below changes where every later BLOB
  // starts.
  int32_t End = EndOffset();
  int32_t Entry = FindOrRaise(Reference.SubID);
  auto Freed = static_cast<int32_t>(BlobHeaderSize + TVEVBlobHeader::Decode(GetData() + Entry).StoredSize);
  uint8_t* Data = GetData();
  // Later BLOBs slide down by Freed. With End 90, Entry 30 and Freed 40, the 20 bytes at 70 move
  // to 30 and bytes 50 to 89 are zeroed. Their offsets change, so a BLOB is found again only
  // through its SubID.
  std::memmove(Data + Entry, Data + Entry + Freed, static_cast<size_t>(End - Entry - Freed));
  // The freed tail holds no stale bytes of the removed value.
  std::memset(Data + End - Freed, 0, static_cast<size_t>(Freed));
  SetBlobCount(static_cast<uint16_t>(BlobCount() - 1));
  return Freed;
}

void TVEVSmallBlobPage::ReadBlob(const TVEVBlobReference& Reference, TVEVBlobValue& Value) const {
  // FindOrRaise walks the page first, so StoredSize is already known to lie within the data area.
  // Only the two counts still need checking here.
  int32_t Entry = FindOrRaise(Reference.SubID);
  TVEVBlobHeader Header = TVEVBlobHeader::Decode(GetData() + Entry);
  if (Header.BlockCount < 0) RaiseCorrupt("BlockCount", Header.BlockCount);
  if (Header.UncompressedSize < 0) RaiseCorrupt("UncompressedSize", Header.UncompressedSize);
  Value.BlockCount = Header.BlockCount;
  Value.UncompressedSize = Header.UncompressedSize;
  Value.Allocate(Header.StoredSize);
  if (Header.StoredSize > 0)
    std::memcpy(Value.Bytes.Data(), GetData() + Entry + BlobHeaderSize, static_cast<size_t>(Header.StoredSize));
}

}  // namespace vev
