// The database data of a database file: creating and opening the file, attaching sessions, commit and rollback.
#include "engine/disk/disk_database_data.h"

#include <algorithm>
#include <cstdio>

#include "engine/base/vev_exception.h"
#include "engine/disk/disk_table_data.h"
#include "engine/table/table_cursor.h"

namespace vev {

// Each accessor below calls this before handing out a pointer. After CloseDatabase resets Pages,
// Files and Locks, a caller gets error 30760 naming the operation instead of a null pointer.
void CheckDatabaseOpen(const TVEVDiskDatabaseData& Data, const char* Operation) {
  if (!Data.IsOpen()) throw EVEVException(30760, "Database is not open (%s)", {std::string(Operation)});
}

// Handles are dropped without disconnecting each one from the system files. CloseDatabase then
// frees the tables and rolls back every session the page manager still lists.
TVEVDiskDatabaseData::~TVEVDiskDatabaseData() {
  Handles.clear();
  CloseDatabase();
}

TVEVDiskPageManager& TVEVDiskDatabaseData::DiskPages() {
  CheckDatabaseOpen(*this, "page manager");
  return *Pages;
}

TVEVDatabaseSystemFiles& TVEVDiskDatabaseData::SystemFiles() {
  CheckDatabaseOpen(*this, "system files");
  return *Files;
}

TVEVDatabaseTableLockManager& TVEVDiskDatabaseData::TableLocks() {
  CheckDatabaseOpen(*this, "table locks");
  return *Locks;
}

// Creating, opening and closing.

void TVEVDiskDatabaseData::CreateDatabase() {
  // Lock is taken again by CloseDatabase and by the accessors when they are called under it, so
  // these nested calls rely on Lock being recursive.
  std::lock_guard Guard(Lock);
  if (IsOpen()) throw EVEVException(10461, "Error - database file %s is in use.", {FileName});
  // A separate local page manager builds the file and is closed on success and failure alike. The
  // database stays closed afterwards and is opened through OpenDatabase or AttachHandle.
  TVEVDiskPageManager Creator;
  try {
    Creator.CreateDatabaseFile(FileName, Password, ExtentSize, PageSize);
    TVEVDatabaseSystemFiles(Creator).CreateSystemFiles(MaxConnections);
  } catch (...) {
    Creator.CloseDatabaseFile();
    throw;
  }
  Creator.CloseDatabaseFile();
}

// The file is shared only when the handle is multi-user. ReadOnly goes in as the requested mode
// and comes back as the mode the page manager actually granted.
void TVEVDiskDatabaseData::OpenDatabase(TVEVBaseSession* Handle, bool Exclusive, bool& NeedRepair) {
  std::lock_guard Guard(Lock);
  if (IsOpen()) throw EVEVException(10462, "Error - database file %s is in use.", {FileName});
  try {
    Pages = std::make_unique<TVEVDiskPageManager>();
    PageManager = Pages.get();
    bool Shared = Handle && Handle->MultiUser;
    bool FileReadOnly = ReadOnly;
    Pages->OpenDatabaseFile(FileName, Password, Shared, Exclusive, NeedRepair, FileReadOnly);
    ReadOnly = FileReadOnly;
    // The page manager knows the mode the file is used in: not shared when
    // it is read-only or opened exclusively.
    MultiUser = Pages->MultiUser;
    Password = Pages->Password();
    PageSize = Pages->Header.PageSize;
    ExtentSize = Pages->Header.ExtentSize;
    // The order matters because each object is built on the one before it. The system files need
    // the open page manager, and the lock manager is sized by the MaxConnections read from the
    // system files.
    Files = std::make_unique<TVEVDatabaseSystemFiles>(*Pages);
    Files->OpenSystemFiles();
    MaxConnections = Files->MaxConnections();
    Locks = std::make_unique<TVEVDatabaseTableLockManager>(*Pages, MaxConnections);
  } catch (...) {
    // Any step that fails undoes the partial state, so the database is either fully open or fully
    // closed.
    CloseDatabase();
    throw;
  }
}

// Teardown runs in the reverse order of opening. Calling it on a closed database only clears the
// pointers and the counter, because Pages is null.
void TVEVDiskDatabaseData::CloseDatabase() {
  std::lock_guard Guard(Lock);
  // Table data objects work on this page manager; they go first.
  Tables.clear();
  Locks.reset();
  Files.reset();
  if (Pages) {
    // Uncommitted changes die with the database; the pages they took are
    // returned so that they do not stay marked used without an owner.
    for (const auto& Session : Pages->SessionPages) {
      try {
        Pages->Rollback(Session->SessionID);
      } catch (const std::exception& Error) {
        // A failed rollback is reported on stderr and not thrown, so the remaining sessions are
        // still rolled back and the file is still closed.
        std::fprintf(stderr, "vev: rolling back session %d at close failed: %s\n", Session->SessionID, Error.what());
      }
    }
    Pages->CloseDatabaseFile();
  }
  PageManager = nullptr;
  Pages.reset();
  // The system-file table lock goes with the file, so the nesting count starts again at 0.
  TablesLockCount = 0;
}

// Sessions.

TVEVSessionConnection TVEVDiskDatabaseData::ConnectionOf(const TVEVBaseSession& Handle) const {
  return {Handle.MultiUser, Handle.SessionID, true};
}

bool TVEVDiskDatabaseData::IsAttached(const TVEVBaseSession* Handle) const {
  return std::any_of(Handles.begin(), Handles.end(), [&](const THandle& Each) { return Each.Session == Handle; });
}

void TVEVDiskDatabaseData::AttachHandle(TVEVBaseSession* Handle) {
  if (!Handle) throw EVEVException(30762, "Nil pointer occured");
  std::lock_guard Guard(Lock);
  // Attaching a handle that is already attached does nothing.
  if (IsAttached(Handle)) return;
  // The first handle to attach opens the file and takes its repair flag and sharing mode from it.
  // On failure, the database is closed only if this call opened it.
  const bool Opened = !IsOpen();
  if (Opened) {
    bool NeedRepair = false;
    OpenDatabase(Handle, Handle->Exclusive, NeedRepair);
    Handle->NeedRepair = NeedRepair;
    Handle->MultiUser = MultiUser;
  }
  try {
    TVEVSessionConnection Connection{Handle->MultiUser, -1, false};
    Files->ConnectSession(Connection);
    Handle->SessionID = Connection.SessionSlot;
    // A single-user process that found the file in use by another process
    // may only read it.
    if (Files->ReadOnly()) ReadOnly = true;
    // Base-class registration comes last, so a connection that fails leaves the handle
    // unregistered.
    TVEVDatabaseData::AttachHandle(Handle);
  } catch (...) {
    if (Opened) CloseDatabase();
    throw;
  }
}

void TVEVDiskDatabaseData::DetachHandle(TVEVBaseSession* Handle) {
  std::lock_guard Guard(Lock);
  if (!IsAttached(Handle)) return;
  // The connection is captured before SessionID is reset, because ConnectionOf reads the slot from
  // the handle.
  TVEVSessionConnection Connection = ConnectionOf(*Handle);
  TVEVDatabaseData::DetachHandle(Handle);
  Handle->SessionID = InvalidSessionID;
  try {
    if (Files) Files->DisconnectSession(Connection);
  } catch (...) {
    // When the last handle leaves, the database closes even if disconnecting threw.
    if (Handles.empty()) CloseDatabase();
    throw;
  }
  if (Handles.empty()) CloseDatabase();
}

// Tables and the catalog.

void TVEVDiskDatabaseData::GetTableNames(std::vector<std::string>& Names) {
  std::lock_guard Guard(Lock);
  SystemFiles().TableList().ListTables(Names);
}

TVEVTableData* TVEVDiskDatabaseData::CreateTableData(TVEVCursor* Cursor) {
  if (!Cursor) throw EVEVException(30763, "Nil pointer occured");
  std::lock_guard Guard(Lock);
  CheckDatabaseOpen(*this, "CreateTableData");
  return AddTableData(std::make_unique<TVEVDiskTableData>(this, Cursor->TableName));
}

int32_t TVEVDiskDatabaseData::NextObjectID() {
  std::lock_guard Guard(Lock);
  return DiskPages().GetNextObjectID();
}

TVEVTableListEntry TVEVDiskDatabaseData::GetTableInfo(const std::string& Name) {
  std::lock_guard Guard(Lock);
  return SystemFiles().TableList().GetTableInfo(Name);
}

void TVEVDiskDatabaseData::AddTable(const TVEVTableListEntry& Entry) {
  std::lock_guard Guard(Lock);
  TVEVTableListFile& List = SystemFiles().TableList();
  // The list is saved whole: it must hold what other processes committed.
  List.LoadTableList();
  List.AddTable(Entry.TableID, Entry.Name, Entry.MetadataStartPageNo, Entry.CountersStartPageNo,
                Entry.LockFileStartPageNo);
  List.SaveTableList();
}

void TVEVDiskDatabaseData::DeleteTable(const std::string& Name) {
  std::lock_guard Guard(Lock);
  TVEVTableListFile& List = SystemFiles().TableList();
  // The list is saved whole: it must hold what other processes committed.
  List.LoadTableList();
  List.DeleteTable(Name);
  List.SaveTableList();
}

void TVEVDiskDatabaseData::RenameTable(const std::string& Name, const std::string& NewName) {
  std::lock_guard Guard(Lock);
  TVEVTableListFile& List = SystemFiles().TableList();
  // The list is saved whole: it must hold what other processes committed.
  List.LoadTableList();
  List.RenameTable(Name, NewName);
  List.SaveTableList();
}

void TVEVDiskDatabaseData::ReloadCatalog() {
  std::lock_guard Guard(Lock);
  SystemFiles().TableList().LoadTableList();
}

void TVEVDiskDatabaseData::LockTables() {
  std::lock_guard Guard(Lock);
  // Only the first of nested calls takes the system-file lock; later calls only raise the count.
  // For example, two LockTables calls followed by two UnlockTables calls take and release the lock
  // once.
  if (TablesLockCount == 0) SystemFiles().LockTables();
  ++TablesLockCount;
}

void TVEVDiskDatabaseData::UnlockTables() {
  std::lock_guard Guard(Lock);
  // An UnlockTables call without a matching LockTables is ignored.
  if (TablesLockCount == 0) return;
  if (TablesLockCount == 1) SystemFiles().UnlockTables();
  --TablesLockCount;
}

void TVEVDiskDatabaseData::TruncateTrailingPages() {
  std::lock_guard Guard(Lock);
  DiskPages().TruncateTrailingPages();
}

bool TVEVDiskDatabaseData::IsEncrypted() {
  std::lock_guard Guard(Lock);
  // When the database is closed, the answer comes from the password kept for the next open.
  return IsOpen() ? Pages->IsEncrypted() : Password.IsEncrypted();
}

void TVEVDiskDatabaseData::CommitSystemSession() {
  std::lock_guard Guard(Lock);
  DiskPages().Commit(SystemSessionID);
}

// Rolling back is allowed to fail only silently: the error is reported on stderr and does not
// propagate, and the call does nothing when no file is open.
void TVEVDiskDatabaseData::RollbackSystemSession() noexcept {
  std::lock_guard Guard(Lock);
  if (!Pages) return;
  try {
    Pages->Rollback(SystemSessionID);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "vev: rolling back the system session failed: %s\n", Error.what());
  }
}

