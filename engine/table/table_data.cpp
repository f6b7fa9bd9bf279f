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
#include "engine/table/table_cursor.h"

namespace vev {

TVEVTableData::TVEVTableData(TVEVDatabaseData* Owner, std::string Name)
    : DatabaseData(Owner), TableName(std::move(Name)) {}

TVEVTableData::~TVEVTableData() {
  FieldManager.reset();
  IndexManager.reset();
  ConstraintManager.reset();
  RecordManager.reset();
}

std::unique_lock<std::recursive_mutex> TVEVTableData::LockDatabase() {
  if (!DatabaseData) throw EVEVException(30474, "Nil pointer occured");
  return std::unique_lock<std::recursive_mutex>(DatabaseData->Lock);
}

TVEVBaseFieldManager& TVEVTableData::Fields() {
  if (!FieldManager) throw EVEVException(30475, "Nil pointer occured");
  return *FieldManager;
}

int32_t TVEVTableData::NextObjectID() {
  if (!DatabaseData) throw EVEVException(30476, "Nil pointer occured");
  return DatabaseData->NextObjectID();
}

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
  IndexManager->IndexDefs.AssignNewObjectIDs([this] { return NextObjectID(); });
}

void TVEVTableData::SetConstraintDefs(const TVEVConstraintDefs& Defs) {
  auto Guard = LockDatabase();
  if (!ConstraintManager) throw EVEVException(30478, "Nil pointer occured");
  Defs.CheckTypesImplemented(30058);
  TVEVConstraintDefs& Own = ConstraintManager->ConstraintDefs;
  Own.AssignDefs(Defs);
  Own.AssignNewObjectIDs([this] { return NextObjectID(); });
  Own.SetTableName(TableName);
  ConstraintManager->LinkConstraints();
  ConstraintManager->NameConstraints();
}

void TVEVTableData::GetRecordInfo(int32_t& RecordSize, int32_t& FirstFieldOffset) {
  auto Guard = LockDatabase();
  const TVEVFieldDefs& Defs = Fields().FieldDefs;
  RecordSize = Defs.Count() == 0 ? 0 : Defs.MemoryRecordSize();
  FirstFieldOffset = Defs.Count() == 0 ? 0 : Defs.NullBitmapSize();
}

void TVEVTableData::CommitChanges(TVEVBaseSession* Session, bool InTransaction) {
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
  if (!Forced && !Cursors.empty())
    throw EVEVException(20017, "Cannot delete table '%s'. Table is open by another dataset", {TableName});
}

void TVEVTableData::EmptyTable(TVEVBaseSession* Session) {
  auto Guard = LockDatabase();
  Fields().ResetAutoincValues();
  if (!IndexManager) throw EVEVException(30479, "Nil pointer occured");
  IndexManager->EmptyAllIndexes(Session);
}

void TVEVTableData::RenameTable(const std::string& NewName, TVEVBaseSession* Session) {
  (void)Session;
  auto Guard = LockDatabase();
  if (!Cursors.empty())
    throw EVEVException(10150, "Cannot rename table '%s'. Table is open by another dataset", {TableName});
  TableName = NewName;
}

void TVEVTableData::AddCursor(TVEVCursor* Cursor) {
  auto Guard = LockDatabase();
  Cursors.push_back(Cursor);
}

void TVEVTableData::RemoveCursor(TVEVCursor* Cursor) {
  auto Guard = LockDatabase();
  auto Found = std::find(Cursors.begin(), Cursors.end(), Cursor);
  if (Found != Cursors.end()) Cursors.erase(Found);
}

void TVEVTableData::RenameField(const std::string& OldName, const std::string& NewName) {
  auto Guard = LockDatabase();
  TVEVFieldDefs& Defs = Fields().FieldDefs;
  const int32_t FieldNo = Defs.IndexOfName(OldName);
  if (FieldNo == -1) throw EVEVException(30343, "Field '%s' not found", {OldName});
  // A change of letter case only is no clash with the field itself.
  const int32_t Taken = Defs.IndexOfName(NewName);
  if (Taken != -1 && Taken != FieldNo)
    throw EVEVException(30344, "Cannot rename field '%s'. Field '%s' already exists", {OldName, NewName});
  Defs.Item(FieldNo).SetName(NewName);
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
  return OpenBlobStream(Record, Writing, Mode, FieldNo);
}

void* TVEVTableData::ReadBlobData(TVEVBaseSession* Session, const uint8_t* Record, int32_t FieldNo, int64_t& Size) {
  (void)Session;
  return ReadBlobData(Record, FieldNo, Size);
}

void TVEVTableData::FreeRecordBlobs(uint8_t* Record) {
  auto Guard = LockDatabase();
  const TVEVBaseFieldManager& Manager = Fields();
  if (!Manager.HasBlobFields()) return;
  for (int32_t I = 0; I < Manager.FieldDefs.Count(); ++I)
    if (IsBlobBaseType(Manager.FieldDefs.Item(I).BaseDataType)) FreeBlob(Record, I);
}

// Navigation without range or filter: natural order through the record
// manager, index order through the index.

