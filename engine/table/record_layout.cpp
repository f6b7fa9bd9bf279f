// The record buffer layout: the null bitmap, the fields in memory and in stored form, and the conversions.
#include "engine/table/record_layout.h"

#include <cstring>

namespace vev {

namespace {

// Bytes of a text value up to and including its terminator, at most Limit.
int32_t TextExtent(const uint8_t* Data, int32_t Limit, bool Wide) {
  const int32_t CharSize = Wide ? 2 : 1;
  // Wide characters are read as aligned byte pairs. For example, narrow "ab\0x" with a Limit of 4
  // returns 3, counting the terminator.
  for (int32_t I = 0; I + CharSize <= Limit; I += CharSize) {
    const bool Terminator = Wide ? (Data[I] == 0 && Data[I + 1] == 0) : Data[I] == 0;
    if (Terminator) return I + CharSize;
  }
  // When there is no terminator within Limit, the whole field counts as the value.
  return Limit;
}

bool FieldBytesEqual(const TVEVFieldDef& Field, const uint8_t* Left, const uint8_t* Right) {
  Left += Field.MemoryOffset;
  Right += Field.MemoryOffset;
  // Non-text fields compare DataSize bytes, so a BLOB compares only the 6 reference bytes kept in
  // storage.
  if (!IsTextBaseType(Field.BaseDataType)) return std::memcmp(Left, Right, Field.DataSize) == 0;
  const bool Wide = IsWideTextBaseType(Field.BaseDataType);
  const int32_t Extent = TextExtent(Left, Field.DataSize, Wide);
  // The extents must match, so "ab" is never equal to "abc" even though they share a prefix.
  return Extent == TextExtent(Right, Field.DataSize, Wide) && std::memcmp(Left, Right, Extent) == 0;
}

}  // namespace

// Field 10 lives at bit 2 of byte 1.
bool IsFieldNull(const uint8_t* Record, int32_t FieldNo) { return (Record[FieldNo / 8] >> (FieldNo % 8)) & 1; }

void SetFieldNull(uint8_t* Record, int32_t FieldNo, bool Null) {
  const auto Bit = static_cast<uint8_t>(1u << (FieldNo % 8));
  if (Null)
    Record[FieldNo / 8] |= Bit;
  else
    Record[FieldNo / 8] &= static_cast<uint8_t>(~Bit);
}

void ClearRecordBuffer(const TVEVFieldDefs& Fields, uint8_t* Record) {
  const int32_t BitmapSize = Fields.NullBitmapSize();
  // Filling with 0xFF also sets the unused high bits of the last bitmap byte. RecordsEqual
  // compares those bits as well.
  std::memset(Record, 0xFF, BitmapSize);
  std::memset(Record + BitmapSize, 0, Fields.MemoryRecordSize() - BitmapSize);
}

void MemoryToStored(const TVEVFieldDefs& Fields, const uint8_t* Memory, uint8_t* Stored) {
  std::memcpy(Stored, Memory, Fields.NullBitmapSize());
  for (int32_t I = 0; I < Fields.Count(); ++I) {
    const TVEVFieldDef& Field = Fields.Item(I);
    // Copying DataSize rather than MemorySize drops the last 4 bytes of a BLOB reference.
    std::memcpy(Stored + Field.DataOffset, Memory + Field.MemoryOffset, Field.DataSize);
  }
}

void StoredToMemory(const TVEVFieldDefs& Fields, const uint8_t* Stored, uint8_t* Memory) {
  std::memset(Memory, 0, Fields.MemoryRecordSize());
  std::memcpy(Memory, Stored, Fields.NullBitmapSize());
  for (int32_t I = 0; I < Fields.Count(); ++I) {
    const TVEVFieldDef& Field = Fields.Item(I);
    std::memcpy(Memory + Field.MemoryOffset, Stored + Field.DataOffset, Field.DataSize);
  }
}

bool RecordsEqual(const TVEVFieldDefs& Fields, const uint8_t* Left, const uint8_t* Right) {
  // Once the bitmaps are equal, Left's null bit alone decides which fields to compare, and the
  // bytes of null fields may differ freely.
  if (std::memcmp(Left, Right, Fields.NullBitmapSize()) != 0) return false;
  for (int32_t I = 0; I < Fields.Count(); ++I)
    if (!IsFieldNull(Left, I) && !FieldBytesEqual(Fields.Item(I), Left, Right)) return false;
  return true;
}

}  // namespace vev
