// The engine cursor: one table opened through a session, with the definitions it shows, its record buffers and the record operations of a dataset.
#include "engine/session/local_cursor.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#include "engine/base/byte_coding.h"
#include "engine/base/vev_exception.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_table_data.h"
#include "engine/disk/table_lock_kinds.h"
#include "engine/disk/table_lock_manager.h"
#include "engine/index/btree_index_manager.h"
#include "engine/memory/temporary_table_data.h"
#include "engine/meta/meta_defs.h"
#include "engine/session/cursor_result.h"
#include "engine/session/field_copy.h"
#include "engine/table/record_bitmap.h"
#include "engine/table/record_layout.h"
#include "engine/table/record_search.h"
#include "engine/table/table_blob_stream.h"

namespace vev {

namespace {

using TLock = TVEVOrderedLock<std::recursive_mutex>;

// dynamic_cast yields null both for table data of another kind and for a null pointer, so
// IsDiskTable and MultiUserDisk report false on a closed cursor.
TVEVDiskTableData* AsDisk(TVEVTableData* Table) { return dynamic_cast<TVEVDiskTableData*>(Table); }

}  // namespace

// The guard.

TVEVLocalCursor::TTableGuard::TTableGuard(TVEVLocalCursor& Owner, TVEVLocalCursor* Second)
    : Cursor(Owner), Other(Second) {
  // At most four locks are held (two pairs of at most two each), so reserving four keeps
  // emplace_back from relocating lock objects that already hold their mutex.
  Held.reserve(4);
  Retake();
}

// Pops from the back, so locks are released in the reverse of the order Retake took them.
void TVEVLocalCursor::TTableGuard::Release() {
  while (!Held.empty()) Held.pop_back();
}

// The same mutex given twice, as when both cursors share a database or table, is taken once.
// Otherwise the lower address goes first, so two guards over the same pair always lock in one
// order and cannot each hold one mutex while waiting for the other.
void TVEVLocalCursor::TTableGuard::TakePair(std::recursive_mutex& First, std::recursive_mutex* Second,
                                            TVEVLockLevel Level) {
  std::recursive_mutex* A = &First;
  std::recursive_mutex* B = Second == &First ? nullptr : Second;
  if (B && std::less<std::recursive_mutex*>()(B, A)) std::swap(A, B);
  Held.emplace_back(*A, Level);
  if (B) Held.emplace_back(*B, Level);
}

// Database-level locks come before table-level ones. Both cursors must be open (20314); if a lock
// fails, Release drops whatever was already taken before the error goes on.
void TVEVLocalCursor::TTableGuard::Retake() {
  TVEVTableData& Table = Cursor.OpenTableData(20314);
  TVEVTableData* OtherTable = Other ? &Other->OpenTableData(20314) : nullptr;
  try {
    TakePair(Table.DatabaseData->Lock, OtherTable ? &OtherTable->DatabaseData->Lock : nullptr,
             TVEVLockLevel::DatabaseData);
    TakePair(Table.Lock, OtherTable ? &OtherTable->Lock : nullptr, TVEVLockLevel::TableData);
  } catch (...) {
    Release();
    throw;
  }
}

// Life.

TVEVLocalCursor::TVEVLocalCursor(TVEVLocalSession* Through, std::string Table) : LocalSessionPtr(Through) {
  TableName = std::move(Table);
  Session = Through;
}

TVEVLocalCursor::~TVEVLocalCursor() {
  try {
    CloseTable();
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "vev: closing table %s failed: %s\n", TableName.c_str(), Error.what());
  }
}

TVEVDatabaseData& TVEVLocalCursor::Database() const {
  if (!LocalSessionPtr || !LocalSessionPtr->DatabaseData) throw EVEVException(20315, "Session is not open");
  return *LocalSessionPtr->DatabaseData;
}

TVEVTableData& TVEVLocalCursor::OpenTableData(int32_t Code) const {
  if (!Opened || !TableData) throw EVEVException(Code, "Pointer is nil");
  return *TableData;
}

bool TVEVLocalCursor::IsDiskTable() const { return AsDisk(TableData) != nullptr; }

bool TVEVLocalCursor::IsTemporaryTable() const { return dynamic_cast<TVEVTemporaryTableData*>(TableData) != nullptr; }

bool TVEVLocalCursor::MultiUserDisk() const {
  TVEVDiskTableData* Disk = AsDisk(TableData);
  return Disk && Disk->Database->MultiUser;
}

// Table-level operations: under the database data's lock, on a closed cursor.

