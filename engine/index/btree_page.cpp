// Tree page header access, entry moves and the binary search within one page.
#include "engine/index/btree_page.h"

#include <cstring>

#include "engine/base/byte_coding.h"
#include "engine/base/memory_manager.h"
#include "engine/base/vev_exception.h"

namespace vev {

// Keys decide first. Only on a key tie, and only when the caller passes entry data, does the entry
// data break the tie, compared as unsigned bytes. A search without Data therefore treats all
// entries with an equal key as equal.
int32_t TVEVBTreeLeafController::CompareEntry(int32_t EntryNo, const uint8_t* Key, const uint8_t* Data) {
  const uint8_t* EntryData = Owner.EntryData(EntryNo);
  int32_t Result = KeyRef.CompareKeys(Owner.EntryKey(EntryNo), EntryData, Key, Data);
  if (Result == 0 && Data) Result = KeyRef.CompareData(EntryData, Data);
  return Result;
}

// Node entries hold child page numbers rather than entry data, so Data is ignored and nullptr is
// passed for both sides.
int32_t TVEVBTreeNodeController::CompareEntry(int32_t EntryNo, const uint8_t* Key, const uint8_t*) {
  return KeyRef.CompareKeys(Owner.EntryKey(EntryNo), nullptr, Key, nullptr);
}

// Both controllers keep a reference to this page, which is why copying it is deleted.
TVEVBTreePage::TVEVBTreePage(TVEVBTreeKeyRef& KeyRef) : KeyRef(KeyRef), Leaf(*this, KeyRef), Node(*this, KeyRef) {}

// Zeroing the whole header leaves IsFirst, HasExtraData, EntryCount and ExtraHeaderSize at 0. Only
// the two flags, the -1 links and the tree's KeySize are then set.
void TVEVBTreePage::InitTreePage(bool Root, bool Leaf) {
  std::memset(GetData(), 0, BTreePageHeaderSize);
  SetIsRoot(Root);
  SetIsLeaf(Leaf);
  SetPrevPageNo(-1);
  SetNextPageNo(-1);
  EncodeU16(GetData() + BTreeHeaderOffset::KeySize, static_cast<uint16_t>(KeyRef.KeySize()));
}

// Every entry offset is computed from these header fields, so a damaged value would let EntryKey
// and the copies reach outside the buffer. They are rejected before any entry is read.
void TVEVBTreePage::CheckHeader(int32_t TreeKeySize) {
  auto Corrupt = [this](const char* Field, int64_t Value) {
    RaiseCorruptPage(GetPageNo(), Page->PageType(), Field, Value);
  };
  if (KeySize() != TreeKeySize) Corrupt("KeySize", KeySize());
  uint8_t ExtraData = GetData()[BTreeHeaderOffset::HasExtraData];
  if (ExtraData > 1) Corrupt("HasExtraData", ExtraData);
  int64_t Room = Capacity() - BTreePageHeaderSize;
  if (ExtraHeaderSize() < 0 || ExtraHeaderSize() > Room) Corrupt("ExtraHeaderSize", ExtraHeaderSize());
  // In 64 bits: a damaged count times a wide entry overflows 32.
  if (int64_t{EntryCount()} * EntrySize() > Room - ExtraHeaderSize()) Corrupt("EntryCount", EntryCount());
}

bool TVEVBTreePage::IsRoot() const { return GetData()[BTreeHeaderOffset::IsRoot] != 0; }
void TVEVBTreePage::SetIsRoot(bool Value) { GetData()[BTreeHeaderOffset::IsRoot] = Value ? 1 : 0; }
bool TVEVBTreePage::IsLeaf() const { return GetData()[BTreeHeaderOffset::IsLeaf] != 0; }
void TVEVBTreePage::SetIsLeaf(bool Value) { GetData()[BTreeHeaderOffset::IsLeaf] = Value ? 1 : 0; }
int32_t TVEVBTreePage::PrevPageNo() const { return DecodeI32(GetData() + BTreeHeaderOffset::PrevPageNo); }
void TVEVBTreePage::SetPrevPageNo(int32_t Value) { EncodeI32(GetData() + BTreeHeaderOffset::PrevPageNo, Value); }
int32_t TVEVBTreePage::NextPageNo() const { return DecodeI32(GetData() + BTreeHeaderOffset::NextPageNo); }
void TVEVBTreePage::SetNextPageNo(int32_t Value) { EncodeI32(GetData() + BTreeHeaderOffset::NextPageNo, Value); }
bool TVEVBTreePage::IsFirst() const { return GetData()[BTreeHeaderOffset::IsFirst] != 0; }
void TVEVBTreePage::SetIsFirst(bool Value) { GetData()[BTreeHeaderOffset::IsFirst] = Value ? 1 : 0; }
bool TVEVBTreePage::HasExtraData() const { return GetData()[BTreeHeaderOffset::HasExtraData] != 0; }
int32_t TVEVBTreePage::KeySize() const { return DecodeU16(GetData() + BTreeHeaderOffset::KeySize); }
int32_t TVEVBTreePage::EntryCount() const { return DecodeU16(GetData() + BTreeHeaderOffset::EntryCount); }
void TVEVBTreePage::SetEntryCount(int32_t Value) {
  EncodeU16(GetData() + BTreeHeaderOffset::EntryCount, static_cast<uint16_t>(Value));
}
int32_t TVEVBTreePage::ExtraHeaderSize() const { return DecodeI16(GetData() + BTreeHeaderOffset::ExtraHeaderSize); }

// Example: a page-index tree has 4-byte keys, so its leaf entries take 4 + 2 = 6 bytes and its
// node entries 4 + 4 = 8. Either grows by 6 when HasExtraData is set.
int32_t TVEVBTreePage::EntrySize() {
  return KeySize() + Controller().EntryDataSize() + (HasExtraData() ? BTreeExtraDataSize : 0);
}

// Entry 3 of a page-index leaf with no extra header starts at 18 + 0 + 3 * 6 = 36.
uint8_t* TVEVBTreePage::EntryKey(int32_t EntryNo) {
  return GetData() + BTreePageHeaderSize + ExtraHeaderSize() + EntryNo * EntrySize();
}

int32_t TVEVBTreePage::ChildPageNo(int32_t EntryNo) { return DecodeI32(EntryData(EntryNo)); }

int32_t TVEVBTreePage::BytesFor(int32_t Count) { return BTreePageHeaderSize + ExtraHeaderSize() + Count * EntrySize(); }

// True when the entries fill less than half of the space left after both headers. Example: with
// 1000 such bytes, 83 six-byte entries (498 bytes) underflow and 84 (504 bytes) do not.
bool TVEVBTreePage::Underflows() {
  return EntryCount() * EntrySize() < (Capacity() - ExtraHeaderSize() - BTreePageHeaderSize) / 2;
}

// Example on a leaf with keys 10, 20, 20, 30 and search key 20: Upper false ends at Position 1 and
// Upper true at Position 3, both bsFound. In each case the last equal comparison on the moving
// side set Equal and nothing later cleared it.
uint8_t TVEVBTreePage::Search(const uint8_t* Key, const uint8_t* Data, bool Upper, int32_t& Position) {
  TVEVBTreePageController& Kind = Controller();
  int32_t First = Kind.FirstSearchedEntry();
  int32_t Count = EntryCount();
  // An empty page returns before the node's first-entry offset is used. A node holding only its
  // first entry compares nothing and yields Position 1 with bsNotFound.
  if (Count == 0) {
    Position = 0;
    return bsEmpty;
  }
  int32_t Low = First;
  int32_t High = Count;
  // The entry that decides the outcome (at Position, or before it for Upper)
  // is the one whose comparison last moved that side of the bisection: its
  // order is kept instead of comparing it once more.
  bool Equal = false;
  const int32_t Size = EntrySize();
  while (Low < High) {
    int32_t Middle = Low + (High - Low) / 2;
    // Whichever way this comparison goes, the next one reads one of these
    // two entries: fetching both meanwhile hides most of a cold page's
    // memory latency behind the collation.
    PrefetchEntry(Low + (Middle - Low) / 2, Size);
    // The right-hand guess may point one slot past the last entry; a prefetch hint does not fault.
    PrefetchEntry(Middle + 1 + (High - Middle - 1) / 2, Size);
    int32_t Order = Kind.CompareEntry(Middle, Key, Data);
    if (Order < 0 || (Upper && Order == 0)) {
      Low = Middle + 1;
      if (Upper) Equal = Order == 0;
    } else {
      High = Middle;
      if (!Upper) Equal = Order == 0;
    }
  }
  Position = Low;
  return Equal ? bsFound : bsNotFound;
}

// Hints both the first and the last byte, so an entry that straddles two cache lines has both
// lines requested.
void TVEVBTreePage::PrefetchEntry(int32_t EntryNo, int32_t Size) {
  const uint8_t* Entry = GetData() + BTreePageHeaderSize + ExtraHeaderSize() + EntryNo * Size;
  __builtin_prefetch(Entry);
  __builtin_prefetch(Entry + Size - 1);
}

// Needed counts the page's own header in front of the tree data. The buffer grows to at least a
// full page, and beyond that when an overfull page must be held until a split.
void TVEVBTreePage::EnsureBuffer(int32_t DataBytes) {
  int32_t Needed = PageHeaderSize + DataBytes;
  // A buffer the page does not own is copied into one it owns by GrowBuffer.
  if (!Page->OwnsBuffer || MemoryManager().GetMemSize(Page->Buffer) < Needed)
    GrowBuffer(Needed > PageSize() ? Needed : PageSize());
}

void TVEVBTreePage::InsertEntry(int32_t Position, const uint8_t* Key, const uint8_t* Data) {
  int32_t Count = EntryCount();
  int32_t Size = EntrySize();
  EnsureBuffer(BytesFor(Count + 1));
  // Slot is taken only after EnsureBuffer, because growing can copy the data to a new buffer and
  // leave earlier pointers stale.
  uint8_t* Slot = EntryKey(Position);
  std::memmove(Slot + Size, Slot, static_cast<size_t>((Count - Position) * Size));
  // Zeroes the data part and any extra bytes, which is what a null Data leaves in the entry.
  std::memset(Slot, 0, static_cast<size_t>(Size));
  // A key of no bytes may come without a buffer; memcpy wants one even for none.
  if (Key) std::memcpy(Slot, Key, static_cast<size_t>(KeySize()));
  if (Data) std::memcpy(Slot + KeySize(), Data, static_cast<size_t>(Controller().EntryDataSize()));
  SetEntryCount(Count + 1);
}

void TVEVBTreePage::RemoveEntry(int32_t Position) {
  int32_t Count = EntryCount();
  if (Count == 0) throw EVEVException(20025, "Index error: page is empty");
  int32_t Size = EntrySize();
  uint8_t* Slot = EntryKey(Position);
  // Entries after Position move down one slot. The bytes of the old last slot stay as they were,
  // outside EntryCount.
  std::memmove(Slot, Slot + Size, static_cast<size_t>((Count - Position - 1) * Size));
  SetEntryCount(Count - 1);
}

void TVEVBTreePage::AppendEntries(TVEVBTreePage& Source, int32_t FromEntry, int32_t Count) {
  int32_t Own = EntryCount();
  EnsureBuffer(BytesFor(Own + Count));
  // Copies using this page's EntrySize, so both pages must have the same entry size.
  std::memcpy(EntryKey(Own), Source.EntryKey(FromEntry), static_cast<size_t>(Count * EntrySize()));
  SetEntryCount(Own + Count);
}

void TVEVBTreePage::PrependEntries(TVEVBTreePage& Source) {
  int32_t Own = EntryCount();
  int32_t Count = Source.EntryCount();
  EnsureBuffer(BytesFor(Own + Count));
  int32_t Size = EntrySize();
  // Own entries move up first, with memmove because the two ranges overlap, and only then are
  // Source's entries copied into the freed front slots. Example: 2 own entries plus 3 from Source
  // end as Source's 3 followed by the original 2.
  std::memmove(EntryKey(Count), EntryKey(0), static_cast<size_t>(Own * Size));
  std::memcpy(EntryKey(0), Source.EntryKey(0), static_cast<size_t>(Count * Size));
  SetEntryCount(Own + Count);
}

}  // namespace vev
