// The table data of a database file: a table's definitions, counters, records, indexes and BLOBs in the file.
#include "engine/disk/disk_table_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>

#include "engine/base/byte_coding.h"
#include "engine/base/compression.h"
#include "engine/base/memory_manager.h"
#include "engine/base/vev_exception.h"
#include "engine/disk/database_header.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/table_lock_manager.h"
#include "engine/memory/blob_field.h"
#include "engine/memory/in_process_table_data.h"
#include "engine/meta/field_def.h"
#include "engine/table/record_layout.h"
#include "engine/table/table_blob_stream.h"
#include "engine/table/table_cursor.h"

namespace vev {
namespace {

using TLocks = TVEVDatabaseTableLockManager;

// BlobBlockSize i32, BlockCount i64, UncompressedSize i64: the form
// ReadBlobData hands a stored value out in.
constexpr int64_t BlobDescriptorSize = 20;
constexpr uint8_t MetadataLevel = 1;

// Returns the cursor's session and raises 30770 when either the cursor or its session is null.
// AddCursor calls it only for this check.
TVEVBaseSession* SessionOf(TVEVCursor* Cursor) {
  if (!Cursor || !Cursor->Session) throw EVEVException(30770, "Nil pointer occured");
  return Cursor->Session;
}

// The database's tables lock byte for the life of a catalog change or an
// open; Release gives it back and reports a failure, the destructor (an
// error path) only tries.
class TTablesLock {
 public:
  // Takes the tables lock on construction. A non-null Database pointer marks the lock as still
  // owed.
  explicit TTablesLock(TVEVDiskDatabaseData& Database) : Database(&Database) { Database.LockTables(); }
  TTablesLock(const TTablesLock&) = delete;
  TTablesLock& operator=(const TTablesLock&) = delete;
  // Runs only when Release was not called, which means an exception path. A failing unlock is only
  // reported to stderr, since throwing out of a destructor during unwinding would end the program.
  ~TTablesLock() {
    if (!Database) return;
    try {
      Database->UnlockTables();
    } catch (const std::exception& Error) {
      std::fprintf(stderr, "vev: releasing the tables lock failed: %s\n", Error.what());
    }
  }
  // Clears the pointer before unlocking. A throwing UnlockTables then reaches the caller, and the
  // destructor does not try a second time.
  void Release() { std::exchange(Database, nullptr)->UnlockTables(); }

 private:
  TVEVDiskDatabaseData* Database;
};

// A cursor of the table data's own, for the operations that open the table
// exclusively on behalf of a session.
class TOwnCursor : public TVEVCursor {
 public:
  // Exclusive, so AddCursor raises 20242 when another cursor already has the table open, and
  // TakeOpenLock asks for tlExclusive.
  TOwnCursor(const std::string& Table, TVEVBaseSession* Through) {
    TableName = Table;
    Session = Through;
    Exclusive = true;
  }
};

}  // namespace

// The multi-user wrapper around a read: the read lock of the cursor's slot,
// the counters re-read, the table entered in the page cache bookkeeping and
// the session's temporary indexes brought up to date; everything is given
// back when the scope ends, also on errors. A read inside another read of the
// same slot (SetRecNo through SetRecNoNatural) takes nothing more.
class TVEVDiskTableData::TReadScope {
 public:
  // The table's recursive mutex is held for the whole scope, including the release work in the
  // destructor. A nested scope on the same thread takes it again without blocking.
  TReadScope(TVEVDiskTableData& Table, TVEVCursor* Cursor)
      : Table(Table), Session(SessionOf(Cursor)), TableLock(Table.Lock) {}
  TReadScope(const TReadScope&) = delete;
  TReadScope& operator=(const TReadScope&) = delete;
  ~TReadScope() {
    // Entered is set only by the Enter call that actually took the read lock. A nested or
    // single-user scope therefore gives back nothing that an outer scope still holds.
    if (!Entered) return;
    const int32_t Slot = Session->SessionID;
    auto Found = std::find(Table.ReadingSlots.begin(), Table.ReadingSlots.end(), Slot);
    if (Found != Table.ReadingSlots.end()) Table.ReadingSlots.erase(Found);
    // The slot and the page cache entry go first. The read lock is released last, and a failure
    // there is only reported.
    Table.DiskPages.TablePagesCache().LeaveTable(Slot, &Table);
    try {
      Table.UnlockTableKind(Slot, tlRead);
    } catch (const std::exception& Error) {
      std::fprintf(stderr, "vev: releasing the read lock of table %s failed: %s\n", Table.TableName.c_str(),
                   Error.what());
    }
  }

  // False when the read lock was refused.
  bool Enter() {
    const int32_t Slot = Session->SessionID;
    // Single-user files take no lock. A slot already in ReadingSlots is inside an outer read of
    // this table that has done all the work below.
    if (!Table.MultiUser() || std::find(Table.ReadingSlots.begin(), Table.ReadingSlots.end(), Slot) !=
                                  Table.ReadingSlots.end())
      return true;
    // A refusal answers false. GetRecord turns that into grNotFound; the other reads raise their
    // own code through EnterOrRaise.
    if (!Table.LockTableKind(Slot, tlRead, TLocks::ReadLockAttempts, TLocks::ReadLockSleepMs)) return false;
    Table.ReadingSlots.push_back(Slot);
    Entered = true;
    // Under the lock the counters are read again, so other processes' committed changes are
    // counted. ReadCounters also resets the page cache epoch for this slot.
    Table.ReadCounters(Slot);
    Table.DiskPages.TablePagesCache().EnterTable(Slot, &Table);
    Table.BTreeIndexes().RefreshTemporaryIndexes(Session);
    if (Table.TempPageManager->HasSessionChanges(Slot)) Table.TempPageManager->Commit(Slot);
    return true;
  }
  void EnterOrRaise(int32_t LockedCode) {
    // The caller's code names the refused read, from 20214 for FindKey up to 20220 for
    // GetRecNoNatural.
    if (!Enter()) throw EVEVException(LockedCode, "Table is locked");
  }

