// The cursor as the table layer sees it: which table it opened, through which session, and where it stands.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/meta/index_position_cache.h"
#include "engine/meta/record_id.h"
#include "engine/table/record_bitmap.h"

namespace vev {

class TVEVBaseSession;

// One table opened through a session. Opening, definitions, record buffers and
// the dataset's record operations belong to the session layer, which derives
// its cursors from this class. The table data slots read and move only the
// state kept here.
class TVEVCursor {
 public:
  TVEVCursor() = default;
  TVEVCursor(const TVEVCursor&) = delete;
  TVEVCursor& operator=(const TVEVCursor&) = delete;
  virtual ~TVEVCursor() = default;

  std::string TableName;
  TVEVBaseSession* Session = nullptr;

  // Options set by the creator before opening.
  bool ReadOnly = false;
  bool Exclusive = false;
  bool InMemory = false;
  bool Temporary = false;
  // A table this cursor creates keeps its BLOB work streams and temporary
  // indexes in memory.
  bool DisableTempFiles = false;
  // Creating or dropping an index leaves the table's key constraints alone.
  bool SkipIndexConstraints = false;

  // The memory record buffer the next operation works on: the record to
  // insert, the new values of an update, or where a read puts the record.
  uint8_t* CurrentRecord = nullptr;
  // The record as read when editing began (updates and constraint checks).
  uint8_t* OldRecord = nullptr;
  // The record the cursor stands on.
  TVEVRecordID CurrentBookmark;
  bool AtBOF = true;
  bool AtEOF = false;
  // The ObjectID of the index that orders the cursor; -1 for natural order.
  int32_t CurrentIndexId = -1;
  // The search key of FindNearest: a memory record buffer holding the key's
  // values in the index's columns, compared over KeyColumnCount columns (0:
  // all of them).
  uint8_t* SearchKeyBuffer = nullptr;
  int32_t KeyColumnCount = 0;
  // The records that pass the cursor's conditions; inactive without any.
  std::unique_ptr<TVEVRecordBitmap> RecordBitmap;
  // Where the last step through the index ended.
  TVEVIndexPositionCache IndexPositionCache;
};

}  // namespace vev
