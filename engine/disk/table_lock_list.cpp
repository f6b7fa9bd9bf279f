// One connection slot's list of held table and record locks.
#include "engine/disk/table_lock_list.h"

#include <algorithm>

#include "engine/base/vev_exception.h"
#include "engine/disk/table_lock_kinds.h"

namespace vev {

// Linear scan for the one entry of this kind and lock id. The pointer returned points into Items,
// so a later Add that appends or a Remove can leave it dangling.
TVEVTableLockEntry* TVEVTableLockList::Find(uint8_t Kind, int32_t LockID) {
  auto Found = std::find_if(Items.begin(), Items.end(), [&](const TVEVTableLockEntry& Entry) {
    return Entry.Kind == Kind && Entry.LockID == LockID;
  });
  return Found == Items.end() ? nullptr : &*Found;
}

// An entry never covers itself: the same kind is skipped, and TableLockCovers decides which other
// kinds on the same lock id cover Kind.
const TVEVTableLockEntry* TVEVTableLockList::FindCovering(uint8_t Kind, int32_t LockID) const {
  auto Found = std::find_if(Items.begin(), Items.end(), [&](const TVEVTableLockEntry& Entry) {
    return Entry.LockID == LockID && Entry.Kind != Kind && TableLockCovers(Entry.Kind, Kind);
  });
  return Found == Items.end() ? nullptr : &*Found;
}

void TVEVTableLockList::Add(const TVEVTableLockEntry& Entry) {
  // Replacing keeps the entry's place, so LockIDsOf still lists it in the order it was first
  // taken.
  if (TVEVTableLockEntry* Existing = Find(Entry.Kind, Entry.LockID))
    *Existing = Entry;
  else
    Items.push_back(Entry);
}

void TVEVTableLockList::Remove(uint8_t Kind, int32_t LockID) {
  // Removes the matching entry if there is one; with no match the list is unchanged.
  std::erase_if(Items, [&](const TVEVTableLockEntry& Entry) { return Entry.Kind == Kind && Entry.LockID == LockID; });
}

// Returns a copy, so callers can add or remove entries while they walk the ids.
std::vector<int32_t> TVEVTableLockList::LockIDsOf(uint8_t Kind) const {
  std::vector<int32_t> LockIDs;
  for (const TVEVTableLockEntry& Entry : Items)
    if (Entry.Kind == Kind) LockIDs.push_back(Entry.LockID);
  return LockIDs;
}

void TVEVTableLockList::CheckNoLocks() const {
  if (!Items.empty()) throw EVEVException(20201, "Some table locks still exist");
}

}  // namespace vev
