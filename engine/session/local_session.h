// The engine session: one connection of a database component to one database, found or opened by file name.
//
// Opening looks for the database data object of the file in the process-wide
// list (for "MEMORY" and "TEMP": the engine's own two databases), makes and
// adds one for a disk file nobody has open, and attaches to it; closing
// detaches, and the last session of a disk database frees its object.
//
// Lock order: the session's own Lock, then the database data list, then the
// database data.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/db_encryption.h"
#include "engine/table/base_session.h"
#include "engine/table/database_data.h"

namespace vev {

class TVEVDiskDatabaseData;

// Settings of GetDataSetting / SetDataSetting.
constexpr int32_t dsIntegerSetting1 = 1;
constexpr int32_t dsIntegerSetting2 = 2;

class TVEVLocalSession : public TVEVBaseSession {
 public:
  TVEVLocalSession() = default;
  // Detaches; never throws.
  ~TVEVLocalSession() override;

  // Operations in slot order.

  virtual bool IsOpen() const { return DatabaseData != nullptr; }
  // True: attaches to the database (20298 for a password that differs from
  // the one an open encrypted database was opened with). False: detaches.
  virtual void SetOpen(bool Open);
  // A setting of the disk database data; 0 when not attached to one.
  virtual int32_t GetDataSetting(int32_t Setting);
  virtual void SetDataSetting(int32_t Setting, int32_t Value);
  // Creates the file DatabaseFileName with the session's password, page and
  // extent size and connection count. 20092 while a session has it open.
  virtual void CreateDatabase();
  virtual void SessionHook5() {}
  virtual void SessionHook6(const std::string& Text) { (void)Text; }
  // 20310 / 20311 when the session is not open.
  virtual void GetTableNames(std::vector<std::string>& Names);
  virtual bool TableExists(const std::string& Name);
  virtual void BeginTransaction();
  // 20229 outside a transaction. A commit that fails leaves the transaction
  // open, for a retry or a rollback.
  virtual void CommitTransaction(bool Flush);
  virtual void RollbackTransaction();

  // The disk database data the session is attached to, or nullptr.
  TVEVDiskDatabaseData* DiskData() const;

  std::string DatabaseName;
  std::string DatabaseFileName;
  bool ReadOnly = false;
  int32_t MaxConnections = 500;
  // Sessions of different names open one file through separate database data
  // objects, as two processes would.
  std::string MultiUserSessionName;
  TVEVPassword Password;
  int32_t PageSize = 4096;
  int32_t ExtentSize = 8;
  TVEVDatabaseData* DatabaseData = nullptr;
  // Lock order: session -> database data list -> database data -> table data.
  std::recursive_mutex Lock;

 private:
  // The database data this session opens, found or added to the list.
  TVEVDatabaseData* FindOrAddDatabaseData();
  void Attach();
  void Detach() noexcept;
  TVEVDatabaseData& Attached(int32_t Code);
};

}  // namespace vev
