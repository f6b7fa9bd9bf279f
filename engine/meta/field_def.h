// Field definitions: a field's type, sizes, default value, BLOB and autoincrement settings.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "engine/value/data_types.h"
#include "engine/meta/default_expression.h"
#include "engine/meta/meta_defs.h"
#include "engine/value/variant.h"

namespace vev {

// Bytes a BLOB field keeps of its 10-byte in-memory reference in a stored record.
constexpr int32_t StoredBlobReferenceSize = 6;
constexpr int32_t DefaultBlobBlockSize = 102400;

// One field.
//
// Stored form, after the common head (TVEVMetaObjectDef):
//   offset  size  field
//   0       1     BaseDataType
//   1       1     DataType
//   2       4     Size                      int32
//   6       1     BlobCompressionAlgorithm  (these three only for the BLOB
//   7       1     BlobCompressionMode        base types 18 BLOB, 19 MEMO,
//   8       4     BlobBlockSize   int32      20 WIDEMEMO; "+" counts from here)
//   +0      8     AutoincIncrement          int64
//   +8      8     AutoincInitialValue       int64
//   +16     8     AutoincMinValue           int64
//   +24     8     AutoincMaxValue           int64
//   +32     1     AutoincCycled
//   +33     ...   DefaultValue in the variant form (type, null flag, [size, bytes])
// The sizes are not stored: loading recomputes them from the types and Size.
class TVEVFieldDef : public TVEVMetaObjectDef {
 public:
  TVEVFieldDef() = default;

  void Assign(const TVEVMetaObjectDef& Source) override;
  void LoadFromStream(TVEVStream& Stream) override;
  void SaveToStream(TVEVStream& Stream) const override;
  std::unique_ptr<TVEVMetaObjectDef> CreateEmpty() const override { return std::make_unique<TVEVFieldDef>(); }

  // Sets the declared type and size and recomputes BaseDataType, MemorySize
  // and DataSize. Throws 30007 "Unsupported data type" for a type without a
  // row in the type table; nothing changes then.
  void SetDataType(TDataType Type, int32_t DeclaredSize);

  const TVEVVariant& DefaultValue() const { return Default; }
  // Copies Value as the default and rebuilds DefaultExpression.
  void SetDefaultValue(const TVEVVariant& Value);
  // The parsed form of an expression default (a current-time word), or nullptr.
  const TVEVDefaultExpression* DefaultExpression() const { return Expression.get(); }

  TBaseDataType BaseDataType = bdtNone;
  TDataType DataType = dtNone;
  // Characters for text types, bytes for byte arrays, otherwise unused.
  int32_t Size = 0;
  // Bytes in a stored record: MemorySize, except 6 for the BLOB base types.
  int32_t DataSize = 0;
  // Bytes in a record buffer in memory: the base type's width.
  int32_t MemorySize = 0;
  int32_t DataOffset = 0;
  int32_t MemoryOffset = 0;
  // Meaningful, and stored, for the BLOB base types only.
  uint8_t BlobCompressionAlgorithm = 0;
  uint8_t BlobCompressionMode = 0;
  int32_t BlobBlockSize = DefaultBlobBlockSize;
  // 0 counts as 1.
  int64_t AutoincIncrement = 1;
  // The counter of a new table; the first value issued is this plus the step.
  int64_t AutoincInitialValue = 0;
  // Where a cycling counter restarts.
  int64_t AutoincMinValue = 0;
  // The highest value issued; 0 means no limit.
  int64_t AutoincMaxValue = std::numeric_limits<int64_t>::max();
  // Non-zero: restart at AutoincMinValue after AutoincMaxValue; 0: fail.
  uint8_t AutoincCycled = 0;

 private:
  void ComputeSizes();
  void RebuildDefaultExpression();

  TVEVVariant Default;
  std::unique_ptr<TVEVDefaultExpression> Expression;
};

// The autoincrement counters block kept next to the field list: a 4-byte count
// N, then N int64 values, the last issued value of each field in field order
// (0 for fields that are not autoincrement). Both work on a memory buffer at
// Offset and advance it; a buffer too short raises 30407 (writing) or 30408
// (reading).
void SaveAutoincCounters(std::span<uint8_t> Buffer, int64_t& Offset, std::span<const int64_t> Counters);
std::vector<int64_t> LoadAutoincCounters(std::span<const uint8_t> Buffer, int64_t& Offset);
// Bytes the block takes for Count fields.
constexpr int64_t AutoincCountersSize(int32_t Count) { return 4 + 8 * static_cast<int64_t>(Count); }

}  // namespace vev