 private:
  TVEVDiskTableData& Table;
  TVEVBaseSession* Session;
  std::lock_guard<std::recursive_mutex> TableLock;
  bool Entered = false;
};

TVEVDiskTableData::TVEVDiskTableData(TVEVDiskDatabaseData* Owner, std::string Name)
    : TVEVTableData(Owner, std::move(Name)), Database(Owner), DiskPages(Owner->DiskPages()) {
  // The base class works through PageManager, which is the database's shared disk page manager
  // that DiskPages also names.
  PageManager = &DiskPages;
  // SharedSlotSession has SessionID 0. BlobReadSession hands it out for BLOB reads of single-user
  // files.
  SharedSlotSession.SessionID = 0;
}

TVEVDiskTableData::~TVEVDiskTableData() { FreeManagers(); }

bool TVEVDiskTableData::MultiUser() const { return Database->MultiUser; }

// RecordManager is set by CreateRecordManager as a TVEVDiskRecordManager, which the static cast
// relies on.
TVEVDiskRecordManager& TVEVDiskTableData::Records() {
  if (!RecordManager) throw EVEVException(30771, "Nil pointer occured");
  return static_cast<TVEVDiskRecordManager&>(*RecordManager);
}

TVEVDiskBlobManager& TVEVDiskTableData::Blobs() {
  if (!BlobManager) throw EVEVException(30772, "Nil pointer occured");
  return *BlobManager;
}

TVEVBTreeIndexManager& TVEVDiskTableData::BTreeIndexes() {
  if (!IndexManager) throw EVEVException(30773, "Nil pointer occured");
  return static_cast<TVEVBTreeIndexManager&>(*IndexManager);
}

bool TVEVDiskTableData::FileAwaitsRepair() const {
  // True when the header does not mark the file consistent or a commit failed. CheckOrRepair then
  // rebuilds the page index and leaves it uncommitted.
  return DiskPages.Header.FileState != FileStateConsistent || DiskPages.HasFailedCommit();
}

// Managers and files.

void TVEVDiskTableData::FreeManagers() noexcept {
  // The indexes live in both page managers and read records: they go first.
  IndexManager.reset();
  // Destruction order matters. BlobManager goes before RecordManager and FieldManager because it
  // was built over references to both. TempPageManager goes after IndexManager, which holds a
  // reference to it.
  ConstraintManager.reset();
  BlobManager.reset();
  RecordManager.reset();
  FieldManager.reset();
  TempPageManager.reset();
  FreeTableFiles();
}

void TVEVDiskTableData::CreateRecordManager() {
  const TVEVFieldDefs& Defs = Fields().FieldDefs;
  if (Defs.Count() == 0) throw EVEVException(20142, "Error creating table - no fields were specified");
  // The memory form and the stored form of a record are sized separately. InitLayout checks both
  // against the page.
  RecordManager = std::make_unique<TVEVDiskRecordManager>(DiskPages, Fields(), TableID, Defs.MemoryRecordSize(),
                                                          Defs.StoredRecordSize());
}

void TVEVDiskTableData::CreateIndexManager() {
  if (!RecordManager) throw EVEVException(30774, "Nil pointer occured");
  // Each index manager gets a new temporary page manager, sized from the memory available now. It
  // is kept off temporary files when DisableTempFiles is set, so that flag must be set before this
  // call.
  TempPageManager =
      std::make_unique<TVEVTemporaryPageManager>(DisableTempFiles != 0, MemoryManager().GetAvailableMemory());
  // New indexes get their object IDs from the database through the lambda.
  IndexManager = std::make_unique<TVEVBTreeIndexManager>(this, DiskPages, *TempPageManager, Fields().FieldDefs,
                                                         *RecordManager, [this] { return NextObjectID(); });
}

void TVEVDiskTableData::SetFieldDefs(const TVEVFieldDefs& Defs) {
  auto Guard = LockDatabase();
  FieldManager = std::make_unique<TVEVBaseFieldManager>(this);
  TVEVTableData::SetFieldDefs(Defs);
}

void TVEVDiskTableData::SetIndexDefs(const TVEVIndexDefs& Defs) {
  auto Guard = LockDatabase();
  // Needs the record manager, else 30774. CreateStructures therefore calls CreateRecordManager
  // before SetIndexDefs.
  CreateIndexManager();
  TVEVTableData::SetIndexDefs(Defs);
}

void TVEVDiskTableData::SetConstraintDefs(const TVEVConstraintDefs& Defs) {
  auto Guard = LockDatabase();
  // Constraint kinds that are not implemented are refused with 30040 before any manager is
  // replaced.
  Defs.CheckTypesImplemented(30040);
  ConstraintManager = std::make_unique<TVEVBaseConstraintManager>(this);
  TVEVTableData::SetConstraintDefs(Defs);
}

void TVEVDiskTableData::CreateTableFiles() {
  // The lock file is sized for the database's MaxConnections. The metadata and counters files are
  // created in the system session, so they follow its commit or rollback.
  LockFile = std::make_unique<TVEVTableLocksFile>(DiskPages);
  LockFile->CreateLocksFile(Database->MaxConnections);
  MetadataFile = std::make_unique<TVEVInternalDBTransactedAccessFile>(DiskPages, ptTableMetaData);
  MetadataFile->CreateFile(SystemSessionID);
  CountersFile = std::make_unique<TVEVInternalDBTransactedAccessFile>(DiskPages, ptTableMostUpdated);
  CountersFile->CreateFile(SystemSessionID);
}

void TVEVDiskTableData::OpenTableFiles(const TVEVTableListEntry& Entry) {
  MetadataFile = std::make_unique<TVEVInternalDBTransactedAccessFile>(DiskPages, ptTableMetaData);
  // The start pages come from the catalog entry; opening makes no new pages.
  MetadataFile->OpenFile(Entry.MetadataStartPageNo);
  CountersFile = std::make_unique<TVEVInternalDBTransactedAccessFile>(DiskPages, ptTableMostUpdated);
  CountersFile->OpenFile(Entry.CountersStartPageNo);
  LockFile = std::make_unique<TVEVTableLocksFile>(DiskPages);
  LockFile->OpenLocksFile(Entry.LockFileStartPageNo);
}

void TVEVDiskTableData::DeleteTableFiles() {
  if (!MetadataFile || !CountersFile || !LockFile) throw EVEVException(30775, "Nil pointer occured");
  // Both transacted files are freed in the system session, so a rollback of that session keeps
  // them. The lock file is deleted last.
  MetadataFile->DeleteFile(SystemSessionID, MetadataFile->StartPageNo());
  CountersFile->DeleteFile(SystemSessionID, CountersFile->StartPageNo());
  LockFile->DeleteLocksFile();
}

void TVEVDiskTableData::FreeTableFiles() noexcept {
  MetadataFile.reset();
  CountersFile.reset();
  LockFile.reset();
}

// Metadata and counters.

void TVEVDiskTableData::ReadMetadata(int32_t Session) {
  if (!MetadataFile) throw EVEVException(30776, "Pointer is nil");
  // The whole metadata file is read for the session and copied into a memory stream, which each
  // manager then reads from in turn.
  TVEVInternalDBTransactedAccessFile::TContent Content = MetadataFile->ReadWholeFile(Session, true);
  TVEVMemoryStream Stream;
  WriteStreamBuffer(Content.Data(), Content.Size, Stream, 30777);
  Stream.Seek(0, TSeekOrigin::Beginning);
  // Each manager is made once the definitions it is built over are known.
  FieldManager = std::make_unique<TVEVBaseFieldManager>(this);
  // The stream is read in exactly the order WriteMetadata writes it: field definitions, indexes,
  // constraints, page index root, BLOB state. Changing one side alone misreads every later part.
  FieldManager->LoadFieldDefs(Stream);
  CreateRecordManager();
  CreateIndexManager();
  IndexManager->LoadFromStream(Stream);
  ConstraintManager = std::make_unique<TVEVBaseConstraintManager>(this);
  ConstraintManager->LoadFromStream(Stream);
  // Only the page index root is kept in the metadata. RecordCount and ChangeCount come from the
  // counters file through ReadCounters.
  Records().ReadIndexRoot(Stream);
  BlobManager = std::make_unique<TVEVDiskBlobManager>(DiskPages, *FieldManager, *RecordManager);
  BlobManager->LoadState(Stream);
}

void TVEVDiskTableData::WriteMetadata(int32_t Session) {
  if (!MetadataFile || !IndexManager || !ConstraintManager) throw EVEVException(30778, "Pointer is nil");
  TVEVMemoryStream Stream;
  Fields().SaveFieldDefs(Stream);
  IndexManager->SaveToStream(Stream);
  ConstraintManager->SaveToStream(Stream);
  Records().WriteIndexRoot(Stream);
  Blobs().SaveState(Stream);
  // The metadata is written whole, zlib-compressed at level 1. The size passed is the stream's
  // full length.
  MetadataFile->WriteFile(Session, Stream.Memory(), MetadataLevel, caZLIB, static_cast<int32_t>(Stream.GetSize()));
}

int32_t TVEVDiskTableData::CountersBufferSize() const {
  // Capacity of the counters file: four times (8 bytes per field plus 8). For example, 3 fields
  // give (3 x 8 + 8) x 4 = 128 bytes; with no field manager the capacity is 32.
  return (FieldManager ? FieldManager->FieldDefs.Count() * 8 + 8 : 8) * 4;
}

void TVEVDiskTableData::ReadCounters(int32_t Session) {
  if (!CountersFile) throw EVEVException(20176, "Pointer is nil");
  TVEVDiskTablePagesCacheManager& Cache = DiskPages.TablePagesCache();
  // Under an epoch read in this lock period the cached pages are current.
  const bool Trusted = Cache.IsEpochValid(Session, this);
  // The second argument is true exactly when the cached epoch cannot be trusted for this session.
  // The JustRead part of the answer is handed on to ReadFile.
  const TVEVInternalDBTransactedAccessFile::TSizeInfo Info = CountersFile->GetSize(Session, !Trusted);
  // A negative size, or one above the capacity, is taken as a damaged header (20164). The check
  // also bounds the allocation below.
  if (Info.UncompressedSize < 0 || Info.UncompressedSize > CountersBufferSize())
    throw EVEVException(20164, "Invalid table header data");
  TVEVInternalDBTransactedAccessFile::TContent Content(Info.UncompressedSize);
  // An unchanged first page means an unchanged file: the whole file is written at once.
  CountersFile->ReadFile(Session, Content.Data(), Info.JustRead, Content.Size);
  int64_t Offset = 0;
  // The autoincrement values come first, and Offset moves past them. There must be exactly one
  // value per field and still 8 bytes left for ChangeCount and RecordCount; otherwise 20164 is
  // raised.
  std::vector<int64_t> Counters = LoadAutoincCounters(Content.View(), Offset);
  if (static_cast<int32_t>(Counters.size()) != Fields().FieldDefs.Count() || Offset + 8 > Content.Size)
    throw EVEVException(20164, "Invalid table header data");
  Records().ReadCounters(Content.View(), Offset);
  // The autoincrement values are replaced only after both parts have been read without error.
  FieldManager->AutoincValues = std::move(Counters);
  // ChangeCount becomes the table's epoch and is recorded in the page cache for this session. A
  // later ReadCounters in the same lock period can then trust the cached pages.
  Epoch = RecordManager->ChangeCount;
  Cache.SetEpoch(Session, this, Epoch);
}

void TVEVDiskTableData::WriteCounters(int32_t Session) {
  if (!CountersFile) throw EVEVException(30779, "Pointer is nil");
  // The write needs 4 bytes, plus 8 per autoincrement value, plus the record manager's 8. For
  // example, 2 values need 4 + 16 + 8 = 28 bytes, within the 96-byte capacity for two fields.
  const int64_t Needed = 4 + 8 * static_cast<int64_t>(Fields().AutoincValues.size()) + 8;
  if (Needed > CountersBufferSize()) throw EVEVException(20164, "Invalid table header data");
  TVEVMemBlock Buffer(CountersBufferSize(), true);
  std::span<uint8_t> View(Buffer.Data(), static_cast<size_t>(CountersBufferSize()));
  int64_t Offset = 0;
  Fields().SaveAutoincValues(View, Offset);
  Records().WriteCounters(View, Offset);
  // Only the Offset bytes actually filled are written, uncompressed.
  CountersFile->WriteFile(Session, Buffer.Data(), 0, caNone, static_cast<int32_t>(Offset));
}

void TVEVDiskTableData::ResetCounters(int32_t Session) {
  if (!CountersFile) throw EVEVException(30780, "Pointer is nil");
  CountersFile->ResetFile(Session);
}

void TVEVDiskTableData::SaveChangeCounters(TVEVBaseSession* Session) { WriteCounters(Session->SessionID); }

void TVEVDiskTableData::RepairPageIndex(TVEVBaseSession* Session) {
  // Refused with 10512 when a record is at least as large as a page's data area.
  if (Records().GetRecordSize() >= DiskPages.PageDataSize)
    throw EVEVException(10512, "Cannot repair page index for large table. Table name: \"%s\"", {TableName});
  Records().RepairPageIndex(Session);
}

// Commit and rollback.

void TVEVDiskTableData::CommitPageChanges(TVEVBaseSession* Session) {
  DiskPages.Commit(Session->SessionID);
  if (TempPageManager) TempPageManager->Commit(Session->SessionID);
}

void TVEVDiskTableData::RollbackPageChanges(TVEVBaseSession* Session) {
  DiskPages.Rollback(Session->SessionID);
  if (TempPageManager) TempPageManager->Rollback(Session->SessionID);
  // A closed table has no counters or managers to refresh; the page changes were still rolled back
  // above.
  if (!IsOpen()) return;
  // The counters in memory may count the change that is gone.
  ReadCounters(Session->SessionID);
  // Room hints may name pages that the rollback freed or emptied. Dropping them costs at most one
  // walk over the index.
  Records().ForgetRoomHints(Session);
  Blobs().ForgetRoomHints(Session->SessionID);
}

void TVEVDiskTableData::RefreshSessionCursors(TVEVBaseSession* Session) {
  auto Guard = LockDatabase();
  if (!IsOpen()) return;
  ReadCounters(Session->SessionID);
  // The session's temporary page changes are discarded before the base class refreshes the
  // cursors, and whatever the refresh puts there is committed afterwards.
  TempPageManager->Rollback(Session->SessionID);
  TVEVTableData::RefreshSessionCursors(Session);
  TempPageManager->Commit(Session->SessionID);
  // The hints are dropped because the counters were just read again from the file.
  Records().ForgetRoomHints(Session);
  Blobs().ForgetRoomHints(Session->SessionID);
}

// Creating, deleting, emptying and renaming.

void TVEVDiskTableData::CreateStructures(const TVEVFieldDefs& Defs, const TVEVIndexDefs& Indexes,
                                         const TVEVConstraintDefs& Constraints) {
  SetFieldDefs(Defs);
  // A BLOB field without a block size is refused now rather than at its first value.
  const bool HasBlobs = FieldManager->HasBlobFields();
  // Made after the field definitions, from which it takes the record sizes, and before
  // SetIndexDefs, whose index manager requires it.
  CreateRecordManager();
  SetIndexDefs(Indexes);
  SetConstraintDefs(Constraints);
  BlobManager = std::make_unique<TVEVDiskBlobManager>(DiskPages, *FieldManager, *RecordManager);
  // The counters file gets its first content (autoincrement values, ChangeCount, RecordCount)
  // before the page index is created.
  WriteCounters(SystemSessionID);
  Records().CreatePageIndex();
  if (HasBlobs) BlobManager->CreateBlobStorage();
  // The indexes are built in the system session over the still-empty table. WriteMetadata comes
  // last because it saves the index, page index root and BLOB state made just before.
  BTreeIndexes().BuildIndexes(&Database->SystemSession);
  WriteMetadata(SystemSessionID);
}

void TVEVDiskTableData::CreateTable(TVEVCursor* Cursor, const TVEVFieldDefs& Defs, const TVEVIndexDefs& Indexes,
                                    const TVEVConstraintDefs& Constraints) {
  if (Defs.Count() == 0) throw EVEVException(20128, "Error creating table - no fields were specified");
  if (!Cursor) throw EVEVException(30781, "Nil pointer occured");
  auto Guard = LockDatabase();
  // A table that any cursor has open cannot be created: 30782.
  if (!Cursors.empty()) throw EVEVException(30782, "Cannot create table '%s'. Table is open", {Cursor->TableName});
  // A refused creation leaves the object as it was (it may stand for a table that exists).
  const std::string OldName = TableName;
  // The name and ID are replaced before any file is made, so the structures and the catalog entry
  // use the new ones. The catch puts the old values back.
  const int32_t OldTableID = TableID;
  TableName = Cursor->TableName;
  DisableTempFiles = Cursor->DisableTempFiles ? 1 : 0;
  TableID = NextObjectID();
  // The optional lives outside the try. The tables lock is therefore still held while the catch
  // rolls back and reloads the catalog, and it is released when the rethrow leaves the function.
  std::optional<TTablesLock> TablesLock;
  try {
    TablesLock.emplace(*Database);
    CreateTableFiles();
    CreateStructures(Defs, Indexes, Constraints);
    Database->AddTable({TableName, TableID, MetadataFile->StartPageNo(), CountersFile->StartPageNo(),
                        LockFile->LockID()});
    Database->CommitSystemSession();
  } catch (...) {
    FreeManagers();
    TableName = OldName;
    TableID = OldTableID;
    Database->RollbackSystemSession();
    try {
      Database->ReloadCatalog();
    } catch (const std::exception&) {
      // The creation's own error is the one to report.
    }
    // ReloadCatalog errors were swallowed above so that this rethrow reports the creation's own
    // error.
    throw;
  }
  // A table is loaded by its first cursor.
  FreeManagers();
  // The table is left unloaded; its first cursor loads it through LoadTable.
  TablesLock->Release();
}

void TVEVDiskTableData::DropStructures(TVEVCursor* Own) {
  TVEVBaseSession& System = Database->SystemSession;
  std::vector<int32_t> Stored;
  // The IDs of stored indexes are collected in a first pass and dropped in a second. Temporary
  // indexes are skipped.
  const TVEVIndexDefs& Defs = BTreeIndexes().IndexDefs;
  for (int32_t I = 0; I < Defs.Count(); ++I)
    if (!Defs.GetItem(I).Temporary) Stored.push_back(Defs.GetItem(I).ObjectID);
  for (int32_t IndexID : Stored) BTreeIndexes().DropIndex(&System, IndexID);
  if (Fields().HasBlobFields()) Blobs().DropBlobStorage(System);
  // The records are emptied first; only then are the page index's own pages freed. All of it
  // happens in the system session.
  RecordManager->EmptyAllRecords(&System);
  Records().DeletePageIndex(&System);
  // The exclusive lock lives in the lock file, which goes next.
  auto Held = std::find_if(OpenLocks.begin(), OpenLocks.end(), [&](const TOpenLock& L) { return L.Cursor == Own; });
  // The lock is also erased from OpenLocks, so a later RemoveCursor finds nothing to release in a
  // lock file that no longer exists.
  if (Held != OpenLocks.end()) {
    UnlockTableKind(Own->Session->SessionID, Held->Kind);
    OpenLocks.erase(Held);
  }
  DeleteTableFiles();
}

void TVEVDiskTableData::DeleteTable(TVEVBaseSession* Session, bool Forced) {
  if (!Session) throw EVEVException(30783, "Nil pointer occured");
  bool FreeNow = false;
  {
    auto Guard = LockDatabase();
    // The base check runs before the tables lock is taken. AddCursor with the exclusive own cursor
    // then loads the table if needed and fails while another user has it open.
    TVEVTableData::DeleteTable(Session, Forced);
    TTablesLock TablesLock(*Database);
    TOwnCursor Own(TableName, Session);
    AddCursor(&Own);
    // Everything happens in the system session and is committed at once: a
    // failure rolls all of it back and leaves the table whole.
    try {
      DropStructures(&Own);
      // Removed before the catalog change. When it was the only cursor, RemoveCursor frees the
      // managers.
      RemoveCursor(&Own);
      Database->DeleteTable(TableName);
      Database->CommitSystemSession();
    } catch (...) {
      try {
        RemoveCursor(&Own);
      } catch (const std::exception&) {
        // The deletion's own error is the one to report.
      }
      Database->RollbackSystemSession();
      try {
        Database->ReloadCatalog();
      } catch (const std::exception&) {
      }
      throw;
    }
    // Decided while the locks are held. FreeTableData runs after the scope, so the database guard
    // and the tables lock are released first.
    FreeNow = Cursors.empty();
    TablesLock.Release();
  }
  if (FreeNow) DatabaseData->FreeTableData(this);
}

void TVEVDiskTableData::EmptyTable(TVEVBaseSession* Session) {
  if (!Session) throw EVEVException(30784, "Nil pointer occured");
  auto Guard = LockDatabase();
  TOwnCursor Own(TableName, Session);
  // The exclusive own cursor loads the table if needed and keeps every other cursor out while it
  // is emptied.
  AddCursor(&Own);
  try {
    TVEVTableData::EmptyTable(Session);
    if (Fields().HasBlobFields()) Blobs().DeleteAllBlobs(*Session);
    RecordManager->EmptyAllRecords(Session);
    WriteCounters(Session->SessionID);
    CommitChanges(Session, Session->InTransaction);
  } catch (...) {
    // Inside a transaction, the failed emptying is left to the transaction's rollback. Errors from
    // the rollback or from removing the cursor are dropped, so the original error is rethrown.
    if (!Session->InTransaction) {
      try {
        RollbackChanges(Session, false);
      } catch (const std::exception&) {
      }
    }
    try {
      RemoveCursor(&Own);
    } catch (const std::exception&) {
    }
    throw;
  }
  RemoveCursor(&Own);
}

void TVEVDiskTableData::RenameTable(const std::string& NewName, TVEVBaseSession* Session) {
  if (!Session) throw EVEVException(30785, "Nil pointer occured");
  auto Guard = LockDatabase();
  const std::string OldName = TableName;
  // 10150 while a cursor has the table open.
  TVEVTableData::RenameTable(NewName, Session);
  // The name is set back to the old one because the own cursor and the catalog rename below
  // address the table by it. NewName is taken only after the commit.
  TableName = OldName;
  TTablesLock TablesLock(*Database);
  // While this flag is set, AddCursor takes no tables lock of its own; this function already holds
  // it.
  CatalogChange = true;
  try {
    // Opening exclusively proves that no other process has the table open.
    TOwnCursor Own(OldName, Session);
    // Opening and closing at once loads the table and takes, then gives back, the exclusive open
    // lock.
    AddCursor(&Own);
    RemoveCursor(&Own);
    Database->RenameTable(OldName, NewName);
    Database->CommitSystemSession();
  } catch (...) {
    CatalogChange = false;
    Database->RollbackSystemSession();
    try {
      Database->ReloadCatalog();
    } catch (const std::exception&) {
    }
    throw;
  }
  CatalogChange = false;
  TableName = NewName;
  TablesLock.Release();
}

// Opening and closing.

void TVEVDiskTableData::AddCursor(TVEVCursor* Cursor) {
  SessionOf(Cursor);
  auto Guard = LockDatabase();
  std::optional<TTablesLock> TablesLock;
  // The tables lock covers the loading and the open lock. It is released only on success; on an
  // error the optional's destructor releases it.
  if (!CatalogChange) TablesLock.emplace(*Database);
  if (!Cursors.empty() && Cursor->Exclusive && !ExclusiveOpen)
    throw EVEVException(20242, "Cannot access table '%s' in exclusive mode. Table is open by another cursors",
                        {TableName});
  if (Cursors.empty()) {
    try {
      // Only the first cursor loads the table. A failure frees whatever managers it had already
      // made.
      LoadTable(Cursor);
    } catch (...) {
      FreeManagers();
      throw;
    }
  }
  TVEVTableData::AddCursor(Cursor);
  try {
    // The open lock is taken after the cursor is listed. On refusal the cursor is unlisted again,
    // and the managers are freed when it was the only one.
    TakeOpenLock(Cursor);
  } catch (...) {
    TVEVTableData::RemoveCursor(Cursor);
    if (Cursors.empty()) FreeManagers();
    throw;
  }
  if (TablesLock) TablesLock->Release();
}

void TVEVDiskTableData::LoadTable(TVEVCursor* Cursor) {
  const int32_t Slot = Cursor->Session->SessionID;
  // Set before ReadMetadata, which creates the temporary page manager from it.
  DisableTempFiles = Cursor->DisableTempFiles ? 1 : 0;
  // Another process may have changed the catalog since it was read.
  if (MultiUser()) Database->ReloadCatalog();
  const TVEVTableListEntry Entry = Database->GetTableInfo(TableName);
  TableID = Entry.TableID;
  OpenTableFiles(Entry);
  ReadMetadata(Slot);
  CheckOrRepair(Cursor);
  // The exclusive mode comes from the loading cursor. RemoveCursor clears it when the last cursor
  // goes.
  ExclusiveOpen = Cursor->Exclusive;
}

void TVEVDiskTableData::CheckOrRepair(TVEVCursor* Cursor) {
  TVEVBaseSession* Session = Cursor->Session;
  if (!NeedsRepair) {
    // With no repair flagged, only the counters are read; the index is not checked.
    ReadCounters(Session->SessionID);
    return;
  }
  // After an unfinished commit any of the table's pages may be old or new,
  // so the index is always rebuilt from the record pages: its counts can
  // agree with the counters and still miss what a record page holds.
  try {
    ReadCounters(Session->SessionID);
    if (!FileAwaitsRepair()) {
      // For a consistent file, reading the counters and checking the index is enough. Any
      // EVEVException from either falls through to the rebuild.
      Records().CheckPageIndex(Session);
      return;
    }
  } catch (const EVEVException&) {
    // Damaged counters or index: rebuilt below (the counters read, if any,
    // keep the autoincrement values).
  }
  // The rebuild may move the index root, so WriteMetadata stores it next. The counters file is
  // then reset and rewritten with the rebuilt RecordCount.
  RepairPageIndex(Session);
  WriteMetadata(Session->SessionID);
  ResetCounters(Session->SessionID);
  WriteCounters(Session->SessionID);
  // A file left by an unfinished commit refuses commits until it is
  // repaired; the rebuilt index then stays in the session, which reads the
  // table through it.
  if (!FileAwaitsRepair()) CommitChanges(Session, Session->InTransaction);
}

void TVEVDiskTableData::TakeOpenLock(TVEVCursor* Cursor) {
  // Exclusive cursors take tlExclusive and the others tlOpen. After the open lock attempts fail,
  // the error is 20208 or 20209.
  const uint8_t Kind = Cursor->Exclusive ? tlExclusive : tlOpen;
  if (!LockTableKind(Cursor->Session->SessionID, Kind, TLocks::OpenLockAttempts, TLocks::OpenLockSleepMs)) {
    if (Cursor->Exclusive)
      throw EVEVException(20208, "Cannot access table '%s' in exclusive mode. Table is open by another user",
                          {TableName});
    throw EVEVException(20209, "Cannot open table '%s'. Table is locked", {TableName});
  }
  // OpenLocks pairs each cursor with its lock kind, so RemoveCursor and DropStructures release the
  // same kind.
  OpenLocks.push_back({Cursor, Kind});
}

void TVEVDiskTableData::RemoveCursor(TVEVCursor* Cursor) {
  auto Guard = LockDatabase();
  // An unlock failure is kept and rethrown only after the cursor is removed and, for the last
  // cursor, the managers are freed and ExclusiveOpen is cleared.
  std::exception_ptr Failure;
  auto Held = std::find_if(OpenLocks.begin(), OpenLocks.end(), [&](const TOpenLock& L) { return L.Cursor == Cursor; });
  if (Held != OpenLocks.end()) {
    const TOpenLock Lock = *Held;
    OpenLocks.erase(Held);
    try {
      UnlockTableKind(Cursor->Session->SessionID, Lock.Kind);
    } catch (...) {
      Failure = std::current_exception();
    }
  }
  TVEVTableData::RemoveCursor(Cursor);
  if (Cursors.empty()) {
    FreeManagers();
    ExclusiveOpen = false;
  }
  if (Failure) std::rethrow_exception(Failure);
}

// Locks.

bool TVEVDiskTableData::LockTableKind(int32_t SessionSlot, uint8_t Kind, int32_t Attempts, int32_t SleepBaseMs) {
  auto Guard = LockDatabase();
  // A single-user file grants every lock without a lock file. Read and write locks are also
  // registered in the page cache for the slot.
  if (!MultiUser()) return true;
  if (!LockFile) throw EVEVException(30786, "Nil pointer occured");
  if (!Database->TableLocks().LockTable(SessionSlot, Kind, Attempts, SleepBaseMs, *LockFile)) return false;
  if (Kind == tlRead) DiskPages.TablePagesCache().AddReadLock(SessionSlot, this);
  if (Kind == tlWrite) DiskPages.TablePagesCache().AddWriteLock(SessionSlot, this);
  return true;
}

bool TVEVDiskTableData::UnlockTableKind(int32_t SessionSlot, uint8_t Kind) {
  auto Guard = LockDatabase();
  if (!MultiUser()) return true;
  if (!LockFile) throw EVEVException(30787, "Nil pointer occured");
  // The page cache entry is removed only when the unlock succeeded.
  if (!Database->TableLocks().UnlockTable(SessionSlot, Kind, false, false, *LockFile)) return false;
  if (Kind == tlRead) DiskPages.TablePagesCache().RemoveReadLock(SessionSlot, this);
  if (Kind == tlWrite) DiskPages.TablePagesCache().RemoveWriteLock(SessionSlot, this);
  return true;
}

bool TVEVDiskTableData::LockRecord(int32_t SessionSlot, const TVEVRecordID& RecordID, int32_t SleepMs,
                                   int32_t Attempts) {
  auto Guard = LockDatabase();
  if (!MultiUser()) return true;
  if (!LockFile) throw EVEVException(30788, "Nil pointer occured");
  return Database->TableLocks().LockRecord(SessionSlot, *LockFile, SleepMs, Attempts, RecordID);
}

bool TVEVDiskTableData::UnlockRecord(int32_t SessionSlot, const TVEVRecordID& RecordID) {
  auto Guard = LockDatabase();
  if (!MultiUser()) return true;
  if (!LockFile) throw EVEVException(30789, "Nil pointer occured");
  return Database->TableLocks().UnlockRecord(SessionSlot, *LockFile, RecordID);
}

bool TVEVDiskTableData::IsRecordLocked(int32_t SessionSlot, const TVEVRecordID& RecordID) {
  auto Guard = LockDatabase();
  // In a single-user file no record is ever reported locked.
  if (!MultiUser()) return false;
  if (!LockFile) throw EVEVException(30790, "Nil pointer occured");
  return Database->TableLocks().IsRecordLocked(SessionSlot, *LockFile, RecordID);
}

// Definitions.

void TVEVDiskTableData::RenameField(const std::string& OldName, const std::string& NewName) {
  auto Guard = LockDatabase();
  // Renamed in memory first, then written to the metadata and committed in the system session. On
  // failure the in-memory name is renamed back.
  TVEVTableData::RenameField(OldName, NewName);
  try {
    WriteMetadata(SystemSessionID);
    Database->CommitSystemSession();
  } catch (...) {
    Database->RollbackSystemSession();
    try {
      TVEVTableData::RenameField(NewName, OldName);
    } catch (const std::exception&) {
    }
    throw;
  }
}

void TVEVDiskTableData::CreateIndex(TVEVIndexDef& IndexDef, TVEVCursor* Cursor) {
  TVEVBaseSession* Session = SessionOf(Cursor);
  auto Guard = LockDatabase();
  IndexDef.ObjectID = BTreeIndexes().CreateIndex(Session, IndexDef);
  // A key constraint is added only for stored primary or unique indexes, unless the cursor skips
  // index constraints. ConstraintManager must then exist, else 30791.
  if (!IndexDef.Temporary && !Cursor->SkipIndexConstraints && (IndexDef.Primary || IndexDef.Unique)) {
    if (!ConstraintManager) throw EVEVException(30791, "Nil pointer occured");
    ConstraintManager->AddIndexConstraint(KeyConstraintFor(IndexDef));
  }
  // Temporary indexes are never stored.
  if (!IndexDef.Temporary) WriteMetadata(Session->SessionID);
  CommitChanges(Session, Session->InTransaction);
}

void TVEVDiskTableData::DropIndex(int32_t IndexID, TVEVCursor* Cursor) {
  TVEVBaseSession* Session = SessionOf(Cursor);
  auto Guard = LockDatabase();
  const TVEVIndexDef* Listed = BTreeIndexes().IndexDefs.FindByID(IndexID);
  if (!Listed) throw EVEVException(20018, "Index not found");
  // The flag is copied out before the drop. It then decides both the constraint removal and the
  // metadata write.
  const bool Temporary = Listed->Temporary;
  if (!Temporary && !Cursor->SkipIndexConstraints && ConstraintManager) ConstraintManager->DropIndexConstraint(IndexID);
  BTreeIndexes().DropIndex(Session, IndexID);
  if (!Temporary) WriteMetadata(Session->SessionID);
  CommitChanges(Session, Session->InTransaction);
}

// Positions.

int64_t TVEVDiskTableData::GetRecordPositionCount(TVEVBaseSession* Session) {
  auto Guard = LockDatabase();
  TVEVKeyPath Path;
  int32_t LastPageNo = -1;
  uint16_t Count = 0;
  // With no listed page the answer is 1. Otherwise every slot up to the end of the last listed
  // page counts: last page 9 at 20 records per page gives (9 + 1) x 20 = 200.
  if (!Records().PageIndex().LastPage(Session->SessionID, Path, LastPageNo, Count)) return 1;
  return (static_cast<int64_t>(LastPageNo) + 1) * Records().GetRecordsPerPage();
}

int64_t TVEVDiskTableData::RecordIDToPosition(const TVEVRecordID& RecordID) {
  auto Guard = LockDatabase();
  // Positions are the record manager's 64-bit numbers: page 3, slot 5 at 20 records per page gives
  // 3 x 20 + 5 = 65.
  return Records().RecordIDToNumber(RecordID);
}

void TVEVDiskTableData::PositionToRecordID(int64_t Position, TVEVRecordID& RecordID) {
  auto Guard = LockDatabase();
  RecordID = Records().NumberToRecordID(Position);
}

// Reading.

uint8_t TVEVDiskTableData::GetRecord(TVEVCursor* Cursor, uint8_t Mode) {
  auto Guard = LockDatabase();
  TReadScope Scope(*this, Cursor);
  // A refused read lock answers grNotFound instead of raising.
  if (!Scope.Enter()) return grNotFound;
  return TVEVTableData::GetRecord(Cursor, Mode);
}

bool TVEVDiskTableData::FindKey(TVEVCursor* Cursor, const uint8_t* KeyBuffer) {
  auto Guard = LockDatabase();
  TReadScope Scope(*this, Cursor);
  Scope.EnterOrRaise(20214);
  return TVEVTableData::FindKey(Cursor, KeyBuffer);
}

bool TVEVDiskTableData::FindNearest(TVEVCursor* Cursor, int32_t ConditionType) {
  auto Guard = LockDatabase();
  TReadScope Scope(*this, Cursor);
  Scope.EnterOrRaise(20215);
  return TVEVTableData::FindNearest(Cursor, ConditionType);
}

void TVEVDiskTableData::SetRecNo(TVEVCursor* Cursor, int64_t RecordNo) {
  auto Guard = LockDatabase();
  TReadScope Scope(*this, Cursor);
  Scope.EnterOrRaise(20216);
  TVEVTableData::SetRecNo(Cursor, RecordNo);
}

int64_t TVEVDiskTableData::GetRecNo(TVEVCursor* Cursor) {
  auto Guard = LockDatabase();
  TReadScope Scope(*this, Cursor);
  Scope.EnterOrRaise(20217);
  return TVEVTableData::GetRecNo(Cursor);
}

void TVEVDiskTableData::SetRecNoNatural(TVEVCursor* Cursor, int64_t RecordNo) {
  auto Guard = LockDatabase();
  TReadScope Scope(*this, Cursor);
  Scope.EnterOrRaise(20219);
  const int64_t Count = Records().RecordCount;
  // An empty table leaves the cursor at EOF and not at BOF.
  if (Count == 0) {
    Cursor->AtBOF = false;
    Cursor->AtEOF = true;
    return;
  }
  // The number is clamped into 1..Count: 0 reads record 1, and 500 in a 300-record table reads
  // record 300.
  const TVEVRecordID RecordID = Records().RecordByNumber(Cursor->Session, std::clamp<int64_t>(RecordNo, 1, Count));
  if (!Cursor->CurrentRecord || !ReadRecord(Cursor->Session, RecordID, Cursor->CurrentRecord))
    throw EVEVException(30792, "Error retrieving record");
  Cursor->CurrentBookmark = RecordID;
  Cursor->AtBOF = false;
  Cursor->AtEOF = false;
}

int64_t TVEVDiskTableData::GetRecNoNatural(TVEVCursor* Cursor) {
  auto Guard = LockDatabase();
  TReadScope Scope(*this, Cursor);
  Scope.EnterOrRaise(20220);
  // Without a current record the natural number is 0.
  if (Cursor->AtBOF || Cursor->AtEOF) return 0;
  return Records().RecordNumberOf(Cursor->Session, Cursor->CurrentBookmark);
}

int64_t TVEVDiskTableData::GetRecordCount(TVEVCursor* Cursor) {
  auto Guard = LockDatabase();
  TReadScope Scope(*this, Cursor);
  Scope.EnterOrRaise(20218);
  return TVEVTableData::GetRecordCount(Cursor);
}

int64_t TVEVDiskTableData::GetLastAutoincValue(TVEVBaseSession* Session, int32_t FieldNo) {
  auto Guard = LockDatabase();
  return Fields().GetLastAutoincValue(Session, FieldNo);
}

// Record changes.

void TVEVDiskTableData::RefreshForChange(TVEVCursor* Cursor) {
  // Only multi-user files can have changes committed by other processes, so only they re-read the
  // counters and temporary indexes before each change.
  if (!MultiUser()) return;
  ReadCounters(Cursor->Session->SessionID);
  BTreeIndexes().RefreshTemporaryIndexes(Cursor->Session);
}

namespace {

// A change that was refused before anything raised: outside a transaction
// the session's changes are discarded here (the table's rollback), inside
// one Undo takes back what this layer stored; the rest is the
// transaction's to roll back.
template <typename TUndo>
void DiscardRefusedChange(TVEVTableData& Table, TVEVBaseSession* Session, TUndo Undo) {
  // Undo runs only inside a transaction. A failure is reported to stderr and swallowed, so the
  // caller's result or exception stands.
  try {
    if (Session->InTransaction)
      Undo();
    else
      Table.RollbackChanges(Session, false);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "vev: discarding a refused change of table %s failed: %s\n", Table.TableName.c_str(),
                 Error.what());
  }
}

}  // namespace

