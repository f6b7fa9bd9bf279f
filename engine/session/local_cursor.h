// The engine cursor: one table opened through a session, with the definitions it shows, its record buffers and the record operations of a dataset.
//
// Dataset record buffer (RecordBufferSize bytes):
//   the record        RecordSize bytes, the memory record of the table
//   bookmark          6 bytes: the record ID's page part (i32), slot (u16)
//   bookmark flag     1 byte: bfCurrent, bfBOF, bfEOF, bfInserted
//   calculated area   CalcFieldsSize bytes of the dataset, from CalcFieldsOffset
//
// Record operations (BeginEdit, PostRecord, DeleteRecord, CancelChange) never
// raise for a refused change: they leave a code of cursor_result.h in
// LastErrorCode and its text in LastErrorText.
//
// Lock order: every operation that works on the table takes the database
// data's lock before the table data's (TTableGuard); the table data slots
// then take the database data's lock again, which the thread holds already.
// A wait for another process's table lock releases both.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/lock_order.h"
#include "engine/expr/expression.h"
#include "engine/meta/def_lists.h"
#include "engine/session/local_blob_stream.h"
#include "engine/session/local_session.h"
#include "engine/table/table_cursor.h"
#include "engine/table/table_data.h"
#include "engine/value/variant.h"

namespace vev {

// Bookmark flags.
constexpr uint8_t bfCurrent = 0;
constexpr uint8_t bfBOF = 1;
constexpr uint8_t bfEOF = 2;
constexpr uint8_t bfInserted = 3;

// FetchRecord results.
constexpr uint8_t frOk = 0;
constexpr uint8_t frBOF = 1;
constexpr uint8_t frEOF = 2;
constexpr uint8_t frError = 3;

class TVEVLocalCursor : public TVEVCursor {
 public:
  // Holds the cursor's database data lock, then its table data lock. With a
  // second cursor (a copy between two tables), both database data locks
  // first, then both table data locks, each pair in address order, so that
  // two copies in opposite directions cannot wait for each other.
  class TTableGuard {
   public:
    explicit TTableGuard(TVEVLocalCursor& Cursor, TVEVLocalCursor* Other = nullptr);
    ~TTableGuard() { Release(); }
    TTableGuard(const TTableGuard&) = delete;
    TTableGuard& operator=(const TTableGuard&) = delete;
    // Releases all (in the reverse order) and takes them again, in order.
    void Release();
    void Retake();

   private:
    void TakePair(std::recursive_mutex& First, std::recursive_mutex* Second, TVEVLockLevel Level);

    TVEVLocalCursor& Cursor;
    TVEVLocalCursor* const Other;
    std::vector<TVEVOrderedLock<std::recursive_mutex>> Held;
  };

  TVEVLocalCursor(TVEVLocalSession* Through, std::string Table);
  // Closes the table; never throws.
  ~TVEVLocalCursor() override;

  // Operations in slot order.

