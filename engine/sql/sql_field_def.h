// TSQLFieldDef: one column as CREATE TABLE or ALTER TABLE declares it, and its engine field definition.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/meta/field_def.h"
#include "engine/value/data_types.h"
#include "engine/value/variant.h"

namespace vev {

// A variant that copies its value with it, so that definitions can be copied.
class TSQLCopiedValue {
 public:
  TSQLCopiedValue() = default;
  TSQLCopiedValue(const TSQLCopiedValue& Other) { Value.Assign(Other.Value, true); }
  TSQLCopiedValue& operator=(const TSQLCopiedValue& Other) {
    if (this != &Other) Value.Assign(Other.Value, true);
    return *this;
  }
  TVEVVariant Value;
};

struct TSQLFieldDef {
  std::string Name;
  // ALTER TABLE ADD: an existing column of the name is left alone.
  bool IfNotExists = false;
  // The type as written, and what it resolved to.
  std::string TypeName;
  TDataType DataType = dtNone;
  // Characters of a text type, bytes of a byte type; 0 for the other types.
  int32_t Size = 0;
  bool NotNull = false;
  bool PrimaryKey = false;
  bool Unique = false;
  // A literal, the value of a constant expression, or a current-time word
  // kept as its text (evaluated for each inserted row).
  bool HasDefault = false;
  TSQLCopiedValue DefaultValue;
  int32_t BlobBlockSize = DefaultBlobBlockSize;
  uint8_t BlobCompressionMode = 0;
  uint8_t BlobCompressionAlgorithm = 0;
  // Auto-increment settings; the type is DataType.
  int64_t AutoincIncrement = 1;
  int64_t AutoincInitialValue = 0;
  int64_t AutoincMinValue = 0;
  int64_t AutoincMaxValue = std::numeric_limits<int64_t>::max();
  bool AutoincCycled = false;

  // The engine's definition of the column (name, type, size, default, BLOB
  // and auto-increment settings; NOT NULL and keys are the table's).
  void ToEngine(TVEVFieldDef& Field) const;
};

using TSQLFieldDefs = std::vector<TSQLFieldDef>;

// The auto-increment type that counts in the integer type Type; dtNone when
// Type is no integer type.
TDataType AutoincTypeFor(TDataType Type);
// The type of an SQL type name (any letter case); dtNone when unknown.
TDataType DataTypeOfSQLName(const std::string& Name);
// Text and byte types are declared with a size.
bool TypeNeedsSize(TDataType Type);

}  // namespace vev
