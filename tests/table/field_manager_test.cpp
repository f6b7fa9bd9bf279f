// Tests for the field manager: default values, autoincrement counters and the session's last values.
#include "engine/table/field_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "engine/meta/default_expression.h"
#include "support/error_code.h"
#include "table/table_test_support.h"

namespace vev::test {
namespace {

// Reads a native-order 32-bit integer. memcpy is used because record offsets such as 1 are not
// aligned for a direct load.
int32_t ReadI32(const uint8_t* Data) {
  int32_t Value;
  std::memcpy(&Value, Data, 4);
  return Value;
}

// Returns Value itself, so a string default can be set and passed to SetDefaultValue in one
// expression.
TVEVVariant& WithText(TVEVVariant& Value, const std::string& Text) {
  Value.SetAsString(Text);
  return Value;
}

TEST(FieldManager, ApplyDefaultsFillsOnlyFieldsWithADefault) {
  TVEVBaseFieldManager Manager(nullptr);
  TVEVVariant Text(bdtString), Seven(bdtInteger), Note(bdtString);
  AddField(Manager.FieldDefs, "NAME", dtString, 10).SetDefaultValue(WithText(Text, "abc"));
  Seven.SetAsInteger(7);
  AddField(Manager.FieldDefs, "AGE", dtSmallInt).SetDefaultValue(Seven);  // an INTEGER default, converted
  AddField(Manager.FieldDefs, "CITY", dtString, 10);
  AddField(Manager.FieldDefs, "NOTE", dtMemo).SetDefaultValue(WithText(Note, "memo"));  // BLOBs keep none
  // CalculateOffsets fills in the field offsets and the record size that the buffer below is sized
  // from.
  Manager.CalculateOffsets();

  std::vector<uint8_t> Record(Manager.FieldDefs.MemoryRecordSize());
  // A cleared buffer has every field null, as the loop checks. This shows that ApplyDefaults
  // clears the null bit only where a default exists.
  ClearRecordBuffer(Manager.FieldDefs, Record.data());
  for (int32_t I = 0; I < 4; ++I) EXPECT_TRUE(IsFieldNull(Record.data(), I));
  Manager.ApplyDefaults(Record.data());

  EXPECT_FALSE(IsFieldNull(Record.data(), 0));
  EXPECT_FALSE(IsFieldNull(Record.data(), 1));
  EXPECT_TRUE(IsFieldNull(Record.data(), 2));
  EXPECT_TRUE(IsFieldNull(Record.data(), 3));
  // The string field holds the default text followed by its terminating zero.
  EXPECT_STREQ(reinterpret_cast<const char*>(&Record[Manager.FieldDefs.Item(0).MemoryOffset]), "abc");
  const uint8_t* Age = &Record[Manager.FieldDefs.Item(1).MemoryOffset];
  // Bytes 7 then 0 are the little-endian form of the SMALLINT 7.
  EXPECT_EQ(Age[0], 7);
  EXPECT_EQ(Age[1], 0);
  // The SMALLINT's neighbour is untouched by the wider INTEGER default.
  EXPECT_EQ(Record[Manager.FieldDefs.Item(2).MemoryOffset], 0);
}

TEST(FieldManager, ADefaultLongerThanItsFieldIsRefused) {
  TVEVBaseFieldManager Manager(nullptr);
  TVEVVariant Text(bdtString);
  // CODE holds 3 characters, but its default has 8.
  AddField(Manager.FieldDefs, "CODE", dtString, 3).SetDefaultValue(WithText(Text, "abcdefgh"));
  AddField(Manager.FieldDefs, "NEXT", dtInteger);
  Manager.CalculateOffsets();
  std::vector<uint8_t> Record(Manager.FieldDefs.MemoryRecordSize());
  ClearRecordBuffer(Manager.FieldDefs, Record.data());
  // The overflow raises error 20056 instead of writing past CODE's bytes.
  EXPECT_EQ(ErrorMessageOf([&] { Manager.ApplyDefaults(Record.data()); }),
            "Buffer size exceeded - Native error: 20056");
  // NEXT is placed after CODE and still reads zero, so nothing spilled into it.
  EXPECT_EQ(ReadI32(&Record[Manager.FieldDefs.Item(1).MemoryOffset]), 0);
}

// An expression whose every evaluation gives the same date-time, so the stored value can be
// checked exactly.
class TFixedTime : public TVEVDefaultExpression {
 public:
  void Evaluate(TVEVVariant& Result) const override {
    Result.Clear(bdtDateTime);
    Result.SetAsDateTime(45000.5);
  }
};

TEST(FieldManager, AnExpressionDefaultIsEvaluatedForEachRecord) {
  const TVEVDefaultExpressionParser Installed = GetDefaultExpressionParser();
  // The parser is swapped in only while the default is set. The text NOW is parsed at that moment,
  // and the field keeps the returned expression, which ApplyDefaults evaluates later.
  SetDefaultExpressionParser([](const std::string&) -> std::unique_ptr<TVEVDefaultExpression> {
    return std::make_unique<TFixedTime>();
  });
  TVEVBaseFieldManager Manager(nullptr);
  TVEVVariant Word(bdtString);
  AddField(Manager.FieldDefs, "STAMP", dtDateTime).SetDefaultValue(WithText(Word, "NOW"));
  // Restoring the installed parser keeps later tests from using this one.
  SetDefaultExpressionParser(Installed);
  Manager.CalculateOffsets();

  std::vector<uint8_t> Record(Manager.FieldDefs.MemoryRecordSize());
  ClearRecordBuffer(Manager.FieldDefs, Record.data());
  Manager.ApplyDefaults(Record.data());
  ASSERT_FALSE(IsFieldNull(Record.data(), 0));
  TVEVVariant Stamp(bdtDateTime);
  // Field 0 starts at offset 1, right after the one-byte null bitmap.
  Stamp.SetRawData(&Record[1], Manager.FieldDefs.Item(0).MemorySize, bdtDateTime, true);
  EXPECT_DOUBLE_EQ(Stamp.AsDateTime(), 45000.5);
}

// One autoincrement INTEGER field with the given settings, counters reset.
void MakeCounter(TVEVBaseFieldManager& Manager, int64_t Increment, int64_t Max, uint8_t Cycled, int64_t Min) {
  TVEVFieldDef& Field = AddField(Manager.FieldDefs, "ID", dtAutoIncInteger);
  Field.AutoincIncrement = Increment;
  Field.AutoincMaxValue = Max;
  Field.AutoincCycled = Cycled;
  Field.AutoincMinValue = Min;
  Manager.CalculateOffsets();
  // Resetting after the layout gives one counter per field, each set to its initial value.
  Manager.ResetAutoincValues();
}

TEST(FieldManager, AutoincrementStepsStopsOrCyclesAtTheMaximum) {
  struct TCase {
    uint8_t Cycled;
    std::vector<int64_t> Values;  // -1: the call fails
  };
  // With increment 5, maximum 12 and minimum 1, counting from 0 gives 5, then 10; the next step,
  // 15, passes 12. An uncycled counter then fails and keeps failing. A cycled counter restarts at
  // the minimum 1 and goes on with 6 and 11, then returns to 1.
  const TCase Cases[] = {{0, {5, 10, -1, -1}}, {1, {5, 10, 1, 6, 11, 1}}};
  for (const TCase& Case : Cases) {
    TVEVBaseFieldManager Manager(nullptr);
    MakeCounter(Manager, 5, 12, Case.Cycled, 1);
    for (int64_t Expected : Case.Values) {
      if (Expected == -1)
        EXPECT_EQ(ErrorMessageOf([&] { Manager.NextAutoincValue(0); }),
                  "Autoinc max value exceeded for field 'ID' - Native error: 20160");
      else
        EXPECT_EQ(Manager.NextAutoincValue(0), Expected) << "cycled " << int(Case.Cycled);
    }
  }
}

TEST(FieldManager, AutoincrementEdges) {
  TVEVBaseFieldManager Zero(nullptr);
  MakeCounter(Zero, 0, 0, 0, 0);  // increment 0 counts as 1, max 0 is no limit
  EXPECT_EQ(Zero.NextAutoincValue(0), 1);
  EXPECT_EQ(Zero.NextAutoincValue(0), 2);

  // A counter at the top of the 64-bit range is past the maximum, not wrapped.
  TVEVBaseFieldManager Top(nullptr);
  MakeCounter(Top, 1, 0, 0, 0);
  Top.AutoincValues[0] = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(ErrorCodeOf([&] { Top.NextAutoincValue(0); }), 20160);
  // The failed call leaves the counter at its old value.
  EXPECT_EQ(Top.AutoincValues[0], std::numeric_limits<int64_t>::max());

  // There is no field 1, so the call fails with 30402 before it reaches any counter.
  EXPECT_EQ(ErrorCodeOf([&] { Top.NextAutoincValue(1); }), 30402);
  Top.AutoincValues.clear();  // a counters block shorter than the field list
  EXPECT_EQ(ErrorCodeOf([&] { Top.NextAutoincValue(0); }), 30403);
}

TEST(FieldManager, ResetGivesInitialValuesToAutoincrementFieldsOnly) {
  TVEVBaseFieldManager Manager(nullptr);
  // A has an initial value but is not an autoincrement field, so its counter stays 0.
  AddField(Manager.FieldDefs, "A", dtInteger).AutoincInitialValue = 40;
  AddField(Manager.FieldDefs, "B", dtAutoInc).AutoincInitialValue = 40;
  Manager.ResetAutoincValues();
  EXPECT_EQ(Manager.AutoincValues, (std::vector<int64_t>{0, 40}));
  // The next value steps one past the initial value 40.
  EXPECT_EQ(Manager.NextAutoincValue(1), 41);

  // The block has room for two counters. Offset is advanced by whatever is written or read, so it
  // must be reset to 0 before loading.
  std::vector<uint8_t> Block(AutoincCountersSize(2));
  int64_t Offset = 0;
  Manager.SaveAutoincValues(Block, Offset);
  // The reset puts B back to 40, so reading 41 below proves the load worked.
  Manager.ResetAutoincValues();
  Offset = 0;
  Manager.LoadAutoincValues(Block, Offset);
  EXPECT_EQ(Offset, AutoincCountersSize(2));
  EXPECT_EQ(Manager.AutoincValues, (std::vector<int64_t>{0, 41}));
}

// A BLOB field with block size 0 makes the question fail with error 10421 instead of answering it.
TEST(FieldManager, HasBlobFieldsNeedsABlockSize) {
  TVEVBaseFieldManager Manager(nullptr);
  AddField(Manager.FieldDefs, "A", dtInteger);
  EXPECT_FALSE(Manager.HasBlobFields());
  AddField(Manager.FieldDefs, "NOTE", dtMemo).BlobBlockSize = 0;
  EXPECT_EQ(ErrorMessageOf([&] { Manager.HasBlobFields(); }),
            "BLOB block size should be > 0 for field NOTE - Native error: 10421");
  Manager.FieldDefs.Item(1).BlobBlockSize = 4096;
  EXPECT_TRUE(Manager.HasBlobFields());
}

class AutoincTable : public ::testing::Test {
 protected:
  // Field 0 is the INTEGER counter at offset 1, and field 1 is the SMALLINT counter.
  static void Fields(TVEVFieldDefs& Defs, TVEVIndexDefs&, TVEVConstraintDefs&) {
    AddField(Defs, "ID", dtAutoIncInteger);
    AddField(Defs, "SMALL", dtAutoIncSmallInt);
  }
  // An ID of -1 leaves field 0 null so the table assigns a value. Any other ID is written in and
  // marked not null. The method returns the ID the posted record holds.
  int32_t PostWithID(int32_t ID) {
    uint8_t* Record = Table.NewRecord();
    if (ID >= 0) {
      std::memcpy(Record + 1, &ID, 4);
      SetFieldNull(Record, 0, false);
    }
    EXPECT_TRUE(Table.Post());
    return ReadI32(Record + 1);
  }
  TTableFixture Table{"PEOPLE", Fields};
};

TEST_F(AutoincTable, AnExplicitValueRaisesTheCounter) {
  // The counter starts at 0, so a null ID gives 1. The value 100 lifts the counter to 100, and the
  // next null gives 101. The value 50 is below the counter and leaves it, so the next null gives
  // 102.
  EXPECT_EQ(PostWithID(-1), 1);
  EXPECT_EQ(PostWithID(100), 100);
  EXPECT_EQ(PostWithID(-1), 101);
  EXPECT_EQ(PostWithID(50), 50);  // below the counter: no change
  EXPECT_EQ(PostWithID(-1), 102);
}

TEST_F(AutoincTable, ANegativeExplicitValueDoesNotRaiseTheCounter) {
  uint8_t* Record = Table.NewRecord();
  const int16_t Minus = -1;
  // A SMALLINT value of -1 is written into the counter field explicitly.
  std::memcpy(Record + Table.Table->FieldManager->FieldDefs.Item(1).MemoryOffset, &Minus, 2);
  SetFieldNull(Record, 1, false);
  ASSERT_TRUE(Table.Post());
  // The negative value is posted as given, but counter 1 stays at 0.
  EXPECT_EQ(Table.Table->FieldManager->AutoincValues[1], 0);
}

TEST_F(AutoincTable, TheSessionRemembersItsLastValue) {
  TVEVBaseFieldManager& Manager = *Table.Table->FieldManager;
  PostWithID(-1);
  PostWithID(100);
  // The session keeps the last value posted on it, 100, under the field's name and object ID.
  EXPECT_EQ(Manager.GetLastAutoincValue(&Table.Session, 0), 100);
  const auto* Last = Table.Session.FindSequenceValueByName("id");
  ASSERT_NE(Last, nullptr);
  EXPECT_EQ(Last->ID, Manager.FieldDefs.Item(0).ObjectID);

  TVEVBaseSession Other;
  EXPECT_EQ(Manager.GetLastAutoincValue(&Other, 0), 100);  // the counter
  // With RequireSequenceLastValue set, a session that posted nothing has no last value to give, so
  // the call fails instead of falling back to the counter.
  Other.RequireSequenceLastValue = true;
  EXPECT_EQ(ErrorMessageOf([&] { Manager.GetLastAutoincValue(&Other, 0); }),
            "No SequenceLastValue in session for sequence 'ID'. Call GetNextVal first - Native error: 30012");
  EXPECT_EQ(Table.Table->GetLastAutoincValue(&Table.Session, 0), 100);  // a memory table asks the field manager
}

}  // namespace
}  // namespace vev::test
