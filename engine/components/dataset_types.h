// The small vocabulary of the data-access layer: dataset states, record fetch modes and results, field kinds, bookmarks.
#pragma once

#include <cstdint>
#include <vector>

namespace vev {

enum class TDataSetState : uint8_t {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsCurValue,
  dsBlockRead,
  dsInternalCalc,
  dsOpening,
};
using enum TDataSetState;

// What GetRecord is asked for, relative to the cursor's position.
enum class TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
using enum TGetMode;

enum class TGetResult : uint8_t { grOK, grBOF, grEOF, grError };
using enum TGetResult;

// Where a field's value comes from: the record, the dataset's OnCalcFields, or
// another dataset through a key.
enum class TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc };
using enum TFieldKind;

// How a BLOB stream on a field is opened (the values match the engine's).
enum class TBlobStreamMode : uint8_t { bmRead = 0, bmWrite = 1, bmReadWrite = 2 };

// The flag a record buffer carries next to its bookmark.
enum class TBookmarkFlag : uint8_t { bfCurrent = 0, bfBOF = 1, bfEOF = 2, bfInserted = 3 };

// What a dataset tells its data sources about.
enum class TDataEvent : uint8_t {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
};
using enum TDataEvent;

// Filter options: bits of a set.
constexpr uint8_t foCaseInsensitive = 1;
constexpr uint8_t foNoPartialCompare = 2;

// A dataset's bookmark: an opaque copy of the bookmark bytes of a record
// buffer; empty means none.
using TBookmark = std::vector<uint8_t>;

}  // namespace vev