// Commit and rollback.

void TVEVDiskDatabaseData::CommitPageChanges(TVEVBaseSession* Session, bool Flush) {
  if (!Session) throw EVEVException(30764, "Nil pointer occured");
  TVEVDiskPageManager& Manager = DiskPages();
  const int32_t Slot = Session->SessionID;
  // In multi-user mode, the tables this slot modified are locked before anything is written. If
  // that fails, error 20233 is raised and nothing is committed.
  if (MultiUser && !Locks->LockModifiedTables(Slot))
    throw EVEVException(20233, "Cannot commit changes. Locks of modified tables failed");
  Manager.Commit(Slot);
  // The flush follows the commit, so the committed pages reach the disk before other processes are
  // let in.
  if (Flush) Manager.DatabaseFile().FlushFileBuffers();
  if (MultiUser) Locks->ReleaseCommitLocks(Slot);
}

void TVEVDiskDatabaseData::RollbackPageChanges(TVEVBaseSession* Session) {
  if (!Session) throw EVEVException(30765, "Nil pointer occured");
  TVEVDiskPageManager& Manager = DiskPages();
  // The commit locks are released before the pages are rolled back, which is the reverse of the
  // order used in CommitPageChanges.
  if (MultiUser) Locks->ReleaseCommitLocks(Session->SessionID);
  Manager.Rollback(Session->SessionID);
}

void TVEVDiskDatabaseData::FlushFile() {
  std::lock_guard Guard(Lock);
  DiskPages().DatabaseFile().FlushFileBuffers();
}

}  // namespace vev
