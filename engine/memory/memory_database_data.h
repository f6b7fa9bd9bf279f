// The in-memory database "MEMORY" and the temporary database "TEMP", made once for the whole engine.
#pragma once

#include <cstdint>
#include <string>

#include "engine/table/database_data.h"

namespace vev {

// What the two databases share: no file, object IDs counted from 1 under
// the database lock, commits and rollbacks that go to each table's own page
// manager, and a life as long as the engine's.
class TVEVProcessDatabaseData : public TVEVDatabaseData {
 public:
  explicit TVEVProcessDatabaseData(std::string Name) : DatabaseName(std::move(Name)) {}

  // 1, 2, ...
  int32_t NextObjectID() override;
  // Never: the database lives until the engine ends, whoever detaches.
  bool FreeIfUnused() override { return false; }

  const std::string DatabaseName;
  int32_t LastObjectID = 0;

 protected:
  void CommitPageChanges(TVEVBaseSession* Session, bool Flush) override;
  void RollbackPageChanges(TVEVBaseSession* Session) override;
};

class TVEVMemoryDatabaseData : public TVEVProcessDatabaseData {
 public:
  static constexpr int32_t GrowBy = 1000;

  TVEVMemoryDatabaseData() : TVEVProcessDatabaseData("MEMORY") {}
  // A memory table named after the cursor's table, growing by GrowBy records.
  TVEVTableData* CreateTableData(TVEVCursor* Cursor) override;
};

class TVEVTemporaryDatabaseData : public TVEVProcessDatabaseData {
 public:
  static constexpr int32_t GrowBy = 1000;
  static constexpr int32_t RecordsPerBlock = 10;

  TVEVTemporaryDatabaseData() : TVEVProcessDatabaseData("TEMP") {}
  // A temporary table named after the cursor's table, keeping its work files
  // in memory when the cursor asks for it.
  TVEVTableData* CreateTableData(TVEVCursor* Cursor) override;
};

// Puts the two databases into the process-wide list unless they are there
// (engine start); later calls do nothing.
void StartProcessDatabases();
// The engine's two databases (started on first use).
TVEVMemoryDatabaseData& MemoryDatabaseData();
TVEVTemporaryDatabaseData& TemporaryDatabaseData();

}  // namespace vev
