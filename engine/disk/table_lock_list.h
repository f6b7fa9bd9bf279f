// The table and record locks that the sessions of one connection slot hold, with their nesting counts.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/meta/record_id.h"

namespace vev {

struct TVEVTableLockEntry {
  uint8_t Kind = 0;
  // The table's lock id: its lock file's StartPageNo.
  int32_t LockID = -1;
  int32_t Count = 1;
  // The lock byte (for kind 6 the lock file's file lock) was taken for this
  // entry; otherwise another lock of the slot on the table covers it.
  bool Physical = false;
  // Kind 5: the locked record, so that the lock can take its byte later.
  TVEVRecordID Record;
};

// At most one entry per (kind, lock id). Not thread-safe: the lock manager's section guards it.
class TVEVTableLockList {
 public:
  TVEVTableLockEntry* Find(uint8_t Kind, int32_t LockID);
  // A lock of the slot on LockID, of another kind, that covers Kind; nullptr when none.
  const TVEVTableLockEntry* FindCovering(uint8_t Kind, int32_t LockID) const;
  // Adds Entry, replacing an entry of the same kind and lock id.
  void Add(const TVEVTableLockEntry& Entry);
  void Remove(uint8_t Kind, int32_t LockID);
  // The lock ids of the entries of Kind, in the order they were taken.
  std::vector<int32_t> LockIDsOf(uint8_t Kind) const;
  const std::vector<TVEVTableLockEntry>& Entries() const { return Items; }
  std::vector<TVEVTableLockEntry>& Entries() { return Items; }
  bool Empty() const { return Items.empty(); }
  // Throws 20201 while entries remain. The destructor does not check: a
  // process that ends or closes the file loses its lock bytes anyway.
  void CheckNoLocks() const;

 private:
  std::vector<TVEVTableLockEntry> Items;
};

}  // namespace vev