TVEVTableData* TVEVLocalCursor::TableForWork(int32_t NotFoundCode, int32_t NoDataCode) {
  // Closes this cursor first. NotFoundCode 0 skips the existence check; otherwise a missing table
  // raises NotFoundCode, and no table data from GetTableData raises NoDataCode.
  CloseTable();
  TVEVDatabaseData& Data = Database();
  if (NotFoundCode != 0 && !Data.TableExists(TableName))
    throw EVEVException(NotFoundCode, "Table '%s' not found", {TableName});
  TVEVTableData* Table = Data.GetTableData(this);
  if (!Table) throw EVEVException(NoDataCode, "Table not found, table name = %s", {TableName});
  return Table;
}

// Holds the database data's lock throughout, so no other holder of that lock sees the gap between
// deleting an existing table and creating the new one.
void TVEVLocalCursor::CreateTable(const TVEVFieldDefs& Fields, const TVEVIndexDefs& Indexes,
                                  const TVEVConstraintDefs& Constraints) {
  TVEVDatabaseData& Data = Database();
  TLock Guard(Data.Lock, TVEVLockLevel::DatabaseData);
  CloseTable();
  // A table of this name is replaced: it is deleted first through TableForWork, whose 0 skips the
  // check already made here.
  if (Data.TableExists(TableName)) TableForWork(0, 10027)->DeleteTable(Session, false);
  TVEVTableData* Table = Data.GetTableData(this);
  if (!Table) throw EVEVException(20151, "Pointer is nil");
  try {
    Table->CreateTable(this, Fields, Indexes, Constraints);
  } catch (...) {
    // An in-process table exists as long as its table data is listed: a
    // refused one would stay behind as a table without fields. A disk table
    // data puts itself back as it was.
    if (!AsDisk(Table) && Table->Cursors.empty()) Data.FreeTableData(Table);
    throw;
  }
}

void TVEVLocalCursor::DeleteTable() {
  TVEVDatabaseData& Data = Database();
  TLock Guard(Data.Lock, TVEVLockLevel::DatabaseData);
  TableForWork(20132, 10073)->DeleteTable(Session, false);
}

void TVEVLocalCursor::EmptyTable() {
  TVEVDatabaseData& Data = Database();
  TLock Guard(Data.Lock, TVEVLockLevel::DatabaseData);
  TVEVTableData* Table = TableForWork(20133, 10151);
  // A table nobody has open keeps no managers; emptying works on them.
  const bool Load = Table->Cursors.empty() && !Table->RecordManager;
  // The temporary cursor is removed on both the failing and the succeeding path, so emptying
  // leaves the table's cursor list as it found it.
  if (Load) Table->AddCursor(this);
  try {
    Table->EmptyTable(Session);
  } catch (...) {
    if (Load) Table->RemoveCursor(this);
    throw;
  }
  if (Load) Table->RemoveCursor(this);
}

// Checks in this order: the table exists (20134), the name differs exactly (30452), and no other
// table has NewName (30451). A NewName that SameDefName matches to the current name skips that
// last check.
void TVEVLocalCursor::RenameTable(const std::string& NewName) {
  TVEVDatabaseData& Data = Database();
  TLock Guard(Data.Lock, TVEVLockLevel::DatabaseData);
  CloseTable();
  if (!Data.TableExists(TableName)) throw EVEVException(20134, "Table '%s' not found", {TableName});
  if (NewName == TableName) throw EVEVException(30452, "Cannot rename table '%s' into itself", {TableName});
  if (!SameDefName(NewName, TableName) && Data.TableExists(NewName))
    throw EVEVException(30451, "Table %s already exists", {NewName});
  TVEVTableData* Table = TableForWork(20134, 10151);
  Table->RenameTable(NewName, Session);
  TableName = NewName;
}

// Open and close.

void TVEVLocalCursor::OpenTable(const TVEVFieldDefs& Fields, const TVEVIndexDefs& Indexes,
                                const TVEVConstraintDefs& Constraints) {
  if (Opened) return;
  TVEVDatabaseData& Data = Database();
  TLock Guard(Data.Lock, TVEVLockLevel::DatabaseData);
  const bool Disk = dynamic_cast<TVEVDiskDatabaseData*>(&Data) != nullptr;
  TVEVTableData* Table = Data.FindTableData(this);
  // An in-process database with no table of this name creates one from the given definitions only
  // when CreateIfMissing is set; a disk database instead gets new table data for the name at the
  // next step.
  if (!Table && !Disk) {
    if (!CreateIfMissing) throw EVEVException(10028, "Table not found, table name = %s", {TableName});
    Table = Data.CreateTableData(this);
    Table->CreateTable(this, Fields, Indexes, Constraints);
  }
  if (!Table) Table = Data.CreateTableData(this);
  // RepairMode is handed to disk table data on every open, so a later open without it sets
  // NeedsRepair back to false.
  if (TVEVDiskTableData* DiskTable = AsDisk(Table)) DiskTable->NeedsRepair = RepairMode;
  Table->AddCursor(this);
  TableData = Table;
  DatabaseData = &Data;
  AtBOF = true;
  AtEOF = false;
  CurrentIndexId = -1;
  CurrentIndexName.clear();
  RecordBitmap = std::make_unique<TVEVRecordBitmap>(Table);
  FilterRow.Attach(Table, TableName);
  // Opened is set before the definitions are fetched, because TTableGuard (through OpenTableData)
  // refuses a cursor that is not open. A failure then goes through CloseTable, which removes the
  // cursor from the table data again.
  Opened = true;
  try {
    FetchIndexDefs();
    LoadFieldDefs();
  } catch (...) {
    CloseTable();
    throw;
  }
}

