// The cursor as the table layer sees it: which table it opened, through which session, and where it stands.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/base/memory_manager.h"
#include "engine/meta/index_position_cache.h"
#include "engine/meta/record_id.h"
#include "engine/table/record_bitmap.h"
#include "engine/table/record_row_source.h"

namespace vev {

class TVEVBaseSession;
class TVEVCursor;
class TVEVExpression;

// One end of a cursor's range on its index: a memory record buffer holding
// the bound's values in the index's columns, compared over KeyColumnCount
// leading columns (0: all of them). No Key, no bound.
struct TVEVRangeBound {
  TVEVMemBlock Key;
  int32_t KeyColumnCount = 0;
  bool Exclusive = false;

  bool IsSet() const { return Key.Data() != nullptr; }
};

// The dataset's record filter: called with a copy of a candidate record (a
// buffer of its own, released after the call) and its record ID; true lets
// the record through.
using TVEVFilterCallback = std::function<bool(TVEVCursor& Cursor, uint8_t* Record, const TVEVRecordID& RecordID)>;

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

  // The cursor's conditions. Every move honours them (the table data's
  // record search); a record that fails any of them is not visible to the
  // cursor, its counts or its record numbers. The owner sets them and, after
  // a change, rebuilds or clears RecordBitmap.
  //
  // Filter expressions, not owned: conditions bound to FilterRow, which the
  // search points at the record being checked before evaluating them.
  TVEVExpression* Filter = nullptr;
  TVEVExpression* SecondFilter = nullptr;
  TVEVFilterCallback FilterCallback;
  TVEVRecordRowSource FilterRow;
  // The range on the cursor's index (ignored in natural order).
  TVEVRangeBound RangeStart;
  TVEVRangeBound RangeEnd;
  // Distinct rows: of the records whose first DistinctColumnCount columns of
  // the cursor's index are equal, only the first in index order is visible.
  // 0 when the cursor reads every row.
  int32_t DistinctColumnCount = 0;
  // While a distinct cursor moves: the record it moves from.
  TVEVMemBlock DistinctFrom;

  // True when any condition above applies to this cursor's order.
  bool HasConditions() const {
    return Filter || SecondFilter || FilterCallback ||
           (CurrentIndexId != -1 && (RangeStart.IsSet() || RangeEnd.IsSet() || DistinctColumnCount > 0));
  }
};

}  // namespace vev
