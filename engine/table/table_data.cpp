// The table data object: one per open table and database, shared by every cursor that has the table open.
#include "engine/table/table_data.h"

#include <algorithm>
#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/base/vev_exception.h"
#include "engine/index/btree_record_index.h"
#include "engine/meta/search_condition.h"
#include "engine/table/base_session.h"
#include "engine/table/database_data.h"
#include "engine/table/record_bitmap.h"
#include "engine/table/record_search.h"
#include "engine/table/table_cursor.h"

namespace vev {

// Only the owner and the name are stored here. The field, index, constraint and record managers
// are set elsewhere; until they are, Fields() and the Set...Defs methods throw their nil-pointer
// errors.
TVEVTableData::TVEVTableData(TVEVDatabaseData* Owner, std::string Name)
    : DatabaseData(Owner), TableName(std::move(Name)) {}

TVEVTableData::~TVEVTableData() {
  // The managers are released in this fixed order: fields, indexes, constraints, then records.
  FieldManager.reset();
  IndexManager.reset();
  ConstraintManager.reset();
  RecordManager.reset();
}

// Public entry points take this guard before touching shared state. The mutex is recursive, so a
// guarded method may call another guarded one without deadlock, as SetRecNo does through
// CurrentBitmap into RebuildRecordBitmap, or DeleteCursorRecord into FreeRecordBlobs.
TVEVOrderedLock<std::recursive_mutex> TVEVTableData::LockDatabase() {
  if (!DatabaseData) throw EVEVException(30474, "Nil pointer occured");
  return TVEVOrderedLock<std::recursive_mutex>(DatabaseData->Lock, TVEVLockLevel::DatabaseData);
}

TVEVBaseFieldManager& TVEVTableData::Fields() {
  if (!FieldManager) throw EVEVException(30475, "Nil pointer occured");
  return *FieldManager;
}

// Object IDs for fields, indexes and constraints come from the owning database's counter, not from
// a count kept by the table.
int32_t TVEVTableData::NextObjectID() {
  if (!DatabaseData) throw EVEVException(30476, "Nil pointer occured");
  return DatabaseData->NextObjectID();
}

// The order matters: new object IDs go to the newly assigned defs, and offsets are recalculated
// only after the defs are replaced, because the record layout follows them. Autoinc values are
// reset last, against the new field set.
void TVEVTableData::SetFieldDefs(const TVEVFieldDefs& Defs) {
  auto Guard = LockDatabase();
  TVEVBaseFieldManager& Manager = Fields();
  Manager.FieldDefs.AssignDefs(Defs);
  Manager.FieldDefs.AssignNewObjectIDs([this] { return NextObjectID(); });
  Manager.CalculateOffsets();
  Manager.ResetAutoincValues();
}

void TVEVTableData::SetIndexDefs(const TVEVIndexDefs& Defs) {
  auto Guard = LockDatabase();
  if (!IndexManager) throw EVEVException(30477, "Nil pointer occured");
  IndexManager->AssignDefs(Defs);
  // The IDs go to the index manager's own copy of the defs, made by AssignDefs.
  IndexManager->IndexDefs.AssignNewObjectIDs([this] { return NextObjectID(); });
}

void TVEVTableData::SetConstraintDefs(const TVEVConstraintDefs& Defs) {
  auto Guard = LockDatabase();
  if (!ConstraintManager) throw EVEVException(30478, "Nil pointer occured");
  // The type check runs before anything is assigned, so the constraint defs already held are
  // untouched until it passes.
  Defs.CheckTypesImplemented(30058);
  TVEVConstraintDefs& Own = ConstraintManager->ConstraintDefs;
  Own.AssignDefs(Defs);
  Own.AssignNewObjectIDs([this] { return NextObjectID(); });
  Own.SetTableName(TableName);
  // Linking and naming run after the table name is set on the new defs.
  ConstraintManager->LinkConstraints();
  ConstraintManager->NameConstraints();
}

// With no fields both outputs are 0. Otherwise the first field's offset equals the null bitmap
// size, so in a memory record the fields follow that bitmap.
void TVEVTableData::GetRecordInfo(int32_t& RecordSize, int32_t& FirstFieldOffset) {
  auto Guard = LockDatabase();
  const TVEVFieldDefs& Defs = Fields().FieldDefs;
  RecordSize = Defs.Count() == 0 ? 0 : Defs.MemoryRecordSize();
  FirstFieldOffset = Defs.Count() == 0 ? 0 : Defs.NullBitmapSize();
}

void TVEVTableData::CommitChanges(TVEVBaseSession* Session, bool InTransaction) {
  // Inside a transaction nothing happens here, and the lock is not taken.
  if (InTransaction) return;
  auto Guard = LockDatabase();
  CommitPageChanges(Session);
}

void TVEVTableData::RollbackChanges(TVEVBaseSession* Session, bool InTransaction) {
  if (InTransaction) return;
  auto Guard = LockDatabase();
  RollbackPageChanges(Session);
}

void TVEVTableData::DeleteTable(TVEVBaseSession* Session, bool Forced) {
  (void)Session;
  auto Guard = LockDatabase();
  // Any registered cursor blocks the delete unless Forced is set.
  if (!Forced && !Cursors.empty())
    throw EVEVException(20017, "Cannot delete table '%s'. Table is open by another dataset", {TableName});
}

void TVEVTableData::EmptyTable(TVEVBaseSession* Session) {
  auto Guard = LockDatabase();
  // Autoinc counters restart before every index of the table is emptied.
  Fields().ResetAutoincValues();
  if (!IndexManager) throw EVEVException(30479, "Nil pointer occured");
  IndexManager->EmptyAllIndexes(Session);
}

void TVEVTableData::RenameTable(const std::string& NewName, TVEVBaseSession* Session) {
  (void)Session;
  auto Guard = LockDatabase();
  // Unlike DeleteTable, there is no forced form: any registered cursor blocks the rename, and only
  // the name held here changes.
  if (!Cursors.empty())
    throw EVEVException(10150, "Cannot rename table '%s'. Table is open by another dataset", {TableName});
  TableName = NewName;
}

void TVEVTableData::AddCursor(TVEVCursor* Cursor) {
  auto Guard = LockDatabase();
  // The same cursor may be added twice; RemoveCursor removes one occurrence per call.
  Cursors.push_back(Cursor);
}

void TVEVTableData::RemoveCursor(TVEVCursor* Cursor) {
  auto Guard = LockDatabase();
  auto Found = std::find(Cursors.begin(), Cursors.end(), Cursor);
  // A cursor that is not registered is ignored.
  if (Found != Cursors.end()) Cursors.erase(Found);
}

void TVEVTableData::RenameField(const std::string& OldName, const std::string& NewName) {
  auto Guard = LockDatabase();
  TVEVFieldDefs& Defs = Fields().FieldDefs;
  const int32_t FieldNo = Defs.IndexOfName(OldName);
  // IndexOfName returns -1 for a name it does not find.
  if (FieldNo == -1) throw EVEVException(30343, "Field '%s' not found", {OldName});
  // A change of letter case only is no clash with the field itself.
  const int32_t Taken = Defs.IndexOfName(NewName);
  if (Taken != -1 && Taken != FieldNo)
    throw EVEVException(30344, "Cannot rename field '%s'. Field '%s' already exists", {OldName, NewName});
  Defs.Item(FieldNo).SetName(NewName);
  // The index definitions are updated to the new field name only when an index manager exists.
  if (IndexManager) IndexManager->RenameField(OldName, NewName);
}

void TVEVTableData::ReleaseRecord(uint8_t* Record) { (void)Record; }

void TVEVTableData::FreeBlob(uint8_t* Record, int32_t FieldNo) {
  (void)Record;
  (void)FieldNo;
}

std::unique_ptr<TVEVStream> TVEVTableData::OpenBlobStream(TVEVBaseSession* Session, uint8_t* Record, bool Writing,
                                                          int32_t Mode, int32_t FieldNo) {
  (void)Session;
  // The session is not used; the call forwards to the overload without one.
  return OpenBlobStream(Record, Writing, Mode, FieldNo);
}

void* TVEVTableData::ReadBlobData(TVEVBaseSession* Session, const uint8_t* Record, int32_t FieldNo, int64_t& Size) {
  (void)Session;
  return ReadBlobData(Record, FieldNo, Size);
}

void TVEVTableData::FreeRecordBlobs(uint8_t* Record) {
  auto Guard = LockDatabase();
  const TVEVBaseFieldManager& Manager = Fields();
  // A table without BLOB fields returns here and skips the per-field loop.
  if (!Manager.HasBlobFields()) return;
  for (int32_t I = 0; I < Manager.FieldDefs.Count(); ++I)
    if (IsBlobBaseType(Manager.FieldDefs.Item(I).BaseDataType)) FreeBlob(Record, I);
}

// Navigation. Without conditions a move is one step in natural order
// through the record manager, or in index order through the index; with them
// it is a record search, or a step between the set bits of the cursor's
// record bitmap.

bool TVEVTableData::ReadRecord(TVEVBaseSession* Session, const TVEVRecordID& RecordID, uint8_t* Record) {
  // No lock is taken here; callers hold the database guard. The read is by record ID through the
  // record manager, whatever order the cursor uses.
  TVEVNavigationRequest Request;
  Request.RecordID = RecordID;
  Request.RecordBuffer = Record;
  RecordManager->GetRecord(Session, Request);
  // Any result other than grOk counts as failure, and RecordReads is not incremented.
  if (Request.ResultCode != grOk) return false;
  ++RecordReads;
  return true;
}

bool TVEVTableData::ReadStoredRecord(TVEVCursor* Cursor, const TVEVRecordID& RecordID, uint8_t* Record) {
  auto Guard = LockDatabase();
  if (!RecordManager) throw EVEVException(30981, "Nil pointer occured");
  // The guarded form of ReadRecord, for callers outside this object.
  return ReadRecord(Cursor->Session, RecordID, Record);
}

void TVEVTableData::StepInOrder(TVEVBaseSession* Session, TVEVNavigationRequest& Request,
                                TVEVIndexPositionCache* Cache) {
  // Natural order steps through the record manager and uses no position cache.
  if (Request.IndexID == -1) {
    RecordManager->GetRecord(Session, Request);
  } else {
    if (!IndexManager) throw EVEVException(30641, "Nil pointer occured");
    TVEVIndex& Index = IndexManager->GetIndex(Request.IndexID);
    // Only a step that starts from a record can fall back to a key search; from before the first
    // or after the last there is no record whose key could be used.
    const bool FromRecord = !Request.BeforeFirst && !Request.AfterLast;
    Index.GetRecord(Session, Request, RecordManager->ChangeCount, Cache);
    // The record stood on is gone: its neighbour by key is the next one.
    if (Request.ResultCode == grNotFound && FromRecord && Request.RecordBuffer)
      Index.GetRecordByKey(Session, Request, RecordManager->ChangeCount, Cache);
  }
  // Steps made without a record buffer read no record and are not counted.
  if (Request.ResultCode == grOk && Request.RecordBuffer) ++RecordReads;
}

void TVEVTableData::Navigate(TVEVCursor* Cursor, TVEVNavigationRequest& Request) {
  // A record buffer is required here even for plain steps.
  if (!RecordManager || !Request.RecordBuffer) throw EVEVException(30640, "Nil pointer occured");
  if (Request.GetRecordMode == grmCurrent) {
    // Standing at an end, there is no current record to read.
    if (Request.BeforeFirst || Request.AfterLast) {
      Request.ResultCode = Request.BeforeFirst ? grBeforeFirst : grAfterLast;
      return;
    }
    // A current read goes by the bookmark straight to the record manager, even in index order.
    RecordManager->GetRecord(Cursor->Session, Request);
    if (Request.ResultCode == grOk) ++RecordReads;
    return;
  }
  // The cursor's index position cache is used only in index order.
  StepInOrder(Cursor->Session, Request, Request.IndexID == -1 ? nullptr : &Cursor->IndexPositionCache);
}

void TVEVTableData::TakePosition(TVEVCursor* Cursor, const TVEVNavigationRequest& Request) {
  // grOk moves the bookmark. The two end codes set the end flags and keep the bookmark. Any other
  // code, such as grNotFound, leaves the cursor where it was.
  switch (Request.ResultCode) {
    case grOk:
      Cursor->CurrentBookmark = Request.RecordID;
      Cursor->AtBOF = false;
      Cursor->AtEOF = false;
      break;
    case grBeforeFirst:
      Cursor->AtBOF = true;
      Cursor->AtEOF = false;
      break;
    case grAfterLast:
      Cursor->AtBOF = false;
      Cursor->AtEOF = true;
      break;
    default:
      break;
  }
}

uint8_t TVEVTableData::GetRecord(TVEVCursor* Cursor, uint8_t Mode) {
  auto Guard = LockDatabase();
  // A cursor with any condition never takes the plain step below; it goes through the record
  // search or its bitmap.
  if (Cursor->HasConditions()) return GetFilteredRecord(Cursor, Mode);
  TVEVNavigationRequest Request;
  Request.GetRecordMode = Mode;
  Request.IndexID = Cursor->CurrentIndexId;
  Request.RecordID = Cursor->CurrentBookmark;
  Request.RecordBuffer = Cursor->CurrentRecord;
  // The end flags carry over, so for example grmNext from AtBOF starts before the first record
  // rather than from the bookmark.
  Request.BeforeFirst = Cursor->AtBOF ? 1 : 0;
  Request.AfterLast = Cursor->AtEOF ? 1 : 0;
  Navigate(Cursor, Request);
  TakePosition(Cursor, Request);
  return Request.ResultCode;
}

// The record is read straight into CurrentRecord. Only on success do the bookmark and end flags
// change; on failure the position stays as it was.
bool TVEVTableData::StandOn(TVEVCursor* Cursor, const TVEVRecordID& RecordID) {
  if (!Cursor->CurrentRecord) throw EVEVException(30804, "Nil pointer occured");
  if (!ReadRecord(Cursor->Session, RecordID, Cursor->CurrentRecord)) return false;
  Cursor->CurrentBookmark = RecordID;
  Cursor->AtBOF = false;
  Cursor->AtEOF = false;
  return true;
}

void TVEVTableData::StandAtEnd(TVEVCursor* Cursor, bool AfterLast) {
  // The bookmark is kept; only the end flags change.
  Cursor->AtBOF = !AfterLast;
  Cursor->AtEOF = AfterLast;
}

namespace {

// Holds a distinct cursor's record while it moves away from it.
class TDistinctMove {
 public:
  explicit TDistinctMove(TVEVCursor& Cursor) : Cursor(Cursor) {}
  TDistinctMove(const TDistinctMove&) = delete;
  TDistinctMove& operator=(const TDistinctMove&) = delete;
  // The destructor clears DistinctFrom on every exit from GetFilteredRecord, including early
  // returns and exceptions, so no later search sees a stale record to skip past.
  ~TDistinctMove() { Cursor.DistinctFrom = TVEVMemBlock(); }

