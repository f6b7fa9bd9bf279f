// The table data of a database file: a table's definitions, counters, records, indexes and BLOBs in the file.
//
// What a table owns in the file:
//   catalog entry    name, TableID and the start pages of the three files below
//   metadata file    transacted internal file, page type 8, compressed (ZLIB,
//                    level 1): field definitions, index definitions (temporary
//                    ones are never stored), constraint definitions, record
//                    page index root (i32), BLOB page index root (i32)
//   counters file    transacted internal file, page type 9, stored plain:
//                    autoincrement counters (i32 count, i64 each), ChangeCount
//                    (i32), RecordCount (i32, low 32 bits); rewritten by
//                    every record change in the same commit as the change
//   lock file        direct internal file, page type 7 (table_locks_file.h)
//   record pages, the record page index, BLOB pages and index pages
//
// The managers (field, index, constraint, record, BLOB, and the temporary
// page manager of the table's temporary indexes) exist only while a cursor
// has the table open: the first AddCursor makes them from the metadata, the
// last RemoveCursor frees them.
//
// Creating, deleting and renaming a table happen in the system session and
// commit there as one step: a process killed in the middle leaves the old
// catalog with every page it names, or the new one.
//
// Multi-user mode. Another process may change the table between two calls,
// so every read (GetRecord, FindKey, FindNearest, SetRecNo, GetRecNo, the
// natural record numbers, GetRecordCount) runs under a read lock of the
// session's slot and first re-reads the counters file; the counters' change
// count is the epoch under which the session may trust its cached pages
// (table_pages_cache_manager.h). Record changes run under the write or edit
// locks the cursor takes (session layer) and also re-read the counters first.
// In single-user mode no lock is taken and nothing is re-read.
//
// Repair. A table marked for repair (NeedsRepair, set by the session layer)
// checks its counters and record page index when it is opened and rebuilds
// the index from the table's record pages when either is damaged. In a file
// left by an unfinished commit (FileState 1) nothing may be committed, so the
// rebuilt index stays in the opening session's own pages, which that session
// reads the table through (a repair copies the tables into a new file); in a
// sound file the repair is committed.
//
// Thread safety: every operation runs under the database data's Lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/disk/disk_blob_manager.h"
#include "engine/disk/disk_page_manager.h"
#include "engine/disk/disk_record_manager.h"
#include "engine/disk/table_list_file.h"
#include "engine/disk/table_locks_file.h"
#include "engine/disk/transacted_internal_file.h"
#include "engine/index/btree_index_manager.h"
#include "engine/memory/temporary_page_manager.h"
#include "engine/table/base_session.h"
#include "engine/table/table_data.h"

namespace vev {

class TVEVDiskDatabaseData;

class TVEVDiskTableData : public TVEVTableData {
 public:
  // Requires: Owner is open.
  TVEVDiskTableData(TVEVDiskDatabaseData* Owner, std::string Name);
  // Frees the managers and file objects; never throws.
  ~TVEVDiskTableData() override;

  // Operations in slot order.