bool TVEVTableData::ReadRecord(TVEVBaseSession* Session, const TVEVRecordID& RecordID, uint8_t* Record) {
  TVEVNavigationRequest Request;
  Request.RecordID = RecordID;
  Request.RecordBuffer = Record;
  RecordManager->GetRecord(Session, Request);
  return Request.ResultCode == grOk;
}

void TVEVTableData::Navigate(TVEVCursor* Cursor, TVEVNavigationRequest& Request) {
  if (!RecordManager || !Request.RecordBuffer) throw EVEVException(30640, "Nil pointer occured");
  if (Request.GetRecordMode == grmCurrent) {
    // Standing at an end, there is no current record to read.
    if (Request.BeforeFirst || Request.AfterLast) {
      Request.ResultCode = Request.BeforeFirst ? grBeforeFirst : grAfterLast;
      return;
    }
    RecordManager->GetRecord(Cursor->Session, Request);
    return;
  }
  if (Request.IndexID == -1) {
    RecordManager->GetRecord(Cursor->Session, Request);
    return;
  }
  if (!IndexManager) throw EVEVException(30641, "Nil pointer occured");
  IndexManager->GetIndex(Request.IndexID)
      .GetRecord(Cursor->Session, Request, RecordManager->ChangeCount, &Cursor->IndexPositionCache);
}

void TVEVTableData::TakePosition(TVEVCursor* Cursor, const TVEVNavigationRequest& Request) {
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
  TVEVNavigationRequest Request;
  Request.GetRecordMode = Mode;
  Request.IndexID = Cursor->CurrentIndexId;
  Request.RecordID = Cursor->CurrentBookmark;
  Request.RecordBuffer = Cursor->CurrentRecord;
  Request.BeforeFirst = Cursor->AtBOF ? 1 : 0;
  Request.AfterLast = Cursor->AtEOF ? 1 : 0;
  Navigate(Cursor, Request);
  TakePosition(Cursor, Request);
  return Request.ResultCode;
}

bool TVEVTableData::FindInIndex(TVEVCursor* Cursor, const uint8_t* Key, uint8_t LowerType, uint8_t UpperType) {
  if (Cursor->CurrentIndexId == -1)
    throw EVEVException(20258,
                        "No active index is set for Key search. Set Table.IndexName to the index on search fields.");
  if (!Key || !Cursor->CurrentRecord) throw EVEVException(30642, "Nil pointer occured");
  TVEVIndex& Index = IndexManager->GetIndex(Cursor->CurrentIndexId);
  uint8_t* Bound = const_cast<uint8_t*>(Key);  // shared: the conditions never write it
  const int32_t Size = RecordManager->RecordBufferSize;
  TVEVScanSearchCondition Lower(LowerType, Cursor->CurrentIndexId, Bound, Size, Cursor->KeyColumnCount, true);
  TVEVScanSearchCondition Upper(UpperType, Cursor->CurrentIndexId, Bound, Size, Cursor->KeyColumnCount, true);
  std::unique_ptr<TVEVIndexSearchState> State = Index.CreateSearchState();
  TVEVRecordID Found;
  if (!Index.FindNextMatch(Cursor->Session, true, State.get(), Found, nullptr, UpperType ? &Upper : nullptr,
                           LowerType ? &Lower : nullptr, true))
    return false;
  if (!ReadRecord(Cursor->Session, Found, Cursor->CurrentRecord)) return false;
  Cursor->CurrentBookmark = Found;
  Cursor->AtBOF = false;
  Cursor->AtEOF = false;
  return true;
}

bool TVEVTableData::FindKey(TVEVCursor* Cursor, const uint8_t* KeyBuffer) {
  auto Guard = LockDatabase();
  return FindInIndex(Cursor, KeyBuffer, ScanCondition::Equal, ScanCondition::Equal);
}

bool TVEVTableData::FindNearest(TVEVCursor* Cursor, int32_t ConditionType) {
  auto Guard = LockDatabase();
  switch (ConditionType) {
    case ScanCondition::Equal:
      return FindInIndex(Cursor, Cursor->SearchKeyBuffer, ScanCondition::Equal, ScanCondition::Equal);
    case ScanCondition::Greater:
    case ScanCondition::GreaterOrEqual:
      return FindInIndex(Cursor, Cursor->SearchKeyBuffer, static_cast<uint8_t>(ConditionType), ScanCondition::None);
    case ScanCondition::Less:
    case ScanCondition::LessOrEqual:
      // The first record in index order qualifies when any does.
      return FindInIndex(Cursor, Cursor->SearchKeyBuffer, ScanCondition::None, static_cast<uint8_t>(ConditionType));
    default:
      throw EVEVException(30646, "Invalid search condition type = %d", {ConditionType});
  }
}

