// The record manager of a disk table: its record pages, the record page index over them and its counters.
//
// Design note
// ===========
// A table's records live in record pages (small_record_page.h) marked with
// the table's TableID. The record page index, a B-tree keyed by page number,
// lists every record page of the table with the number of records on it.
//
// Invariants (CheckPageIndex verifies the counts):
//   1. The index lists exactly the table's record pages that hold at least
//      one record, each with its record count; the counts add up to
//      RecordCount. A page that loses its last record leaves the index in the
//      same step and is removed (freed at commit), so no insert can put a
//      record on a page that its commit is about to free.
//   2. Every change is made in the calling session's pages and follows its
//      commit or rollback, the index's pages included.
//
// Finding room. Each session keeps a hint: the page it last inserted into,
// and a scan start below which every listed page was full when it last
// looked. The hint is checked against the index before use (another
// session's committed work may have filled or freed the page), and only when
// it fails does the search step along the index, from the scan start on.
// Deletes lower every session's scan start, so inserting N records costs
// O(N log N) index work instead of a walk over the whole index per insert.
// Hints are only ever a shortcut: ForgetRoomHints drops them (after a
// rollback, or when the counters were re-read from the file), which at worst
// costs one walk over the index.
//
// Record page validity. A page counts as one of the table's record pages
// when the table is being repaired, when the file predates the page marks
// (FormatVersion below 2.99), or when it is a live page (PageVersion at most
// 2147483645) of type 10 whose ObjectID is the TableID. A RecordID that
// leads elsewhere, or outside the file, names no record.
//
// Threads: the table data serialises every call under its database's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>

#include "engine/base/memory_manager.h"
#include "engine/base/stream.h"
#include "engine/disk/disk_page_manager.h"
#include "engine/disk/small_record_page.h"
#include "engine/index/btree_page_index.h"
#include "engine/table/field_manager.h"
#include "engine/table/record_manager.h"

namespace vev {

class TVEVDiskRecordManager : public TVEVBaseRecordManager {
 public:
  // The manager of the table TableID whose memory records are BufferSize and
  // whose disk records are DiskRecordSize bytes (see InitLayout).
  TVEVDiskRecordManager(TVEVDiskPageManager& PageManager, TVEVBaseFieldManager& FieldManager, int32_t TableID,
                        int32_t BufferSize, int32_t DiskRecordSize);

  // In slot order.
  void EmptyAllRecords(TVEVBaseSession* Session) override;
  // Answers false instead of raising on any failure; nothing is changed then
  // but what the session's rollback discards.
  bool InsertRecord(TVEVBaseSession* Session, const uint8_t* Record, TVEVRecordID& RecordID) override;
  // False when the RecordID names no record.
  bool UpdateRecord(TVEVBaseSession* Session, const uint8_t* Record, const TVEVRecordID& RecordID) override;
  bool DeleteRecord(TVEVBaseSession* Session, const TVEVRecordID& RecordID) override;
  void GetRecord(TVEVBaseSession* Session, TVEVNavigationRequest& Request) override;
  int32_t CompareRecordIDs(const TVEVRecordID& Left, const TVEVRecordID& Right) override;
  int64_t GetApproxRecordNo(TVEVBaseSession* Session, const TVEVRecordID& RecordID) override;

  // Sets the record sizes and RecordsPerPage. Throws 20142 for a record
  // size below 1, 20174 when a record does not fit a page.
  void InitLayout(int32_t BufferSize, int32_t DiskRecordSize);
  // ChangeCount (i32) and RecordCount (i32, its low 32 bits) at Position,
  // advancing it by 8; 20164 when the buffer is too short. Reading also
  // forgets the room hints: the file may have changed under them.
  void ReadCounters(std::span<const uint8_t> Buffer, int64_t& Position);
  void WriteCounters(std::span<uint8_t> Buffer, int64_t& Position) const;
  // The index's root page, 4 bytes at the stream's position.
  void ReadIndexRoot(TVEVStream& Stream);
  void WriteIndexRoot(TVEVStream& Stream) const;
  // Creates the empty index in the system session.
  void CreatePageIndex();
  // Frees the index's pages (not the record pages) in the session.
  void DeletePageIndex(TVEVBaseSession* Session);
  // Natural record numbers, 1-based in page and slot order. RecordByNumber
  // throws 20113 beyond the last record.
  TVEVRecordID RecordByNumber(TVEVBaseSession* Session, int64_t RecordNo);
  int64_t RecordNumberOf(TVEVBaseSession* Session, const TVEVRecordID& RecordID);
  // Rebuilds the index and RecordCount from the table's record pages in the
  // file; pages that cannot be read are skipped. The root page may change
  // when the old index could not be emptied: save it afterwards.
  void RepairPageIndex(TVEVBaseSession* Session);
  // Throws 20292 when the index's counts do not add up to RecordCount, the
  // corrupt-page error when a listed count is out of range.
  void CheckPageIndex(TVEVBaseSession* Session);
  // Drops the room hints of every session / of one session.
  void ForgetRoomHints() { RoomHints.clear(); }
  void ForgetRoomHints(TVEVBaseSession* Session) { RoomHints.erase(SessionOf(Session)); }

