// The type table, the width rule and the common-type table.
#include "engine/value/data_types.h"

#include <string>

#include "engine/base/vev_exception.h"

namespace vev {

using enum TFieldType;

// Columns are name, DataType, base type and host field type. Every lookup below takes the first
// row that matches, so row order decides canonical names and reverse mappings. For example,
// GetDataTypeOfFieldType(ftLargeint) gives 8 from LARGEINT, not 11 from CARDINAL or 16 from
// AUTOINCLARGEINT, and ftSmallint gives 6 even though SHORTINT rows carry it too. Rows that repeat
// a DataType with another field type (FLOAT with ftBCD, the extra BLOB rows) are reached only by
// field-type lookups. The initializer supplies all 62 rows that DataTypeRowCount declares.
const TVEVDataTypeRow DataTypeTable[DataTypeRowCount] = {
    {"CHAR", 1, 1, ftFixedChar},
    {"FIXEDCHAR", 1, 1, ftFixedChar},
    {"STRING", 2, 3, ftString},
    {"VARCHAR", 2, 3, ftString},
    {"VARCHAR2", 2, 3, ftString},
    {"WIDECHAR", 3, 2, ftWideString},
    {"FIXEDWIDECHAR", 3, 2, ftWideString},
    {"WIDESTRING", 4, 4, ftWideString},
    {"WIDEVARCHAR", 4, 4, ftWideString},
    {"SMALLINT", 6, 6, ftSmallint},
    {"SIGNEDINT16", 6, 6, ftSmallint},
    {"SHORTINT", 5, 5, ftSmallint},
    {"SIGNEDINT8", 5, 5, ftSmallint},
    {"INTEGER", 7, 7, ftInteger},
    {"SIGNEDINT32", 7, 7, ftInteger},
    {"LARGEINT", 8, 8, ftLargeint},
    {"INT64", 8, 8, ftLargeint},
    {"SIGNEDINT64", 8, 8, ftLargeint},
    {"WORD", 10, 10, ftWord},
    {"UNSIGNEDINT16", 10, 10, ftWord},
    {"BYTE", 9, 9, ftWord},
    {"UNSIGNEDINT8", 9, 9, ftWord},
    {"CARDINAL", 11, 11, ftLargeint},
    {"UNSIGNEDINT32", 11, 11, ftLargeint},
    {"AUTOINC", 12, 7, ftAutoInc},
    {"AUTOINCSHORTINT", 13, 5, ftAutoInc},
    {"AUTOINCSMALLINT", 14, 6, ftAutoInc},
    {"AUTOINCINTEGER", 15, 7, ftAutoInc},
    {"AUTOINCLARGEINT", 16, 8, ftLargeint},
    {"AUTOINCBYTE", 17, 9, ftAutoInc},
    {"AUTOINCWORD", 18, 10, ftAutoInc},
    {"AUTOINCCARDINAL", 19, 11, ftAutoInc},
    {"FLOAT", 21, 13, ftFloat},
    {"FLOAT", 21, 13, ftBCD},
    {"SINGLE", 20, 12, ftFloat},
    {"DOUBLE", 21, 13, ftFloat},
    {"EXTENDED", 22, 14, ftFloat},
    {"LOGICAL", 23, 21, ftBoolean},
    {"BOOLEAN", 23, 21, ftBoolean},
    {"BOOL", 23, 21, ftBoolean},
    {"BIT", 23, 21, ftBoolean},
    {"CURRENCY", 24, 22, ftCurrency},
    {"MONEY", 24, 22, ftCurrency},
    {"DATE", 25, 15, ftDate},
    {"TIME", 26, 16, ftTime},
    {"DATETIME", 27, 17, ftDateTime},
    {"TIMESTAMP", 28, 17, ftUnknown},
    {"BYTES", 29, 23, ftBytes},
    {"VARBYTES", 30, 24, ftVarBytes},
    {"BLOB", 31, 18, ftBlob},
    {"BLOB", 31, 18, ftParadoxOle},
    {"BLOB", 31, 18, ftTypedBinary},
    {"BLOB", 31, 18, ftDBaseOle},
    {"BLOB", 31, 18, ftOraBlob},
    {"BLOB", 31, 18, ftOraClob},
    {"GRAPHIC", 32, 18, ftGraphic},
    {"MEMO", 33, 19, ftMemo},
    {"CLOB", 33, 19, ftMemo},
    {"FORMATTEDMEMO", 34, 19, ftFmtMemo},
    {"WIDEMEMO", 35, 20, ftBlob},
    {"WIDECLOB", 35, 20, ftBlob},
    {"GUID", 36, 1, ftGuid},
};

namespace {

// Returned for code 0 and for codes no row carries. It points at a literal with static storage, so
// the returned view never dangles.
constexpr std::string_view UnknownName = "Unknown";

// Linear scan in table order. Returns the address of a row inside the static table, which stays
// valid for the program's lifetime, or nullptr when no row matches.
template <typename TMatch>
const TVEVDataTypeRow* FirstRow(TMatch Match) {
  for (const TVEVDataTypeRow& Row : DataTypeTable)
    if (Match(Row)) return &Row;
  return nullptr;
}

// One cell of the common-type table: the type for arithmetic and the type for
// comparisons (they differ only where text meets a date or time).
struct TCommonCell {
  // Base type code used when the two values are combined. A value of 0 means the pair has no
  // common type.
  uint8_t Arithmetic;
  // Base type code used when the two values are compared. It equals Arithmetic except in the
  // text-versus-date cells.
  uint8_t Comparison;
};
// Shorthand for the usual cell, where arithmetic and comparison agree.
constexpr TCommonCell C(uint8_t Both) { return {Both, Both}; }
// Used only where text (1 to 4) meets DATE, TIME or DATETIME (15 to 17). C(1,15) keeps arithmetic
// in CHAR but compares as DATE, so the text is parsed as a date for comparisons.
constexpr TCommonCell C(uint8_t Arithmetic, uint8_t Comparison) { return {Arithmetic, Comparison}; }
// An incompatible pair: bdtNone for both uses.
constexpr TCommonCell X = {0, 0};

// Rows and columns: base types 1 to 17 and 19 to 22. BLOB, BYTES and VARBYTES
// have no common type with anything, not even with themselves.
constexpr int CommonTableSize = 21;
// Maps base codes to table indexes. Codes 1 to 17 become 0 to 16, and 19 to 22 become 17 to 20,
// skipping BLOB (18). So bdtLogical 21 is index 19 and bdtCurrency 22 is index 20. Codes 0, 18,
// 23, 24 and anything larger give -1.
constexpr int CommonIndex(TBaseDataType T) {
  if (T >= bdtChar && T <= bdtDateTime) return T - 1;
  if (T >= bdtMemo && T <= bdtCurrency) return T - 2;
  return -1;
}

// clang-format off
constexpr TCommonCell CommonTable[CommonTableSize][CommonTableSize] = {
  //        1     2     3     4     5     6     7     8     9    10    11    12    13    14    15        16        17     19    20    21    22
  /* 1*/ {C(1), C(2), C(3), C(4), C(1), C(1), C(1), C(1), C(1), C(1), C(1), C(1), C(1), C(1), C(1,15), C(1,16), C(1,17), C(1), C(2), C(1), C(1)},
  /* 2*/ {C(2), C(2), C(2), C(4), C(2), C(2), C(2), C(2), C(2), C(2), C(2), C(2), C(2), C(2), C(2,15), C(2,16), C(2,17), C(2), C(2), C(2), C(2)},
  /* 3*/ {C(3), C(2), C(3), C(4), C(3), C(3), C(3), C(3), C(3), C(3), C(3), C(3), C(3), C(3), C(3,15), C(3,16), C(3,17), C(3), C(4), C(3), C(3)},
  /* 4*/ {C(4), C(4), C(4), C(4), C(4), C(4), C(4), C(4), C(4), C(4), C(4), C(4), C(4), C(4), C(4,15), C(4,16), C(4,17), C(4), C(4), C(4), C(4)},
  /* 5*/ {C(1), C(2), C(3), C(4), C(5), C(6), C(7), C(8), C(6), C(10),C(11),C(12),C(13),C(14),C(15),   C(16),   C(17),   X,    X,    C(5), C(22)},
  /* 6*/ {C(1), C(2), C(3), C(4), C(6), C(6), C(7), C(8), C(6), C(10),C(11),C(12),C(13),C(14),C(15),   C(16),   C(17),   X,    X,    C(6), C(22)},
  /* 7*/ {C(1), C(2), C(3), C(4), C(7), C(7), C(7), C(8), C(7), C(7), C(8), C(12),C(13),C(14),C(15),   C(16),   C(17),   X,    X,    C(7), C(22)},
  /* 8*/ {C(1), C(2), C(3), C(4), C(8), C(8), C(8), C(8), C(8), C(8), C(8), C(12),C(13),C(14),C(15),   C(16),   C(17),   X,    X,    C(8), C(22)},
  /* 9*/ {C(1), C(2), C(3), C(4), C(6), C(6), C(7), C(8), C(9), C(10),C(11),C(12),C(13),C(14),C(15),   C(16),   C(17),   X,    X,    C(9), C(22)},
  /*10*/ {C(1), C(2), C(3), C(4), C(7), C(7), C(7), C(8), C(10),C(10),C(11),C(12),C(13),C(14),C(15),   C(16),   C(17),   X,    X,    C(10),C(22)},
  /*11*/ {C(1), C(2), C(3), C(4), C(8), C(8), C(8), C(8), C(11),C(11),C(11),C(12),C(13),C(14),C(15),   C(16),   C(17),   X,    X,    C(11),C(22)},
  /*12*/ {C(1), C(2), C(3), C(4), C(12),C(12),C(12),C(12),C(12),C(12),C(12),C(12),C(13),C(14),C(15),   C(16),   C(17),   X,    X,    C(12),C(22)},
  /*13*/ {C(1), C(2), C(3), C(4), C(13),C(13),C(13),C(13),C(13),C(13),C(13),C(13),C(13),C(14),C(15),   C(16),   C(17),   X,    X,    C(13),C(22)},
  /*14*/ {C(1), C(2), C(3), C(4), C(14),C(14),C(14),C(14),C(14),C(14),C(14),C(14),C(14),C(14),C(15),   C(16),   C(17),   X,    X,    C(14),C(22)},
  /*15*/ {C(1,15),C(2,15),C(3,15),C(4,15),C(15),C(15),C(15),C(15),C(15),C(15),C(15),C(15),C(15),C(15),C(15),C(17),C(17),X,   X,    X,    X},
  /*16*/ {C(1,16),C(2,16),C(3,16),C(4,16),C(16),C(16),C(16),C(16),C(16),C(16),C(16),C(16),C(16),C(16),C(17),C(16),C(17),X,   X,    X,    X},
  /*17*/ {C(1,17),C(2,17),C(3,17),C(4,17),C(17),C(17),C(17),C(17),C(17),C(17),C(17),C(17),C(17),C(17),C(17),C(17),C(17),X,   X,    X,    X},
  /*19*/ {C(1), C(2), C(3), C(4), X,    X,    X,    X,    X,    X,    X,    X,    X,    X,    X,       X,       X,       C(1), C(2), X,    X},
  /*20*/ {C(2), C(2), C(4), C(4), X,    X,    X,    X,    X,    X,    X,    X,    X,    X,    X,       X,       X,       C(2), C(2), X,    X},
  /*21*/ {C(1), C(2), C(3), C(4), C(5), C(6), C(7), C(8), C(9), C(10),C(11),C(12),C(13),C(14),X,       X,       X,       X,    X,    C(21),X},
  /*22*/ {C(1), C(2), C(3), C(4), C(22),C(22),C(22),C(22),C(22),C(22),C(22),C(12),C(13),C(14),X,       X,       X,       X,    X,    X,    C(22)},
};
// clang-format on

}  // namespace

// For example, dtAutoInc 12 gives base 7 (INTEGER), dtGuid 36 gives base 1, so a GUID is stored as
// CHAR, and dtTimeStamp 28 gives 17. Every code from 1 to 36 has a row.
TBaseDataType GetBaseDataType(TDataType DataType) {
  const TVEVDataTypeRow* Row = FirstRow([&](const TVEVDataTypeRow& R) { return R.DataType == DataType; });
  return Row ? Row->BaseDataType : bdtNone;
}

// Picks the DataType of the first row with that base. For example, bdtWideChar 2 gives 3
// (WIDECHAR) and bdtString 3 gives 2 (STRING, which precedes VARCHAR).
TDataType GetDataTypeOfBase(TBaseDataType Base) {
  const TVEVDataTypeRow* Row = FirstRow([&](const TVEVDataTypeRow& R) { return R.BaseDataType == Base; });
  return Row ? Row->DataType : dtNone;
}

// Some field types have no row, for example ftCursor, ftADT and ftVariant; these throw, and the
// message shows the enum ordinal as a number. ftBCD gives 21 and ftOraClob gives 31. ftUnknown
// gives 28, because the TIMESTAMP row carries it.
TDataType GetDataTypeOfFieldType(TFieldType FieldType) {
  const TVEVDataTypeRow* Row = FirstRow([&](const TVEVDataTypeRow& R) { return R.FieldType == FieldType; });
  if (!Row)
    throw EVEVException(30289, "Unknown DataType: '%s'", {std::to_string(static_cast<int>(FieldType))});
  return Row->DataType;
}

// Takes the first row, so dtFloat 21 gives ftFloat, not ftBCD. dtTimeStamp 28 gives ftUnknown, the
// same value as the no-row result.
TFieldType GetFieldTypeOfDataType(TDataType DataType) {
  const TVEVDataTypeRow* Row = FirstRow([&](const TVEVDataTypeRow& R) { return R.DataType == DataType; });
  return Row ? Row->FieldType : ftUnknown;
}

// Code 0 answers without a scan. Repeated names share a code, so dtFloat gives "FLOAT" and dtBlob
// gives "BLOB".
std::string_view GetDataTypeName(TDataType DataType) {
  if (DataType == dtNone) return UnknownName;
  const TVEVDataTypeRow* Row = FirstRow([&](const TVEVDataTypeRow& R) { return R.DataType == DataType; });
  return Row ? Row->Name : UnknownName;
}

// Base types have no names of their own; each borrows the name of the first row with that base.
// bdtSingle gives "SINGLE", bdtLogical gives "LOGICAL" and bdtChar gives "CHAR", since that row
// precedes GUID. Error messages use these names.
std::string_view GetBaseDataTypeName(TBaseDataType Base) {
  if (Base == bdtNone) return UnknownName;
  const TVEVDataTypeRow* Row = FirstRow([&](const TVEVDataTypeRow& R) { return R.BaseDataType == Base; });
  return Row ? Row->Name : UnknownName;
}

// Only text and byte types use DeclaredSize. Fixed types ignore it, so the conversions pass 0 to
// get a type's fixed width.
int32_t GetBaseDataTypeSize(TBaseDataType Base, int32_t DeclaredSize) {
  switch (Base) {
    case bdtChar:
    case bdtString:
    case bdtBytes:
    case bdtVarBytes:
      // Adds one byte for the terminator: a STRING declared with 10 characters takes 11 bytes.
      return DeclaredSize + 1;
    case bdtWideChar:
    case bdtWideString:
      // Adds one unit for the terminator and uses two bytes per unit: a WIDESTRING of 10
      // characters takes (10 + 1) * 2 = 22 bytes.
      return (DeclaredSize + 1) * 2;
    case bdtShortInt:
    case bdtByte:
      return 1;
    case bdtSmallInt:
    case bdtWord:
    case bdtLogical:
      return 2;
    case bdtInteger:
    case bdtCardinal:
    case bdtSingle:
    case bdtDate:
    case bdtTime:
      return 4;
    case bdtLargeInt:
    case bdtFloat:
    case bdtDateTime:
    case bdtCurrency:
      return 8;
    case bdtExtended:
    case bdtBlob:
    case bdtMemo:
    case bdtWideMemo:
      // The blob types take 10 bytes in the record whatever their declared size.
      return 10;
    default:
      // Codes 0 and above 24 land here. Their name comes out as "Unknown".
      throw EVEVException(30050, "Unknown DataType: '%s'", {GetBaseDataTypeName(Base)});
  }
}

// Row comes from Left and column from Right. SINGLE with CURRENCY gives CURRENCY (22), but
// CURRENCY with SINGLE gives SINGLE (12). CHAR with DATE gives CHAR for arithmetic and DATE for
// comparison.
TBaseDataType GetCommonBaseType(TBaseDataType Left, TBaseDataType Right, bool Comparison) {
  const int Row = CommonIndex(Left);
  const int Column = CommonIndex(Right);
  // BLOB, BYTES, VARBYTES and 0 are rejected before the table is indexed.
  if (Row < 0 || Column < 0) return bdtNone;
  const TCommonCell& Cell = CommonTable[Row][Column];
  return Comparison ? Cell.Comparison : Cell.Arithmetic;
}

// Keeps the operand's own DataType when its base already is the common one, so finer kinds
// survive. dtAutoInc (base 7) with dtSmallInt (base 6) gives common base 7, so the result is 12.
// dtShortInt (base 5) with dtByte (base 9) gives base 6, which neither side has, so the result is
// GetDataTypeOfBase(6) = 6.
TDataType GetCommonDataType(TDataType Left, TDataType Right, bool Comparison) {
  const TBaseDataType Common = GetCommonBaseType(GetBaseDataType(Left), GetBaseDataType(Right), Comparison);
  if (Common == bdtNone) return dtNone;
  if (GetBaseDataType(Left) == Common) return Left;
  if (GetBaseDataType(Right) == Common) return Right;
  return GetDataTypeOfBase(Common);
}

}  // namespace vev