// BLOB streams are dropped without being written back. Locks held through LockTableData are
// released before the database lock is taken.
void TVEVLocalCursor::CloseTable() {
  if (!Opened) return;
  FreeBlobStreams(false);
  HeldTableData.reset();
  TVEVDatabaseData& Data = *DatabaseData;
  TLock Guard(Data.Lock, TVEVLockLevel::DatabaseData);
  Filter = nullptr;
  SecondFilter = nullptr;
  FilterExpression.reset();
  LocateExpression.reset();
  RecordBitmap.reset();
  Opened = false;
  TVEVTableData* Table = std::exchange(TableData, nullptr);
  DatabaseData = nullptr;
  PhysicalFieldDefs.Clear();
  // With a projection set, the visible definitions and their numbers survive the close, and
  // LoadFieldDefs keeps them on the next open.
  if (!ProjectionSet) VisibleFieldDefs.Clear();
  IndexDefs.Clear();
  ConstraintDefs.Clear();
  // The cursor leaves the table data's list last, after it is marked closed and its definitions
  // are cleared.
  Table->RemoveCursor(this);
}

void TVEVLocalCursor::LoadFieldDefs() {
  TTableGuard Guard(*this);
  PhysicalFieldDefs.AssignDefs(TableData->FieldManager->FieldDefs);
  if (!ProjectionSet) {
    VisibleFieldDefs.AssignDefs(PhysicalFieldDefs);
    VisibleFieldNumbers.resize(static_cast<size_t>(PhysicalFieldDefs.Count()));
    for (int32_t I = 0; I < PhysicalFieldDefs.Count(); ++I) VisibleFieldNumbers[static_cast<size_t>(I)] = I;
  }
  int32_t FirstFieldOffset = 0;
  TableData->GetRecordInfo(RecordSize, FirstFieldOffset);
  // Record buffer layout: RecordSize bytes of fields, a 4-byte page number and a 2-byte slot, one
  // flag byte, then calculated fields. With RecordSize 100 the bookmark spans 100 to 105, the flag
  // sits at 106 and calculated fields start at 107; the internal buffer stops before the flag.
  CalcFieldsOffset = RecordSize + 7;
  RecordBufferSize = RecordSize + 7 + CalcFieldsSize;
  InternalBufferSize = RecordSize + 6;
  ConstraintDefs.AssignDefs(TableData->ConstraintManager->ConstraintDefs);
}

// The guard stays held until UnlockTableData or CloseTable; a second call keeps the first guard.
void TVEVLocalCursor::LockTableData() {
  OpenTableData(20316);
  if (!HeldTableData) HeldTableData = std::make_unique<TTableGuard>(*this);
}

void TVEVLocalCursor::UnlockTableData() { HeldTableData.reset(); }

// For table data that is not on disk nothing is locked and the result is true; disk table data
// locks Kind under the session's ID.
bool TVEVLocalCursor::LockTable(uint8_t Kind, int32_t Attempts, int32_t SleepBaseMs) {
  TVEVTableData& Table = OpenTableData(20221);
  TVEVDiskTableData* Disk = AsDisk(&Table);
  return !Disk || Disk->LockTableKind(Session->SessionID, Kind, Attempts, SleepBaseMs);
}

bool TVEVLocalCursor::UnlockTable(uint8_t Kind) {
  TVEVTableData& Table = OpenTableData(20222);
  TVEVDiskTableData* Disk = AsDisk(&Table);
  return !Disk || Disk->UnlockTableKind(Session->SessionID, Kind);
}

// Definitions.

void TVEVLocalCursor::RenameField(const std::string& OldName, const std::string& NewName) {
  TVEVFieldDef* Field = PhysicalFieldDefs.FindByName(OldName);
  if (!Field) throw EVEVException(30345, "Field '%s' not found", {OldName});
  TVEVFieldDef* Other = PhysicalFieldDefs.FindByName(NewName);
  if (Other && Other != Field) throw EVEVException(30346, "Cannot rename field '%s'. Field '%s' already exists",
                                                   {OldName, NewName});
  Field->SetName(NewName);
}

void TVEVLocalCursor::FetchIndexDefs() {
  TTableGuard Guard(*this);
  IndexDefs.AssignDefs(TableData->IndexManager->IndexDefs);
}