  // Drops a table of the name first. 20151 when no table data can be made.
  virtual void CreateTable(const TVEVFieldDefs& Fields, const TVEVIndexDefs& Indexes,
                           const TVEVConstraintDefs& Constraints);
  // 20132 / 20133 / 20134 "Table '%s' not found".
  virtual void DeleteTable();
  virtual void EmptyTable();
  // 30452 for the same name, 30451 when another table has the new name.
  virtual void RenameTable(const std::string& NewName);
  virtual void LoadFieldDefs();
  // A memory or temporary table that does not exist: 10028, unless
  // CreateIfMissing, when it is made from the definitions.
  virtual void OpenTable(const TVEVFieldDefs& Fields = {}, const TVEVIndexDefs& Indexes = {},
                         const TVEVConstraintDefs& Constraints = {});
  virtual void CloseTable();
  virtual void LockTableData();
  virtual void UnlockTableData();
  // A table lock of Kind (table_lock_kinds.h) for the session on a disk
  // table; true elsewhere. 20221 / 20222 when the cursor is closed.
  virtual bool LockTable(uint8_t Kind, int32_t Attempts, int32_t SleepBaseMs);
  virtual bool UnlockTable(uint8_t Kind);
  // 30345 for an unknown field, 30346 for a name in use.
  virtual void RenameField(const std::string& OldName, const std::string& NewName);
  virtual void FetchIndexDefs();
  // 20022 for a name in use.
  virtual void AddIndex(const TVEVIndexDef& Index);
  // 20021 for an unknown name.
  virtual void DeleteIndex(const std::string& IndexName);
  virtual void RefreshTableDefs();
  // The index that orders the records by the visible Fields (each with an
  // optional direction "ASC" / "DESC" and case option "CASE" / "NO_CASE";
  // empty lists mean ascending and case-sensitive): a stored index that
  // serves them, or else a temporary index of the session, built now.
  // Answers its name. 20320 for a field the cursor does not show.
  virtual std::string AddIndexForFields(const std::vector<std::string>& Fields,
                                        const std::vector<std::string>& Directions = {},
                                        const std::vector<std::string>& CaseOptions = {});
  // The same lookup without building: the name of the index that serves
  // the fields, or "" when none does.
  virtual std::string IndexForFieldsOperation(const std::vector<std::string>& Fields,
                                              const std::vector<std::string>& Directions = {},
                                              const std::vector<std::string>& CaseOptions = {});
  // Sets the visible field ToField of CurrentRecord from the visible field
  // FromField of Source's current record, converted to this field's type
  // (30051 / 30052 when the value cannot be).
  virtual void CopyFieldFrom(TVEVLocalCursor& Source, int32_t FromField, int32_t ToField);
  // Buffer: RecordBufferSize bytes. Null flags set, the rest cleared, then,
  // unless the table is temporary, the defaults when asked.
  virtual void ClearRecord(uint8_t* Buffer, bool ApplyDefaults);
  // A dataset record buffer of RecordBufferSize bytes, and its release.
  uint8_t* AllocateBuffer();
  virtual void ReleaseBuffer(uint8_t*& Buffer);
  virtual int64_t CountRecords();
  // grmCurrent, grmNext or grmPrior; an frXxx result. The record goes to
  // CurrentRecord with its bookmark.
  virtual uint8_t FetchRecord(uint8_t Mode);
  virtual void GoToRecordNumber(int64_t RecordNo);
  virtual int64_t CurrentRecordNumber();
  // Orders the records of two dataset buffers as the cursor shows them: by
  // the current index's key, then by position; -1, 0 or 1.
  virtual int32_t ComparePositions(const uint8_t* Left, const uint8_t* Right);
  virtual void GoBeforeFirst();
  virtual void GoAfterLast();
  virtual void BeginInsert() {}
  virtual void BeginEdit();
  virtual void CancelChange(bool Insert);
  virtual void PostRecord(bool Insert);
  virtual void DeleteRecord();
  virtual bool IsCurrentRecordLocked();
  // Makes the index of AddIndexForFields current.
  virtual void SetRangeIndex(const std::vector<std::string>& Fields, const std::vector<std::string>& Directions = {},
                             const std::vector<std::string>& CaseOptions = {});
  // Compiles Text over the cursor's table and rebuilds the record bitmap.
  virtual void ApplyFilterText(const std::string& Text);
  // The same for a parsed condition, bound here to the cursor's fields, which
  // Qualifier (a table alias; "" for the table's name) may qualify.
  void ApplyFilter(std::unique_ptr<TVEVExpression> Condition, const std::string& Qualifier = "");
  // The same for a condition that stays the caller's and must outlive the
  // cursor's use of it.
  void ApplyFilter(TVEVExpression& Condition, const std::string& Qualifier = "");
  virtual void ClearFilter();
  // Stands on the first record (in the cursor's order and conditions) that
  // satisfies Text; false, staying put, when none does.
  virtual bool LocateByText(const std::string& Text);
  // The next record after the current one that satisfies the last locate.
  virtual bool LocateNext();
  // Stands on the first record whose visible field Field holds Value (a
  // null Value finds nulls); false, staying put, when none does.
  virtual bool LocateByValue(const std::string& Field, const TVEVVariant& Value);
  // Stands on the first record, in the current index's order and among those
  // the cursor's conditions let through, whose key over the KeyColumns
  // leading index columns (0: all) equals Key's (a record buffer holding the
  // key values in the index's fields); the record goes to CurrentRecord with
  // its bookmark. False, staying put, when none does; 20258 without an index.
  virtual bool FindKey(const uint8_t* Key, int32_t KeyColumns);
  // The same for the first record whose key relates to Key as ConditionType
  // says (ScanCondition: GreaterOrEqual for the nearest key, Greater after it).
  virtual bool FindNearest(const uint8_t* Key, int32_t KeyColumns, int32_t ConditionType);
  // Copies every record the cursor sees into Target's table, each field
  // into the target field of the same stored name, converted to its type
  // (a value that cannot be converted stops the copy with the conversion's
  // error); under a read lock of a disk source. Answers the number copied.
  virtual int64_t CopyRecordsTo(TVEVLocalCursor& Target);
  virtual void CloseBlobField(int32_t VisibleFieldNo);
  // OnlyNotReading: keeps the streams open for reading.
  virtual void FreeBlobStreams(bool OnlyNotReading);
  // The session's last autoincrement value of a physical field.
  virtual int64_t GetTableValue43(int64_t FieldNo);
  // Outside a transaction: the record changes until EndBatch are committed
  // together (CancelBatch discards them).
  virtual void BeginBatch();
  virtual void EndBatch();
  virtual void CancelBatch();
  // Checks CurrentRecord against the constraints (OldRecord for an update):
  // raises the violation.
  virtual void CheckConstraints(bool Insert);

