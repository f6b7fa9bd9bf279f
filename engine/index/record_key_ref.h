// Index keys of records: the key layout built from an index definition, stored and full keys, and their order.
//
// A key is the index's columns in column order, each a marker byte (1: the
// field is null, its value bytes stay zero; 0: it holds a value) followed by
// the value bytes:
//
//   full key    marker + the field's MemorySize bytes
//   stored key  the same, unless the column's MaxIndexedSize (> 0) is below the
//               field's MemorySize: then marker + the first MaxIndexedSize
//               bytes + 2 zero bytes (a terminator for 8- and 16-bit texts)
//
// Stored keys are what index pages hold; full keys serve comparisons of whole
// records. Example, columns INTEGER and STRING(30) with MaxIndexedSize 20:
//   stored: 0 [4 bytes] 0 [20 bytes][0 0]  = 5 + 23 = 28 bytes
//   full:   0 [4 bytes] 0 [31 bytes]       = 5 + 32 = 37 bytes
// Entry data is the record ID: i32 page number, u16 slot (6 bytes, LE).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/index/btree_key_ref.h"
#include "engine/value/data_types.h"
#include "engine/meta/def_lists.h"
#include "engine/meta/index_def.h"
#include "engine/meta/record_id.h"

namespace vev {

constexpr int32_t RecordIDSize = 6;
// Truncation of a stored column that is cut short.
constexpr uint8_t KeyColumnTruncated = 2;

void EncodeRecordID(uint8_t* Dest, const TVEVRecordID& RecordID);
TVEVRecordID DecodeRecordID(const uint8_t* Source);

struct TVEVKeyColumn {
  int32_t StoredOffset = 0;
  int32_t FullOffset = 0;
  // The field's MemoryOffset in a record buffer.
  int32_t FieldOffset = 0;
  // The field's number: its null bit.
  int32_t FieldNo = 0;
  int32_t StoredSize = 0;
  int32_t FullSize = 0;
  uint8_t Truncation = 0;
  TBaseDataType BaseType = bdtNone;
  bool Descending = false;
  bool CaseInsensitive = false;
  // -1, or the number of characters a partial search compares.
  int32_t CompareLength = -1;
};

class TVEVRecordKeyRef : public TVEVBTreeKeyRef {
 public:
  // Reads the record with the given 6-byte ID into a record buffer; false
  // when it cannot be read.
  using TRecordReader = std::function<bool(const uint8_t* RecordID, uint8_t* Record)>;

  // Throws 20043 for a column without a field, 20295 for a BLOB column.
  TVEVRecordKeyRef(const TVEVIndexDef& IndexDef, const TVEVFieldDefs& FieldDefs);

  int32_t KeySize() const override { return StoredKeySize; }
  int32_t DataSize() const override { return RecordIDSize; }
  // Stored keys over the active columns. When a column cut short ties and
  // its values may go on beyond the stored bytes, the records decide when
  // both record IDs are known (read through RecordReader; 20170 when one
  // cannot be), and otherwise the keys count as equal.
  int32_t CompareKeys(const uint8_t* Left, const uint8_t* LeftData, const uint8_t* Right,
                      const uint8_t* RightData) override;
  // Record IDs: page number first, then slot.
  int32_t CompareData(const uint8_t* Left, const uint8_t* Right) const override;

  // Key buffers are cleared before the columns are written.
  void BuildStoredKey(const uint8_t* Record, uint8_t* Key) const;
  void BuildFullKey(const uint8_t* Record, uint8_t* Key) const;
  int32_t CompareFullKeys(const uint8_t* Left, const uint8_t* Right) const;
  // Compares two records' keys over their first ColumnCount columns.
  int32_t CompareRecords(const uint8_t* Left, const uint8_t* Right, int32_t ColumnCount) const;

  std::vector<TVEVKeyColumn> Columns;
  int32_t StoredKeySize = 0;
  int32_t FullKeySize = 0;
  // The leading columns comparisons use; a search may narrow it for a while.
  int32_t ActiveColumns = 0;
  int32_t RecordBufferSize = 0;
  TRecordReader RecordReader;
  // A record the caller holds in hand (being inserted or searched): used
  // instead of reading it when its ID comes up in a comparison.
  const uint8_t* SearchedRecord = nullptr;
  TVEVRecordID SearchedRecordID;

 private:
  int32_t CompareColumn(const TVEVKeyColumn& Column, const uint8_t* Left, const uint8_t* Right, bool Full) const;
  // True when a stored column may hold only the start of its value.
  static bool MayExtend(const TVEVKeyColumn& Column, const uint8_t* StoredColumn);
  int32_t CompareReadRecords(const uint8_t* LeftData, const uint8_t* RightData);
  void ReadRecord(const uint8_t* RecordID, uint8_t* Record);
};

}  // namespace vev