// The duplicate check uses the table's definitions, not the cursor's copy, which is refreshed from
// them once the index exists.
void TVEVLocalCursor::AddIndex(const TVEVIndexDef& Index) {
  TTableGuard Guard(*this);
  if (TableData->IndexManager->IndexDefs.FindByName(Index.Name()))
    throw EVEVException(20022, "Cannot create index '%s'. Index already exists", {Index.Name()});
  TVEVIndexDefs Copy;
  Copy.InternalAddCreated().Assign(Index);
  TableData->CreateIndex(Copy.GetItem(0), this);
  IndexDefs.AssignDefs(TableData->IndexManager->IndexDefs);
}

void TVEVLocalCursor::DeleteIndex(const std::string& IndexName) {
  TTableGuard Guard(*this);
  TVEVIndexDef* Index = TableData->IndexManager->IndexDefs.FindByName(IndexName);
  if (!Index) throw EVEVException(20021, "Cannot delete index '%s'. Index not found", {IndexName});
  if (Index->ObjectID == CurrentIndexId) SelectIndex("");
  TableData->DropIndex(Index->ObjectID, this);
  IndexDefs.AssignDefs(TableData->IndexManager->IndexDefs);
}

void TVEVLocalCursor::RefreshTableDefs() {
  TTableGuard Guard(*this);
  IndexDefs.AssignDefs(TableData->IndexManager->IndexDefs);
  ConstraintDefs.AssignDefs(TableData->ConstraintManager->ConstraintDefs);
}

// Maps names as the cursor shows them to stored field names: with Name shown as Title through a
// projection, Title yields Name. Each lookup is a linear scan under SameDefName; an unknown name
// raises 20320.
std::vector<std::string> TVEVLocalCursor::StoredFieldNames(const std::vector<std::string>& Visible) const {
  std::vector<std::string> Stored;
  for (const std::string& Name : Visible) {
    int32_t VisibleNo = 0;
    while (VisibleNo < VisibleFieldDefs.Count() && !SameDefName(VisibleFieldDefs.Item(VisibleNo).Name(), Name))
      ++VisibleNo;
    if (VisibleNo == VisibleFieldDefs.Count()) throw EVEVException(20320, "Cannot find field %s", {Name});
    Stored.push_back(PhysicalField(VisibleNo).Name());
  }
  return Stored;
}

namespace {

// A direction or case option per field: the given list, or the defaults.
std::vector<std::string> OptionsFor(const std::vector<std::string>& Given, size_t Count, const char* Default) {
  // An empty Given yields Count copies of Default; a non-empty list is passed through as is,
  // whatever its length.
  return Given.empty() ? std::vector<std::string>(Count, Default) : Given;
}

}  // namespace

std::string TVEVLocalCursor::AddIndexForFields(const std::vector<std::string>& Fields,
                                               const std::vector<std::string>& Directions,
                                               const std::vector<std::string>& CaseOptions) {
  TTableGuard Guard(*this);
  // Only a TVEVBTreeIndexManager is accepted; any other kind raises 20319.
  auto* Manager = dynamic_cast<TVEVBTreeIndexManager*>(TableData->IndexManager.get());
  if (!Manager) throw EVEVException(20319, "Pointer is nil");
  const std::vector<std::string> Stored = StoredFieldNames(Fields);
  bool IsNew = false;
  int32_t IndexID = -1;
  // A new temporary index is a change of the session's pages like any other.
  try {
    IndexID = Manager->FindOrCreateIndex(Session, Stored, OptionsFor(Directions, Stored.size(), "ASC"),
                                         OptionsFor(CaseOptions, Stored.size(), "CASE"), IsNew);
    // A new index is committed under the session's transaction state. Any failure, in the search
    // or in the commit, rolls the table's changes back before rethrowing.
    if (IsNew) TableData->CommitChanges(Session, Session->InTransaction);
  } catch (...) {
    TableData->RollbackChanges(Session, Session->InTransaction);
    throw;
  }
  IndexDefs.AssignDefs(Manager->IndexDefs);
  return IndexDefs.FindByID(IndexID)->Name();
}

std::string TVEVLocalCursor::IndexForFieldsOperation(const std::vector<std::string>& Fields,
                                                     const std::vector<std::string>& Directions,
                                                     const std::vector<std::string>& CaseOptions) {
  TTableGuard Guard(*this);
  const std::vector<std::string> Stored = StoredFieldNames(Fields);
  const TVEVIndexDefs& Indexes = TableData->IndexManager->IndexDefs;
  const int32_t IndexID = Indexes.FindIndexForColumns(Stored, OptionsFor(Directions, Stored.size(), "ASC"),
                                                      OptionsFor(CaseOptions, Stored.size(), "CASE"),
                                                      TableData->FieldManager->FieldDefs, Session->SessionID);
  return IndexID == -1 ? std::string() : Indexes.FindByID(IndexID)->Name();
}

