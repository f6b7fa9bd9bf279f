// The database data object: one per open database, owning its table data objects; and the process-wide list of them.
#include "engine/table/database_data.h"

#include <algorithm>

#include "engine/base/vev_exception.h"
#include "engine/meta/meta_defs.h"
#include "engine/table/table_cursor.h"

namespace vev {

// Table data objects are destroyed first, then the object leaves the list. Forget drops the list's
// pointer without deleting it, because this destructor is already running. When Remove or the
// list's destructor started the destruction, the entry is already gone and Forget finds nothing.
TVEVDatabaseData::~TVEVDatabaseData() {
  Tables.clear();
  DatabaseDataList().Forget(this);
}

// Sessions are not checked for duplicates, so a session attached twice gets two entries.
void TVEVDatabaseData::AttachHandle(TVEVBaseSession* Handle) {
  std::lock_guard Guard(Lock);
  Handles.push_back({Handle, 0});
}

void TVEVDatabaseData::DetachHandle(TVEVBaseSession* Handle) {
  std::lock_guard Guard(Lock);
  // Only the first entry for the session is erased, so a session attached twice needs two
  // detaches. An unknown session is ignored.
  auto Found = std::find_if(Handles.begin(), Handles.end(), [&](const THandle& H) { return H.Session == Handle; });
  if (Found != Handles.end()) Handles.erase(Found);
}

bool TVEVDatabaseData::FreeIfUnused() {
  TVEVDatabaseDataList& List = DatabaseDataList();
  // The list lock is taken before the object's own lock, in the declared lock order, and it is
  // held across both the check and Remove.
  std::lock_guard ListGuard(List.Lock);
  {
    std::lock_guard Guard(Lock);
    if (!Handles.empty()) return false;
  }
  // The object must not be locked while it is destroyed.
  List.Remove(this);
  // Answers true whenever no handle is attached, even when Remove did not find the object in the
  // list and left it alone.
  return true;
}

void TVEVDatabaseData::GetTableNames(std::vector<std::string>& Names) {
  std::lock_guard Guard(Lock);
  // Names is appended to, not cleared first.
  for (const auto& Table : Tables) Names.push_back(Table->TableName);
}

void TVEVDatabaseData::CreateDatabase() {}

TVEVTableData* TVEVDatabaseData::FindTableData(TVEVCursor* Cursor) {
  // A null cursor throws before any lock is taken.
  if (!Cursor) throw EVEVException(30480, "Nil pointer occured");
  std::lock_guard Guard(Lock);
  auto Found = std::find_if(Tables.begin(), Tables.end(),
                            [&](const auto& Table) { return SameDefName(Table->TableName, Cursor->TableName); });
  return Found == Tables.end() ? nullptr : Found->get();
}

TVEVTableData* TVEVDatabaseData::GetTableData(TVEVCursor* Cursor) {
  std::lock_guard Guard(Lock);
  // The recursive lock is held across the lookup and the creation, so no other thread can add the
  // same table in between. FindTableData locks the same mutex again, which a recursive mutex
  // allows.
  if (TVEVTableData* Found = FindTableData(Cursor)) return Found;
  return CreateTableData(Cursor);
}

void TVEVDatabaseData::Commit(TVEVBaseSession* Session, bool Flush) {
  std::lock_guard Guard(Lock);
  CommitPageChanges(Session, Flush);
}

void TVEVDatabaseData::Rollback(TVEVBaseSession* Session) {
  std::lock_guard Guard(Lock);
  // Pages are restored before any cursor is touched, so each table repositions the session's
  // cursors on the rolled-back data.
  RollbackPageChanges(Session);
  for (const auto& Table : Tables) Table->RefreshSessionCursors(Session);
}

void TVEVDatabaseData::FlushFile() {}

bool TVEVDatabaseData::TableExists(const std::string& Name) {
  // The names are copied under the lock and compared after it has been released.
  std::vector<std::string> Names;
  GetTableNames(Names);
  return std::any_of(Names.begin(), Names.end(), [&](const std::string& Each) { return SameDefName(Each, Name); });
}

TVEVTableData* TVEVDatabaseData::AddTableData(std::unique_ptr<TVEVTableData> Table) {
  std::lock_guard Guard(Lock);
  Tables.push_back(std::move(Table));
  // The returned pointer stays valid while the object is in Tables, because growing the vector
  // moves only the unique_ptr.
  return Tables.back().get();
}

void TVEVDatabaseData::FreeTableData(TVEVTableData* Table) {
  // Freed is declared before the guard, so the table data is destroyed after the lock is released.
  // A pointer not in Tables leaves Tables unchanged.
  std::unique_ptr<TVEVTableData> Freed;
  std::lock_guard Guard(Lock);
  auto Found = std::find_if(Tables.begin(), Tables.end(), [&](const auto& Each) { return Each.get() == Table; });
  if (Found == Tables.end()) return;
  Freed = std::move(*Found);
  Tables.erase(Found);
}

TVEVDatabaseDataList::~TVEVDatabaseDataList() {
  // Each destructor calls Forget, which must not find itself half-removed.
  while (!Items.empty()) {
    std::unique_ptr<TVEVDatabaseData> Last = std::move(Items.back());
    Items.pop_back();
  }
}

TVEVDatabaseData* TVEVDatabaseDataList::Add(std::unique_ptr<TVEVDatabaseData> Data) {
  std::lock_guard Guard(Lock);
  Items.push_back(std::move(Data));
  return Items.back().get();
}

bool TVEVDatabaseDataList::Remove(TVEVDatabaseData* Data) {
  // Removed outlives the guard, so the object is destroyed after this lock is released. Its
  // destructor then calls Forget, which no longer finds the entry.
  std::unique_ptr<TVEVDatabaseData> Removed;
  std::lock_guard Guard(Lock);
  auto Found = std::find_if(Items.begin(), Items.end(), [&](const auto& Each) { return Each.get() == Data; });
  if (Found == Items.end()) return false;
  Removed = std::move(*Found);
  Items.erase(Found);
  return true;
}

void TVEVDatabaseDataList::Forget(TVEVDatabaseData* Data) {
  std::lock_guard Guard(Lock);
  auto Found = std::find_if(Items.begin(), Items.end(), [&](const auto& Each) { return Each.get() == Data; });
  if (Found == Items.end()) return;
  (void)Found->release();
  Items.erase(Found);
}

TVEVDatabaseData* TVEVDatabaseDataList::Find(const std::function<bool(TVEVDatabaseData&)>& Match) {
  std::lock_guard Guard(Lock);
  // Match runs while the list lock is held, and the first accepted object wins.
  for (const auto& Each : Items)
    if (Match(*Each)) return Each.get();
  return nullptr;
}

bool TVEVDatabaseDataList::Contains(const TVEVDatabaseData* Data) {
  std::lock_guard Guard(Lock);
  return std::any_of(Items.begin(), Items.end(), [&](const auto& Each) { return Each.get() == Data; });
}

int32_t TVEVDatabaseDataList::Count() {
  std::lock_guard Guard(Lock);
  return static_cast<int32_t>(Items.size());
}

TVEVDatabaseDataList& DatabaseDataList() {
  // A function-local static, built on the first call and destroyed at program exit together with
  // every database data it still holds.
  static TVEVDatabaseDataList List;
  return List;
}

}  // namespace vev
