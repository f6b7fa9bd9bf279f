// The 6-byte address of a record: a page number and a slot on that page.
#pragma once

#include <cstdint>

namespace vev {

// Disk tables hold a record on page PageNo in slot SlotNo; memory and
// temporary tables give the two parts their own meaning.
struct TVEVRecordID {
  int32_t PageNo = -1;
  uint16_t SlotNo = 0;

  friend bool operator==(const TVEVRecordID&, const TVEVRecordID&) = default;
};

}  // namespace vev