bool TVEVDiskTableData::InsertRecord(TVEVCursor* Cursor) {
  TVEVBaseSession* Session = SessionOf(Cursor);
  auto Guard = LockDatabase();
  if (!RecordManager) throw EVEVException(20135, "Nil pointer occured");
  if (!Cursor->CurrentRecord) throw EVEVException(20136, "Nil pointer occured");
  uint8_t* Record = Cursor->CurrentRecord;
  RefreshForChange(Cursor);
  // The counters just read may lag behind the values the cursor gave the
  // record: they count as given, so that no later record repeats them.
  if (MultiUser()) Fields().AssignAutoincValues(Session, Record);
  // The BLOBs are stored before the record. TakeBackBlobs deletes them again when the insert is
  // refused inside a transaction.
  Blobs().StoreRecordBlobs(*Session, Record);
  auto TakeBackBlobs = [&] { Blobs().DeleteRecordBlobs(*Session, Record); };
  bool Inserted = false;
  try {
    Inserted = InsertCursorRecord(Cursor);
  } catch (...) {
    // Outside a transaction the failed change was rolled back whole.
    if (Session->InTransaction) DiscardRefusedChange(*this, Session, TakeBackBlobs);
    throw;
  }
  // A refused insert is discarded both inside and outside a transaction.
  if (!Inserted) DiscardRefusedChange(*this, Session, TakeBackBlobs);
  return Inserted;
}

