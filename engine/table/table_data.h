// The table data object: one per open table and database, shared by every cursor that has the table open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/lock_order.h"
#include "engine/base/stream.h"
#include "engine/table/constraint_manager.h"
#include "engine/meta/def_lists.h"
#include "engine/table/field_manager.h"
#include "engine/index/index_manager.h"
#include "engine/meta/record_id.h"
#include "engine/table/record_manager.h"

namespace vev {

class TVEVBaseSession;
class TVEVCursor;
class TVEVDatabaseData;
class TVEVIndexPositionCache;
class TVEVPageManager;
class TVEVRecordBitmap;
class TVEVRecordSearch;
struct TVEVSearchRequest;

// Everything about a table that does not depend on where its records live.
// Each storage kind derives from it, creates the four managers and fills in
// the abstract operations.
//
// Every operation that touches definitions, records, indexes or BLOBs runs
// under the owning database data's Lock, taken on entry and released on every
// exit path; a storage kind's extension of a slot takes it the same way.
class TVEVTableData {
 public:
  TVEVTableData(TVEVDatabaseData* Owner, std::string Name);
  TVEVTableData(const TVEVTableData&) = delete;
  TVEVTableData& operator=(const TVEVTableData&) = delete;
  // Frees the field, index, constraint and record managers, in that order.
  virtual ~TVEVTableData();

  // Operations in slot order.

