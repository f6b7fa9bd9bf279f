// Field defaults such as NOW are evaluated when a record is prepared, through the parser installed at start-up.
#include "engine/expr/expression_defaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/expr/expr_date_function.h"
#include "engine/table/field_manager.h"
#include "engine/table/record_layout.h"
#include "support/error_code.h"

namespace vev::test {
namespace {

// Appends a field with the given type and size and stores Default as a string-typed default value.
// Whether that text counts as an expression is decided when the default is set, and the test
// checks it through DefaultExpression. Size is 0 for the date and time fields; the text fields
// pass 40 and 20.
TVEVFieldDef& AddDefaulted(TVEVFieldDefs& Defs, const std::string& Name, TDataType Type, const std::string& Default,
                           int32_t Size = 0) {
  TVEVFieldDef& Field = Defs.InternalAddCreated();
  Field.SetName(Name);
  Field.SetDataType(Type, Size);
  TVEVVariant Value(bdtString);
  Value.SetAsString(Default);
  Field.SetDefaultValue(Value);
  return Field;
}

// Wraps the bytes at the field's MemoryOffset and MemorySize as a variant of its base type, then
// reads them as a date-time double. The offsets are only valid after CalculateOffsets has run.
double FieldAsDateTime(const TVEVFieldDef& Field, const std::vector<uint8_t>& Record) {
  TVEVVariant Value;
  Value.SetRawData(&Record[Field.MemoryOffset], Field.MemorySize, Field.BaseDataType, true);
  return Value.AsDateTime();
}

TEST(ExpressionDefaults, CurrentTimeWordsAreEvaluatedWhenARecordIsPrepared) {
  // No installation here: the start-up object has installed the parser.
  TVEVBaseFieldManager Manager(nullptr);
  AddDefaulted(Manager.FieldDefs, "STAMP", dtDateTime, "NOW");
  AddDefaulted(Manager.FieldDefs, "DAY", dtDate, "'current_date'");
  AddDefaulted(Manager.FieldDefs, "CLOCK", dtTime, "CURRENT_TIME");
  AddDefaulted(Manager.FieldDefs, "TEXT", dtString, "SYSDATE", 40);
  // The text contains a current-time word but is not one as a whole, so it stays a plain text
  // default.
  AddDefaulted(Manager.FieldDefs, "PLAIN", dtString, "now and then", 20);
  // The first four defaults get a parsed expression, including the quoted 'current_date' and
  // SYSDATE on a text field.
  for (int32_t I = 0; I < 4; ++I) ASSERT_NE(Manager.FieldDefs.Item(I).DefaultExpression(), nullptr) << I;
  EXPECT_EQ(Manager.FieldDefs.Item(4).DefaultExpression(), nullptr);
  // Offsets must exist before MemoryRecordSize sizes the buffer and before ApplyDefaults writes
  // into it.
  Manager.CalculateOffsets();

  std::vector<uint8_t> Record(Manager.FieldDefs.MemoryRecordSize());
  ClearRecordBuffer(Manager.FieldDefs, Record.data());
  // Before and After bracket ApplyDefaults, so the NOW value must fall between them.
  const double Before = CurrentDateTime();
  Manager.ApplyDefaults(Record.data());
  const double After = CurrentDateTime();

  // Date-times are doubles counting days, so one second is 1/86400. The STAMP bounds allow a
  // millisecond of slack on each side.
  const double OneSecond = 1.0 / 86400;
  const double Stamp = FieldAsDateTime(Manager.FieldDefs.Item(0), Record);
  EXPECT_GE(Stamp, Before - OneSecond / 1000);
  EXPECT_LE(Stamp, After + OneSecond / 1000);
  // The date field holds only the whole-day part of Before, so a run that crosses midnight would
  // fail here.
  EXPECT_EQ(FieldAsDateTime(Manager.FieldDefs.Item(1), Record), std::floor(Before));
  const double Clock = FieldAsDateTime(Manager.FieldDefs.Item(2), Record);
  // The time field holds only the fraction of the day, and is compared with a two-second
  // tolerance.
  EXPECT_NEAR(Clock, Before - std::floor(Before), 2 * OneSecond);
  // All five fields, the plain text one included, are non-null once defaults are applied.
  for (int32_t I = 0; I < 5; ++I) EXPECT_FALSE(IsFieldNull(Record.data(), I)) << I;
}

}  // namespace
}  // namespace vev::test
