// Multi-user bookkeeping that decides when a session may trust a cached page without asking the file.
//
// A session that holds a read or write lock on a table (counted here) and has
// read the table's counters file during that lock period knows the table's
// change count (its epoch). A cached page that the session validated under the
// same epoch cannot have changed on disk since: any writer would need the
// table's write lock. Outside such a period every validated use of a cached
// page costs one version read.
#pragma once

#include <cstdint>
#include <vector>

namespace vev {

class TVEVDiskTableData;

struct TVEVDTPCTableInfo {
  const TVEVDiskTableData* Table = nullptr;
  int32_t ReadLockCount = 0;
  int32_t WriteLockCount = 0;
  bool EpochValid = false;
  int32_t Epoch = -1;
};

struct TVEVDTPCSessionInfo {
  std::vector<TVEVDTPCTableInfo> Tables;
  // The tables whose operations are running, innermost last.
  std::vector<const TVEVDiskTableData*> TableStack;

  TVEVDTPCTableInfo& TableInfo(const TVEVDiskTableData* Table);
};

class TVEVDiskTablePagesCacheManager {
 public:
  struct TEpoch {
    int32_t Epoch = -1;
    bool Valid = false;
  };

  void EnterTable(int32_t Session, const TVEVDiskTableData* Table);
  // Removes the innermost entry of Table from the session's stack.
  void LeaveTable(int32_t Session, const TVEVDiskTableData* Table);
  void AddReadLock(int32_t Session, const TVEVDiskTableData* Table);
  void AddWriteLock(int32_t Session, const TVEVDiskTableData* Table);
  void RemoveReadLock(int32_t Session, const TVEVDiskTableData* Table);
  void RemoveWriteLock(int32_t Session, const TVEVDiskTableData* Table);
  bool IsEpochValid(int32_t Session, const TVEVDiskTableData* Table);
  // Sets the epoch unless one is already valid for this lock period.
  void SetEpoch(int32_t Session, const TVEVDiskTableData* Table, int32_t Value);
  // The epoch of the table on top of the session's stack; valid only while the
  // session holds a lock on it and has set the epoch in that lock period.
  TEpoch GetCurrentEpoch(int32_t Session);

 private:
  TVEVDTPCSessionInfo& SessionInfo(int32_t Session);
  static void ChangeLockCount(TVEVDTPCTableInfo& Info, int32_t& Count, int32_t Delta);

  // Indexed by SessionID + 2.
  std::vector<TVEVDTPCSessionInfo> Sessions;
};

}  // namespace vev