  // Makes the record manager for the current record size.
  virtual void CreateRecordManager() = 0;
  // The storage kind makes a new field manager, then calls this: the
  // definitions are copied with fresh ObjectIDs and laid out, and the
  // counters reset.
  virtual void SetFieldDefs(const TVEVFieldDefs& Defs);
  // The storage kind makes a new index manager, then calls this: the
  // definitions go to the index manager with fresh ObjectIDs.
  virtual void SetIndexDefs(const TVEVIndexDefs& Defs);
  // Copies the constraints with fresh ObjectIDs and the table's name, then
  // links and names them. 30058 for a type without a class.
  virtual void SetConstraintDefs(const TVEVConstraintDefs& Defs);
  // The memory record size and the offset of the first field (the bitmap
  // size); both 0 for a table without fields.
  virtual void GetRecordInfo(int32_t& RecordSize, int32_t& FirstFieldOffset);
  // Unless the session is inside an explicit transaction, makes its page
  // changes final / discards them.
  virtual void CommitChanges(TVEVBaseSession* Session, bool InTransaction);
  virtual void RollbackChanges(TVEVBaseSession* Session, bool InTransaction);
  // Creates the table's storage: fields, indexes, constraints, record
  // manager, storage set-up, every index built, committed.
  virtual void CreateTable(TVEVCursor* Cursor, const TVEVFieldDefs& Fields, const TVEVIndexDefs& Indexes,
                           const TVEVConstraintDefs& Constraints) = 0;
  // Base: unless Forced, 20017 while any cursor has the table open.
  virtual void DeleteTable(TVEVBaseSession* Session, bool Forced);
  // Base: resets the counters and empties every index; the storage kind then
  // frees the BLOBs and removes every record.
  virtual void EmptyTable(TVEVBaseSession* Session);
  // 10150 while any cursor has the table open. Session is the one the
  // storage kind opens the table through to prove nobody else uses it.
  virtual void RenameTable(const std::string& NewName, TVEVBaseSession* Session);
  virtual void AddCursor(TVEVCursor* Cursor);
  virtual void RemoveCursor(TVEVCursor* Cursor);
  // 30343 for an unknown OldName, 30344 when another field is named NewName;
  // index columns follow the new name.
  virtual void RenameField(const std::string& OldName, const std::string& NewName);
  // The index manager adds the definition with a new ObjectID and builds the
  // index; unless temporary or skipped by the cursor, its key constraint is
  // added.
  virtual void CreateIndex(TVEVIndexDef& IndexDef, TVEVCursor* Cursor) = 0;
  virtual void DropIndex(int32_t IndexID, TVEVCursor* Cursor) = 0;
  // The size of the natural position space (sizes record bitmaps).
  virtual int64_t GetRecordPositionCount(TVEVBaseSession* Session) = 0;
  virtual int64_t RecordIDToPosition(const TVEVRecordID& RecordID) = 0;
  virtual void PositionToRecordID(int64_t Position, TVEVRecordID& RecordID) = 0;
  // A cursor discards a record buffer. Base: nothing.
  virtual void ReleaseRecord(uint8_t* Record);
  // The current, next or prior record for the cursor, honouring its index,
  // range and filter: grOk, grBeforeFirst, grAfterLast (also for an empty
  // table) or grNotFound (the current record is gone or no longer satisfies
  // the cursor's conditions). A found record is read into the cursor's
  // CurrentRecord and becomes its position; at the end of the direction the
  // cursor stands after the last (before the first) record. With an active
  // record bitmap the move follows its set bits (rebuilt first when stale);
  // otherwise a cursor with conditions moves by FindMatchingRecord.
  virtual uint8_t GetRecord(TVEVCursor* Cursor, uint8_t Mode);
  // Positions on the first record, in index order and among those that
  // satisfy the cursor's conditions, whose key, over the cursor's key column
  // count, equals KeyBuffer's on the cursor's index; false (the cursor
  // stays) when there is none. 20258 when the cursor has no index.
  virtual bool FindKey(TVEVCursor* Cursor, const uint8_t* KeyBuffer);
  // Positions on the first record, in index order, whose key relates to the
  // cursor's SearchKeyBuffer as ConditionType says (ScanCondition types).
  virtual bool FindNearest(TVEVCursor* Cursor, int32_t ConditionType);
  virtual void WriteBlob(uint8_t* Record, int32_t FieldNo, TVEVStream& Blob) = 0;
  // Base: nothing.
  virtual void FreeBlob(uint8_t* Record, int32_t FieldNo);
  // FreeBlob for each BLOB field, when the table has any.
  virtual void FreeRecordBlobs(uint8_t* Record);
  virtual std::unique_ptr<TVEVStream> OpenBlobStream(uint8_t* Record, bool Writing, int32_t Mode,
                                                     int32_t FieldNo) = 0;
  // The same, for a session: a storage kind whose stored values a session
  // sees in its own version (disk tables) reads them in Session's. Base: the
  // form above.
  virtual std::unique_ptr<TVEVStream> OpenBlobStream(TVEVBaseSession* Session, uint8_t* Record, bool Writing,
                                                     int32_t Mode, int32_t FieldNo);
  // A copy of a BLOB field's data, released with FreeBlobData.
  virtual void* ReadBlobData(const uint8_t* Record, int32_t FieldNo, int64_t& Size) = 0;
  // The same, read in Session's version. Base: the form above.
  virtual void* ReadBlobData(TVEVBaseSession* Session, const uint8_t* Record, int32_t FieldNo, int64_t& Size);
  virtual void WriteBlobData(uint8_t* Record, int32_t FieldNo, const void* Data, int64_t Size) = 0;
  virtual void FreeBlobData(void*& Data) = 0;
  virtual bool InsertRecord(TVEVCursor* Cursor) = 0;
  virtual bool DeleteRecord(TVEVCursor* Cursor) = 0;
  virtual bool UpdateRecord(TVEVCursor* Cursor) = 0;
  // Positions on the n-th (1-based) record of the cursor's order and filter;
  // numbers above the count mean the last record, numbers below 1 the first.
  // No record to stand on leaves the cursor after the last record. A cursor
  // with conditions counts through its record bitmap, built when needed.
  virtual void SetRecNo(TVEVCursor* Cursor, int64_t RecordNo);
  // 0 when the cursor stands on no record (or on one its conditions hide).
  virtual int64_t GetRecNo(TVEVCursor* Cursor);
  virtual void SetRecNoNatural(TVEVCursor* Cursor, int64_t RecordNo) = 0;
  virtual int64_t GetRecNoNatural(TVEVCursor* Cursor) = 0;
  // Records visible to the cursor: with conditions, the number that satisfy
  // them (its record bitmap, built when needed); else, in the base, the
  // record manager's count. A storage kind whose sessions see different
  // records answers the unconditioned case itself and calls this otherwise.
  virtual int64_t GetRecordCount(TVEVCursor* Cursor);
  // Reads the record RecordID as stored now, for the cursor's session, into
  // Record (a memory record buffer); false when it is gone. The cursor
  // compares it with what it read before changing the record.
  virtual bool ReadStoredRecord(TVEVCursor* Cursor, const TVEVRecordID& RecordID, uint8_t* Record);
  // Base: 0; storage kinds ask the field manager.
  virtual int64_t GetLastAutoincValue(TVEVBaseSession* Session, int32_t FieldNo);
  // After a rollback, every cursor of the session that has an index
  // repositions itself through the index manager: the index path it
  // remembers may name pages the rollback dropped, so it is forgotten.
  virtual void RefreshSessionCursors(TVEVBaseSession* Session);

