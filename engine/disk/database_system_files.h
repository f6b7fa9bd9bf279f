// The system files of an open database (directory, sessions file, catalog) and the rules by which sessions connect.
//
// Creating a database: the directory takes page 2 (the first page handed out
// in a new file), the sessions file and the table list follow, the directory
// records their start pages (kind 2, then kind 1), and the system session
// commits. Opening reads the directory and opens the other two through it.
//
// Connection rules. All sessions of one database object share one mode:
//   multi-user   each session claims a slot byte of its own in the sessions
//                file (ConnectSession) and releases it when it disconnects;
//   single-user  every session has slot 0; the first one claims every slot
//                byte (LockAllSlots), so no other process can connect. When
//                any slot is held already, another process uses the file, and
//                this database is used read-only from then on; the last
//                session to leave releases the claim.
// A session of the other mode is refused (20235).
//
// Tables lock. Creating, opening, deleting and renaming a table hold the
// tables lock byte, which serialises catalog changes between processes.
#pragma once

#include <cstdint>

#include "engine/disk/active_sessions_file.h"
#include "engine/disk/system_directory.h"
#include "engine/disk/table_list_file.h"

namespace vev {

// What connecting needs of a session (its mode), and what it gives the session.
struct TVEVSessionConnection {
  bool MultiUser = false;
  int32_t SessionSlot = -1;
  bool Connected = false;
};

// The sessions file's default size.
constexpr int32_t DefaultMaxConnections = 500;

class TVEVDatabaseSystemFiles {
 public:
  explicit TVEVDatabaseSystemFiles(TVEVDiskPageManager& Manager);

  // Creates the three system files in a newly created database file and
  // commits the system session; a failure rolls the session back.
  void CreateSystemFiles(int32_t MaxConnections);
  // Opens the three system files of an opened database file and loads the
  // catalog. Throws 20237 when the directory lacks an entry.
  void OpenSystemFiles();

  // Throws 20235 when the session's mode differs from the database's, and
  // what ConnectSession of the sessions file throws.
  void ConnectSession(TVEVSessionConnection& Session);
  void DisconnectSession(TVEVSessionConnection& Session);
  // Throw 20210 and 20211.
  void LockTables();
  void UnlockTables();

  TVEVSystemDirectory& Directory() { return SystemDirectory; }
  TVEVTableListFile& TableList() { return Tables; }
  TVEVActiveSessionsFile& SessionsFile() { return Sessions; }
  int32_t MaxConnections() const { return Sessions.MaxConnections(); }
  bool HoldsAllSlots() const { return AllSlots; }
  // Read-only by the file, or because another process had it open first in single-user mode.
  bool ReadOnly() const;
  int32_t SessionCount() const { return Connected; }

 private:
  TVEVDiskPageManager& Manager;
  TVEVSystemDirectory SystemDirectory;
  TVEVActiveSessionsFile Sessions;
  TVEVTableListFile Tables;
  bool AllSlots = false;
  bool SharedReadOnly = false;
  int32_t Connected = 0;
};

}  // namespace vev