void TVEVLocalCursor::SetRangeIndex(const std::vector<std::string>& Fields, const std::vector<std::string>& Directions,
                                    const std::vector<std::string>& CaseOptions) {
  SelectIndex(AddIndexForFields(Fields, Directions, CaseOptions));
}

void TVEVLocalCursor::CopyFieldFrom(TVEVLocalCursor& Source, int32_t FromField, int32_t ToField) {
  // Takes the locks of both cursors' tables together, in the order TakePair sets.
  TTableGuard Guard(*this, &Source);
  if (!CurrentRecord || !Source.CurrentRecord) throw EVEVException(20322, "Pointer is nil");
  // These calls check both visible numbers (10005) before VisibleFieldNumbers is indexed with them
  // below.
  const TVEVFieldDef& From = Source.PhysicalField(FromField);
  const TVEVFieldDef& To = PhysicalField(ToField);
  CopyFieldValue({Source.TableData, Source.Session, Source.CurrentRecord,
                  Source.VisibleFieldNumbers[static_cast<size_t>(FromField)], From},
                 {TableData, Session, CurrentRecord, VisibleFieldNumbers[static_cast<size_t>(ToField)], To});
}

void TVEVLocalCursor::SelectIndex(const std::string& IndexName) {
  TVEVIndexDef* Index = IndexName.empty() ? nullptr : IndexDefs.FindByName(IndexName);
  CurrentIndexName = IndexName;
  CurrentIndexId = Index ? Index->ObjectID : -1;
  IndexPositionCache.Clear();
  if (RecordBitmap) RecordBitmap->Active = 0;
}

// When NewNames is given, both lists must have equal lengths (10321), and at least one field is
// needed (10322).
void TVEVLocalCursor::SetProjection(const std::vector<std::string>& Fields, const std::vector<std::string>& NewNames) {
  if (!NewNames.empty() && NewNames.size() != Fields.size())
    throw EVEVException(10321, "Error - different list lengths. L1 = %d, L2 = %d",
                        {static_cast<int32_t>(Fields.size()), static_cast<int32_t>(NewNames.size())});
  if (Fields.empty()) throw EVEVException(10322, "No fields were specified while setting projection");
  TVEVFieldDefs Visible;
  std::vector<int32_t> Numbers;
  for (size_t I = 0; I < Fields.size(); ++I) {
    TVEVFieldDef* Field = PhysicalFieldDefs.FindByName(Fields[I]);
    if (!Field) throw EVEVException(10323, "Cannot find field %s", {Fields[I]});
    const std::string Wanted = NewNames.empty() || NewNames[I].empty() ? Field->Name() : NewNames[I];
    std::string Name = Wanted;
    // A name already taken gets the first free numbered suffix: fields A, A, A become A, A_1, A_2.
    for (int32_t Suffix = 1; Visible.FindByName(Name); ++Suffix) Name = Wanted + "_" + std::to_string(Suffix);
    TVEVFieldDef& Entry = Visible.InternalAddCreated();
    Entry.Assign(*Field);
    Entry.SetName(Name);
    // The physical number is found by comparing addresses, since FindByName returned an item of
    // PhysicalFieldDefs.
    for (int32_t N = 0; N < PhysicalFieldDefs.Count(); ++N)
      if (&PhysicalFieldDefs.Item(N) == Field) Numbers.push_back(N);
  }
  VisibleFieldDefs.AssignDefs(Visible);
  VisibleFieldNumbers = std::move(Numbers);
  ProjectionSet = true;
}

// Translates a visible field number to its physical definition, raising 10005 for a number outside
// the visible list.
const TVEVFieldDef& TVEVLocalCursor::PhysicalField(int32_t VisibleFieldNo) const {
  const int32_t Count = static_cast<int32_t>(VisibleFieldNumbers.size());
  if (VisibleFieldNo < 0 || VisibleFieldNo >= Count)
    throw EVEVException(10005, "Invalid field number - FieldNo = %d, FieldCount = %d", {VisibleFieldNo, Count});
  return PhysicalFieldDefs.Item(VisibleFieldNumbers[static_cast<size_t>(VisibleFieldNo)]);
}

bool TVEVLocalCursor::ReadField(const uint8_t* Buffer, int32_t VisibleFieldNo, void* Value, int32_t Size) const {
  const TVEVFieldDef& Field = PhysicalField(VisibleFieldNo);
  const int32_t FieldNo = VisibleFieldNumbers[static_cast<size_t>(VisibleFieldNo)];
  if (IsFieldNull(Buffer, FieldNo)) return false;
  // At most MemorySize bytes are copied, so a smaller Size reads only a prefix.
  std::memcpy(Value, Buffer + Field.MemoryOffset, static_cast<size_t>(std::min(Size, Field.MemorySize)));
  return true;
}

