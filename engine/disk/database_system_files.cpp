// Creating and opening the system files, connecting and disconnecting sessions, the tables lock.
#include "engine/disk/database_system_files.h"

#include "engine/base/vev_exception.h"
#include "engine/disk/disk_page_manager.h"

namespace vev {

TVEVDatabaseSystemFiles::TVEVDatabaseSystemFiles(TVEVDiskPageManager& Manager)
    : Manager(Manager), SystemDirectory(Manager), Sessions(Manager), Tables(Manager) {}

void TVEVDatabaseSystemFiles::CreateSystemFiles(int32_t MaxConnections) {
  try {
    // The directory is created before the other two so it gets the first page of the new file;
    // each entry records the start page that its create call returns.
    SystemDirectory.CreateDirectory();
    SystemDirectory.AddEntry(sfActiveSessions, Sessions.CreateSessionsFile(MaxConnections));
    SystemDirectory.AddEntry(sfTableList, Tables.CreateTableList());
    SystemDirectory.SaveDirectory();
    Manager.Commit(SystemSessionID);
  } catch (...) {
    // Any failure, including one in Commit, rolls back the system session and rethrows, so the
    // partly created files are not committed.
    Manager.Rollback(SystemSessionID);
    throw;
  }
}

void TVEVDatabaseSystemFiles::OpenSystemFiles() {
  SystemDirectory.OpenDirectory();
  int32_t SessionsStart = SystemDirectory.FindEntry(sfActiveSessions);
  int32_t TablesStart = SystemDirectory.FindEntry(sfTableList);
  // Both entries are checked before either file is opened, so a directory that lacks one opens
  // nothing.
  if (SessionsStart < 0 || TablesStart < 0) throw EVEVException(20237, "Invalid database format");
  Sessions.OpenSessionsFile(SessionsStart);
  Tables.OpenTableList(TablesStart);
  Tables.LoadTableList();
}

bool TVEVDatabaseSystemFiles::ReadOnly() const { return Manager.ReadOnly() || SharedReadOnly; }

void TVEVDatabaseSystemFiles::ConnectSession(TVEVSessionConnection& Session) {
  // The mode check comes first, so a refused session changes no counter and claims no slot.
  if (Session.MultiUser != Manager.MultiUser)
    throw EVEVException(20235, "Cannot open database in multi-user and signle-user mode at the same time");
  if (Manager.MultiUser) {
    Session.SessionSlot = Sessions.ConnectSession();
  } else {
    Session.SessionSlot = 0;
    // While the claim is not held, each connecting single-user session tries again, and
    // SharedReadOnly follows the latest attempt.
    if (!AllSlots) {
      AllSlots = Sessions.LockAllSlots();
      SharedReadOnly = !AllSlots;
    }
  }
  Session.Connected = true;
  ++Connected;
}

void TVEVDatabaseSystemFiles::DisconnectSession(TVEVSessionConnection& Session) {
  // A second disconnect of the same session is ignored, so Connected is never decremented twice
  // for it.
  if (!Session.Connected) return;
  if (Manager.MultiUser) {
    Sessions.DisconnectSession(Session.SessionSlot);
  } else if (Connected == 1 && AllSlots) {
    Sessions.UnlockAllSlots();
    AllSlots = false;
  }
  Session.Connected = false;
  Session.SessionSlot = -1;
  --Connected;
}

void TVEVDatabaseSystemFiles::LockTables() {
  if (!RetryCall(LockRetryAttempts, LockRetrySleepMs, [this] { return Manager.LockTables(); }))
    throw EVEVException(20210, "Database tables are locked");
}

void TVEVDatabaseSystemFiles::UnlockTables() {
  if (!Manager.UnlockTables()) throw EVEVException(20211, "Cannot unlock database tables");
}

}  // namespace vev