bool TVEVDiskTableData::UpdateRecord(TVEVCursor* Cursor) {
  TVEVBaseSession* Session = SessionOf(Cursor);
  auto Guard = LockDatabase();
  if (!RecordManager) throw EVEVException(20138, "Nil pointer occured");
  if (!Cursor->CurrentRecord) throw EVEVException(20139, "Nil pointer occured");
  RefreshForChange(Cursor);
  // Storing the BLOBs replaces the old values: only for a record that is there.
  TVEVMemBlock Stored(RecordManager->RecordBufferSize, true);
  // The cursor must be on a record that still reads back. Otherwise the method answers false
  // before any BLOB is stored.
  if (Cursor->AtBOF || Cursor->AtEOF || !ReadRecord(Session, Cursor->CurrentBookmark, Stored.Data())) return false;
  Blobs().StoreRecordBlobs(*Session, Cursor->CurrentRecord);
  const bool Updated = UpdateCursorRecord(Cursor);
  // The undo is empty, so inside a transaction the BLOBs just stored are left to the transaction's
  // rollback.
  if (!Updated) DiscardRefusedChange(*this, Session, [] {});
  return Updated;
}

bool TVEVDiskTableData::ReadStoredRecord(TVEVCursor* Cursor, const TVEVRecordID& RecordID, uint8_t* Record) {
  auto Guard = LockDatabase();
  if (!RecordManager) throw EVEVException(30980, "Nil pointer occured");
  RefreshForChange(Cursor);
  return ReadRecord(SessionOf(Cursor), RecordID, Record);
}