  bool IsValidRecordPage(const TVEVPage& Page) const;
  // The 64-bit position of a record: PageNo x RecordsPerPage + SlotNo, and back.
  int64_t RecordIDToNumber(const TVEVRecordID& RecordID) const;
  TVEVRecordID NumberToRecordID(int64_t Number) const;

  int32_t GetRecordsPerPage() const { return RecordsPerPage; }
  int32_t GetRecordSize() const { return RecordSize; }
  TVEVBTreeRecordPageIndex& PageIndex() { return *Index; }

  // Set by the table data while the table is repaired: every page then
  // counts as a record page of the table.
  bool RepairMode = false;

 private:
  struct TRoomHint {
    // The page last inserted into, -1 for none.
    int32_t PageNo = -1;
    // Every listed page numbered below was full at the last look.
    int32_t ScanFrom = INT32_MIN;
  };

  static int32_t SessionOf(TVEVBaseSession* Session);
  void BumpChangeCount();
  // Pins the page when it lies in the file and is a valid record page of the
  // table; an empty guard otherwise.
  TVEVPageGuard PinRecordPage(int32_t Session, int32_t PageNo);
  // Pins a page the index lists; raises the corrupt-page error when it is
  // not a valid record page of the table.
  TVEVPageGuard PinListedPage(int32_t Session, int32_t PageNo);
  TVEVSmallRecordPage Accessor(const TVEVPageGuard& Page) const;
  // A pinned record page with a free slot, from the hint or the index; an
  // empty guard when every listed page is full.
  TVEVPageGuard FindPageWithRoom(int32_t Session);
  TVEVPageGuard PinIfRoom(int32_t Session, int32_t PageNo);
  TVEVRecordID StoreNewRecord(int32_t Session, const uint8_t* Record);
  TVEVPageGuard AddRecordPage(int32_t Session);
  void NoteDelete(int32_t PageNo, bool PageRemoved);

  // Navigation.
  uint8_t Navigate(int32_t Session, TVEVNavigationRequest& Request);
  uint8_t FromFirstPage(int32_t Session, TVEVNavigationRequest& Request);
  uint8_t FromLastPage(int32_t Session, TVEVNavigationRequest& Request);
  uint8_t StepForward(int32_t Session, TVEVNavigationRequest& Request);
  uint8_t StepBackward(int32_t Session, TVEVNavigationRequest& Request);
  uint8_t ReadCurrent(int32_t Session, TVEVNavigationRequest& Request);
  // Positions the request on the record and reads it into the request's
  // buffer when it carries one; EmptySlotCode is raised when the slot is empty.
  uint8_t Found(const TVEVSmallRecordPage& Page, const TVEVRecordID& RecordID, TVEVNavigationRequest& Request,
                int32_t EmptySlotCode);
  void AddRepairedPage(int32_t Session, int32_t PageNo);

  TVEVDiskPageManager& PageManager;
  TVEVBaseFieldManager& FieldManager;
  const int32_t TableID;
  std::unique_ptr<TVEVBTreeRecordPageIndex> Index;
  int32_t RecordsPerPage = 0;
  int32_t RecordSize = 0;
  // The disk form of one record.
  TVEVMemBlock WorkBuffer;
  std::unordered_map<int32_t, TRoomHint> RoomHints;
};

}  // namespace vev
