// Tests for the record buffer layout, the stored form and the record comparison.
#include "engine/table/record_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "table/table_test_support.h"

namespace vev::test {
namespace {

// Adds Count INTEGER fields named F0, F1 and so on, then lays them out.
void AddIntegerFields(TVEVFieldDefs& Defs, int Count) {
  for (int I = 0; I < Count; ++I) AddField(Defs, "F" + std::to_string(I), dtInteger);
  Defs.CalculateOffsets();
}

TEST(RecordLayout, NullBitmapTakesOneBitPerFieldLeastSignificantFirst) {
  TVEVFieldDefs Eight;
  AddIntegerFields(Eight, 8);
  // Eight fields fit in one bitmap byte, so the first field starts at offset 1. A ninth field
  // needs a second byte, which moves it to 2.
  EXPECT_EQ(Eight.NullBitmapSize(), 1);
  EXPECT_EQ(Eight.Item(0).MemoryOffset, 1);

  TVEVFieldDefs Nine;
  AddIntegerFields(Nine, 9);
  EXPECT_EQ(Nine.NullBitmapSize(), 2);
  EXPECT_EQ(Nine.Item(0).MemoryOffset, 2);
  std::vector<uint8_t> Record(Nine.MemoryRecordSize(), 0x55);
  // Clearing sets every null bit, including the seven unused high bits of byte 1, and zeroes the
  // data bytes. The 0x55 fill shows that both kinds of byte were written.
  ClearRecordBuffer(Nine, Record.data());
  EXPECT_EQ(Record[0], 0xFF);
  EXPECT_EQ(Record[1], 0xFF);
  EXPECT_EQ(Record[2], 0x00);
  SetFieldNull(Record.data(), 8, false);
  // Field 8 is bit 0 of byte 1, so clearing its null bit turns 0xFF into 0xFE.
  EXPECT_EQ(Record[1], 0xFE);
  EXPECT_TRUE(IsFieldNull(Record.data(), 7));
  EXPECT_FALSE(IsFieldNull(Record.data(), 8));
}

class IntegerStringMemo : public ::testing::Test {
 protected:
  IntegerStringMemo() {
    AddField(Defs, "ID", dtInteger);
    AddField(Defs, "NAME", dtString, 10);
    AddField(Defs, "NOTE", dtMemo);
    Defs.CalculateOffsets();
  }
  TVEVFieldDefs Defs;
};

TEST_F(IntegerStringMemo, OffsetsAndSizesInMemoryAndStored) {
  for (int32_t I = 0; I < 3; ++I) {
    // One bitmap byte comes first. ID is at 1 with 4 bytes, NAME at 5 with 10 characters and a
    // terminator, and NOTE at 16. The BLOB reference takes 10 bytes in memory but 6 when stored,
    // giving record sizes of 26 and 22.
    EXPECT_EQ(Defs.Item(I).MemoryOffset, std::vector<int32_t>({1, 5, 16})[I]);
    EXPECT_EQ(Defs.Item(I).DataOffset, std::vector<int32_t>({1, 5, 16})[I]);
  }
  EXPECT_EQ(Defs.MemoryRecordSize(), 26);
  EXPECT_EQ(Defs.StoredRecordSize(), 22);
}

TEST_F(IntegerStringMemo, StoredFormKeepsSixBytesOfTheBlobReference) {
  std::vector<uint8_t> Memory(26);
  ClearRecordBuffer(Defs, Memory.data());
  // Byte 0 set to zero marks every field as not null.
  Memory[0] = 0x00;
  const uint8_t Id[] = {0x78, 0x56, 0x34, 0x12};
  std::memcpy(&Memory[1], Id, 4);
  // Ann with its terminator; the rest of NAME stays zero from the clearing.
  std::memcpy(&Memory[5], "Ann", 4);
  // Ten distinct bytes show exactly which bytes of the reference are stored.
  for (int I = 0; I < 10; ++I) Memory[16 + I] = static_cast<uint8_t>(0xA0 + I);

  std::vector<uint8_t> Stored(22);
  MemoryToStored(Defs, Memory.data(), Stored.data());
  const std::vector<uint8_t> Expected = {0x00, 0x78, 0x56, 0x34, 0x12, 'A',  'n',  'n',  0,    0,    0,
                                         0,    0,    0,    0,    0,    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  EXPECT_EQ(Stored, Expected);

  std::vector<uint8_t> Back(26, 0x77);
  StoredToMemory(Defs, Stored.data(), Back.data());
  std::vector<uint8_t> Want = Memory;
  std::memset(&Want[22], 0, 4);  // the reference's last 4 bytes are not stored
  EXPECT_EQ(Back, Want);
}

TEST_F(IntegerStringMemo, RecordsEqualComparesWhatStorageKeeps) {
  std::vector<uint8_t> Base(26);
  ClearRecordBuffer(Defs, Base.data());
  Base[0] = 0x00;
  Base[1] = 7;  // ID 7: a zero byte follows, so numeric bytes after it still count
  std::memcpy(&Base[5], "Bob", 4);

  struct TCase {
    const char* What;
    int Offset;
    uint8_t Value;
    bool Equal;
  };
  // Offset 3 is inside ID, 6 is the second letter of Bob, and 12 lies past Bob's terminator inside
  // NAME. Offset 21 is the last of the reference's first six bytes (16 to 21), and 23 falls within
  // its last four.
  const TCase Cases[] = {
      {"same record", 0, 0x00, true},
      {"a null bit differs", 0, 0x04, false},
      {"a numeric byte after a zero byte", 3, 0x01, false},
      {"text differs before the terminator", 6, 'x', false},
      {"bytes after the text terminator", 12, 'z', true},
      {"first six bytes of the BLOB reference", 21, 0x01, false},
      {"last four bytes of the BLOB reference", 23, 0x01, true},
  };
  for (const TCase& Case : Cases) {
    std::vector<uint8_t> Other = Base;
    Other[Case.Offset] = Case.Value;
    EXPECT_EQ(RecordsEqual(Defs, Base.data(), Other.data()), Case.Equal) << Case.What;
  }

  // The bytes of a null field are not part of the record.
  std::vector<uint8_t> NullName = Base, OtherNullName = Base;
  SetFieldNull(NullName.data(), 1, true);
  SetFieldNull(OtherNullName.data(), 1, true);
  // Q lands in NAME's bytes, which are ignored because the field is null in both records.
  OtherNullName[5] = 'Q';
  EXPECT_TRUE(RecordsEqual(Defs, NullName.data(), OtherNullName.data()));
}

TEST(RecordLayout, WideTextComparesUpToItsZeroCharacter) {
  TVEVFieldDefs Defs;
  AddField(Defs, "W", dtWideString, 4);
  Defs.CalculateOffsets();
  // Characters are two bytes each from offset 1. Character 0 uses bytes 1 and 2, the zero
  // character bytes 3 and 4, and byte 6 lies in the unused space after it.
  std::vector<uint8_t> Left(Defs.MemoryRecordSize(), 0), Right;
  // "A" then a zero character: the 0x00 high byte of 'A' is no terminator.
  Left[1] = 'A';
  Right = Left;
  Right[2] = 0x01;  // high byte of the first character
  EXPECT_FALSE(RecordsEqual(Defs, Left.data(), Right.data()));
  Right = Left;
  Right[6] = 'z';  // after the zero character
  EXPECT_TRUE(RecordsEqual(Defs, Left.data(), Right.data()));
}

}  // namespace
}  // namespace vev::test
