// Per session and table: lock counts and the epoch under which cached pages stay valid.
#include "engine/disk/table_pages_cache_manager.h"

#include <algorithm>

namespace vev {

// Linear search by table pointer. A table seen for the first time gets a new entry, which can
// invalidate references returned before.
TVEVDTPCTableInfo& TVEVDTPCSessionInfo::TableInfo(const TVEVDiskTableData* Table) {
  for (TVEVDTPCTableInfo& Info : Tables)
    if (Info.Table == Table) return Info;
  Tables.push_back(TVEVDTPCTableInfo{Table});
  return Tables.back();
}

TVEVDTPCSessionInfo& TVEVDiskTablePagesCacheManager::SessionInfo(int32_t Session) {
  // Sessions -2 and -1 map to indexes 0 and 1; lower ones all share index 0. Example: session 3
  // uses index 5, and the vector grows to 6 entries.
  size_t Index = static_cast<size_t>(std::max(Session + 2, 0));
  if (Index >= Sessions.size()) Sessions.resize(Index + 1);
  return Sessions[Index];
}

void TVEVDiskTablePagesCacheManager::EnterTable(int32_t Session, const TVEVDiskTableData* Table) {
  SessionInfo(Session).TableStack.push_back(Table);
}

void TVEVDiskTablePagesCacheManager::LeaveTable(int32_t Session, const TVEVDiskTableData* Table) {
  std::vector<const TVEVDiskTableData*>& Stack = SessionInfo(Session).TableStack;
  // Removes the innermost (last) entry of Table, so nested entries of one table unwind in order. A
  // table not on the stack is ignored.
  auto It = std::find(Stack.rbegin(), Stack.rend(), Table);
  if (It != Stack.rend()) Stack.erase(std::next(It).base());
}

// Any lock period starts and ends with no epoch: a table read before the lock
// was taken may have changed since.
void TVEVDiskTablePagesCacheManager::ChangeLockCount(TVEVDTPCTableInfo& Info, int32_t& Count, int32_t Delta) {
  // Taking the first lock from zero drops any epoch left over from before the lock.
  if (Delta > 0 && Info.ReadLockCount + Info.WriteLockCount == 0) {
    Info.EpochValid = false;
    Info.Epoch = -1;
  }
  // Clamped at zero, so an extra remove cannot drive a count negative.
  Count = std::max(Count + Delta, 0);
  if (Info.ReadLockCount + Info.WriteLockCount == 0) {
    Info.EpochValid = false;
    Info.Epoch = -1;
  }
}

void TVEVDiskTablePagesCacheManager::AddReadLock(int32_t Session, const TVEVDiskTableData* Table) {
  TVEVDTPCTableInfo& Info = SessionInfo(Session).TableInfo(Table);
  ChangeLockCount(Info, Info.ReadLockCount, 1);
}

void TVEVDiskTablePagesCacheManager::AddWriteLock(int32_t Session, const TVEVDiskTableData* Table) {
  TVEVDTPCTableInfo& Info = SessionInfo(Session).TableInfo(Table);
  ChangeLockCount(Info, Info.WriteLockCount, 1);
}

void TVEVDiskTablePagesCacheManager::RemoveReadLock(int32_t Session, const TVEVDiskTableData* Table) {
  TVEVDTPCTableInfo& Info = SessionInfo(Session).TableInfo(Table);
  ChangeLockCount(Info, Info.ReadLockCount, -1);
}

void TVEVDiskTablePagesCacheManager::RemoveWriteLock(int32_t Session, const TVEVDiskTableData* Table) {
  TVEVDTPCTableInfo& Info = SessionInfo(Session).TableInfo(Table);
  ChangeLockCount(Info, Info.WriteLockCount, -1);
}

bool TVEVDiskTablePagesCacheManager::IsEpochValid(int32_t Session, const TVEVDiskTableData* Table) {
  return SessionInfo(Session).TableInfo(Table).EpochValid;
}

void TVEVDiskTablePagesCacheManager::SetEpoch(int32_t Session, const TVEVDiskTableData* Table, int32_t Value) {
  TVEVDTPCTableInfo& Info = SessionInfo(Session).TableInfo(Table);
  // Once set, the epoch keeps its first value until a lock period ends or starts.
  if (Info.EpochValid) return;
  Info.Epoch = Value;
  Info.EpochValid = true;
}

TVEVDiskTablePagesCacheManager::TEpoch TVEVDiskTablePagesCacheManager::GetCurrentEpoch(int32_t Session) {
  TVEVDTPCSessionInfo& Info = SessionInfo(Session);
  // With no table entered, the default TEpoch is returned.
  if (Info.TableStack.empty()) return {};
  const TVEVDTPCTableInfo& Table = Info.TableInfo(Info.TableStack.back());
  // The epoch counts as valid only while the innermost table has a lock and an epoch has been set.
  return {Table.Epoch, Table.ReadLockCount + Table.WriteLockCount > 0 && Table.EpochValid};
}

}  // namespace vev