bool TVEVDiskTableData::DeleteRecord(TVEVCursor* Cursor) {
  TVEVBaseSession* Session = SessionOf(Cursor);
  auto Guard = LockDatabase();
  if (!RecordManager) throw EVEVException(20137, "Nil pointer occured");
  RefreshForChange(Cursor);
  TVEVMemBlock Stored(RecordManager->RecordBufferSize, true);
  if (Cursor->AtBOF || Cursor->AtEOF || !ReadRecord(Session, Cursor->CurrentBookmark, Stored.Data())) return false;
  // The cursor's buffer is about to take the neighbour's record; the values
  // it had loaded go now.
  if (Cursor->CurrentRecord) ReleaseRecord(Cursor->CurrentRecord);
  // The BLOBs deleted are those named by the stored copy just read, not those in the cursor's
  // buffer.
  Blobs().DeleteRecordBlobs(*Session, Stored.Data());
  const bool Deleted = DeleteCursorRecord(Cursor);
  if (!Deleted) DiscardRefusedChange(*this, Session, [] {});
  return Deleted;
}

// BLOBs.

void TVEVDiskTableData::ReleaseRecord(uint8_t* Record) {
  auto Guard = LockDatabase();
  // Nothing is released without a BLOB manager, a record, or any BLOB field. Otherwise each
  // BLOB-typed field's value is freed.
  if (!BlobManager || !Record || !Fields().HasBlobFields()) return;
  const TVEVFieldDefs& Defs = Fields().FieldDefs;
  for (int32_t I = 0; I < Defs.Count(); ++I)
    if (IsBlobBaseType(Defs.Item(I).BaseDataType)) BlobManager->FreeBlob(Record, I, true);
}

