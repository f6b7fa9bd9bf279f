// The database data of a database file: creating and opening the file, attaching sessions, commit and rollback.
//
// Life of the object:
//
//   closed (no page manager) --first AttachHandle: OpenDatabase--> open
//   open --last DetachHandle: CloseDatabase--> closed --FreeIfUnused--> destroyed
//
// While open it owns the page manager, the system files (directory, sessions
// file, catalog) and the table lock manager; table data objects are made on
// demand and freed when the database closes, since they work on its page
// manager. CreateDatabase makes a new file and leaves it closed.
//
// Sessions. Every session's page changes and locks are held under its
// connection slot (TVEVBaseSession::SessionID): the slot ConnectSession gives
// it in multi-user mode, 0 for every session of the process in single-user
// mode, where the sessions therefore see each other's uncommitted changes.
// The system session -2 (SystemSession) carries the engine's own changes:
// the catalog, the creation and removal of tables.
//
// Commit of a session (a transaction's end, or a table's record change
// outside one through the table's CommitChanges):
//   1. multi-user: a write lock on every table the session changed in its
//      transaction (LockModifiedTables); refused -> 20233, nothing written,
//      the transaction stays open for a retry or a rollback;
//   2. the page manager's commit (header FileState 1, pages in ascending
//      order, FileState 2 with ChangeCounter + 1);
//   3. with Flush: one fsync of the file; without it the data is only in the
//      operating system's cache (safe from a killed process, not from a
//      power cut);
//   4. multi-user: the commit locks are released.
//
// Thread safety: every operation runs under Lock (lock order: session ->
// database data list -> database data -> table data).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/db_encryption.h"
#include "engine/disk/database_system_files.h"
#include "engine/disk/disk_page_manager.h"
#include "engine/disk/table_lock_manager.h"
#include "engine/table/base_session.h"
#include "engine/table/database_data.h"

namespace vev {

class TVEVDiskDatabaseData : public TVEVDatabaseData {
 public:
  TVEVDiskDatabaseData() { SystemSession.SessionID = SystemSessionID; }
  explicit TVEVDiskDatabaseData(std::string DatabaseFileName) : TVEVDiskDatabaseData() {
    FileName = std::move(DatabaseFileName);
  }
  // Frees the table data objects and closes the database; never throws.
  ~TVEVDiskDatabaseData() override;

  // Operations in slot order.

  // Opens the database when it is closed (the handle's Exclusive and
  // MultiUser say how; its NeedRepair and MultiUser take the answer), then
  // connects the session: SessionID becomes its slot. Throws 20235 when the
  // session's mode differs from the database's, 20094 without a free slot,
  // and what opening throws; a database this call opened is closed again.
  void AttachHandle(TVEVBaseSession* Handle) override;
  // Disconnects the session; the last one closes the database. A handle
  // that is not attached is ignored.
  void DetachHandle(TVEVBaseSession* Handle) override;
  // The names in the catalog, reloaded from the file (replacing Names'
  // content). 30760 when the database is closed.
  void GetTableNames(std::vector<std::string>& Names) override;
  // Creates the file FileName with Password, PageSize, ExtentSize and
  // MaxConnections and its system files; the database is left closed.
  // Throws 10461 while the database is open, and the file's errors.
  void CreateDatabase() override;
  // A disk table named after the cursor's table. 30760 when closed.
  TVEVTableData* CreateTableData(TVEVCursor* Cursor) override;
  // Unique among the processes that share the file.
  int32_t NextObjectID() override;
  // FlushFileBuffers of the open file.
  void FlushFile() override;

  // Opens the file and its system files (step 1 of AttachHandle). On any
  // error the database is closed again before the error passes on.
  void OpenDatabase(TVEVBaseSession* Handle, bool Exclusive, bool& NeedRepair);
  // Discards what the sessions left uncommitted (their allocated pages go
  // back to the free space), frees the table data objects and the system
  // files, closes the file. Never throws; a failing close is ignored.
  void CloseDatabase();
  bool IsOpen() const { return Pages != nullptr; }

  // Catalog wrappers: each change is made to the catalog as the file has it
  // (read again first: another process may have changed it, and the list is
  // saved whole) and saved in the system session (the caller commits it;
  // the tables lock keeps other processes out meanwhile). GetTableInfo throws 30396, AddTable 30395, DeleteTable
  // 30405, RenameTable 30397 / 30395 (table_list_file.h).
  TVEVTableListEntry GetTableInfo(const std::string& Name);
  void AddTable(const TVEVTableListEntry& Entry);
  void DeleteTable(const std::string& Name);
  void RenameTable(const std::string& Name, const std::string& NewName);
  // Reads the catalog back from the file, dropping a change that was rolled back.
  void ReloadCatalog();
  // The tables lock byte: 20210 / 20211. Counted: an open inside a catalog
  // change takes it again, and only the last release gives the byte back.
  void LockTables();
  void UnlockTables();
  // Cuts the free pages at the end of the file (20232 when the database lock
  // cannot be had).
  void TruncateTrailingPages();
  bool IsEncrypted();
  // Commits and rolls back the system session.
  void CommitSystemSession();
  void RollbackSystemSession() noexcept;

  // The open database's parts; 30760 when it is closed.
  TVEVDiskPageManager& DiskPages();
  TVEVDatabaseSystemFiles& SystemFiles();
  TVEVDatabaseTableLockManager& TableLocks();

  // Set before CreateDatabase and the first attach (the database component does).
  std::string FileName;
  TVEVPassword Password;
  bool ReadOnly = false;
  int32_t MaxConnections = DefaultMaxConnections;
  uint16_t PageSize = 4096;
  uint16_t ExtentSize = 8;
  // The multi-user session name the database was opened under: sessions of
  // another name open the file through a database data object of their own.
  std::string SessionName;
  // The mode the open database is used in: shared with other processes.
  bool MultiUser = false;
  // The engine's own session for catalog changes.
  TVEVBaseSession SystemSession;

 protected:
  // Multi-user: LockModifiedTables (20233) and ReleaseCommitLocks around the
  // page manager's commit; with Flush one fsync in between.
  void CommitPageChanges(TVEVBaseSession* Session, bool Flush) override;
  // Multi-user: ReleaseCommitLocks; then the page manager's rollback and, for
  // every table re-reads its counters (RefreshSessionCursors).
  void RollbackPageChanges(TVEVBaseSession* Session) override;

 private:
  // The session's connection as the system files know it.
  TVEVSessionConnection ConnectionOf(const TVEVBaseSession& Handle) const;
  bool IsAttached(const TVEVBaseSession* Handle) const;

  std::unique_ptr<TVEVDiskPageManager> Pages;
  std::unique_ptr<TVEVDatabaseSystemFiles> Files;
  std::unique_ptr<TVEVDatabaseTableLockManager> Locks;
  int32_t TablesLockCount = 0;
};

// Throws 30760 "Database is not open" naming Operation unless Data is open.
void CheckDatabaseOpen(const TVEVDiskDatabaseData& Data, const char* Operation);

}  // namespace vev
