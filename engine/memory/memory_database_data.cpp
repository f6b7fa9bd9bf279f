// The MEMORY and TEMP databases: table data of their kind, object IDs, commits per table, engine start.
#include "engine/memory/memory_database_data.h"

#include "engine/base/memory_manager.h"
#include "engine/memory/memory_table_data.h"
#include "engine/memory/temporary_table_data.h"
#include "engine/table/table_cursor.h"

namespace vev {

// Increments before returning, so the first ID is 1; the database Lock keeps two callers from
// getting the same number.
int32_t TVEVProcessDatabaseData::NextObjectID() {
  std::lock_guard Guard(Lock);
  return ++LastObjectID;
}

// The Flush argument is not used: each table commits through its own page manager, and false is
// passed to every table alike.
void TVEVProcessDatabaseData::CommitPageChanges(TVEVBaseSession* Session, bool) {
  for (const auto& Table : Tables) Table->CommitChanges(Session, false);
}

void TVEVProcessDatabaseData::RollbackPageChanges(TVEVBaseSession* Session) {
  for (const auto& Table : Tables) Table->RollbackChanges(Session, false);
}

// The database Lock is held across making the table data and adding it.
TVEVTableData* TVEVMemoryDatabaseData::CreateTableData(TVEVCursor* Cursor) {
  std::lock_guard Guard(Lock);
  return AddTableData(std::make_unique<TVEVMemoryTableData>(this, Cursor->TableName, GrowBy));
}

// The available memory is read once, when the table data is made, and fixes that table's memory
// page share from then on.
TVEVTableData* TVEVTemporaryDatabaseData::CreateTableData(TVEVCursor* Cursor) {
  std::lock_guard Guard(Lock);
  return AddTableData(std::make_unique<TVEVTemporaryTableData>(this, Cursor->TableName, GrowBy, RecordsPerBlock,
                                                               Cursor->DisableTempFiles,
                                                               MemoryManager().GetAvailableMemory()));
}

namespace {

// The list lock is held across both the search and the add, so two callers that both miss cannot
// add a second database of one kind. The search matches on dynamic type.
template <typename TDatabase>
TDatabase& FindOrAdd() {
  TVEVDatabaseDataList& List = DatabaseDataList();
  std::lock_guard Guard(List.Lock);
  if (TVEVDatabaseData* Found = List.Find([](TVEVDatabaseData& Each) { return dynamic_cast<TDatabase*>(&Each); }))
    return static_cast<TDatabase&>(*Found);
  return static_cast<TDatabase&>(*List.Add(std::make_unique<TDatabase>()));
}

}  // namespace

// A second call finds both databases and adds nothing.
void StartProcessDatabases() {
  FindOrAdd<TVEVMemoryDatabaseData>();
  FindOrAdd<TVEVTemporaryDatabaseData>();
}

// Both databases are started first, so they exist whichever accessor is called first.
TVEVMemoryDatabaseData& MemoryDatabaseData() {
  StartProcessDatabases();
  return FindOrAdd<TVEVMemoryDatabaseData>();
}

TVEVTemporaryDatabaseData& TemporaryDatabaseData() {
  StartProcessDatabases();
  return FindOrAdd<TVEVTemporaryDatabaseData>();
}

}  // namespace vev