void TVEVTableData::SetRecNo(TVEVCursor* Cursor, int64_t RecordNo) {
  auto Guard = LockDatabase();
  if (Cursor->CurrentIndexId == -1) {
    SetRecNoNatural(Cursor, RecordNo);
    return;
  }
  const int64_t Count = RecordManager->RecordCount;
  if (Count == 0) {
    Cursor->AtBOF = false;
    Cursor->AtEOF = true;
    return;
  }
  TVEVRecordID RecordID;
  IndexManager->GetIndex(Cursor->CurrentIndexId)
      .SetRecNo(Cursor->Session, RecordID, std::clamp<int64_t>(RecordNo, 1, Count));
  if (!ReadRecord(Cursor->Session, RecordID, Cursor->CurrentRecord))
    throw EVEVException(30647, "Error retrieving record");
  Cursor->CurrentBookmark = RecordID;
  Cursor->AtBOF = false;
  Cursor->AtEOF = false;
}

int64_t TVEVTableData::GetRecNo(TVEVCursor* Cursor) {
  auto Guard = LockDatabase();
  if (Cursor->AtBOF || Cursor->AtEOF) return 0;
  if (Cursor->CurrentIndexId == -1) return GetRecNoNatural(Cursor);
  // The index finds the entry by the record's stored key.
  TVEVMemBlock Stored(RecordManager->RecordBufferSize, true);
  if (!ReadRecord(Cursor->Session, Cursor->CurrentBookmark, Stored.Data())) return 0;
  const int64_t RecordNo = IndexManager->GetIndex(Cursor->CurrentIndexId)
                               .GetRecNo(Cursor->Session, Cursor->CurrentBookmark, Stored.Data());
  return RecordNo < 0 ? 0 : RecordNo;
}

void TVEVTableData::RefreshSessionCursors(TVEVBaseSession* Session) {
  auto Guard = LockDatabase();
  for (TVEVCursor* Cursor : Cursors)
    if (Cursor->Session == Session && Cursor->CurrentIndexId != -1) Cursor->IndexPositionCache.Clear();
}

// Record changes.

void TVEVTableData::MarkInBitmap(TVEVCursor* Cursor, const TVEVRecordID& RecordID, bool Value) {
  // Filter conditions come with the search; without them every record passes.
  if (Cursor->RecordBitmap && Cursor->RecordBitmap->Active) Cursor->RecordBitmap->SetRecordBit(RecordID, Value);
}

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
  TVEVRecordID RecordID;
  if (!RecordManager->InsertRecord(Session, Record, RecordID)) return false;
  try {
    IndexManager->InsertRecordKeys(Session, Record, RecordID);
    SaveChangeCounters(Session);
    CommitChanges(Session, Session->InTransaction);
  } catch (...) {
    DiscardFailedChange(Session);
    UndoInsert(Session, RecordID);
    throw;
  }
  Cursor->CurrentBookmark = RecordID;
  MarkInBitmap(Cursor, RecordID, true);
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
  // The keys to move are those of the record as stored, whatever the cursor
  // read when editing began.
  TVEVMemBlock Stored(RecordManager->RecordBufferSize, true);
  if (Cursor->AtBOF || Cursor->AtEOF || !ReadRecord(Session, RecordID, Stored.Data())) return false;
  try {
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
    IndexManager->UpdateRecordKeys(Session, Record, Stored.Data(), RecordID, false);
    SaveChangeCounters(Session);
    CommitChanges(Session, Session->InTransaction);
  } catch (...) {
    DiscardFailedChange(Session);
    RecordManager->UpdateRecord(Session, Stored.Data(), RecordID);
    throw;
  }
  MarkInBitmap(Cursor, RecordID, true);
  return true;
}

bool TVEVTableData::DeleteCursorRecord(TVEVCursor* Cursor) {
  auto Guard = LockDatabase();
  if (!RecordManager || !IndexManager) throw EVEVException(30645, "Nil pointer occured");
  TVEVBaseSession* Session = Cursor->Session;
  const TVEVRecordID RecordID = Cursor->CurrentBookmark;
  TVEVMemBlock Stored(RecordManager->RecordBufferSize, true);
  if (Cursor->AtBOF || Cursor->AtEOF || !ReadRecord(Session, RecordID, Stored.Data())) return false;

  // Where the cursor goes afterwards: the next record in its order, else the prior one.
  TVEVMemBlock Neighbour(RecordManager->RecordBufferSize, true);
  TVEVNavigationRequest Request;
  Request.IndexID = Cursor->CurrentIndexId;
  Request.RecordID = RecordID;
  Request.RecordBuffer = Neighbour.Data();
  Request.GetRecordMode = grmNext;
  Navigate(Cursor, Request);
  if (Request.ResultCode != grOk) {
    Request = TVEVNavigationRequest{};
    Request.IndexID = Cursor->CurrentIndexId;
    Request.RecordID = RecordID;
    Request.RecordBuffer = Neighbour.Data();
    Request.GetRecordMode = grmPrior;
    Navigate(Cursor, Request);
  }

  try {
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
  MarkInBitmap(Cursor, RecordID, false);
  Cursor->IndexPositionCache.Clear();
  if (Request.ResultCode == grOk) {
    if (Cursor->CurrentRecord) std::memcpy(Cursor->CurrentRecord, Neighbour.Data(), RecordManager->RecordBufferSize);
    Cursor->CurrentBookmark = Request.RecordID;
    Cursor->AtBOF = false;
    Cursor->AtEOF = false;
  } else {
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