void TVEVLocalCursor::WriteField(uint8_t* Buffer, int32_t VisibleFieldNo, const void* Value, int32_t Size) const {
  // Checked here so that a bad number raises 10006 rather than the 10005 of PhysicalField.
  const int32_t Count = static_cast<int32_t>(VisibleFieldNumbers.size());
  if (VisibleFieldNo < 0 || VisibleFieldNo >= Count)
    throw EVEVException(10006, "Invalid field number - FieldNo = %d, FieldCount = %d", {VisibleFieldNo, Count});
  const TVEVFieldDef& Field = PhysicalField(VisibleFieldNo);
  const int32_t FieldNo = VisibleFieldNumbers[static_cast<size_t>(VisibleFieldNo)];
  // A null Value marks the field null and leaves its stored bytes as they are.
  if (!Value) {
    SetFieldNull(Buffer, FieldNo, true);
    return;
  }
  // Zeroing first pads a shorter value with zeros; a longer one is cut to MemorySize.
  std::memset(Buffer + Field.MemoryOffset, 0, static_cast<size_t>(Field.MemorySize));
  std::memcpy(Buffer + Field.MemoryOffset, Value, static_cast<size_t>(std::min(Size, Field.MemorySize)));
  SetFieldNull(Buffer, FieldNo, false);
}

// Buffers.

void TVEVLocalCursor::ClearRecord(uint8_t* Buffer, bool ApplyDefaults) {
  TTableGuard Guard(*this);
  ClearRecordBuffer(PhysicalFieldDefs, Buffer);
  // After the field area is cleared, everything past RecordSize is zeroed: bookmark, flag and
  // calculated fields. Defaults are skipped for temporary table data.
  std::memset(Buffer + RecordSize, 0, static_cast<size_t>(RecordBufferSize - RecordSize));
  if (ApplyDefaults && !IsTemporaryTable()) TableData->FieldManager->ApplyDefaults(Buffer);
}

uint8_t* TVEVLocalCursor::AllocateBuffer() {
  auto* Buffer = static_cast<uint8_t*>(MemoryManager().GetMem(RecordBufferSize));
  std::memset(Buffer, 0, static_cast<size_t>(RecordBufferSize));
  return Buffer;
}

// A null Buffer does nothing. While the cursor still has table data, the table data releases the
// record first; the block is then freed and Buffer set to null.
void TVEVLocalCursor::ReleaseBuffer(uint8_t*& Buffer) {
  if (!Buffer) return;
  if (TableData) TableData->ReleaseRecord(Buffer);
  void* Block = std::exchange(Buffer, nullptr);
  MemoryManager().FreeAndNillMem(Block);
}

// Writes the bookmark after the fields: page number at RecordSize, slot at RecordSize + 4, and
// Flag at RecordSize + 6.
void TVEVLocalCursor::StoreBookmark(uint8_t* Buffer, uint8_t Flag) const {
  if (!Buffer) return;
  EncodeI32(Buffer + RecordSize, CurrentBookmark.PageNo);
  EncodeU16(Buffer + RecordSize + 4, CurrentBookmark.SlotNo);
  Buffer[RecordSize + 6] = Flag;
}

// Positions.

int64_t TVEVLocalCursor::CountRecords() {
  TTableGuard Guard(*this);
  return TableData->GetRecordCount(this);
}

// Only a success stores the bookmark. Codes other than the three mapped ones give frError, as does
// a missing record buffer.
uint8_t TVEVLocalCursor::FetchRecord(uint8_t Mode) {
  TTableGuard Guard(*this);
  if (!CurrentRecord) return frError;
  switch (TableData->GetRecord(this, Mode)) {
    case grOk:
      StoreBookmark(CurrentRecord, bfCurrent);
      return frOk;
    case grBeforeFirst:
      return frBOF;
    case grAfterLast:
      return frEOF;
    default:
      return frError;
  }
}

void TVEVLocalCursor::GoToRecordNumber(int64_t RecordNo) {
  TTableGuard Guard(*this);
  TableData->SetRecNo(this, RecordNo);
  // A record is fetched only when SetRecNo left the cursor on one, not before the first or after
  // the last.
  if (!AtBOF && !AtEOF) FetchRecord(grmCurrent);
}

int64_t TVEVLocalCursor::CurrentRecordNumber() {
  TTableGuard Guard(*this);
  return TableData->GetRecNo(this);
}

