// The table data object: one per open table and database, shared by every cursor that has the table open.
#include "engine/table/table_data.h"

#include <algorithm>

#include "engine/base/vev_exception.h"
#include "engine/table/database_data.h"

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

void TVEVTableData::RenameTable(const std::string& NewName) {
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

void TVEVTableData::FreeRecordBlobs(uint8_t* Record) {
  auto Guard = LockDatabase();
  const TVEVBaseFieldManager& Manager = Fields();
  if (!Manager.HasBlobFields()) return;
  for (int32_t I = 0; I < Manager.FieldDefs.Count(); ++I)
    if (IsBlobBaseType(Manager.FieldDefs.Item(I).BaseDataType)) FreeBlob(Record, I);
}

int64_t TVEVTableData::GetLastAutoincValue(TVEVBaseSession* Session, int32_t FieldNo) {
  (void)Session;
  (void)FieldNo;
  return 0;
}

}  // namespace vev