  // 20142 without field definitions, 20174 when a record does not fit a page.
  void CreateRecordManager() override;
  void SetFieldDefs(const TVEVFieldDefs& Defs) override;
  void SetIndexDefs(const TVEVIndexDefs& Defs) override;
  // 30040 for a constraint type without a class.
  void SetConstraintDefs(const TVEVConstraintDefs& Defs) override;
  // Creates the table's files and structures and its catalog entry in the
  // system session and commits it; on failure the system session is rolled
  // back and nothing of the table remains. 20128 without fields, 20210 when
  // the tables lock cannot be had, 30395 for a name in use. The table is
  // closed afterwards: a cursor opens it with AddCursor.
  void CreateTable(TVEVCursor* Cursor, const TVEVFieldDefs& Fields, const TVEVIndexDefs& Indexes,
                   const TVEVConstraintDefs& Constraints) override;
  // 20017 unless Forced while cursors have the table open; otherwise opens it
  // exclusively (20208 while another process uses it), and removes every
  // page, the three files and the catalog entry in the system session in one
  // commit. Without cursors left the object destroys itself: nothing may
  // touch it afterwards.
  void DeleteTable(TVEVBaseSession* Session, bool Forced) override;
  // Opens the table exclusively for the session, empties indexes, BLOBs and
  // records, writes the counters (RecordCount 0, a new ChangeCount) and
  // commits unless the session is inside a transaction.
  void EmptyTable(TVEVBaseSession* Session) override;
  // 10150 while cursors have the table open; 20208 while another process
  // has it open; 30395 for a name in use. Committed in the system session.
  void RenameTable(const std::string& NewName, TVEVBaseSession* Session) override;
  // Opens the table for the cursor (the first cursor loads it) and takes the
  // cursor's open lock (exclusive for an exclusive cursor). 20242 when an
  // exclusive cursor meets cursors of this process on a table not opened
  // exclusively; 20208 / 20209 when another process keeps the lock; 30396
  // for a table the catalog lacks.
  void AddCursor(TVEVCursor* Cursor) override;
  // Releases the cursor's open lock; the last cursor frees the managers.
  void RemoveCursor(TVEVCursor* Cursor) override;
  // Renames in the definitions and the metadata, committed in the system session.
  void RenameField(const std::string& OldName, const std::string& NewName) override;
  void CreateIndex(TVEVIndexDef& IndexDef, TVEVCursor* Cursor) override;
  void DropIndex(int32_t IndexID, TVEVCursor* Cursor) override;
  // (Last record page number + 1) x RecordsPerPage; 1 without record pages.
  int64_t GetRecordPositionCount(TVEVBaseSession* Session) override;
  int64_t RecordIDToPosition(const TVEVRecordID& RecordID) override;
  void PositionToRecordID(int64_t Position, TVEVRecordID& RecordID) override;
  // Frees the BLOB values cached for the buffer, changed ones too.
  void ReleaseRecord(uint8_t* Record) override;
  // The multi-user wrapper, then the base. GetRecord answers grNotFound when
  // the read lock is refused; the others raise "Table is locked" (20214 to 20217).
  uint8_t GetRecord(TVEVCursor* Cursor, uint8_t Mode) override;
  bool FindKey(TVEVCursor* Cursor, const uint8_t* KeyBuffer) override;
  bool FindNearest(TVEVCursor* Cursor, int32_t ConditionType) override;
  // BLOB slots (disk_blob_manager.h). A BLOB stream must come from this table.
  void WriteBlob(uint8_t* Record, int32_t FieldNo, TVEVStream& Blob) override;
  void FreeBlob(uint8_t* Record, int32_t FieldNo) override;
  // Without a session the stored value is read as slot 0 sees it in
  // single-user mode, and as committed (the system session) in multi-user mode.
  std::unique_ptr<TVEVStream> OpenBlobStream(uint8_t* Record, bool Writing, int32_t Mode, int32_t FieldNo) override;
  std::unique_ptr<TVEVStream> OpenBlobStream(TVEVBaseSession* Session, uint8_t* Record, bool Writing, int32_t Mode,
                                             int32_t FieldNo) override;
  // The stored form behind a 20-byte descriptor (BlockSize i32, BlockCount
  // i64, UncompressedSize i64), as temporary tables hand it out; nullptr and
  // Size 0 for a null field.
  void* ReadBlobData(const uint8_t* Record, int32_t FieldNo, int64_t& Size) override;
  void* ReadBlobData(TVEVBaseSession* Session, const uint8_t* Record, int32_t FieldNo, int64_t& Size) override;
  // Takes Data in ReadBlobData's form as the field's new value (stored with
  // the record); Size 0 makes the field null. 30761 for a malformed block.
  void WriteBlobData(uint8_t* Record, int32_t FieldNo, const void* Data, int64_t Size) override;
  void FreeBlobData(void*& Data) override;
  // The record's BLOB values are stored first; a refused or failed insert
  // takes them back. 20135 / 20136 without record manager / record buffer.
  bool InsertRecord(TVEVCursor* Cursor) override;
  // In multi-user mode the counters are read again first, so that the
  // session reads the record as the file has it now.
  bool ReadStoredRecord(TVEVCursor* Cursor, const TVEVRecordID& RecordID, uint8_t* Record) override;
  // Deletes the record's stored BLOB values with it. 20137.
  bool DeleteRecord(TVEVCursor* Cursor) override;
  // Stores the changed BLOB values, then the record. 20138 / 20139.
  bool UpdateRecord(TVEVCursor* Cursor) override;
  void SetRecNo(TVEVCursor* Cursor, int64_t RecordNo) override;
  int64_t GetRecNo(TVEVCursor* Cursor) override;
  // Natural order: numbers above the count mean the last record, below 1
  // the first; an empty table leaves the cursor after the last record.
  void SetRecNoNatural(TVEVCursor* Cursor, int64_t RecordNo) override;
  int64_t GetRecNoNatural(TVEVCursor* Cursor) override;
  int64_t GetRecordCount(TVEVCursor* Cursor) override;
  int64_t GetLastAutoincValue(TVEVBaseSession* Session, int32_t FieldNo) override;
  // Re-reads the counters (a rollback took the session's changes back),
  // rolls the session's temporary index pages back, repositions its cursors
  // and forgets its room hints.
  void RefreshSessionCursors(TVEVBaseSession* Session) override;