// Returns -1, 0 or 1. With an index selected, the keys decide; equal keys, or no index at all,
// fall back to the record IDs stored in each buffer's bookmark area.
int32_t TVEVLocalCursor::ComparePositions(const uint8_t* Left, const uint8_t* Right) {
  TTableGuard Guard(*this);
  if (CurrentIndexId != -1) {
    const int32_t ByKey = TableData->IndexManager->GetIndex(CurrentIndexId)
                              .CompareRecordKeys(Left, Right, std::numeric_limits<int32_t>::max());
    if (ByKey != 0) return ByKey < 0 ? -1 : 1;
  }
  // Records of equal keys stand in the index as in the table: by position.
  const TVEVRecordID L{DecodeI32(Left + RecordSize), DecodeU16(Left + RecordSize + 4)};
  const TVEVRecordID R{DecodeI32(Right + RecordSize), DecodeU16(Right + RecordSize + 4)};
  const int32_t Order = TableData->RecordManager->CompareRecordIDs(L, R);
  return Order < 0 ? -1 : (Order > 0 ? 1 : 0);
}

void TVEVLocalCursor::GoBeforeFirst() {
  AtBOF = true;
  AtEOF = false;
}

void TVEVLocalCursor::GoAfterLast() {
  AtBOF = false;
  AtEOF = true;
}

// Filters and locate.

void TVEVLocalCursor::ApplyFilterText(const std::string& Text) { ApplyFilter(ParseExpressionText(Text, true)); }

// The expression is stored only after the call, because the other overload resets
// FilterExpression; in the opposite order the new expression would be freed while Filter still
// points at it.
void TVEVLocalCursor::ApplyFilter(std::unique_ptr<TVEVExpression> Expression, const std::string& Qualifier) {
  TTableGuard Guard(*this);
  ApplyFilter(*Expression, Qualifier);
  FilterExpression = std::move(Expression);
}

// The caller keeps ownership here: Filter is a plain pointer, and any previously owned expression
// is dropped. The bitmap is rebuilt at once for the new filter.
void TVEVLocalCursor::ApplyFilter(TVEVExpression& Expression, const std::string& Qualifier) {
  TTableGuard Guard(*this);
  FilterRow.Attach(TableData, Qualifier.empty() ? TableName : Qualifier);
  Expression.Bind(&FilterRow);
  Filter = &Expression;
  FilterExpression.reset();
  TableData->RebuildRecordBitmap(this);
}

void TVEVLocalCursor::ClearFilter() {
  TTableGuard Guard(*this);
  Filter = nullptr;
  FilterExpression.reset();
  if (RecordBitmap) RecordBitmap->Active = 0;
}

// The condition is kept so that LocateNext can continue the search from the found record.
bool TVEVLocalCursor::LocateFirst(std::unique_ptr<TVEVExpression> Condition) {
  TTableGuard Guard(*this);
  Condition->Bind(&FilterRow);
  LocateExpression = std::move(Condition);
  return LocateMatch(false);
}

bool TVEVLocalCursor::LocateByText(const std::string& Text) { return LocateFirst(ParseExpressionText(Text, true)); }

bool TVEVLocalCursor::LocateByValue(const std::string& Field, const TVEVVariant& Value) {
  // Raises 20321 on a closed cursor before the field name is resolved.
  OpenTableData(20321);
  return LocateFirst(MakeKeyLookupCondition(StoredFieldNames({Field}), {&Value}));
}

bool TVEVLocalCursor::LocateNext() {
  TTableGuard Guard(*this);
  // Without a previous locate, or when the cursor is off a record, there is nothing to continue
  // from.
  if (!LocateExpression || AtBOF || AtEOF) return false;
  return LocateMatch(true);
}

bool TVEVLocalCursor::LocateMatch(bool FromCurrent) {
  // The search reads the records it checks into a buffer of its own, so that
  // a search that finds nothing leaves the cursor's record and position.
  const TVEVRecordID WasAt = CurrentBookmark;
  const bool WasBOF = AtBOF, WasEOF = AtEOF;
  TVEVMemBlock Candidate(RecordBufferSize, true);
  TVEVSearchRequest Search;
  Search.Extra = LocateExpression.get();
  Search.FromCurrent = FromCurrent;
  Search.Record = Candidate.Data();
  if (!FromCurrent) {
    AtBOF = true;
    AtEOF = false;
  }
  bool Found = false;
  try {
    Found = TableData->FindMatchingRecord(this, Search);
  } catch (...) {
    TableData->ReleaseRecord(Candidate.Data());
    throw;
  }
  TableData->ReleaseRecord(Candidate.Data());
  if (!Found) {
    CurrentBookmark = WasAt;
    AtBOF = WasBOF;
    AtEOF = WasEOF;
    return false;
  }
  CurrentBookmark = Search.FoundID;
  AtBOF = false;
  AtEOF = false;
  // The found record is fetched at the new bookmark; the result is whether that fetch succeeds.
  return FetchRecord(grmCurrent) == frOk;
}

// Key searches.