void TVEVDiskTableData::FreeBlob(uint8_t* Record, int32_t FieldNo) {
  auto Guard = LockDatabase();
  if (BlobManager) BlobManager->FreeBlob(Record, FieldNo, false);
}

void TVEVDiskTableData::WriteBlob(uint8_t* Record, int32_t FieldNo, TVEVStream& Blob) {
  auto Guard = LockDatabase();
  auto* Value = dynamic_cast<TVEVBlobValueStream*>(&Blob);
  // Only TVEVBlobValueStream values are taken; any other stream raises 30793.
  if (!Value) throw EVEVException(30793, "Invalid BLOB stream");
  Blobs().TakeBlobStream(Record, FieldNo, *Value);
}

TVEVBaseSession& TVEVDiskTableData::BlobReadSession() {
  // Multi-user reads go through the system session; single-user reads go through
  // SharedSlotSession, slot 0.
  return MultiUser() ? Database->SystemSession : SharedSlotSession;
}

std::unique_ptr<TVEVStream> TVEVDiskTableData::OpenBlobStream(uint8_t* Record, bool Writing, int32_t Mode,
                                                              int32_t FieldNo) {
  auto Guard = LockDatabase();
  return OpenBlobStream(&BlobReadSession(), Record, Writing, Mode, FieldNo);
}

