// The type table lookups, widths and the common-type table.
#include <gtest/gtest.h>

#include "engine/value/data_types.h"
#include "support/error_code.h"

namespace vev {
namespace {

using enum TFieldType;

TEST(DataTypes, CanonicalNamesAreTheFirstRowOfEachCode) {
  // Names are indexed by type code minus one, so code 1 is CHAR and code 36 is GUID.
  const char* DataTypeNames[] = {"CHAR", "STRING", "WIDECHAR", "WIDESTRING", "SHORTINT", "SMALLINT", "INTEGER",
                                 "LARGEINT", "BYTE", "WORD", "CARDINAL", "AUTOINC", "AUTOINCSHORTINT",
                                 "AUTOINCSMALLINT", "AUTOINCINTEGER", "AUTOINCLARGEINT", "AUTOINCBYTE",
                                 "AUTOINCWORD", "AUTOINCCARDINAL", "SINGLE", "FLOAT", "EXTENDED", "LOGICAL",
                                 "CURRENCY", "DATE", "TIME", "DATETIME", "TIMESTAMP", "BYTES", "VARBYTES", "BLOB",
                                 "GRAPHIC", "MEMO", "FORMATTEDMEMO", "WIDEMEMO", "GUID"};
  // For each code from 1 to 36, GetDataTypeName must return the first of the names that share that
  // code.
  for (int Code = 1; Code <= 36; ++Code) EXPECT_EQ(GetDataTypeName(Code), DataTypeNames[Code - 1]) << Code;
  // Base codes follow their own order from 1 to 24: WIDECHAR is second here but third in the
  // data-type list above.
  const char* BaseNames[] = {"CHAR", "WIDECHAR", "STRING", "WIDESTRING", "SHORTINT", "SMALLINT", "INTEGER",
                             "LARGEINT", "BYTE", "WORD", "CARDINAL", "SINGLE", "FLOAT", "EXTENDED", "DATE", "TIME",
                             "DATETIME", "BLOB", "MEMO", "WIDEMEMO", "LOGICAL", "CURRENCY", "BYTES", "VARBYTES"};
  for (int Code = 1; Code <= 24; ++Code) EXPECT_EQ(GetBaseDataTypeName(Code), BaseNames[Code - 1]) << Code;
  // Codes 0 and 37 lie just outside the range and give Unknown, as does base code 25.
  EXPECT_EQ(GetDataTypeName(0), "Unknown");
  EXPECT_EQ(GetDataTypeName(37), "Unknown");
  EXPECT_EQ(GetBaseDataTypeName(25), "Unknown");
}

TEST(DataTypes, LookupsTakeTheFirstMatchingRow) {
  // AUTOINC shares its base with INTEGER, TIMESTAMP with DATETIME, and GUID is stored as CHAR.
  // Codes outside 1 to 36 have no base.
  EXPECT_EQ(GetBaseDataType(dtAutoInc), bdtInteger);
  EXPECT_EQ(GetBaseDataType(dtGuid), bdtChar);
  EXPECT_EQ(GetBaseDataType(dtTimeStamp), bdtDateTime);
  EXPECT_EQ(GetBaseDataType(0), bdtNone);
  EXPECT_EQ(GetBaseDataType(37), bdtNone);
  // Going back from a base picks the first data type with that base. So bdtInteger gives INTEGER,
  // not AUTOINC, and bdtChar gives CHAR, not GUID.
  EXPECT_EQ(GetDataTypeOfBase(bdtInteger), dtInteger);
  EXPECT_EQ(GetDataTypeOfBase(bdtChar), dtChar);
  EXPECT_EQ(GetDataTypeOfBase(bdtShortInt), dtShortInt);
  EXPECT_EQ(GetDataTypeOfBase(bdtDateTime), dtDateTime);
  EXPECT_EQ(GetDataTypeOfBase(bdtWideMemo), dtWideMemo);
  EXPECT_EQ(GetDataTypeOfBase(25), dtNone);
  // WIDEMEMO maps to the blob field type. TIMESTAMP has no field type, and code 40 is out of
  // range; both give ftUnknown.
  EXPECT_EQ(GetFieldTypeOfDataType(dtWideMemo), ftBlob);
  EXPECT_EQ(GetFieldTypeOfDataType(dtAutoIncLargeInt), ftLargeint);
  EXPECT_EQ(GetFieldTypeOfDataType(dtTimeStamp), ftUnknown);
  EXPECT_EQ(GetFieldTypeOfDataType(40), ftUnknown);

  // Several field types collapse onto one data type. BCD reads as FLOAT; the OLE, typed-binary and
  // ftOraClob kinds read as BLOB; fixed char reads as CHAR; and ftUnknown maps to TIMESTAMP.
  const std::pair<TFieldType, TDataType> FieldTypes[] = {
      {ftWideString, dtWideChar}, {ftWord, dtWord},       {ftFloat, dtFloat},    {ftBCD, dtFloat},
      {ftUnknown, dtTimeStamp},   {ftParadoxOle, dtBlob}, {ftDBaseOle, dtBlob},  {ftTypedBinary, dtBlob},
      {ftOraClob, dtBlob},        {ftSmallint, dtSmallInt}, {ftAutoInc, dtAutoInc}, {ftGuid, dtGuid},
      {ftFixedChar, dtChar},      {ftFmtMemo, dtFormattedMemo}};
  for (auto [FieldType, Expected] : FieldTypes)
    EXPECT_EQ(GetDataTypeOfFieldType(FieldType), Expected) << static_cast<int>(FieldType);
}

TEST(DataTypes, FieldTypeWithoutRowIsRefusedByOrdinal) {
  // The ordinals are pinned because the message below quotes the field type's number, not a name.
  EXPECT_EQ(static_cast<int>(ftCursor), 22);
  EXPECT_EQ(static_cast<int>(ftFMTBcd), 37);
  // ftCursor has no row in the table, so the lookup throws with its ordinal 22 in the message.
  EXPECT_EQ(test::ErrorMessageOf([] { GetDataTypeOfFieldType(ftCursor); }),
            "Unknown DataType: '22' - Native error: 30289");
}

TEST(DataTypes, WidthsFollowTheDeclaredSize) {
  struct TCase {
    TBaseDataType Type;
    int32_t Declared;
    int32_t Width;
  };
  // Fixed-size types ignore the declared size. CHAR, STRING, BYTES and VARBYTES add one byte (10
  // gives 11). Wide text adds one character and doubles (10 gives 22, 0 gives 2). BLOB and
  // WIDEMEMO take 10.
  const TCase Cases[] = {{bdtChar, 10, 11},     {bdtString, 20, 21},  {bdtWideChar, 10, 22}, {bdtWideString, 0, 2},
                         {bdtShortInt, 0, 1},   {bdtSmallInt, 0, 2},  {bdtInteger, 0, 4},    {bdtLargeInt, 0, 8},
                         {bdtCardinal, 0, 4},   {bdtExtended, 0, 10}, {bdtDateTime, 0, 8},   {bdtBlob, 0, 10},
                         {bdtWideMemo, 0, 10},  {bdtLogical, 0, 2},   {bdtCurrency, 0, 8},   {bdtBytes, 16, 17},
                         {bdtVarBytes, 16, 17}, {bdtSingle, 0, 4},    {bdtTime, 0, 4}};
  for (const TCase& Case : Cases)
    EXPECT_EQ(GetBaseDataTypeSize(Case.Type, Case.Declared), Case.Width) << static_cast<int>(Case.Type);
  // Base code 25 is out of range, so the message calls it Unknown.
  EXPECT_EQ(test::ErrorMessageOf([] { GetBaseDataTypeSize(25, 1); }),
            "Unknown DataType: 'Unknown' - Native error: 30050");
}

TEST(DataTypes, CommonBaseTypeIsLeftFirstAndSplitsTextMeetingDates) {
  struct TCase {
    TBaseDataType Left, Right;
    TBaseDataType Arithmetic, Comparison;
  };
  // The third argument of GetCommonBaseType selects comparison rules. The two columns differ only
  // where text meets a date, time or date-time: arithmetic keeps the text type, while comparison
  // takes the date type.
  const TCase Cases[] = {
      {bdtShortInt, bdtWord, bdtWord, bdtWord},          // asymmetric pair ...
      {bdtWord, bdtShortInt, bdtInteger, bdtInteger},    // ... the other way round
      {bdtFloat, bdtCurrency, bdtCurrency, bdtCurrency}, // a real with CURRENCY ...
      {bdtCurrency, bdtFloat, bdtFloat, bdtFloat},       // ... and CURRENCY with a real
      {bdtString, bdtDate, bdtString, bdtDate},
      {bdtDateTime, bdtWideString, bdtWideString, bdtDateTime},
      {bdtTime, bdtChar, bdtChar, bdtTime},
      {bdtString, bdtWideMemo, bdtWideString, bdtWideString},
      {bdtChar, bdtWideMemo, bdtWideChar, bdtWideChar},
      {bdtMemo, bdtMemo, bdtChar, bdtChar},
      {bdtWideMemo, bdtString, bdtWideString, bdtWideString},
      {bdtInteger, bdtCardinal, bdtLargeInt, bdtLargeInt},
      {bdtByte, bdtShortInt, bdtSmallInt, bdtSmallInt},
      {bdtDate, bdtTime, bdtDateTime, bdtDateTime},
      {bdtTime, bdtTime, bdtTime, bdtTime},
      {bdtLogical, bdtInteger, bdtInteger, bdtInteger},
      {bdtInteger, bdtLogical, bdtInteger, bdtInteger},
      {bdtLogical, bdtDate, bdtNone, bdtNone},
      {bdtCurrency, bdtDate, bdtNone, bdtNone},
      {bdtMemo, bdtInteger, bdtNone, bdtNone},
      {bdtBlob, bdtBlob, bdtNone, bdtNone},
      {bdtBytes, bdtString, bdtNone, bdtNone},
      {bdtString, bdtVarBytes, bdtNone, bdtNone},
      {bdtNone, bdtInteger, bdtNone, bdtNone},
  };
  for (const TCase& Case : Cases) {
    // The trace names the failing pair by its codes, since the loop gives no other sign of which
    // row failed.
    SCOPED_TRACE(testing::Message() << int(Case.Left) << " with " << int(Case.Right));
    // Argument order matters: ShortInt with Word gives WORD, but Word with ShortInt gives INTEGER.
    // MEMO with MEMO meets as CHAR. Blobs, bytes, logical or currency with a date, and anything
    // with bdtNone give bdtNone.
    EXPECT_EQ(GetCommonBaseType(Case.Left, Case.Right, false), Case.Arithmetic);
    EXPECT_EQ(GetCommonBaseType(Case.Left, Case.Right, true), Case.Comparison);
  }
}

TEST(DataTypes, CommonDataTypePrefersTheOperandsOwnTypes) {
  EXPECT_EQ(GetCommonDataType(dtAutoInc, dtSmallInt, false), dtAutoInc);  // base INTEGER is the left's
  EXPECT_EQ(GetCommonDataType(dtSmallInt, dtAutoInc, false), dtAutoInc);  // ... or the right's
  EXPECT_EQ(GetCommonDataType(dtWord, dtShortInt, false), dtInteger);     // neither: canonical of the base
  // GUID's base is CHAR. For comparison, CHAR with DATE becomes DATE, whose own type is dtDate.
  // For arithmetic the base stays CHAR, so the left operand's GUID is kept.
  EXPECT_EQ(GetCommonDataType(dtGuid, dtDate, true), dtDate);
  EXPECT_EQ(GetCommonDataType(dtGuid, dtDate, false), dtGuid);
  // Without a common base there is no common data type.
  EXPECT_EQ(GetCommonDataType(dtBlob, dtBlob, true), dtNone);
}

TEST(DataTypes, GroupsCoverTheirCodes) {
  // Spot checks of the group predicates: CURRENCY counts as numeric, GUID as text-like while MEMO
  // does not, and GRAPHIC as a blob.
  EXPECT_TRUE(IsNumericBaseType(bdtCurrency));
  EXPECT_FALSE(IsNumericBaseType(bdtDate));
  EXPECT_TRUE(IsTextLikeDataType(dtGuid));
  EXPECT_FALSE(IsTextLikeDataType(dtMemo));
  EXPECT_TRUE(IsBlobDataType(dtGraphic));
  EXPECT_TRUE(IsAutoIncDataType(dtAutoIncCardinal));
  EXPECT_FALSE(IsAutoIncDataType(dtSingle));
  EXPECT_TRUE(IsByteArrayDataType(dtVarBytes));
}

}  // namespace
}  // namespace vev