 private:
  TVEVCursor& Cursor;
};

}  // namespace

uint8_t TVEVTableData::GetFilteredRecord(TVEVCursor* Cursor, uint8_t Mode) {
  if (Mode == grmCurrent) {
    // A current read at an end reports that end and reads nothing.
    if (Cursor->AtBOF || Cursor->AtEOF) return Cursor->AtBOF ? grBeforeFirst : grAfterLast;
    if (!StandOn(Cursor, Cursor->CurrentBookmark)) return grNotFound;
    // A valid bitmap decides visibility by a single bit. Otherwise every condition is checked
    // against the freshly read record.
    const bool Visible = Cursor->RecordBitmap && Cursor->RecordBitmap->Active && !Cursor->RecordBitmap->IsStale()
                             ? Cursor->RecordBitmap->RecordBit(Cursor->CurrentBookmark)
                             : RecordSatisfiesCursor(*this, *Cursor, Cursor->CurrentRecord, Cursor->CurrentBookmark);
    return Visible ? grOk : grNotFound;
  }
  // An empty table puts the cursor after the last record whatever the direction.
  if (RecordManager->RecordCount == 0) {
    StandAtEnd(Cursor, true);
    return grAfterLast;
  }
  const bool Forward = Mode == grmNext;
  // Already at the end the cursor is moving towards, it stays there and reports that end.
  if (Forward ? Cursor->AtEOF : Cursor->AtBOF) return Forward ? grAfterLast : grBeforeFirst;
  // An active bitmap is used even when stale; MoveBySetBits rebuilds it first through
  // CurrentBitmap.
  if (Cursor->RecordBitmap && Cursor->RecordBitmap->Active) return MoveBySetBits(Cursor, Forward);
  TVEVSearchRequest Request;
  Request.Forward = Forward;
  // From BOF, a forward search starts at the first record; from EOF, a backward search starts at
  // the last.
  Request.FromCurrent = !Cursor->AtBOF && !Cursor->AtEOF;
  // The search reads the found record straight into CurrentRecord, so only the bookmark and flags
  // are set after it.
  Request.Record = Cursor->CurrentRecord;
  TDistinctMove Distinct(*Cursor);
  // Only a distinct cursor in index order, moving off a record, keeps a copy of that record. The
  // search uses it to pass over the rows equal to it on the distinct columns.
  if (Cursor->DistinctColumnCount > 0 && Cursor->CurrentIndexId != -1 && Request.FromCurrent) {
    Cursor->DistinctFrom = TVEVMemBlock(RecordManager->RecordBufferSize, true);
    // If the record being left cannot be read, the cursor stays where it was and grNotFound is
    // returned.
    if (!ReadRecord(Cursor->Session, Cursor->CurrentBookmark, Cursor->DistinctFrom.Data())) return grNotFound;
  }
  if (!FindMatchingRecord(Cursor, Request)) {
    StandAtEnd(Cursor, Forward);
    return Forward ? grAfterLast : grBeforeFirst;
  }
  Cursor->CurrentBookmark = Request.FoundID;
  Cursor->AtBOF = false;
  Cursor->AtEOF = false;
  return grOk;
}

TVEVRecordBitmap& TVEVTableData::CurrentBitmap(TVEVCursor* Cursor) {
  // A missing, inactive or stale bitmap is rebuilt before use.
  if (!Cursor->RecordBitmap || !Cursor->RecordBitmap->Active || Cursor->RecordBitmap->IsStale())
    RebuildRecordBitmap(Cursor);
  return *Cursor->RecordBitmap;
}

void TVEVTableData::RebuildRecordBitmap(TVEVCursor* Cursor) {
  auto Guard = LockDatabase();
  if (!Cursor->RecordBitmap) Cursor->RecordBitmap = std::make_unique<TVEVRecordBitmap>(this);
  // Default Forward and FromCurrent make this one full pass from the first record. With Bitmap
  // set, the search does not stop at a match but sets the bit of every qualifying record.
  TVEVSearchRequest Request;
  Request.Bitmap = Cursor->RecordBitmap.get();
  // The bitmap is marked inactive before the search refills it.
  Cursor->RecordBitmap->Active = 0;
  FindMatchingRecord(Cursor, Request);
}

// Walks the cursor's index forward from before its first entry, calling Visit with each entry's
// record ID until Visit returns false or the steps end. The index must be set, since GetIndex is
// asked for CurrentIndexId. The walk passes no cache, so the cursor's IndexPositionCache is not
// touched.
void TVEVTableData::ForEachIndexEntry(TVEVCursor* Cursor, const std::function<bool(const TVEVRecordID&)>& Visit) {
  TVEVIndex& Index = IndexManager->GetIndex(Cursor->CurrentIndexId);
  TVEVNavigationRequest Step;
  Step.GetRecordMode = grmNext;
  Step.BeforeFirst = 1;
  // Without a record buffer a step reads no record.
  for (;;) {
    Index.GetRecord(Cursor->Session, Step, RecordManager->ChangeCount, nullptr);
    if (Step.ResultCode != grOk || !Visit(Step.RecordID)) return;
  }
}

uint8_t TVEVTableData::MoveBySetBits(TVEVCursor* Cursor, bool Forward) {
  TVEVRecordBitmap& Bitmap = CurrentBitmap(Cursor);
  const bool FromEnd = Cursor->AtBOF || Cursor->AtEOF;
  if (Cursor->CurrentIndexId == -1) {
    // At an end Position starts at -1. The extra argument is therefore true only on the first step
    // from an end; after a hit, Position is a natural position of 0 or more.
    int32_t Position = -1;
    if (!FromEnd) Position = static_cast<int32_t>(RecordIDToPosition(Cursor->CurrentBookmark));
    for (;;) {
      Position = Forward ? Bitmap.NextSetBit(Position, FromEnd && Position < 0)
                         : Bitmap.PriorSetBit(FromEnd && Position < 0 ? 0 : Position, FromEnd && Position < 0);
      if (Position < 0) break;
      TVEVRecordID RecordID;
      PositionToRecordID(Position, RecordID);
      // A set bit whose record cannot be read is skipped, and the search goes on from its
      // position.
      if (StandOn(Cursor, RecordID)) return grOk;
    }
  } else {
    // The bits are natural positions: the index gives the order, the bitmap
    // says which of its entries the cursor sees.
    TVEVIndex& Index = IndexManager->GetIndex(Cursor->CurrentIndexId);
    TVEVNavigationRequest Step;
    Step.GetRecordMode = Forward ? grmNext : grmPrior;
    Step.RecordID = Cursor->CurrentBookmark;
    Step.BeforeFirst = Cursor->AtBOF ? 1 : 0;
    Step.AfterLast = Cursor->AtEOF ? 1 : 0;
    // Gone is filled at most once, so a second grNotFound ends the walk.
    TVEVMemBlock Gone;
    for (;;) {
      Index.GetRecord(Cursor->Session, Step, RecordManager->ChangeCount, &Cursor->IndexPositionCache);
      if (Step.ResultCode == grNotFound && !Gone.Data() && Cursor->CurrentRecord) {
        // The record stood on is gone: go on from its key.
        Gone = TVEVMemBlock(RecordManager->RecordBufferSize, true);
        // The key search works on a copy of the record stood on, so CurrentRecord itself is not
        // handed to it.
        std::memcpy(Gone.Data(), Cursor->CurrentRecord, static_cast<size_t>(RecordManager->RecordBufferSize));
        Step.RecordBuffer = Gone.Data();
        Index.GetRecordByKey(Cursor->Session, Step, RecordManager->ChangeCount, &Cursor->IndexPositionCache);
        // The buffer is removed again so that later steps read no record; records are read only by
        // StandOn.
        Step.RecordBuffer = nullptr;
      }
      if (Step.ResultCode != grOk) break;
      // Entries whose bit is clear, or whose record cannot be read, are passed over.
      if (Bitmap.RecordBit(Step.RecordID) && StandOn(Cursor, Step.RecordID)) return grOk;
    }
  }
  // When no visible record is left in the direction of travel, the cursor goes to that end.
  StandAtEnd(Cursor, Forward);
  return Forward ? grAfterLast : grBeforeFirst;
}

bool TVEVTableData::FindInIndex(TVEVCursor* Cursor, const uint8_t* Key, uint8_t Type) {
  if (Cursor->CurrentIndexId == -1)
    throw EVEVException(20258,
                        "No active index is set for Key search. Set Table.IndexName to the index on search fields.");
  if (!Key || !Cursor->CurrentRecord) throw EVEVException(30642, "Nil pointer occured");
  // The condition borrows the caller's key buffer rather than copying it.
  uint8_t* Bound = const_cast<uint8_t*>(Key);  // shared: the search only reads it
  // The key is compared over the cursor's KeyColumnCount leading columns, where 0 means all of
  // them.
  TVEVScanSearchCondition Condition(Type, Cursor->CurrentIndexId, Bound, RecordManager->RecordBufferSize,
                                    Cursor->KeyColumnCount, true);
  TVEVSearchRequest Request;
  Request.KeyCondition = &Condition;
  // The match goes into a scratch buffer. CurrentRecord and the position change only on success,
  // so a failed search leaves the cursor as it was.
  TVEVMemBlock Found(RecordManager->RecordBufferSize, true);
  Request.Record = Found.Data();
  if (!FindMatchingRecord(Cursor, Request)) return false;
  std::memcpy(Cursor->CurrentRecord, Found.Data(), static_cast<size_t>(RecordManager->RecordBufferSize));
  Cursor->CurrentBookmark = Request.FoundID;
  Cursor->AtBOF = false;
  Cursor->AtEOF = false;
  return true;
}

bool TVEVTableData::FindKey(TVEVCursor* Cursor, const uint8_t* KeyBuffer) {
  auto Guard = LockDatabase();
  return FindInIndex(Cursor, KeyBuffer, ScanCondition::Equal);
}

bool TVEVTableData::FindNearest(TVEVCursor* Cursor, int32_t ConditionType) {
  auto Guard = LockDatabase();
  // Only condition types from Equal through GreaterOrEqual, inclusive, are accepted; the rest
  // throw before any search.
  if (ConditionType < ScanCondition::Equal || ConditionType > ScanCondition::GreaterOrEqual)
    throw EVEVException(30646, "Invalid search condition type = %d", {ConditionType});
  return FindInIndex(Cursor, Cursor->SearchKeyBuffer, static_cast<uint8_t>(ConditionType));
}

void TVEVTableData::SetRecNo(TVEVCursor* Cursor, int64_t RecordNo) {
  auto Guard = LockDatabase();
  // With conditions, record numbers count only visible records.
  if (Cursor->HasConditions()) {
    TVEVRecordBitmap& Bitmap = CurrentBitmap(Cursor);
    const int32_t Count = Bitmap.CountSetBits();
    if (Count == 0) {
      StandAtEnd(Cursor, true);
      return;
    }
    // The request is clamped to the visible range. For example, 0 becomes 1, and 50 with 12
    // visible records becomes 12.
    const int64_t Wanted = std::clamp<int64_t>(RecordNo, 1, Count);
    // This is the answer in natural order. In index order it is only the fallback if the walk
    // below ends early.
    TVEVRecordID RecordID = Bitmap.RecordAtSetBit(static_cast<int32_t>(Wanted - 1));
    if (Cursor->CurrentIndexId != -1) {
      int64_t Seen = 0;
      ForEachIndexEntry(Cursor, [&](const TVEVRecordID& Entry) {
        // Only entries with a set bit are counted. For example, with Wanted 3 and entries A(set),
        // B(clear), C(set), D(set), the count reaches 3 at D, which becomes the record.
        if (!Bitmap.RecordBit(Entry) || ++Seen < Wanted) return true;
        RecordID = Entry;
        return false;
      });
    }
    if (!StandOn(Cursor, RecordID)) throw EVEVException(30647, "Error retrieving record");
    return;
  }
  if (Cursor->CurrentIndexId == -1) {
    SetRecNoNatural(Cursor, RecordNo);
    return;
  }
  // Without conditions in index order, the index itself locates the record number, clamped to
  // 1..RecordCount.
  const int64_t Count = RecordManager->RecordCount;
  if (Count == 0) {
    StandAtEnd(Cursor, true);
    return;
  }
  TVEVRecordID RecordID;
  IndexManager->GetIndex(Cursor->CurrentIndexId)
      .SetRecNo(Cursor->Session, RecordID, std::clamp<int64_t>(RecordNo, 1, Count));
  if (!StandOn(Cursor, RecordID)) throw EVEVException(30647, "Error retrieving record");
}

int64_t TVEVTableData::GetRecNo(TVEVCursor* Cursor) {
  auto Guard = LockDatabase();
  // At either end there is no record number.
  if (Cursor->AtBOF || Cursor->AtEOF) return 0;
  if (Cursor->HasConditions()) {
    TVEVRecordBitmap& Bitmap = CurrentBitmap(Cursor);
    // A record the cursor does not see has record number 0.
    if (!Bitmap.RecordBit(Cursor->CurrentBookmark)) return 0;
    if (Cursor->CurrentIndexId == -1)
      return Bitmap.Bits.RankOf(static_cast<int32_t>(RecordIDToPosition(Cursor->CurrentBookmark))) + 1;
    int64_t Seen = 0;
    ForEachIndexEntry(Cursor, [&](const TVEVRecordID& Entry) {
      if (Bitmap.RecordBit(Entry)) ++Seen;
      // The current entry is counted before the walk stops, so the result includes it. If the
      // bookmark is never met, the result is the count of every visible entry.
      return !(Entry == Cursor->CurrentBookmark);
    });
    return Seen;
  }
  if (Cursor->CurrentIndexId == -1) return GetRecNoNatural(Cursor);
  // The index finds the entry by the record's stored key.
  TVEVMemBlock Stored(RecordManager->RecordBufferSize, true);
  if (!ReadRecord(Cursor->Session, Cursor->CurrentBookmark, Stored.Data())) return 0;
  const int64_t RecordNo = IndexManager->GetIndex(Cursor->CurrentIndexId)
                               .GetRecNo(Cursor->Session, Cursor->CurrentBookmark, Stored.Data());
  // A negative answer from the index is reported as 0.
  return RecordNo < 0 ? 0 : RecordNo;
}

int64_t TVEVTableData::GetRecordCount(TVEVCursor* Cursor) {
  auto Guard = LockDatabase();
  if (!RecordManager) return 0;
  // A null cursor, or one without conditions, gets the table's full record count.
  if (Cursor && Cursor->HasConditions()) return CurrentBitmap(Cursor).CountSetBits();
  return RecordManager->RecordCount;
}

void TVEVTableData::RefreshSessionCursors(TVEVBaseSession* Session) {
  auto Guard = LockDatabase();
  for (TVEVCursor* Cursor : Cursors)
    if (Cursor->Session == Session && Cursor->CurrentIndexId != -1) Cursor->IndexPositionCache.Clear();
}

// Record changes.

bool TVEVTableData::BitmapInStep(const TVEVCursor* Cursor) {
  return Cursor->RecordBitmap && Cursor->RecordBitmap->Active && !Cursor->RecordBitmap->IsStale();
}

// Keeps an active bitmap valid after a change to one record. Its bit is set from a fresh check of
// the record; a null Record clears it. The bitmap is marked in step again only if it was in step
// before the change.
void TVEVTableData::MarkInBitmap(TVEVCursor* Cursor, const TVEVRecordID& RecordID, const uint8_t* Record,
                                 bool WasInStep) {
  if (!Cursor->RecordBitmap || !Cursor->RecordBitmap->Active) return;
  TVEVRecordBitmap& Bitmap = *Cursor->RecordBitmap;
  // A distinct cursor in index order is left unmarked: whether a record is visible there depends
  // on its equal neighbours, not on the record alone.
  if (!WasInStep || (Cursor->DistinctColumnCount > 0 && Cursor->CurrentIndexId != -1)) return;
  bool Visible = false;
  try {
    Visible = Record && RecordSatisfiesCursor(*this, *Cursor, Record, RecordID);
  } catch (const std::exception&) {
    // The change itself is done; the next move rebuilds the bitmap and
    // reports what the conditions raise.
    return;
  }
  Bitmap.SetRecordBit(RecordID, Visible);
  Bitmap.MarkInStep();
}

// A rollback error is swallowed so that the caller's exception, rethrown after this, is the one
// reported.
void TVEVTableData::DiscardFailedChange(TVEVBaseSession* Session) {
  try {
    RollbackChanges(Session, Session->InTransaction);
  } catch (const std::exception&) {
    // The change's own error is the one to report.
  }
}

void TVEVTableData::UndoInsert(TVEVBaseSession* Session, const TVEVRecordID& RecordID) {
  RecordManager->DeleteRecord(Session, RecordID);
}

void TVEVTableData::SaveChangeCounters(TVEVBaseSession* Session) { (void)Session; }

bool TVEVTableData::InsertCursorRecord(TVEVCursor* Cursor) {
  auto Guard = LockDatabase();
  if (!RecordManager || !IndexManager || !Cursor->CurrentRecord) throw EVEVException(30643, "Nil pointer occured");
  TVEVBaseSession* Session = Cursor->Session;
  const uint8_t* Record = Cursor->CurrentRecord;
  // The bitmap's state is taken before the change, because MarkInBitmap needs to know whether it
  // was in step then.
  const bool WasInStep = BitmapInStep(Cursor);
  TVEVRecordID RecordID;
  // A rejected insert returns false with nothing else changed.
  if (!RecordManager->InsertRecord(Session, Record, RecordID)) return false;
  try {
    IndexManager->InsertRecordKeys(Session, Record, RecordID);
    SaveChangeCounters(Session);
    CommitChanges(Session, Session->InTransaction);
  } catch (...) {
    // A failure in key insertion or commit rolls back the session's changes, removes the inserted
    // record, and rethrows.
    DiscardFailedChange(Session);
    UndoInsert(Session, RecordID);
    throw;
  }
  // The cursor stands on the new record; CurrentRecord already holds the values inserted.
  Cursor->CurrentBookmark = RecordID;
  MarkInBitmap(Cursor, RecordID, Record, WasInStep);
  Cursor->AtBOF = false;
  Cursor->AtEOF = false;
  return true;
}

bool TVEVTableData::UpdateCursorRecord(TVEVCursor* Cursor) {
  auto Guard = LockDatabase();
  if (!RecordManager || !IndexManager || !Cursor->CurrentRecord) throw EVEVException(30644, "Nil pointer occured");
  TVEVBaseSession* Session = Cursor->Session;
  const uint8_t* Record = Cursor->CurrentRecord;
  const TVEVRecordID RecordID = Cursor->CurrentBookmark;
  const bool WasInStep = BitmapInStep(Cursor);
  // The keys to move are those of the record as stored, whatever the cursor
  // read when editing began.
  TVEVMemBlock Stored(RecordManager->RecordBufferSize, true);
  // An update needs a current record that can still be read; otherwise it returns false without
  // changes.
  if (Cursor->AtBOF || Cursor->AtEOF || !ReadRecord(Session, RecordID, Stored.Data())) return false;
  try {
    // The first key pass runs before the record is written. A failure here, or a rejected write,
    // only needs the session's changes rolled back.
    IndexManager->UpdateRecordKeys(Session, Record, Stored.Data(), RecordID, true);
    if (!RecordManager->UpdateRecord(Session, Record, RecordID)) {
      DiscardFailedChange(Session);
      return false;
    }
  } catch (...) {
    DiscardFailedChange(Session);
    throw;
  }
  try {
    // The second key pass runs after the record is written. If it or the commit fails, the stored
    // values are written back as well.
    IndexManager->UpdateRecordKeys(Session, Record, Stored.Data(), RecordID, false);
    SaveChangeCounters(Session);
    CommitChanges(Session, Session->InTransaction);
  } catch (...) {
    DiscardFailedChange(Session);
    RecordManager->UpdateRecord(Session, Stored.Data(), RecordID);
    throw;
  }
  MarkInBitmap(Cursor, RecordID, Record, WasInStep);
  return true;
}

bool TVEVTableData::DeleteCursorRecord(TVEVCursor* Cursor) {
  auto Guard = LockDatabase();
  if (!RecordManager || !IndexManager) throw EVEVException(30645, "Nil pointer occured");
  TVEVBaseSession* Session = Cursor->Session;
  const TVEVRecordID RecordID = Cursor->CurrentBookmark;
  const bool WasInStep = BitmapInStep(Cursor);
  TVEVMemBlock Stored(RecordManager->RecordBufferSize, true);
  // A delete needs a current record that can still be read; otherwise it returns false without
  // changes.
  if (Cursor->AtBOF || Cursor->AtEOF || !ReadRecord(Session, RecordID, Stored.Data())) return false;

  // Where the cursor goes afterwards: the next record in its order, else the
  // prior one; for a cursor with conditions, the next or prior one it sees.
  TVEVMemBlock Neighbour(RecordManager->RecordBufferSize, true);
  TVEVRecordID NeighbourID;
  bool HaveNeighbour = false;
  if (Cursor->HasConditions()) {
    // The neighbour is looked up while the record still exists: forward first, then backward. With
    // conditions, only a record the cursor sees qualifies.
    for (bool Forward : {true, false}) {
      TVEVSearchRequest Search;
      Search.Forward = Forward;
      Search.FromCurrent = true;
      Search.Record = Neighbour.Data();
      HaveNeighbour = FindMatchingRecord(Cursor, Search);
      NeighbourID = Search.FoundID;
      if (HaveNeighbour) break;
    }
  } else {
    for (uint8_t Mode : {grmNext, grmPrior}) {
      TVEVNavigationRequest Request;
      Request.IndexID = Cursor->CurrentIndexId;
      // The step starts from the record being deleted; the end flags stay 0.
      Request.RecordID = RecordID;
      Request.RecordBuffer = Neighbour.Data();
      Request.GetRecordMode = Mode;
      Navigate(Cursor, Request);
      HaveNeighbour = Request.ResultCode == grOk;
      NeighbourID = Request.RecordID;
      if (HaveNeighbour) break;
    }
  }

  try {
    // Keys are removed using the stored record's values, before the record itself.
    IndexManager->DeleteRecordKeys(Session, Stored.Data(), RecordID);
    if (!RecordManager->DeleteRecord(Session, RecordID)) {
      DiscardFailedChange(Session);
      return false;
    }
  } catch (...) {
    DiscardFailedChange(Session);
    throw;
  }
  // Only a record that is gone gives up its BLOBs.
  FreeRecordBlobs(Stored.Data());
  // A null record clears the deleted record's bit.
  MarkInBitmap(Cursor, RecordID, nullptr, WasInStep);
  // Cached index positions may point at the removed entry, so the cache is cleared.
  Cursor->IndexPositionCache.Clear();
  if (HaveNeighbour) {
    // The neighbour's values were read during the lookup, so no new read is needed here.
    if (Cursor->CurrentRecord) std::memcpy(Cursor->CurrentRecord, Neighbour.Data(), RecordManager->RecordBufferSize);
    Cursor->CurrentBookmark = NeighbourID;
    Cursor->AtBOF = false;
    Cursor->AtEOF = false;
  } else {
    // With no neighbour in either direction, the cursor goes after the last record.
    Cursor->AtBOF = false;
    Cursor->AtEOF = true;
  }
  try {
    SaveChangeCounters(Session);
    CommitChanges(Session, Session->InTransaction);
  } catch (...) {
    DiscardFailedChange(Session);
    throw;
  }
  return true;
}

int64_t TVEVTableData::GetLastAutoincValue(TVEVBaseSession* Session, int32_t FieldNo) {
  (void)Session;
  (void)FieldNo;
  return 0;
}

}  // namespace vev