bool TVEVLocalCursor::FindKey(const uint8_t* Key, int32_t KeyColumns) {
  TTableGuard Guard(*this);
  KeyColumnCount = KeyColumns;
  if (!TableData->FindKey(this, Key)) return false;
  StoreBookmark(CurrentRecord, bfCurrent);
  return true;
}

bool TVEVLocalCursor::FindNearest(const uint8_t* Key, int32_t KeyColumns, int32_t ConditionType) {
  TTableGuard Guard(*this);
  KeyColumnCount = KeyColumns;
  // The key belongs to the caller: the cursor must not keep pointing at it.
  SearchKeyBuffer = const_cast<uint8_t*>(Key);
  bool Found = false;
  try {
    Found = TableData->FindNearest(this, ConditionType);
  } catch (...) {
    SearchKeyBuffer = nullptr;
    throw;
  }
  SearchKeyBuffer = nullptr;
  if (Found) StoreBookmark(CurrentRecord, bfCurrent);
  return Found;
}

// BLOB streams.

TVEVLocalBLOBStream& TVEVLocalCursor::OpenBlobStream(int32_t VisibleFieldNo, int32_t Mode) {
  TTableGuard Guard(*this);
  PhysicalField(VisibleFieldNo);
  const int32_t FieldNo = VisibleFieldNumbers[static_cast<size_t>(VisibleFieldNo)];
  CloseBlobField(VisibleFieldNo);
  std::unique_ptr<TVEVStream> Stream =
      TableData->OpenBlobStream(Session, CurrentRecord, Mode != bmRead, Mode, FieldNo);
  BlobStreams.push_back(std::make_unique<TVEVLocalBLOBStream>(std::move(Stream), Mode, FieldNo));
  return *BlobStreams.back();
}

void TVEVLocalCursor::CloseBlobField(int32_t VisibleFieldNo) {
  PhysicalField(VisibleFieldNo);
  const int32_t FieldNo = VisibleFieldNumbers[static_cast<size_t>(VisibleFieldNo)];
  auto Found = std::find_if(BlobStreams.begin(), BlobStreams.end(), [&](const auto& S) { return S->FieldNo == FieldNo; });
  if (Found == BlobStreams.end()) return;
  std::unique_ptr<TVEVLocalBLOBStream> Stream = std::move(*Found);
  BlobStreams.erase(Found);
  TTableGuard Guard(*this);
  // Streams opened for writing are written to the record; read streams are only dropped.
  if (Stream->Mode != bmRead) TableData->WriteBlob(CurrentRecord, FieldNo, Stream->Stream());
}

// Streams that are not kept are dropped without being written back. OnlyNotReading true keeps the
// read streams; false drops all of them.
void TVEVLocalCursor::FreeBlobStreams(bool OnlyNotReading) {
  std::vector<std::unique_ptr<TVEVLocalBLOBStream>> Kept;
  for (auto& Stream : BlobStreams)
    if (OnlyNotReading && Stream->Mode == bmRead) Kept.push_back(std::move(Stream));
  BlobStreams = std::move(Kept);
}

// Table values, batches, constraints.

int64_t TVEVLocalCursor::GetTableValue43(int64_t FieldNo) {
  TTableGuard Guard(*this);
  return TableData->GetLastAutoincValue(Session, static_cast<int32_t>(FieldNo));
}

void TVEVLocalCursor::BeginBatch() {
  // A session already in a transaction starts no batch here. EndBatch and CancelBatch act only
  // when InBatch was set by a batch this cursor began.
  if (Session->InTransaction) return;
  // The record changes of the batch commit as a transaction would: not
  // before EndBatch.
  Session->InTransaction = true;
  InBatch = true;
}

void TVEVLocalCursor::EndBatch() {
  if (!InBatch) return;
  InBatch = false;
  LocalSession().CommitTransaction(false);
}

void TVEVLocalCursor::CancelBatch() {
  if (!InBatch) return;
  InBatch = false;
  LocalSession().RollbackTransaction();
}

void TVEVLocalCursor::CheckConstraints(bool Insert) {
  TTableGuard Guard(*this);
  // An insert is checked with an empty record ID and no old record; an update passes the bookmark
  // and OldRecord.
  TableData->ConstraintManager->CheckRecord(CurrentRecord, true, true, Session,
                                            Insert ? TVEVRecordID{} : CurrentBookmark, Insert ? nullptr : OldRecord);
}

bool TVEVLocalCursor::IsCurrentRecordLocked() {
  TTableGuard Guard(*this);
  TVEVDiskTableData* Disk = AsDisk(TableData);
  // False for table data not on disk and for a cursor off a record; otherwise the disk table data
  // decides for this session.
  return Disk && !AtBOF && !AtEOF && Disk->IsRecordLocked(Session->SessionID, CurrentBookmark);
}

}  // namespace vev