std::unique_ptr<TVEVStream> TVEVDiskTableData::OpenBlobStream(TVEVBaseSession* Session, uint8_t* Record,
                                                              bool Writing, int32_t Mode, int32_t FieldNo) {
  if (!Session) throw EVEVException(30794, "Nil pointer occured");
  auto Guard = LockDatabase();
  // The stream is opened for writing only when Writing is set and Mode is bmWrite.
  return Blobs().OpenBlobStream(*Session, Record, FieldNo, Writing && Mode == bmWrite, DisableTempFiles != 0);
}

void* TVEVDiskTableData::ReadBlobData(const uint8_t* Record, int32_t FieldNo, int64_t& Size) {
  auto Guard = LockDatabase();
  return ReadBlobData(&BlobReadSession(), Record, FieldNo, Size);
}

void* TVEVDiskTableData::ReadBlobData(TVEVBaseSession* Session, const uint8_t* Record, int32_t FieldNo,
                                      int64_t& Size) {
  if (!Session || !Record) throw EVEVException(30795, "Nil pointer occured");
  auto Guard = LockDatabase();
  const TVEVFieldDef& Field = BlobField(Fields().FieldDefs, FieldNo);
  Size = 0;
  // A NULL field answers a null pointer with Size 0.
  if (IsFieldNull(Record, FieldNo)) return nullptr;
  // Loading attaches a cache entry to the buffer; a value that was only
  // loaded for this copy is let go again afterwards.
  auto* Buffer = const_cast<uint8_t*>(Record);
  const TVEVBlobData Data = Blobs().GetBlobData(*Session, Buffer, FieldNo);
  // Layout: block size at 0, block count at 4, uncompressed size at 12, stored bytes from 20. For
  // example, StoredSize 100 gives a 120-byte copy.
  TVEVMemBlock Copy(BlobDescriptorSize + Data.StoredSize);
  EncodeI32(Copy.Data(), Field.BlobBlockSize);
  EncodeI64(Copy.Data() + 4, Data.BlockCount);
  EncodeI64(Copy.Data() + 12, Data.UncompressedSize);
  if (Data.StoredSize > 0)
    std::memcpy(Copy.Data() + BlobDescriptorSize, Data.Bytes, static_cast<size_t>(Data.StoredSize));
  // Lets go of the cache entry that GetBlobData attached to the buffer, now that its bytes are
  // copied.
  Blobs().FreeBlob(Buffer, FieldNo, false);
  Size = Copy.Size();
  // The caller owns the block and gives it back through FreeBlobData.
  return Copy.Release();
}

