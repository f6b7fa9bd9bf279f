// The engine field of each dBase field type, distinct names, and numbers that their engine field cannot hold.
#include "app/legacy/dbase_field_mapping.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/legacy/legacy_errors.h"
#include "app/legacy/legacy_test_support.h"
#include "support/error_code.h"

namespace vev {
namespace {

TEST(DbaseFieldMapping, EachDbaseTypeHasItsEngineType) {
  struct TCase {
    TDbfFieldType Type;
    uint8_t Length;
    uint8_t Decimals;
    TDataType Expected;
    int32_t Size;
  };
  // Numeric fields with no decimals map by length: up to 9 digits give an integer, 10 to 18 give a
  // large integer, and 19 or more give a float. Any decimals give a float. Only Character fields
  // carry their length as Size; every other case expects 0.
  const TCase Cases[] = {
      {TDbfFieldType::Character, 254, 0, dtString, 254},
      {TDbfFieldType::Numeric, 9, 0, dtInteger, 0},
      {TDbfFieldType::Numeric, 10, 0, dtLargeInt, 0},  // 9999999999 does not fit 32 bits
      {TDbfFieldType::Numeric, 18, 0, dtLargeInt, 0},
      {TDbfFieldType::Numeric, 19, 0, dtFloat, 0},
      {TDbfFieldType::Numeric, 5, 2, dtFloat, 0},
      {TDbfFieldType::Float, 8, 0, dtFloat, 0},
      {TDbfFieldType::Logical, 1, 0, dtLogical, 0},
      {TDbfFieldType::Date, 8, 0, dtDate, 0},
      {TDbfFieldType::Memo, 10, 0, dtMemo, 0},
      {TDbfFieldType::Double, 8, 0, dtFloat, 0},
      {TDbfFieldType::Long, 4, 0, dtInteger, 0},
      {TDbfFieldType::AutoIncrement, 4, 0, dtAutoInc, 0},
      {TDbfFieldType::Timestamp, 8, 0, dtDateTime, 0},
      {TDbfFieldType::Binary, 10, 0, dtBlob, 0},
      {TDbfFieldType::General, 10, 0, dtGraphic, 0},
  };
  for (const TCase& C : Cases) {
    // The trace starts with the enum's value taken as a character, then the length and the
    // decimals, so a failing row can be told apart.
    SCOPED_TRACE(std::string(1, static_cast<char>(C.Type)) + std::to_string(C.Length) + "," +
                 std::to_string(C.Decimals));
    const TDbfEngineField Field = MapDbfField({"X", C.Type, C.Length, C.Decimals, 1}, "X");
    EXPECT_EQ(Field.DataType, C.Expected);
    EXPECT_EQ(Field.Size, C.Size);
  }
}

TEST(DbaseFieldMapping, NamesAreMadeDistinctWithoutRegardToCase) {
  // There are four fields, and three of them have the same name.
  TDbfFile File(test::DbaseFixture("repeated_names.dbf"));  // NAAM, NAAM, NAAM_2, NAAM
  std::vector<std::string> Names;
  for (const TDbfEngineField& Field : MapDbfFields(File)) Names.push_back(Field.Name);
  // The first NAAM is kept. The later duplicates get the lowest free suffix. NAAM_2 is skipped
  // because the file already has it, so the duplicates become NAAM_3 and NAAM_4.
  EXPECT_EQ(Names, (std::vector<std::string>{"NAAM", "NAAM_3", "NAAM_2", "NAAM_4"}));
}

TEST(DbaseFieldMapping, WholeNumbersMustFitTheirField) {
  const TDbfFile File(test::DbaseFixture("db3_people.dbf"));  // field 2: AANTAL N(5,0)
  const TDbfEngineField Integer{"AANTAL", dtInteger, 0}, Large{"AANTAL", dtLargeInt, 0};
  // This builds a numeric value as the reader gives it: the stored digits as Text and their parsed
  // double as Number.
  auto Number = [](std::string Text, double Value) {
    TDbfValue V;
    V.Kind = TDbfValueKind::Number;
    V.Text = std::move(Text);
    V.Number = Value;
    return V;
  };
  TVEVVariant Value;
  // The large integer is taken from the text. The double cannot hold all 18 digits exactly, so
  // converting it would change the last digits.
  SetEngineValue(File, 0, 2, Large, Number("-123456789012345678", -1.2345678901234568e17), Value);
  EXPECT_EQ(Value.AsLargeInt(), -123456789012345678);  // the digits, not the rounded double
  // "3.00" has a zero fraction, so it is accepted as the whole number 3.
  SetEngineValue(File, 0, 2, Integer, Number("3.00", 3), Value);
  EXPECT_EQ(Value.AsInteger(), 3);
  // With no digit text the conversion falls back to the double.
  SetEngineValue(File, 0, 2, Integer, Number("", -7), Value);  // a level 7 long has no digits
  EXPECT_EQ(Value.AsInteger(), -7);
  // A fraction does not fit an INTEGER. The message names the value, the field, the record counted
  // from 1 (index 0 is "record 1"), the file and the type.
  test::ExpectError(legacy_error::ValueDoesNotFit,
                    "Value 1.5 of field 'AANTAL' of record 1 of file '" + File.FileName() +
                        "' does not fit the field's type INTEGER",
                    [&] { SetEngineValue(File, 0, 2, Integer, Number("1.5", 1.5), Value); });
  // 2147483648 is one more than the largest 32-bit signed integer, so it is refused in the same
  // way.
  test::ExpectError(legacy_error::ValueDoesNotFit, "Value 2147483648 ",
                    [&] { SetEngineValue(File, 0, 2, Integer, Number("2147483648", 2147483648.0), Value); });
  TDbfValue Infinite = Number("", std::numeric_limits<double>::infinity());
  // In a float field an infinite number is not an error. It becomes a null value.
  SetEngineValue(File, 0, 2, {"F", dtFloat, 0}, Infinite, Value);
  EXPECT_TRUE(Value.IsNull());
}

}  // namespace
}  // namespace vev