  // The record search: gathers every condition that applies to the cursor
  // and the request, chooses how to walk (an index range or a scan in the
  // cursor's order) and walks to the first record that satisfies them all
  // in the request's direction, or through all of them to fill a bitmap.
  // True when a record was found (for a bitmap: when any bit is set). Errors
  // of expressions, the filter callback and the record managers pass through;
  // the expressions are whole again on every exit.
  bool FindMatchingRecord(TVEVCursor* Cursor, TVEVSearchRequest& Request);
  // Fills the cursor's record bitmap (made when missing) with the records
  // that satisfy its conditions and makes it active and in step. The owner
  // of the conditions calls it after changing them; clearing them is
  // RecordBitmap->Active = 0.
  void RebuildRecordBitmap(TVEVCursor* Cursor);

  // Records read for cursors (moves, searches, key lookups, record numbers):
  // a measure for tests and benchmarks, never reset by the table.
  int64_t RecordReads = 0;

  // Lock order: session -> database data list -> database data -> table data.
  // A cursor that works under this lock must already hold its database
  // data's Lock, since every slot above enters that one.
  std::recursive_mutex Lock;
  TVEVPageManager* PageManager = nullptr;
  TVEVDatabaseData* const DatabaseData;
  std::string TableName;
  std::unique_ptr<TVEVBaseFieldManager> FieldManager;
  std::unique_ptr<TVEVBaseConstraintManager> ConstraintManager;
  std::unique_ptr<TVEVBaseIndexManager> IndexManager;
  std::unique_ptr<TVEVBaseRecordManager> RecordManager;
  // The cursors that have the table open.
  std::vector<TVEVCursor*> Cursors;
  // Work streams of BLOBs and temporary indexes stay in memory.
  uint8_t DisableTempFiles = 0;

 protected:
  // The page manager's half of CommitChanges and RollbackChanges: make the
  // session's page changes final, or discard them.
  virtual void CommitPageChanges(TVEVBaseSession* Session) = 0;
  virtual void RollbackPageChanges(TVEVBaseSession* Session) = 0;

  // Holds the database data's Lock until it goes out of scope.
  // Checked against the lock order (lock_order.h).
  TVEVOrderedLock<std::recursive_mutex> LockDatabase();
  TVEVBaseFieldManager& Fields();
  int32_t NextObjectID();

