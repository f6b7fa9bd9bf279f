// Remembers where one cursor's last index step ended, to skip the search from the root.
#pragma once

#include <cstdint>

#include "engine/meta/key_path.h"
#include "engine/meta/record_id.h"

namespace vev {

// The cache is valid for a step only when the index, the record and the record
// manager's change stamp all match what was remembered: any record change
// moves the stamp on and so invalidates every cached path at once.
class TVEVIndexPositionCache {
 public:
  bool IsValidFor(int32_t ForIndexID, const TVEVRecordID& ForRecordID, int32_t ForChangeCount) const {
    return IndexID != -1 && IndexID == ForIndexID && RecordID == ForRecordID && ChangeCount == ForChangeCount;
  }
  void Store(int32_t NewIndexID, const TVEVRecordID& NewRecordID, int32_t NewChangeCount, const TVEVKeyPath& Path) {
    IndexID = NewIndexID;
    RecordID = NewRecordID;
    ChangeCount = NewChangeCount;
    KeyPath.Assign(Path);
  }
  void Clear() {
    IndexID = -1;
    RecordID = {};
    ChangeCount = -1;
    KeyPath.Clear();
  }

  TVEVKeyPath KeyPath;
  int32_t IndexID = -1;
  TVEVRecordID RecordID;
  int32_t ChangeCount = -1;
};

}  // namespace vev
