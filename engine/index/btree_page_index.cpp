// Page-index trees: per-page values kept in a B-tree keyed by page number, and record numbering over them.
#include "engine/index/btree_page_index.h"

#include "engine/base/byte_coding.h"
#include "engine/base/vev_exception.h"
#include "engine/page/page.h"

namespace vev {
namespace {

struct TPageEntry {
  uint8_t Key[4];
  uint8_t Data[2];

  TPageEntry(int32_t PageNo, uint16_t Value) {
    EncodeI32(Key, PageNo);
    EncodeU16(Data, Value);
  }
};

}  // namespace

// Each call builds a new tree handle from the current RootPageNo, so a root made by CreateIndex or
// cleared by DropIndex takes effect at once. The constructor's default of -1 throws here until
// CreateIndex has run.
TVEVBTree TVEVBTreePageIndex::Tree(int32_t Session) {
  if (RootPageNo < 0) throw EVEVException(20102, "Invalid page number");
  return TVEVBTree(PageManager, KeyRef, Session, RootPageNo);
}

// CreateRoot returns the new root's page number, and every later Tree call opens the tree from it.
void TVEVBTreePageIndex::CreateIndex(int32_t Session) { RootPageNo = TVEVBTree::CreateRoot(PageManager, KeyRef, Session); }

void TVEVBTreePageIndex::DropIndex(int32_t Session) {
  Tree(Session).FreeTree(false);
  // After the tree is freed, RootPageNo is reset so that later calls throw 20102 instead of
  // opening freed pages.
  RootPageNo = -1;
}

void TVEVBTreePageIndex::EmptyIndex(int32_t Session) { Tree(Session).FreeTree(true); }

// FindEntry gets no data bytes, so only the page number is matched, and a hit means the page is
// already listed. On a miss, the path it filled is passed on to InsertEntry.
void TVEVBTreePageIndex::AddPage(int32_t Session, int32_t PageNo, uint16_t Value) {
  TVEVBTree Index = Tree(Session);
  TPageEntry Entry(PageNo, Value);
  TVEVKeyPath Path;
  if (Index.FindEntry(Entry.Key, nullptr, Path))
    throw EVEVException(20106, "Cannot add data item to page. Page is full");
  Index.InsertEntry(Entry.Key, Entry.Data, Path);
}

void TVEVBTreePageIndex::SetPageValue(int32_t Session, int32_t PageNo, uint16_t Value) {
  TVEVBTree Index = Tree(Session);
  TPageEntry Entry(PageNo, Value);
  TVEVKeyPath Path;
  // Only the key is searched. The Value packed into Entry is then written over the found entry's
  // data through the same path.
  if (!Index.FindEntry(Entry.Key, nullptr, Path)) throw EVEVException(20104, "Index error: invalid page number");
  // Keys are unique, so a new value keeps the entry in place.
  Index.WriteEntryData(Path, Entry.Data);
}

uint16_t TVEVBTreePageIndex::GetPageValue(int32_t Session, int32_t PageNo) {
  TVEVBTree Index = Tree(Session);
  // Entry is built with value 0 only to get key bytes and a data buffer. ReadEntry fills
  // Entry.Data and gets no key buffer, because the key is already known.
  TPageEntry Entry(PageNo, 0);
  TVEVKeyPath Path;
  if (!Index.FindEntry(Entry.Key, nullptr, Path)) throw EVEVException(20104, "Index error: invalid page number");
  Index.ReadEntry(Path, nullptr, Entry.Data);
  return DecodeU16(Entry.Data);
}

bool TVEVBTreePageIndex::FindPage(int32_t Session, int32_t PageNo, uint16_t& Value) {
  TVEVBTree Index = Tree(Session);
  TPageEntry Entry(PageNo, 0);
  TVEVKeyPath Path;
  // Unlike GetPageValue, a missing page gives false instead of an exception, and Value is left as
  // it was.
  if (!Index.FindEntry(Entry.Key, nullptr, Path)) return false;
  Index.ReadEntry(Path, nullptr, Entry.Data);
  Value = DecodeU16(Entry.Data);
  return true;
}

void TVEVBTreePageIndex::RemovePage(int32_t Session, int32_t PageNo) {
  TVEVBTree Index = Tree(Session);
  TPageEntry Entry(PageNo, 0);
  TVEVKeyPath Path;
  if (!Index.FindEntry(Entry.Key, nullptr, Path)) throw EVEVException(20105, "Index error: invalid page number");
  // The stored data is read before deleting, because DeleteEntry takes the entry's key and data
  // together.
  Index.ReadEntry(Path, nullptr, Entry.Data);
  Index.DeleteEntry(Entry.Key, Entry.Data, Path);
}

// Always returns true, so it can end the && chains below: their result is the result of the tree
// move.
bool TVEVBTreePageIndex::ReadAt(TVEVBTree& Index, const TVEVKeyPath& Path, int32_t& PageNo, uint16_t& Value) {
  TPageEntry Entry(0, 0);
  Index.ReadEntry(Path, Entry.Key, Entry.Data);
  PageNo = DecodeI32(Entry.Key);
  Value = DecodeU16(Entry.Data);
  return true;
}

bool TVEVBTreePageIndex::FirstPage(int32_t Session, TVEVKeyPath& Path, int32_t& PageNo, uint16_t& Value) {
  TVEVBTree Index = Tree(Session);
  // Each call opens a new tree handle, so the place is carried only by the caller's Path. NextPage
  // and PriorPage move on from where this left it.
  return Index.GoFirst(Path) && ReadAt(Index, Path, PageNo, Value);
}

bool TVEVBTreePageIndex::LastPage(int32_t Session, TVEVKeyPath& Path, int32_t& PageNo, uint16_t& Value) {
  TVEVBTree Index = Tree(Session);
  return Index.GoLast(Path) && ReadAt(Index, Path, PageNo, Value);
}

bool TVEVBTreePageIndex::NextPage(int32_t Session, TVEVKeyPath& Path, int32_t& PageNo, uint16_t& Value) {
  TVEVBTree Index = Tree(Session);
  return Index.GoNext(Path) && ReadAt(Index, Path, PageNo, Value);
}

bool TVEVBTreePageIndex::PriorPage(int32_t Session, TVEVKeyPath& Path, int32_t& PageNo, uint16_t& Value) {
  TVEVBTree Index = Tree(Session);
  return Index.GoPrior(Path) && ReadAt(Index, Path, PageNo, Value);
}

bool TVEVBTreePageIndex::Nearest(int32_t Session, TVEVKeyPath& Path, bool Forward, uint8_t ConditionType,
                                 int32_t PageNo, int32_t& Found, uint16_t& Value) {
  TVEVBTree Index = Tree(Session);
  // Bound is only the encoded PageNo. FindNearest puts Path on the nearest entry that meets
  // ConditionType against it, and ReadAt then decodes that entry.
  TPageEntry Bound(PageNo, 0);
  return Index.FindNearest(Forward, Path, ConditionType, Bound.Key) && ReadAt(Index, Path, Found, Value);
}

bool TVEVBTreePageIndex::PageAfter(int32_t Session, int32_t PageNo, int32_t& Found, uint16_t& Value) {
  TVEVKeyPath Path;
  // Condition 3 (greater) skips PageNo itself even when it is listed. With pages 4, 7 and 9,
  // PageNo 7 gives 9 and PageNo 9 gives false.
  return Nearest(Session, Path, true, 3, PageNo, Found, Value);
}

bool TVEVBTreePageIndex::PageBefore(int32_t Session, int32_t PageNo, int32_t& Found, uint16_t& Value) {
  TVEVKeyPath Path;
  // Condition 2 (less) going backward: with pages 4, 7 and 9, PageNo 7 gives 4 and PageNo 4 gives
  // false.
  return Nearest(Session, Path, false, 2, PageNo, Found, Value);
}

int32_t TVEVBTreePageIndex::FindPageWithRoom(int32_t Session, int32_t RequestedSize, int32_t FromPageNo) {
  TVEVKeyPath Path;
  int32_t PageNo = -1;
  uint16_t Value = 0;
  // The scan starts at condition 5 (greater or equal), so FromPageNo counts itself, and the
  // default INT32_MIN starts at the first page. The first page that fits is returned, not the best
  // one.
  for (bool Found = Nearest(Session, Path, true, 5, FromPageNo, PageNo, Value); Found;
       Found = NextPage(Session, Path, PageNo, Value))
    if (HasRoom(Value, RequestedSize)) return PageNo;
  return -1;
}

// RequestedSize is ignored. With 10 records per page, a value of 9 has room and a value of 10 does
// not.
bool TVEVBTreeRecordPageIndex::HasRoom(uint16_t Value, int32_t) const { return Value < RecordsPerPage; }

bool TVEVBTreeBlobPageIndex::HasRoom(uint16_t Value, int32_t RequestedSize) const {
  // Worked example with PageDataSize 4096 and Value 4000: a RequestedSize of 93 gives 4093 < 4094,
  // which fits, while 94 gives 4094, which does not.
  return Value + RequestedSize < PageManager.PageDataSize - 2;
}

void TVEVBTreeRecordPageIndex::LocateRecord(int32_t Session, int64_t RecordNo, int32_t& PageNo, int32_t& Ordinal) {
  TVEVKeyPath Path;
  uint16_t Value = 0;
  int64_t Before = 0;
  if (RecordNo >= 1) {
    for (bool Found = FirstPage(Session, Path, PageNo, Value); Found; Found = NextPage(Session, Path, PageNo, Value)) {
      // Before holds the records on the earlier pages. With counts 5, 3 and 4 and RecordNo 7: the
      // first page gives 7 <= 5, false, so Before becomes 5; the second gives 7 <= 8, so Ordinal
      // is 7-5-1 = 1.
      if (RecordNo <= Before + Value) {
        Ordinal = static_cast<int32_t>(RecordNo - Before - 1);
        return;
      }
      Before += Value;
    }
  }
  // A RecordNo below 1, or above the total, reaches this throw. In the second case PageNo still
  // holds the last page read.
  throw EVEVException(20113, "Cannot set RecNo greater than RecordCount");
}

int64_t TVEVBTreeRecordPageIndex::RecordsBeforePage(int32_t Session, int32_t PageNo) {
  TVEVKeyPath Path;
  int32_t Listed = -1;
  uint16_t Value = 0;
  int64_t Before = 0;
  // The walk stops at the first listed page not below PageNo, before adding its count, so PageNo
  // need not be listed. With pages 2:5, 6:3 and 9:4, PageNo 6 gives 5 and PageNo 7 gives 8.
  for (bool Found = FirstPage(Session, Path, Listed, Value); Found && Listed < PageNo;
       Found = NextPage(Session, Path, Listed, Value))
    Before += Value;
  return Before;
}

// Sums the counts of all pages numbered below INT32_MAX.
int64_t TVEVBTreeRecordPageIndex::RecordCount(int32_t Session) { return RecordsBeforePage(Session, INT32_MAX); }

void TVEVBTreeRecordPageIndex::CheckRecordCount(int32_t Session, int64_t TableRecordCount) {
  TVEVKeyPath Path;
  int32_t PageNo = -1;
  uint16_t Value = 0;
  int64_t Counted = 0;
  for (bool Found = FirstPage(Session, Path, PageNo, Value); Found; Found = NextPage(Session, Path, PageNo, Value)) {
    // Each page's count is checked during the walk. The sum is compared with the table's count
    // only after the last page.
    if (Value == 0 || Value > RecordsPerPage) RaiseCorruptPage(PageNo, ptTableRecord, "RecordPageIndex count", Value);
    Counted += Value;
  }
  if (Counted != TableRecordCount)
    throw EVEVException(20292,
                        "Invalid table RecordPageIndex or MostUpdated. RecordPageIndex.RecordCount=%d, "
                        "MostUpdated.RecordCount=%d",
                        {Counted, TableRecordCount});
}

}  // namespace vev
