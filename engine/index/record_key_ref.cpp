// Record keys: layout from the index definition, key building, column-by-column comparison.
#include "engine/index/record_key_ref.h"

#include <cstring>

#include "engine/base/byte_coding.h"
#include "engine/base/memory_manager.h"
#include "engine/base/vev_exception.h"
#include "engine/table/record_layout.h"
#include "engine/value/value_compare.h"

namespace vev {

// The ID takes 6 bytes: the page number in bytes 0 to 3 and the slot in bytes 4 and 5.
// DecodeRecordID reads the same layout back.
void EncodeRecordID(uint8_t* Dest, const TVEVRecordID& RecordID) {
  EncodeI32(Dest, RecordID.PageNo);
  EncodeU16(Dest + 4, RecordID.SlotNo);
}

TVEVRecordID DecodeRecordID(const uint8_t* Source) { return {DecodeI32(Source), DecodeU16(Source + 4)}; }

// Offsets build up column by column. Take INTEGER (MemorySize 4) then STRING(30) (MemorySize 31)
// with MaxIndexedSize 20. The first column gets StoredOffset 0 and FullOffset 0, with both sizes
// 5. The second gets offsets 5 and 5, StoredSize 23 and FullSize 32. The totals come to 28 stored
// and 37 full bytes.
TVEVRecordKeyRef::TVEVRecordKeyRef(const TVEVIndexDef& IndexDef, const TVEVFieldDefs& FieldDefs) {
  for (const TVEVIndexColumn& IndexColumn : IndexDef.Columns) {
    int32_t FieldNo = FieldDefs.IndexOfName(IndexColumn.FieldName);
    // IndexOfName gives a negative number when no field has the column's name.
    if (FieldNo < 0) throw EVEVException(20043, "Cannot find index field '%s'", {IndexColumn.FieldName});
    const TVEVFieldDef& Field = FieldDefs.Item(FieldNo);
    if (IsBlobBaseType(Field.BaseDataType))
      throw EVEVException(20295,
                          "Cannot index BLOB field '%s'. Direct indexing of BLOB fields is not supported yet, please "
                          "use CAST(blob_field, string) function to convert BLOB field to a string expression before "
                          "indexing.",
                          {IndexColumn.FieldName});
    TVEVKeyColumn Column;
    Column.StoredOffset = StoredKeySize;
    Column.FullOffset = FullKeySize;
    Column.FieldOffset = Field.MemoryOffset;
    Column.FieldNo = FieldNo;
    Column.FullSize = Field.MemorySize + 1;
    // A column is cut only when MaxIndexedSize is positive and below the field's MemorySize. A
    // limit equal to or above it keeps the whole value in the stored key.
    bool Cut = IndexColumn.MaxIndexedSize > 0 && IndexColumn.MaxIndexedSize < Field.MemorySize;
    Column.StoredSize = Cut ? IndexColumn.MaxIndexedSize + 3 : Column.FullSize;
    Column.Truncation = Cut ? KeyColumnTruncated : 0;
    Column.BaseType = Field.BaseDataType;
    Column.Descending = IndexColumn.Descending != 0;
    Column.CaseInsensitive = IndexColumn.CaseInsensitive != 0;
    StoredKeySize += Column.StoredSize;
    FullKeySize += Column.FullSize;
    Columns.push_back(Column);
  }
  // Comparisons start out using every column.
  ActiveColumns = static_cast<int32_t>(Columns.size());
  RecordBufferSize = FieldDefs.MemoryRecordSize();
}

void TVEVRecordKeyRef::BuildStoredKey(const uint8_t* Record, uint8_t* Key) const {
  std::memset(Key, 0, static_cast<size_t>(StoredKeySize));
  for (const TVEVKeyColumn& Column : Columns) {
    uint8_t* Slot = Key + Column.StoredOffset;
    if (IsFieldNull(Record, Column.FieldNo)) {
      // Null writes marker 1 and leaves the value bytes as the memset left them. Two nulls of a
      // column therefore hold the same bytes.
      Slot[0] = 1;
      continue;
    }
    // A cut column keeps its last two bytes zero: the terminator.
    int32_t ValueBytes = Column.Truncation ? Column.StoredSize - 3 : Column.StoredSize - 1;
    std::memcpy(Slot + 1, Record + Column.FieldOffset, static_cast<size_t>(ValueBytes));
  }
}

void TVEVRecordKeyRef::BuildFullKey(const uint8_t* Record, uint8_t* Key) const {
  std::memset(Key, 0, static_cast<size_t>(FullKeySize));
  for (const TVEVKeyColumn& Column : Columns) {
    uint8_t* Slot = Key + Column.FullOffset;
    if (IsFieldNull(Record, Column.FieldNo))
      Slot[0] = 1;
    else
      std::memcpy(Slot + 1, Record + Column.FieldOffset, static_cast<size_t>(Column.FullSize - 1));
  }
}

int32_t TVEVRecordKeyRef::CompareColumn(const TVEVKeyColumn& Column, const uint8_t* Left, const uint8_t* Right,
                                        bool Full) const {
  int32_t Offset = Full ? Column.FullOffset : Column.StoredOffset;
  // The marker byte becomes the null flag of the raw value, and the value bytes start right after
  // it.
  TVEVRawValue L{Left + Offset + 1, -1, Column.BaseType, Left[Offset] != 0};
  TVEVRawValue R{Right + Offset + 1, -1, Column.BaseType, Right[Offset] != 0};
  int32_t Sign = CompareRawValuesSign(L, R, Column.CaseInsensitive, Column.CompareLength);
  // Flipping the sign here lets every caller, stored or full, see descending columns in reverse
  // order.
  return Column.Descending ? -Sign : Sign;
}

bool TVEVRecordKeyRef::MayExtend(const TVEVKeyColumn& Column, const uint8_t* StoredColumn) {
  // A null column holds no value bytes, so there is nothing it could go on with.
  if (StoredColumn[0] != 0) return false;
  const uint8_t* Value = StoredColumn + 1;
  int32_t Prefix = Column.StoredSize - 3;
  switch (Column.BaseType) {
    case bdtChar:
    case bdtString:
      // A zero byte inside the stored prefix means the text ended there, so the prefix is the
      // whole value.
      return std::memchr(Value, 0, static_cast<size_t>(Prefix)) == nullptr;
    case bdtWideChar:
    case bdtWideString:
      // Wide texts end at a zero 16-bit unit, so the scan steps two bytes at a time.
      for (int32_t i = 0; i + 1 < Prefix; i += 2)
        if (DecodeU16(Value + i) == 0) return false;
      return true;
    default:
      // For other types the stored bytes cannot show whether the value was cut, so they count as
      // possibly longer.
      return true;
  }
}

int32_t TVEVRecordKeyRef::CompareKeys(const uint8_t* Left, const uint8_t* LeftData, const uint8_t* Right,
                                      const uint8_t* RightData) {
  for (int32_t i = 0; i < ActiveColumns; ++i) {
    const TVEVKeyColumn& Column = Columns[static_cast<size_t>(i)];
    int32_t Result = CompareColumn(Column, Left, Right, false);
    if (Result != 0) return Result;
    if (!Column.Truncation) continue;
    // The tie is real only when both stored values are complete; the loop then goes on to the next
    // column.
    if (!MayExtend(Column, Left + Column.StoredOffset) && !MayExtend(Column, Right + Column.StoredOffset)) continue;
    // The stored prefixes tie but the values may go on: only the records can
    // tell, and without them the later columns would order inconsistently.
    if (!LeftData || !RightData) return 0;
    // The same record ID means the same record, so this column ties and the next one decides.
    if (std::memcmp(LeftData, RightData, RecordIDSize) == 0) continue;
    // This compares the two read records over all active columns and returns the result. The
    // earlier columns already tied.
    return CompareReadRecords(LeftData, RightData);
  }
  return 0;
}

void TVEVRecordKeyRef::ReadRecord(const uint8_t* RecordID, uint8_t* Record) {
  // When the record being compared is the one the caller holds, its buffer is copied instead of
  // read. SearchedRecordID must name that same record.
  if (SearchedRecord && DecodeRecordID(RecordID) == SearchedRecordID) {
    std::memcpy(Record, SearchedRecord, static_cast<size_t>(RecordBufferSize));
    return;
  }
  // Both a missing reader and a failed read end in 20170.
  if (!RecordReader || !RecordReader(RecordID, Record))
    throw EVEVException(20170, "Cannot retrieve record for index");
}

int32_t TVEVRecordKeyRef::CompareReadRecords(const uint8_t* LeftData, const uint8_t* RightData) {
  // Each buffer holds RecordBufferSize bytes, which is what ReadRecord copies or reads into.
  TVEVMemBlock LeftRecord(RecordBufferSize, true), RightRecord(RecordBufferSize, true);
  ReadRecord(LeftData, LeftRecord.Data());
  ReadRecord(RightData, RightRecord.Data());
  return CompareRecords(LeftRecord.Data(), RightRecord.Data(), ActiveColumns);
}

int32_t TVEVRecordKeyRef::CompareFullKeys(const uint8_t* Left, const uint8_t* Right) const {
  for (int32_t i = 0; i < ActiveColumns; ++i) {
    int32_t Result = CompareColumn(Columns[static_cast<size_t>(i)], Left, Right, true);
    if (Result != 0) return Result;
  }
  return 0;
}

int32_t TVEVRecordKeyRef::CompareRecords(const uint8_t* Left, const uint8_t* Right, int32_t ColumnCount) const {
  TVEVMemBlock LeftKey(FullKeySize, true), RightKey(FullKeySize, true);
  BuildFullKey(Left, LeftKey.Data());
  BuildFullKey(Right, RightKey.Data());
  // ColumnCount is clamped to the number of columns, and ActiveColumns plays no part. A
  // ColumnCount of 0 or less compares no columns and gives 0.
  int32_t Limit = ColumnCount < static_cast<int32_t>(Columns.size()) ? ColumnCount : static_cast<int32_t>(Columns.size());
  for (int32_t i = 0; i < Limit; ++i) {
    int32_t Result = CompareColumn(Columns[static_cast<size_t>(i)], LeftKey.Data(), RightKey.Data(), true);
    if (Result != 0) return Result;
  }
  return 0;
}

int32_t TVEVRecordKeyRef::CompareData(const uint8_t* Left, const uint8_t* Right) const {
  TVEVRecordID L = DecodeRecordID(Left);
  TVEVRecordID R = DecodeRecordID(Right);
  // Both IDs are decoded and compared as numbers. A byte comparison of the little-endian, signed
  // page number would not follow numeric order.
  if (L.PageNo != R.PageNo) return L.PageNo < R.PageNo ? -1 : 1;
  if (L.SlotNo != R.SlotNo) return L.SlotNo < R.SlotNo ? -1 : 1;
  return 0;
}

}  // namespace vev
