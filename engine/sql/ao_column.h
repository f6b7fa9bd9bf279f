// One output column of a relational operator.
#pragma once

#include <cstdint>
#include <string>

#include "engine/value/data_types.h"

namespace vev {

struct TVEVAOColumn {
  // The name expressions and sort lists find the column by.
  std::string Name;
  // The caption a result shows (the name when not given otherwise).
  std::string DisplayName;
  // The table name or alias that qualifies the column ("" for computed ones).
  std::string TableName;
  // The column's number in the operator's input (or table); -1 when computed.
  int32_t SourceColumnNo = -1;
  // A column the operator needs itself (a sort or join key) but does not show.
  bool Hidden = false;
  TDataType DataType = dtNone;
  TBaseDataType BaseType = bdtNone;
  // Characters of a text column, bytes of a byte array; otherwise 0.
  int32_t Size = 0;
};

}  // namespace vev