  // A BLOB stream on a visible field of CurrentRecord, kept in the cursor's
  // list until CloseBlobField or FreeBlobStreams. Closing a stream that was
  // written stores it in the record buffer.
  TVEVLocalBLOBStream& OpenBlobStream(int32_t VisibleFieldNo, int32_t Mode);
  // Shows only Fields (stored names) under NewNames (empty: their own),
  // "_1", "_2", ... appended to a name already taken. 10321, 10322, 10323.
  void SetProjection(const std::vector<std::string>& Fields, const std::vector<std::string>& NewNames);
  // -1 (natural order) for an unknown name.
  void SelectIndex(const std::string& IndexName);
  // One field of a record buffer by visible number; 10005 / 10006 outside.
  bool ReadField(const uint8_t* Buffer, int32_t VisibleFieldNo, void* Value, int32_t Size) const;
  void WriteField(uint8_t* Buffer, int32_t VisibleFieldNo, const void* Value, int32_t Size) const;
  const TVEVFieldDef& PhysicalField(int32_t VisibleFieldNo) const;

  TVEVLocalSession& LocalSession() const { return *LocalSessionPtr; }
  TVEVTableData* Table() const { return TableData; }
  bool IsOpen() const { return Opened; }
  bool IsDiskTable() const;
  bool IsTemporaryTable() const;
  bool MultiUserDisk() const;

  bool CreateIfMissing = false;
  bool RepairMode = false;
  TVEVFieldDefs PhysicalFieldDefs;
  // What the cursor shows; each entry's FieldNo names its physical field.
  TVEVFieldDefs VisibleFieldDefs;
  TVEVIndexDefs IndexDefs;
  TVEVConstraintDefs ConstraintDefs;
  std::string CurrentIndexName;
  int32_t RecordSize = 0;
  int32_t RecordBufferSize = 0;
  int32_t CalcFieldsOffset = 0;
  int32_t InternalBufferSize = 0;
  // Set by the dataset before LoadFieldDefs.
  int32_t CalcFieldsSize = 0;
  int32_t LastErrorCode = 0;
  std::string LastErrorText;
  // The physical field number of each visible field.
  std::vector<int32_t> VisibleFieldNumbers;
  bool InBatch = false;

 private:
  friend class TTableGuard;

  TVEVDatabaseData& Database() const;
  TVEVTableData& OpenTableData(int32_t Code) const;
  // Sets LastErrorCode and its text.
  void Refuse(int32_t Code);
  void Refuse(int32_t Code, const std::string& Text);
  // The table data for a table-level operation (closed first); checks the
  // table exists with NotFoundCode unless it is 0.
  TVEVTableData* TableForWork(int32_t NotFoundCode, int32_t NoDataCode);
  // The stored names of visible fields; 20320 for a name the cursor does not show.
  std::vector<std::string> StoredFieldNames(const std::vector<std::string>& Visible) const;
  // Positions on the first record that satisfies Condition (kept for LocateNext).
  bool LocateFirst(std::unique_ptr<TVEVExpression> Condition);
  // Stands on the first record after the current one (FromCurrent) or the
  // first of all that satisfies LocateExpression; false, staying put, when none does.
  bool LocateMatch(bool FromCurrent);
  // Multi-user table lock of a change, polled with the locks released; false: -13 set.
  bool TakeChangeTableLock(TTableGuard& Guard, int32_t Attempts, int32_t SleepMs);
  // Gives back the record lock and, outside a transaction, the table locks
  // the change took (WriteLock: the change's own table lock).
  void ReleaseChangeLocks(bool WriteLock);
  // Writes the cursor's position into the buffer's bookmark and flag.
  void StoreBookmark(uint8_t* Buffer, uint8_t Flag) const;
  // Reads the record at CurrentBookmark again: -1 when it is gone, 1 when it
  // differs from Expected, 0 otherwise (also without Expected).
  int32_t CompareWithStored(const uint8_t* Expected);

  // What BeginEdit took on a multi-user disk table, for the post, delete or
  // cancel to give back: the table lock kind (0xFF: none) and the record lock.
  uint8_t EditTableLock = 0xFF;
  bool RecordLocked = false;

  TVEVLocalSession* const LocalSessionPtr;
  TVEVTableData* TableData = nullptr;
  TVEVDatabaseData* DatabaseData = nullptr;
  bool Opened = false;
  bool ProjectionSet = false;
  std::vector<std::unique_ptr<TVEVLocalBLOBStream>> BlobStreams;
  std::unique_ptr<TVEVExpression> FilterExpression;
  std::unique_ptr<TVEVExpression> LocateExpression;
  // The held table-data lock of LockTableData.
  std::unique_ptr<TTableGuard> HeldTableData;
};

}  // namespace vev
