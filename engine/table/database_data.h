// The database data object: one per open database, owning its table data objects; and the process-wide list of them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/table/table_data.h"

namespace vev {

class TVEVBaseSession;
class TVEVCursor;
class TVEVPageManager;

// The engine objects of one database, shared by every session attached to it.
// Each storage kind derives from it and fills in the abstract operations.
class TVEVDatabaseData {
 public:
  // A database handle attached to the database: the session and its use count.
  struct THandle {
    TVEVBaseSession* Session = nullptr;
    int32_t UseCount = 0;
  };

  TVEVDatabaseData() = default;
  TVEVDatabaseData(const TVEVDatabaseData&) = delete;
  TVEVDatabaseData& operator=(const TVEVDatabaseData&) = delete;
  // Frees every table data object and leaves the process-wide list.
  virtual ~TVEVDatabaseData();

  // Operations in slot order.

  // Appends the handle with a use count of 0.
  virtual void AttachHandle(TVEVBaseSession* Handle);
  virtual void DetachHandle(TVEVBaseSession* Handle);
  // With no handle attached: destroys the object when the process-wide list
  // holds it (an object outside the list belongs to its creator) and answers
  // true; otherwise false.
  virtual bool FreeIfUnused();
  // Appends each table's name.
  virtual void GetTableNames(std::vector<std::string>& Names);
  // Base: nothing.
  virtual void CreateDatabase();
  // Makes the table data of the storage kind for the cursor's table and adds
  // it to Tables.
  virtual TVEVTableData* CreateTableData(TVEVCursor* Cursor) = 0;
  // The table named as the cursor's, ignoring case; nullptr when absent.
  virtual TVEVTableData* FindTableData(TVEVCursor* Cursor);
  // FindTableData, else CreateTableData.
  virtual TVEVTableData* GetTableData(TVEVCursor* Cursor);
  // A new object ID, unique within the database.
  virtual int32_t NextObjectID() = 0;
  // Makes the session's page changes final.
  virtual void Commit(TVEVBaseSession* Session, bool Flush);
  // Discards the session's page changes, then every table repositions the
  // session's cursors.
  virtual void Rollback(TVEVBaseSession* Session);
  // Base: nothing.
  virtual void FlushFile();

  // GetTableNames, then a lookup that ignores case.
  bool TableExists(const std::string& Name);
  // Destroys a table data object of this database.
  void FreeTableData(TVEVTableData* Table);

  // Lock order: session -> database data list -> database data -> table data.
  // Guards the database's engine objects: page manager, free space, tables.
  std::recursive_mutex Lock;
  std::vector<THandle> Handles;
  std::vector<std::unique_ptr<TVEVTableData>> Tables;
  TVEVPageManager* PageManager = nullptr;
  // Settings made at creation for the storage kinds to use as they see fit.
  int32_t IntegerSetting1 = 20;
  int32_t IntegerSetting2 = 50;
  uint8_t ByteSetting = 0;

 protected:
  // The page manager's half of Commit and Rollback.
  virtual void CommitPageChanges(TVEVBaseSession* Session, bool Flush) = 0;
  virtual void RollbackPageChanges(TVEVBaseSession* Session) = 0;
  // Takes Table into Tables and returns it.
  TVEVTableData* AddTableData(std::unique_ptr<TVEVTableData> Table);
};

// The process-wide list of open databases. It owns the objects added to it.
class TVEVDatabaseDataList {
 public:
  TVEVDatabaseDataList() = default;
  TVEVDatabaseDataList(const TVEVDatabaseDataList&) = delete;
  TVEVDatabaseDataList& operator=(const TVEVDatabaseDataList&) = delete;
  ~TVEVDatabaseDataList();

  TVEVDatabaseData* Add(std::unique_ptr<TVEVDatabaseData> Data);
  // Destroys Data when the list holds it; false otherwise.
  bool Remove(TVEVDatabaseData* Data);
  // Drops Data from the list without destroying it (its destructor calls this).
  void Forget(TVEVDatabaseData* Data);
  // The first object that Match accepts, or nullptr.
  TVEVDatabaseData* Find(const std::function<bool(TVEVDatabaseData&)>& Match);
  bool Contains(const TVEVDatabaseData* Data);
  int32_t Count();

  // Lock order: session -> database data list -> database data -> table data.
  std::recursive_mutex Lock;

 private:
  std::vector<std::unique_ptr<TVEVDatabaseData>> Items;
};

// The one list of the process.
TVEVDatabaseDataList& DatabaseDataList();

}  // namespace vev
