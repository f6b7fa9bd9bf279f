// The engine's two layers of data type, the type table and every lookup over it.
//
// A field is declared with a DataType (1 to 36, what users and SQL see); each
// DataType is stored as one of 24 BaseDataTypes, which decide the bytes in a
// record and how values compare and convert. 0 means "no type" in both.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/value/field_type.h"

namespace vev {

using TBaseDataType = uint8_t;
using TDataType = uint8_t;

// Base data types.
constexpr TBaseDataType bdtNone = 0;
constexpr TBaseDataType bdtChar = 1;
constexpr TBaseDataType bdtWideChar = 2;
constexpr TBaseDataType bdtString = 3;
constexpr TBaseDataType bdtWideString = 4;
constexpr TBaseDataType bdtShortInt = 5;
constexpr TBaseDataType bdtSmallInt = 6;
constexpr TBaseDataType bdtInteger = 7;
constexpr TBaseDataType bdtLargeInt = 8;
constexpr TBaseDataType bdtByte = 9;
constexpr TBaseDataType bdtWord = 10;
constexpr TBaseDataType bdtCardinal = 11;
constexpr TBaseDataType bdtSingle = 12;
constexpr TBaseDataType bdtFloat = 13;
constexpr TBaseDataType bdtExtended = 14;
constexpr TBaseDataType bdtDate = 15;
constexpr TBaseDataType bdtTime = 16;
constexpr TBaseDataType bdtDateTime = 17;
constexpr TBaseDataType bdtBlob = 18;
constexpr TBaseDataType bdtMemo = 19;
constexpr TBaseDataType bdtWideMemo = 20;
constexpr TBaseDataType bdtLogical = 21;
constexpr TBaseDataType bdtCurrency = 22;
constexpr TBaseDataType bdtBytes = 23;
constexpr TBaseDataType bdtVarBytes = 24;
constexpr TBaseDataType bdtLast = bdtVarBytes;

// Data types.
constexpr TDataType dtNone = 0;
constexpr TDataType dtChar = 1;
constexpr TDataType dtString = 2;
constexpr TDataType dtWideChar = 3;
constexpr TDataType dtWideString = 4;
constexpr TDataType dtShortInt = 5;
constexpr TDataType dtSmallInt = 6;
constexpr TDataType dtInteger = 7;
constexpr TDataType dtLargeInt = 8;
constexpr TDataType dtByte = 9;
constexpr TDataType dtWord = 10;
constexpr TDataType dtCardinal = 11;
constexpr TDataType dtAutoInc = 12;
constexpr TDataType dtAutoIncShortInt = 13;
constexpr TDataType dtAutoIncSmallInt = 14;
constexpr TDataType dtAutoIncInteger = 15;
constexpr TDataType dtAutoIncLargeInt = 16;
constexpr TDataType dtAutoIncByte = 17;
constexpr TDataType dtAutoIncWord = 18;
constexpr TDataType dtAutoIncCardinal = 19;
constexpr TDataType dtSingle = 20;
constexpr TDataType dtFloat = 21;
constexpr TDataType dtExtended = 22;
constexpr TDataType dtLogical = 23;
constexpr TDataType dtCurrency = 24;
constexpr TDataType dtDate = 25;
constexpr TDataType dtTime = 26;
constexpr TDataType dtDateTime = 27;
constexpr TDataType dtTimeStamp = 28;
constexpr TDataType dtBytes = 29;
constexpr TDataType dtVarBytes = 30;
constexpr TDataType dtBlob = 31;
constexpr TDataType dtGraphic = 32;
constexpr TDataType dtMemo = 33;
constexpr TDataType dtFormattedMemo = 34;
constexpr TDataType dtWideMemo = 35;
constexpr TDataType dtGuid = 36;

// One row of the type table. More than one name may share a code; the first
// row that carries a code is the canonical one.
struct TVEVDataTypeRow {
  std::string_view Name;
  TDataType DataType;
  TBaseDataType BaseDataType;
  TFieldType FieldType;
};

constexpr int DataTypeRowCount = 62;
extern const TVEVDataTypeRow DataTypeTable[DataTypeRowCount];

// The base column of the first row with DataType; 0 if none.
TBaseDataType GetBaseDataType(TDataType DataType);
// The DataType of the first row with Base; 0 if none.
TDataType GetDataTypeOfBase(TBaseDataType Base);
// The DataType of the first row with FieldType. Throws EVEVException 30289
// when no row carries it.
TDataType GetDataTypeOfFieldType(TFieldType FieldType);
// The host field type of the first row with DataType; ftUnknown if none.
TFieldType GetFieldTypeOfDataType(TDataType DataType);
// Canonical names; "Unknown" when no row carries the code.
std::string_view GetDataTypeName(TDataType DataType);
std::string_view GetBaseDataTypeName(TBaseDataType Base);
// The width of one value in a record buffer in memory; DeclaredSize counts
// characters for text types and bytes for byte types. Throws EVEVException
// 30050 for a code outside 1 to 24.
int32_t GetBaseDataTypeSize(TBaseDataType Base, int32_t DeclaredSize);

// The base type in which Left and Right are combined (Comparison false) or
// compared (Comparison true); 0 when the pair is incompatible. Not symmetric:
// the left operand comes first.
TBaseDataType GetCommonBaseType(TBaseDataType Left, TBaseDataType Right, bool Comparison);
// The same for two DataTypes: whichever operand's DataType has the common base
// (left first), else the canonical DataType of the common base; 0 when
// incompatible.
TDataType GetCommonDataType(TDataType Left, TDataType Right, bool Comparison);

// Type groups.
constexpr bool IsTextBaseType(TBaseDataType T) { return T >= bdtChar && T <= bdtWideString; }
constexpr bool IsWideTextBaseType(TBaseDataType T) { return T == bdtWideChar || T == bdtWideString; }
constexpr bool IsNumericBaseType(TBaseDataType T) {
  return (T >= bdtShortInt && T <= bdtExtended) || T == bdtCurrency;
}
constexpr bool IsDateTimeBaseType(TBaseDataType T) { return T >= bdtDate && T <= bdtDateTime; }
constexpr bool IsBlobBaseType(TBaseDataType T) { return T >= bdtBlob && T <= bdtWideMemo; }
constexpr bool IsBlobDataType(TDataType T) { return T >= dtBlob && T <= dtWideMemo; }
constexpr bool IsAutoIncDataType(TDataType T) { return T >= dtAutoInc && T <= dtAutoIncCardinal; }
constexpr bool IsByteArrayDataType(TDataType T) { return T == dtBytes || T == dtVarBytes; }
constexpr bool IsTextLikeDataType(TDataType T) { return (T >= dtChar && T <= dtWideString) || T == dtGuid; }

// Finer groups the conversions and comparisons need.
constexpr bool IsIntegerBaseType(TBaseDataType T) { return T >= bdtShortInt && T <= bdtCardinal; }
constexpr bool IsUnsignedBaseType(TBaseDataType T) { return T >= bdtByte && T <= bdtCardinal; }
constexpr bool IsRealBaseType(TBaseDataType T) { return T >= bdtSingle && T <= bdtExtended; }

}  // namespace vev