  // The table data's part of the record changes, shared by the storage kinds
  // (the cursor has filled automatic values and checked constraints before).
  // Each leaves the table as it was when it fails: a refused change answers
  // false, a failure raises after undoing what was done.
  //
  // Insert: the record manager stores CurrentRecord, every index takes its
  // keys, the cursor stands on the new record.
  bool InsertCursorRecord(TVEVCursor* Cursor);
  // Update: CurrentRecord replaces the record at CurrentBookmark; the
  // indexes move its keys.
  bool UpdateCursorRecord(TVEVCursor* Cursor);
  // Delete: the record at CurrentBookmark goes with its keys and BLOBs; the
  // cursor moves to the next record in its order, else the prior one, else
  // after the last.
  bool DeleteCursorRecord(TVEVCursor* Cursor);
  // Takes back a record the record manager has just stored, after its keys
  // could not be added. Base: the record manager deletes it.
  virtual void UndoInsert(TVEVBaseSession* Session, const TVEVRecordID& RecordID);
  // Called by the three record changes above once the change is complete and
  // before it is committed, so that a storage kind that keeps the table's
  // counters in its storage writes them in the same commit. A failure undoes
  // the change like any other. Base: nothing.
  virtual void SaveChangeCounters(TVEVBaseSession* Session);
  // Reads the record RecordID into Record; false when it is gone.
  bool ReadRecord(TVEVBaseSession* Session, const TVEVRecordID& RecordID, uint8_t* Record);
  // One step in natural order (IndexID -1) or in an index's order, reading
  // the record into the request's buffer. A step from a record that is gone
  // goes on from the key the buffer holds.
  void StepInOrder(TVEVBaseSession* Session, TVEVNavigationRequest& Request, TVEVIndexPositionCache* Cache);

 private:
  friend class TVEVRecordSearch;

  // GetRecord of a cursor with conditions.
  uint8_t GetFilteredRecord(TVEVCursor* Cursor, uint8_t Mode);
  // Moves to the next or prior record whose bit is set in the cursor's bitmap.
  uint8_t MoveBySetBits(TVEVCursor* Cursor, bool Forward);
  // The cursor's bitmap, built when inactive or stale.
  TVEVRecordBitmap& CurrentBitmap(TVEVCursor* Cursor);
  // Visits the entries of the cursor's index in order from the first, with
  // their record IDs, until Visit answers false.
  void ForEachIndexEntry(TVEVCursor* Cursor, const std::function<bool(const TVEVRecordID&)>& Visit);
  // Stands the cursor on RecordID, read into its CurrentRecord; false when gone.
  bool StandOn(TVEVCursor* Cursor, const TVEVRecordID& RecordID);
  static void StandAtEnd(TVEVCursor* Cursor, bool AfterLast);
  // The step of GetRecord without the lock and the cursor update.
  void Navigate(TVEVCursor* Cursor, TVEVNavigationRequest& Request);
  // Moves the cursor to the request's outcome.
  static void TakePosition(TVEVCursor* Cursor, const TVEVNavigationRequest& Request);
  // The first record, in the cursor's index order and among those that
  // satisfy its conditions, whose key relates to Key as Type says; read
  // into CurrentRecord when found.
  bool FindInIndex(TVEVCursor* Cursor, const uint8_t* Key, uint8_t Type);
  // Whether the cursor's active bitmap is in step with the records (taken
  // before a change, for MarkInBitmap).
  static bool BitmapInStep(const TVEVCursor* Cursor);
  // After a change of RecordID (Record: its new content; nullptr: deleted),
  // the record's bit follows the cursor's conditions. A bitmap in step before
  // the change stays in step, unless the cursor reads distinct rows (a change
  // may move which row of a group is shown) or the conditions cannot be
  // evaluated: it is then left to be rebuilt by the next move.
  void MarkInBitmap(TVEVCursor* Cursor, const TVEVRecordID& RecordID, const uint8_t* Record, bool WasInStep);
  // Discards the session's uncommitted page changes after a failed change;
  // inside a transaction they stay for the session's own rollback.
  void DiscardFailedChange(TVEVBaseSession* Session);
};

}  // namespace vev
