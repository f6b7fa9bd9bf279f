// The record manager of a disk table: room search, record changes, natural order, numbering, counters, index repair.
#include "engine/disk/disk_record_manager.h"

#include <algorithm>
#include <vector>

#include "engine/base/byte_coding.h"
#include "engine/base/vev_exception.h"
#include "engine/disk/database_header.h"
#include "engine/disk/free_space_manager.h"
#include "engine/meta/stream_fields.h"
#include "engine/table/base_session.h"

namespace vev {
namespace {

// Stream members of the record manager.
constexpr int32_t ReadIndexRootCode = 20175;
// The error codes handed to the stream field reader and writer when the index root page number is
// read or written; ReadIndexRoot uses the read code and WriteIndexRoot the write code.
constexpr int32_t WriteIndexRootCode = 20177;
// The counters block does not fit its buffer.
constexpr int32_t CountersCode = 20164;

// Rejects a position before the buffer or past its end before subspan is taken, because
// std::span::subspan with an offset beyond size is undefined. A position equal to the size passes
// and yields an empty span; the reader or writer built on it is given CountersCode.
void CheckCountersPosition(int64_t Position, size_t BufferSize) {
  if (Position < 0 || Position > static_cast<int64_t>(BufferSize)) throw EVEVException(CountersCode, "Invalid table header data");
}

}  // namespace

// The base record manager gets BufferSize; InitLayout then checks the record size and builds the
// page index for this table's layout.
TVEVDiskRecordManager::TVEVDiskRecordManager(TVEVDiskPageManager& PageManager, TVEVBaseFieldManager& FieldManager,
                                             int32_t TableID, int32_t BufferSize, int32_t DiskRecordSize)
    : TVEVBaseRecordManager(BufferSize), PageManager(PageManager), FieldManager(FieldManager), TableID(TableID) {
  InitLayout(BufferSize, DiskRecordSize);
}

// Validates the stored record size, works out how many records a page's data area holds, and then
// rebuilds every part that depends on that count. A size of 0, or a record that leaves no room for
// one per page, throws before any member changes.
void TVEVDiskRecordManager::InitLayout(int32_t BufferSize, int32_t DiskRecordSize) {
  if (DiskRecordSize < 1) throw EVEVException(20142, "Error creating table - no fields were specified");
  int32_t PerPage = RecordsPerPageFor(PageManager.PageDataSize, DiskRecordSize);
  if (PerPage == 0)
    throw EVEVException(20174,
                        "Cannot create table. Record is too large to fit in current database page. Please increase "
                        "page size of database file or decrease record size");
  // An existing index keeps its root page number, so the tree stays reachable while the per-page
  // count changes. With no index yet, the new one starts with root -1.
  int32_t RootPageNo = Index ? Index->RootPageNo : -1;
  Index = std::make_unique<TVEVBTreeRecordPageIndex>(PageManager, PerPage, RootPageNo);
  RecordsPerPage = PerPage;
  RecordSize = DiskRecordSize;
  RecordBufferSize = BufferSize;
  // Holds one record in its stored form. It is used when converting on insert and update, and when
  // reading in Found.
  WorkBuffer = TVEVMemBlock(DiskRecordSize, true);
  // Room hints name pages and counts under the old layout, so they are dropped.
  ForgetRoomHints();
}

// Goes through uint32_t because signed overflow is undefined. For example, 2147483647 + 1 becomes
// -2147483648 instead of trapping, so a stamp compares only for equality.
void TVEVDiskRecordManager::BumpChangeCount() {
  // The stamp is stored as an i32 and wraps after 2^32 changes instead of overflowing.
  ChangeCount = static_cast<int32_t>(static_cast<uint32_t>(ChangeCount) + 1u);
}

// A null session maps to InvalidSessionID, and every page and index call below is keyed by that
// value.
int32_t TVEVDiskRecordManager::SessionOf(TVEVBaseSession* Session) {
  return Session ? Session->SessionID : InvalidSessionID;
}

// Pages.

bool TVEVDiskRecordManager::IsValidRecordPage(const TVEVPage& Page) const {
  // In repair mode, or for files older than OldestConsistentFormatVersion, any page counts as a
  // record page of this table.
  if (RepairMode || PageManager.Header.FormatVersion < OldestConsistentFormatVersion) return true;
  // Otherwise three header fields must all agree: a version not past PageVersionWrap, the record
  // page type, and this table's id as owner.
  return Page.PageVersion() <= PageVersionWrap && Page.PageType() == ptTableRecord && Page.ObjectID() == TableID;
}

// Returns an empty guard instead of throwing for a negative number, a page past the end, a system
// page or a page the table does not own. Callers can therefore treat a vanished page as absent.
TVEVPageGuard TVEVDiskRecordManager::PinRecordPage(int32_t Session, int32_t PageNo) {
  if (PageNo < 0) return {};
  // The header copy is re-read only for a page past the known end.
  if (PageNo >= PageManager.Header.TotalPageCount && PageNo >= PageManager.GetTotalPageCount()) return {};
  // With no free space manager, the system page check is skipped.
  const TVEVDatabaseFreeSpaceManager* Map = PageManager.FreeSpaceManager();
  if (Map && Map->IsSystemPage(PageNo)) return {};
  TVEVPageGuard Page = PageManager.PinPage(Session, PageNo, true, AnyPageType);
  if (!IsValidRecordPage(*Page.Get())) return {};
  return Page;
}

// Used for page numbers the index supplies, where absence is damage. It raises instead of
// returning empty.
TVEVPageGuard TVEVDiskRecordManager::PinListedPage(int32_t Session, int32_t PageNo) {
  TVEVPageGuard Page = PinRecordPage(Session, PageNo);
  if (Page) return Page;
  // The index names a page that is not one of the table's record pages.
  if (PageNo < 0 || PageNo >= PageManager.Header.TotalPageCount)
    RaiseCorruptPage(PageNo, ptTableRecord, "listed record page number", PageNo);
  // The page is pinned again only to name the check that failed. Version is tested first, then
  // type, and any page passing both is reported as owned by another object.
  TVEVPageGuard Other = PageManager.PinPage(Session, PageNo, true, AnyPageType);
  if (Other->PageVersion() > PageVersionWrap) RaiseCorruptPage(PageNo, Other->PageType(), "PageVersion", Other->PageVersion());
  if (Other->PageType() != ptTableRecord) RaiseCorruptPage(PageNo, Other->PageType(), "PageType", Other->PageType());
  RaiseCorruptPage(PageNo, Other->PageType(), "ObjectID", Other->ObjectID());
}

// The view reads the page through the pinned guard, so it is used only while that guard lives.
TVEVSmallRecordPage TVEVDiskRecordManager::Accessor(const TVEVPageGuard& Page) const {
  return TVEVSmallRecordPage(Page.Get(), RecordsPerPage, RecordSize);
}

// Inserting.

TVEVPageGuard TVEVDiskRecordManager::PinIfRoom(int32_t Session, int32_t PageNo) {
  // The index said this page has room. If no slot is actually free, index and page disagree, and
  // that is raised as corruption.
  TVEVPageGuard Page = PinListedPage(Session, PageNo);
  uint16_t SlotNo = 0;
  if (!Accessor(Page).FindFreeSlot(SlotNo)) RaiseCorruptPage(PageNo, ptTableRecord, "free slots", 0);
  return Page;
}

// First tries the session's hinted page, trusting it only when the index still lists it with fewer
// than RecordsPerPage records. Otherwise it asks the index for a page with room for one record,
// starting at ScanFrom, and that page becomes the new hint.
TVEVPageGuard TVEVDiskRecordManager::FindPageWithRoom(int32_t Session) {
  TRoomHint& Hint = RoomHints[Session];
  uint16_t Count = 0;
  if (Hint.PageNo >= 0 && Index->FindPage(Session, Hint.PageNo, Count) && Count < RecordsPerPage)
    return PinIfRoom(Session, Hint.PageNo);
  int32_t PageNo = Index->FindPageWithRoom(Session, 1, Hint.ScanFrom);
  if (PageNo < 0) {
    // ScanFrom at INT32_MAX stays above any page number. The std::min in AddRecordPage and
    // NoteDelete later lowers it to the first page that may have room.
    Hint = TRoomHint{-1, INT32_MAX};
    return {};
  }
  Hint = TRoomHint{PageNo, PageNo};
  return PinIfRoom(Session, PageNo);
}

// The new page is stamped with this table's id and initialised empty, so PinRecordPage accepts it.
// It becomes the session's hinted page.
TVEVPageGuard TVEVDiskRecordManager::AddRecordPage(int32_t Session) {
  TVEVPageGuard Page = PageManager.PinNewPage(Session, ptTableRecord);
  Page->SetObjectID(TableID);
  Accessor(Page).InitEmpty();
  TRoomHint& Hint = RoomHints[Session];
  Hint.PageNo = Page->PageNo;
  Hint.ScanFrom = std::min(Hint.ScanFrom, Page->PageNo);
  return Page;
}

// The record is converted to its stored form before a page is chosen, so a conversion failure
// touches nothing.
TVEVRecordID TVEVDiskRecordManager::StoreNewRecord(int32_t Session, const uint8_t* Record) {
  FieldManager.MemoryToStored(Record, WorkBuffer.Data());
  TVEVPageGuard Page = FindPageWithRoom(Session);
  const bool NewPage = !Page;
  if (NewPage) Page = AddRecordPage(Session);
  const int32_t PageNo = Page->PageNo;
  TVEVSmallRecordPage Records = Accessor(Page);
  // The index first: when it cannot take the change, the page is unchanged.
  try {
    // A new page enters the index with count 1. An existing page's count goes up by one, so a page
    // holding 3 records is listed with 4.
    if (NewPage)
      Index->AddPage(Session, PageNo, 1);
    else
      Index->SetPageValue(Session, PageNo, static_cast<uint16_t>(Records.CountRecords() + 1));
  } catch (...) {
    if (NewPage) {
      Page.Release();
      // Freed at commit; a rollback returns it anyway.
      PageManager.RemovePage(Session, PageNo);
      // The removed page must not stay the session's hint.
      RoomHints[Session].PageNo = -1;
    }
    throw;
  }
  // The slot is written only after the index took the new count, so the page never holds a record
  // the index does not count.
  TVEVRecordID RecordID = Records.AddRecord(WorkBuffer.Data());
  ++RecordCount;
  BumpChangeCount();
  return RecordID;
}

// Any std::exception from finding room, the index or the page becomes false, and RecordID is then
// left unchanged.
bool TVEVDiskRecordManager::InsertRecord(TVEVBaseSession* Session, const uint8_t* Record, TVEVRecordID& RecordID) {
  try {
    RecordID = StoreNewRecord(SessionOf(Session), Record);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Changing and deleting.

bool TVEVDiskRecordManager::UpdateRecord(TVEVBaseSession* Session, const uint8_t* Record,
                                         const TVEVRecordID& RecordID) {
  // A page that is not one of the table's record pages gives false. The index is not touched
  // because the page's record count does not change.
  TVEVPageGuard Page = PinRecordPage(SessionOf(Session), RecordID.PageNo);
  if (!Page) return false;
  FieldManager.MemoryToStored(Record, WorkBuffer.Data());
  if (!Accessor(Page).UpdateRecord(WorkBuffer.Data(), RecordID)) return false;
  BumpChangeCount();
  return true;
}

bool TVEVDiskRecordManager::DeleteRecord(TVEVBaseSession* Session, const TVEVRecordID& RecordID) {
  int32_t SessionID = SessionOf(Session);
  TVEVPageGuard Page = PinRecordPage(SessionID, RecordID.PageNo);
  if (!Page) return false;
  TVEVSmallRecordPage Records = Accessor(Page);
  if (!Records.IsInUse(RecordID.SlotNo)) return false;
  // Left is the page's count after this delete. For example, a page with 1 record gives 0, and the
  // page leaves both the index and the page manager.
  int64_t Left = Records.CountRecords() - 1;
  // The index first: an empty page leaves it in the same step as the record,
  // so that no insert can pick a page that the commit is about to free.
  if (Left == 0)
    Index->RemovePage(SessionID, RecordID.PageNo);
  else
    Index->SetPageValue(SessionID, RecordID.PageNo, static_cast<uint16_t>(Left));
  Records.DeleteRecord(RecordID);
  if (Left == 0) {
    // The pin is dropped before the page is handed to RemovePage. The index stopped listing it
    // above.
    Page.Release();
    PageManager.RemovePage(SessionID, RecordID.PageNo);
  }
  --RecordCount;
  BumpChangeCount();
  // Runs after the counters change, so that every session's hints see the freed slot.
  NoteDelete(RecordID.PageNo, Left == 0);
  return true;
}

// The page now has a free slot, so every session's scan start is lowered to it at most. A hint
// naming a page that has gone is cleared.
void TVEVDiskRecordManager::NoteDelete(int32_t PageNo, bool PageRemoved) {
  for (auto& [Session, Hint] : RoomHints) {
    Hint.ScanFrom = std::min(Hint.ScanFrom, PageNo);
    if (PageRemoved && Hint.PageNo == PageNo) Hint.PageNo = -1;
  }
}

// Listed page numbers are collected before EmptyIndex, because emptying the index ends the walk
// over it.
void TVEVDiskRecordManager::EmptyAllRecords(TVEVBaseSession* Session) {
  int32_t SessionID = SessionOf(Session);
  std::vector<int32_t> Listed;
  TVEVKeyPath Path;
  int32_t PageNo = -1;
  uint16_t Count = 0;
  for (bool Found = Index->FirstPage(SessionID, Path, PageNo, Count); Found;
       Found = Index->NextPage(SessionID, Path, PageNo, Count))
    Listed.push_back(PageNo);
  Index->EmptyIndex(SessionID);
  // Only the table's own pages are freed, whatever a damaged index lists.
  for (int32_t Listed_PageNo : Listed)
    if (PinRecordPage(SessionID, Listed_PageNo)) PageManager.RemovePage(SessionID, Listed_PageNo);
  RecordCount = 0;
  // A new stamp, never a reset: a stamp taken before the empty must not match
  // again once as many changes have followed it.
  BumpChangeCount();
  ForgetRoomHints();
}

// Reading and stepping.

int32_t TVEVDiskRecordManager::CompareRecordIDs(const TVEVRecordID& Left, const TVEVRecordID& Right) {
  // Natural order is page number first, then slot. Stepping and CompareRecordIDs agree on this
  // order.
  if (Left.PageNo != Right.PageNo) return Left.PageNo > Right.PageNo ? 1 : -1;
  if (Left.SlotNo != Right.SlotNo) return Left.SlotNo > Right.SlotNo ? 1 : -1;
  return 0;
}

// The estimate ignores the record and always answers half the record count.
int64_t TVEVDiskRecordManager::GetApproxRecordNo(TVEVBaseSession*, const TVEVRecordID&) { return RecordCount / 2; }

void TVEVDiskRecordManager::GetRecord(TVEVBaseSession* Session, TVEVNavigationRequest& Request) {
  Request.ResultCode = Navigate(SessionOf(Session), Request);
}

// With no records every request ends after the last. A position before the first or after the last
// only moves inward; for example, BeforeFirst with grmPrior stays grBeforeFirst and with
// grmCurrent gives grNotFound.
uint8_t TVEVDiskRecordManager::Navigate(int32_t Session, TVEVNavigationRequest& Request) {
  if (RecordCount == 0) return grAfterLast;
  const uint8_t Mode = Request.GetRecordMode;
  if (Request.BeforeFirst) {
    if (Mode == grmNext) return FromFirstPage(Session, Request);
    return Mode == grmPrior ? grBeforeFirst : grNotFound;
  }
  if (Request.AfterLast) {
    if (Mode == grmPrior) return FromLastPage(Session, Request);
    return Mode == grmNext ? grAfterLast : grNotFound;
  }
  switch (Mode) {
    case grmNext: return StepForward(Session, Request);
    case grmPrior: return StepBackward(Session, Request);
    case grmCurrent: return ReadCurrent(Session, Request);
    default: return grNotFound;
  }
}

// A null RecordBuffer only moves the position. EmptySlotCode lets each caller raise its own code
// when the chosen slot holds no record, and a success clears both end flags.
uint8_t TVEVDiskRecordManager::Found(const TVEVSmallRecordPage& Page, const TVEVRecordID& RecordID,
                                     TVEVNavigationRequest& Request, int32_t EmptySlotCode) {
  if (Request.RecordBuffer) {
    if (!Page.ReadRecord(RecordID, WorkBuffer.Data())) throw EVEVException(EmptySlotCode, "Record not found");
    FieldManager.StoredToMemory(WorkBuffer.Data(), Request.RecordBuffer);
  }
  Request.RecordID = RecordID;
  Request.BeforeFirst = 0;
  Request.AfterLast = 0;
  return grOk;
}

// The index's first listed page must be a valid record page of the table, or PinListedPage raises.
uint8_t TVEVDiskRecordManager::FromFirstPage(int32_t Session, TVEVNavigationRequest& Request) {
  TVEVKeyPath Path;
  int32_t PageNo = -1;
  uint16_t Count = 0;
  if (!Index->FirstPage(Session, Path, PageNo, Count)) return grAfterLast;
  TVEVPageGuard Page = PinListedPage(Session, PageNo);
  TVEVSmallRecordPage Records = Accessor(Page);
  return Found(Records, Records.FirstRecord(), Request, 20146);
}

uint8_t TVEVDiskRecordManager::FromLastPage(int32_t Session, TVEVNavigationRequest& Request) {
  TVEVKeyPath Path;
  int32_t PageNo = -1;
  uint16_t Count = 0;
  if (!Index->LastPage(Session, Path, PageNo, Count)) return grBeforeFirst;
  TVEVPageGuard Page = PinListedPage(Session, PageNo);
  TVEVSmallRecordPage Records = Accessor(Page);
  return Found(Records, Records.LastRecord(), Request, 20148);
}

// When the current page no longer belongs to the table, the search for the next listed page still
// starts from its number.
uint8_t TVEVDiskRecordManager::StepForward(int32_t Session, TVEVNavigationRequest& Request) {
  const int32_t PageNo = Request.RecordID.PageNo;
  if (TVEVPageGuard Page = PinRecordPage(Session, PageNo)) {
    TVEVSmallRecordPage Records = Accessor(Page);
    TVEVRecordID Next = Request.RecordID;
    if (Records.NextRecord(Next)) return Found(Records, Next, Request, 20145);
  }
  // On to the next listed page; the current one may have gone with its last record.
  int32_t NextPageNo = -1;
  uint16_t Count = 0;
  // PageAfter works from the old page number, so stepping continues past a page freed with its
  // last record.
  if (!Index->PageAfter(Session, PageNo, NextPageNo, Count)) return grAfterLast;
  TVEVPageGuard Page = PinListedPage(Session, NextPageNo);
  TVEVSmallRecordPage Records = Accessor(Page);
  return Found(Records, Records.FirstRecord(), Request, 20146);
}

uint8_t TVEVDiskRecordManager::StepBackward(int32_t Session, TVEVNavigationRequest& Request) {
  const int32_t PageNo = Request.RecordID.PageNo;
  if (TVEVPageGuard Page = PinRecordPage(Session, PageNo)) {
    TVEVSmallRecordPage Records = Accessor(Page);
    TVEVRecordID Prior = Request.RecordID;
    if (Records.PriorRecord(Prior)) return Found(Records, Prior, Request, 20147);
  }
  // Back to the listed page before this one, also when this page has gone:
  // the step stays where the record was instead of jumping to the end.
  int32_t PriorPageNo = -1;
  uint16_t Count = 0;
  if (!Index->PageBefore(Session, PageNo, PriorPageNo, Count)) return grBeforeFirst;
  TVEVPageGuard Page = PinListedPage(Session, PriorPageNo);
  TVEVSmallRecordPage Records = Accessor(Page);
  return Found(Records, Records.LastRecord(), Request, 20148);
}

// Reading the current record gives grNotFound rather than an error when its page or slot has gone.
uint8_t TVEVDiskRecordManager::ReadCurrent(int32_t Session, TVEVNavigationRequest& Request) {
  TVEVPageGuard Page = PinRecordPage(Session, Request.RecordID.PageNo);
  if (!Page) return grNotFound;
  TVEVSmallRecordPage Records = Accessor(Page);
  if (!Records.IsInUse(Request.RecordID.SlotNo)) return grNotFound;
  return Found(Records, Request.RecordID, Request, 20145);
}

// Numbering.

TVEVRecordID TVEVDiskRecordManager::RecordByNumber(TVEVBaseSession* Session, int64_t RecordNo) {
  int32_t SessionID = SessionOf(Session);
  int32_t PageNo = -1, Ordinal = 0;
  // The index turns the record number into a listed page and an ordinal on it; the page then maps
  // the ordinal to a slot.
  Index->LocateRecord(SessionID, RecordNo, PageNo, Ordinal);
  TVEVPageGuard Page = PinListedPage(SessionID, PageNo);
  return Accessor(Page).RecordByIndex(Ordinal);
}

int64_t TVEVDiskRecordManager::RecordNumberOf(TVEVBaseSession* Session, const TVEVRecordID& RecordID) {
  int32_t SessionID = SessionOf(Session);
  // Record numbers start at 1. For example, 5 records on earlier pages and 2 before this slot give
  // number 8.
  int64_t Before = Index->RecordsBeforePage(SessionID, RecordID.PageNo);
  // A record whose page has gone is numbered where its page stood.
  if (TVEVPageGuard Page = PinRecordPage(SessionID, RecordID.PageNo)) Before += Accessor(Page).CountBefore(RecordID);
  return Before + 1;
}

// Packs a position as page times RecordsPerPage plus slot, in 64 bits so large page numbers do not
// overflow. With 10 per page, page 3 slot 4 gives 34, and NumberToRecordID turns 34 back into page
// 3 slot 4.
int64_t TVEVDiskRecordManager::RecordIDToNumber(const TVEVRecordID& RecordID) const {
  return int64_t{RecordID.PageNo} * RecordsPerPage + RecordID.SlotNo;
}

TVEVRecordID TVEVDiskRecordManager::NumberToRecordID(int64_t Number) const {
  return TVEVRecordID{static_cast<int32_t>(Number / RecordsPerPage), static_cast<uint16_t>(Number % RecordsPerPage)};
}

// The index and the counters.

void TVEVDiskRecordManager::CreatePageIndex() { Index->CreateIndex(SystemSessionID); }

void TVEVDiskRecordManager::DeletePageIndex(TVEVBaseSession* Session) {
  Index->DropIndex(SessionOf(Session));
  ForgetRoomHints();
}

void TVEVDiskRecordManager::CheckPageIndex(TVEVBaseSession* Session) {
  Index->CheckRecordCount(SessionOf(Session), RecordCount);
}

// Rebuilds the index and RecordCount from a scan of every page. The room hints are dropped first
// because they name entries of the old tree.
void TVEVDiskRecordManager::RepairPageIndex(TVEVBaseSession* Session) {
  int32_t SessionID = SessionOf(Session);
  ForgetRoomHints();
  try {
    // A negative root is treated like an unwalkable tree, so control passes to CreateIndex.
    if (Index->RootPageNo < 0) throw EVEVException(20102, "Invalid page number");
    Index->EmptyIndex(SessionID);
  } catch (const EVEVException&) {
    // The old tree cannot even be walked: start a new one and leave its pages behind.
    Index->CreateIndex(SessionID);
  }
  RecordCount = 0;
  int32_t Total = PageManager.GetTotalPageCount();
  TVEVDatabaseFreeSpaceManager* Map = PageManager.FreeSpaceManager();
  // The scan starts at page 1, so page 0 is never taken, and system pages are skipped when a map
  // is open.
  for (int32_t PageNo = 1; PageNo < Total; ++PageNo)
    if (!Map || !Map->IsSystemPage(PageNo)) AddRepairedPage(SessionID, PageNo);
}

// Adds a page only when it is this table's valid record page, holds at least one record and is
// marked used in the free space map. Any read error skips the page.
void TVEVDiskRecordManager::AddRepairedPage(int32_t Session, int32_t PageNo) {
  int64_t Count = 0;
  try {
    TVEVPageGuard Page = PageManager.PinPage(Session, PageNo, true, AnyPageType);
    if (Page->PageType() != ptTableRecord || Page->ObjectID() != TableID || !IsValidRecordPage(*Page.Get())) return;
    Count = Accessor(Page).CountRecords();
    // An empty page would become an index entry that an insert reuses while
    // nothing keeps the page from being freed.
    if (Count == 0 || !PageManager.FreeSpaceManager()->IsPageUsed(PageNo)) return;
  } catch (const EVEVException&) {
    // A page that cannot be read is no record page of the table.
    return;
  }
  // AddPage runs outside the try, so an index failure reaches the caller instead of skipping the
  // page.
  Index->AddPage(Session, PageNo, static_cast<uint16_t>(Count));
  RecordCount += Count;
}

// The counters block is two i32 values, the change stamp then the record count, and Position
// advances by 8.
void TVEVDiskRecordManager::ReadCounters(std::span<const uint8_t> Buffer, int64_t& Position) {
  CheckCountersPosition(Position, Buffer.size());
  TVEVByteReader Reader(Buffer.subspan(static_cast<size_t>(Position)), CountersCode);
  ChangeCount = Reader.I32();
  RecordCount = Reader.I32();
  Position += 8;
  ForgetRoomHints();
}

void TVEVDiskRecordManager::WriteCounters(std::span<uint8_t> Buffer, int64_t& Position) const {
  CheckCountersPosition(Position, Buffer.size());
  TVEVByteWriter Writer(Buffer.subspan(static_cast<size_t>(Position)), CountersCode);
  Writer.I32(ChangeCount);
  // The record count is stored in 4 bytes, so it is narrowed to int32_t here.
  Writer.I32(static_cast<int32_t>(RecordCount));
  Position += 8;
}

// A newly read root makes the room hints stale, so they are dropped.
void TVEVDiskRecordManager::ReadIndexRoot(TVEVStream& Stream) {
  Index->RootPageNo = TVEVStreamFieldReader(Stream).I32(ReadIndexRootCode);
  ForgetRoomHints();
}

void TVEVDiskRecordManager::WriteIndexRoot(TVEVStream& Stream) const {
  TVEVStreamFieldWriter(Stream).I32(Index->RootPageNo, WriteIndexRootCode);
}

}  // namespace vev