void TVEVDiskTableData::WriteBlobData(uint8_t* Record, int32_t FieldNo, const void* Data, int64_t Size) {
  auto Guard = LockDatabase();
  // Size 0 sets an empty value and reads no descriptor.
  if (Size == 0) {
    Blobs().SetBlobData(Record, FieldNo, nullptr, 0, 0, 0);
    return;
  }
  if (!Data || Size < BlobDescriptorSize) throw EVEVException(30761, "Invalid BLOB data size = %d", {Size});
  const auto* Bytes = static_cast<const uint8_t*>(Data);
  // Only the block count and uncompressed size are read; the block size at offset 0 is not used.
  // Both must be non-negative and the count must fit an i32, else 30761.
  const int64_t BlockCount = DecodeI64(Bytes + 4);
  const int64_t UncompressedSize = DecodeI64(Bytes + 12);
  if (BlockCount < 0 || BlockCount > std::numeric_limits<int32_t>::max() || UncompressedSize < 0)
    throw EVEVException(30761, "Invalid BLOB data size = %d", {Size});
  // The bytes after the 20-byte descriptor are the stored value: a Size of 120 stores 100 bytes.
  Blobs().SetBlobData(Record, FieldNo, Bytes + BlobDescriptorSize, Size - BlobDescriptorSize,
                      static_cast<int32_t>(BlockCount), UncompressedSize);
}

// Hands a block returned by ReadBlobData back to the memory manager.
void TVEVDiskTableData::FreeBlobData(void*& Data) { MemoryManager().FreeAndNillMem(Data); }

}  // namespace vev