  // Table and record locks for the session layer; single-user mode answers
  // true and takes nothing. Read (kind 1) and write (kind 4) locks are
  // counted in the page cache bookkeeping.
  bool LockTableKind(int32_t SessionSlot, uint8_t Kind, int32_t Attempts, int32_t SleepBaseMs);
  bool UnlockTableKind(int32_t SessionSlot, uint8_t Kind);
  bool LockRecord(int32_t SessionSlot, const TVEVRecordID& RecordID, int32_t SleepMs, int32_t Attempts);
  bool UnlockRecord(int32_t SessionSlot, const TVEVRecordID& RecordID);
  // Whether another session has the record locked; false in single-user mode.
  bool IsRecordLocked(int32_t SessionSlot, const TVEVRecordID& RecordID);

  // The table's files and their content, in Session.
  void ReadMetadata(int32_t Session);
  void WriteMetadata(int32_t Session);
  // 20176 without a counters file; 20164 for content that does not match the table.
  void ReadCounters(int32_t Session);
  void WriteCounters(int32_t Session);
  void ResetCounters(int32_t Session);
  // 10512 for records as large as a page's data area.
  void RepairPageIndex(TVEVBaseSession* Session);

  TVEVDiskRecordManager& Records();
  TVEVDiskBlobManager& Blobs();
  TVEVBTreeIndexManager& BTreeIndexes();
  bool IsOpen() const { return MetadataFile != nullptr; }

  TVEVDiskDatabaseData* const Database;
  TVEVDiskPageManager& DiskPages;
  std::unique_ptr<TVEVTableLocksFile> LockFile;
  std::unique_ptr<TVEVInternalDBTransactedAccessFile> MetadataFile;
  std::unique_ptr<TVEVInternalDBTransactedAccessFile> CountersFile;
  std::unique_ptr<TVEVDiskBlobManager> BlobManager;
  std::unique_ptr<TVEVTemporaryPageManager> TempPageManager;
  int32_t TableID = -1;
  // The first cursor opened the table exclusively.
  bool ExclusiveOpen = false;
  // A rename is running: its inner open holds the tables lock already.
  bool CatalogChange = false;
  // The ChangeCount last read from the counters file.
  int32_t Epoch = -1;
  // Check the counters and the record page index when the table is opened,
  // and rebuild the index when either is damaged.
  bool NeedsRepair = false;

 protected:
  // The disk page manager's commit, then the temporary pages'.
  void CommitPageChanges(TVEVBaseSession* Session) override;
  // Both rolled back; the counters are read again, as the file now has them.
  void RollbackPageChanges(TVEVBaseSession* Session) override;
  void SaveChangeCounters(TVEVBaseSession* Session) override;

 private:
  class TReadScope;
  // The cursor's open lock, and which kind it took.
  struct TOpenLock {
    TVEVCursor* Cursor;
    uint8_t Kind;
  };

  bool MultiUser() const;
  // Runs Read under the multi-user wrapper (the read lock of the cursor's
  // slot, the counters re-read, the table entered in the page cache
  // bookkeeping); LockedCode is raised when the read lock is refused.
  template <typename TRead>
  auto UnderReadLock(TVEVCursor* Cursor, int32_t LockedCode, TRead Read);
  // Before a record change in multi-user mode: the counters as the file has
  // them, and the session's temporary indexes brought up to date.
  void RefreshForChange(TVEVCursor* Cursor);
  // The first cursor's part of AddCursor: the files and managers.
  void LoadTable(TVEVCursor* Cursor);
  void CheckOrRepair(TVEVCursor* Cursor);
  void TakeOpenLock(TVEVCursor* Cursor);
  // Frees the managers, the temporary page manager and the file objects.
  void FreeManagers() noexcept;
  void CreateTableFiles();
  void OpenTableFiles(const TVEVTableListEntry& Entry);
  void DeleteTableFiles();
  void FreeTableFiles() noexcept;
  // Makes the index and constraint managers over the field and record managers.
  void CreateIndexManager();
  // The table's structures, in the system session, for CreateTable.
  void CreateStructures(const TVEVFieldDefs& Fields, const TVEVIndexDefs& Indexes,
                        const TVEVConstraintDefs& Constraints);
  // Removes every index, BLOB, record page, the page index and the files, in
  // the system session, for DeleteTable.
  void DropStructures(TVEVCursor* Own);
  // The session a session-less BLOB read uses (see OpenBlobStream).
  TVEVBaseSession& BlobReadSession();
  int32_t CountersBufferSize() const;
  // Whether commits are refused until the file is repaired.
  bool FileAwaitsRepair() const;

  std::vector<TOpenLock> OpenLocks;
  // The slots whose read is running (nested reads take no second lock).
  std::vector<int32_t> ReadingSlots;
  // Slot 0, the slot of every session in single-user mode.
  TVEVBaseSession SharedSlotSession;
};

}  // namespace vev
