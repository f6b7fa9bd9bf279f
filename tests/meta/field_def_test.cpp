// Field definitions: sizes from the type, the stored form, defaults that are expressions, the counters block.
#include "engine/meta/field_def.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/meta/def_lists.h"
#include "meta/def_test_support.h"

namespace vev {
namespace {

using test::BytesOf;
using test::ErrorCodeOf;
using test::ErrorMessageOf;
using test::Fill;
using test::Put32;
using test::Put64;
using test::PutText;

// The head, type bytes and size of a field, as stored.
void PutFieldStart(std::vector<uint8_t>& Out, const std::string& Name, int32_t ID, uint8_t Base, uint8_t Type,
                   int32_t Size) {
  // One byte of name length, then the name bytes with no terminator.
  Out.push_back(static_cast<uint8_t>(Name.size()));
  PutText(Out, Name);
  Put32(Out, ID);
  Out.push_back(Base);
  Out.push_back(Type);
  Put32(Out, Size);
}

// The autoincrement members at their defaults: step 1, initial 0, min 0, no maximum, not cycled.
void PutDefaultAutoinc(std::vector<uint8_t>& Out) {
  Put64(Out, 1);
  Put64(Out, 0);
  Put64(Out, 0);
  // No maximum is stored as INT64_MAX.
  Put64(Out, INT64_MAX);
  Out.push_back(0);
}

TEST(FieldDef, SizesFollowTheType) {
  struct TCase {
    TDataType Type;
    int32_t Size;
    TBaseDataType Base;
    int32_t MemorySize;
    int32_t DataSize;
  };
  // Sizes per type: STRING(20) takes 21 bytes in memory and stored; MEMO and BLOB 10 in memory but
  // 6 stored; WIDESTRING(5) 12; AUTOINC is an integer of 4.
  for (const TCase& Case : {TCase{dtString, 20, bdtString, 21, 21}, TCase{dtMemo, 0, bdtMemo, 10, 6},
                            TCase{dtWideString, 5, bdtWideString, 12, 12}, TCase{dtAutoInc, 0, bdtInteger, 4, 4},
                            TCase{dtBlob, 0, bdtBlob, 10, 6}}) {
    TVEVFieldDef Field;
    Field.SetDataType(Case.Type, Case.Size);
    EXPECT_EQ(Field.BaseDataType, Case.Base);
    EXPECT_EQ(Field.MemorySize, Case.MemorySize);
    EXPECT_EQ(Field.DataSize, Case.DataSize);
  }
  TVEVFieldDef Field;
  Field.SetDataType(dtInteger, 0);
  // An unknown type throws 30007 and leaves the field's previous type in place.
  EXPECT_EQ(ErrorMessageOf([&] { Field.SetDataType(99, 0); }), "Unsupported data type 'Unknown' - Native error: 30007");
  EXPECT_EQ(Field.DataType, dtInteger);
}

TEST(FieldDefs, GoldenBytesWithAndWithoutBlobMembers) {
  TVEVFieldDefs Fields;
  TVEVFieldDef& Name = Fields.InternalAddCreated();
  Name.SetName("NAME");
  Name.ObjectID = 3;
  Name.SetDataType(dtString, 20);
  TVEVFieldDef& Notes = Fields.InternalAddCreated();
  Notes.SetName("NOTES");
  Notes.ObjectID = 4;
  Notes.SetDataType(dtMemo, 0);
  Notes.BlobCompressionAlgorithm = 1;
  Notes.BlobCompressionMode = 6;
  TVEVMemoryStream Stream;
  Fields.SaveToStream(Stream);

  std::vector<uint8_t> Expected;
  Put32(Expected, 2);
  PutFieldStart(Expected, "NAME", 3, bdtString, dtString, 20);
  PutDefaultAutoinc(Expected);
  // NAME, a string, has no BLOB members, so the default follows the autoincrement members
  // directly.
  Expected.insert(Expected.end(), {0, 0xFF});  // null default, no type: two bytes
  PutFieldStart(Expected, "NOTES", 4, bdtMemo, dtMemo, 0);
  // Only the MEMO field stores the compression algorithm and mode bytes, then a 32-bit block size.
  Expected.insert(Expected.end(), {1, 6});
  Put32(Expected, 102400);
  PutDefaultAutoinc(Expected);
  Expected.insert(Expected.end(), {0, 0xFF});
  EXPECT_EQ(BytesOf(Stream), Expected);
}

TEST(FieldDef, RoundTripRecomputesSizes) {
  TVEVFieldDef Field;
  Field.SetName("PRICE");
  Field.ObjectID = 17;
  Field.SetDataType(dtAutoIncLargeInt, 0);
  Field.AutoincIncrement = 5;
  Field.AutoincInitialValue = 100;
  Field.AutoincMinValue = -3;
  Field.AutoincMaxValue = 0;
  Field.AutoincCycled = 1;
  TVEVVariant Default(bdtLargeInt);
  Default.SetAsLargeInt(42);
  Field.SetDefaultValue(Default);
  TVEVMemoryStream Stream;
  Field.SaveToStream(Stream);
  Stream.SetPosition(0);
  TVEVFieldDef Loaded;
  Loaded.LoadFromStream(Stream);
  // Loading must use up every byte that saving wrote.
  EXPECT_EQ(Stream.GetPosition(), Stream.GetSize());
  EXPECT_EQ(Loaded.Name(), "PRICE");
  EXPECT_EQ(Loaded.ObjectID, 17);
  EXPECT_EQ(Loaded.DataType, dtAutoIncLargeInt);
  EXPECT_EQ(Loaded.BaseDataType, bdtLargeInt);
  // Sizes are not taken from the stream but recomputed from the loaded type: 8 for a large
  // integer.
  EXPECT_EQ(Loaded.MemorySize, 8);
  EXPECT_EQ(Loaded.DataSize, 8);
  EXPECT_EQ(Loaded.AutoincIncrement, 5);
  EXPECT_EQ(Loaded.AutoincInitialValue, 100);
  EXPECT_EQ(Loaded.AutoincMinValue, -3);
  EXPECT_EQ(Loaded.AutoincMaxValue, 0);
  EXPECT_EQ(Loaded.AutoincCycled, 1);
  // A field that is not a BLOB still comes back with the default block size.
  EXPECT_EQ(Loaded.BlobBlockSize, DefaultBlobBlockSize);
  EXPECT_EQ(Loaded.DefaultValue().AsLargeInt(), 42);
  TVEVMemoryStream Again;
  Loaded.SaveToStream(Again);
  // Saving the loaded field gives the same bytes, so nothing is lost or added in a round trip.
  EXPECT_EQ(BytesOf(Again), BytesOf(Stream));
}

TEST(FieldDef, TruncatedFormFailsWithTheMembersCode) {
  TVEVFieldDef Field;
  Field.SetName("N");
  Field.SetDataType(dtBlob, 0);
  TVEVMemoryStream Stream;
  Field.SaveToStream(Stream);
  std::vector<uint8_t> Bytes = BytesOf(Stream);
  Bytes.resize(1 + 1 + 4 + 6 + 2);  // stops inside BlobBlockSize
  Fill(Stream, Bytes);
  TVEVFieldDef Loaded;
  // The failure reports the read code of the block size member from DefCodes.
  EXPECT_EQ(ErrorCodeOf([&] { Loaded.LoadFromStream(Stream); }), DefCodes::BlobBlockSize.Read);
}

TEST(FieldDefs, OffsetsAndRecordSizes) {
  TVEVFieldDefs Fields;
  // An empty field list has no record size and throws 10131.
  EXPECT_EQ(ErrorCodeOf([&] { Fields.MemoryRecordSize(); }), 10131);
  for (auto [Type, Size] : {std::pair{dtString, 20}, {dtMemo, 0}, {dtInteger, 0}}) {
    TVEVFieldDef& Field = Fields.InternalAddCreated();
    Field.SetName("F" + std::to_string(Fields.Count()));
    Field.SetDataType(Type, Size);
  }
  Fields.CalculateOffsets();
  // Memory and stored offsets both start at 1, and each field adds its own size.
  EXPECT_EQ(Fields.Item(0).MemoryOffset, 1);
  EXPECT_EQ(Fields.Item(1).MemoryOffset, 22);
  // Memory: 1 + 21 (string) = 22, + 10 (memo) = 32, and the integer ends the record at 36.
  EXPECT_EQ(Fields.Item(2).MemoryOffset, 32);
  // Stored: 1 + 21 + 6 (memo) = 28, and the record ends at 32.
  EXPECT_EQ(Fields.Item(2).DataOffset, 28);
  EXPECT_EQ(Fields.MemoryRecordSize(), 36);
  EXPECT_EQ(Fields.StoredRecordSize(), 32);
}

TEST(DefaultExpression, RecognisesTheCurrentTimeWords) {
  // Matching ignores case and allows one pair of matching single or double quotes around the word.
  for (const char* Word : {"NOW", "now", "'NOW'", "\"CURRENT_TIMESTAMP\"", "Current_Time", "CURRENT_DATE", "'sysdate'"})
    EXPECT_TRUE(IsCurrentTimeWord(Word)) << Word;
  // Mismatched quotes, a lone quote, extra letters, a leading space and unknown words are refused.
  for (const char* Text : {"", "'", "''", "'NOW\"", "NOWX", "CURRENT", " NOW", "TODAY"})
    EXPECT_FALSE(IsCurrentTimeWord(Text)) << Text;
  TVEVVariant Number(bdtInteger);
  Number.SetAsInteger(5);
  // A value that is not a string is never taken as an expression.
  EXPECT_FALSE(IsDefaultValueExpression(Number));
}

// A parsed default that remembers the word it was given.
class TRecordedExpression : public TVEVDefaultExpression {
 public:
  explicit TRecordedExpression(std::string Text) : Word(std::move(Text)) {}
  // Evaluating gives back the text the parser received, so the test can see what was passed to it.
  void Evaluate(TVEVVariant& Result) const override { Result.SetAsString(Word); }
  std::string Word;
};

std::unique_ptr<TVEVDefaultExpression> RecordingParser(const std::string& Text) {
  return std::make_unique<TRecordedExpression>(Text);
}

TEST(DefaultExpression, IsRebuiltWhenTheDefaultIsSetCopiedOrLoaded) {
  // Programs start with the expression layer's parser installed.
  const TVEVDefaultExpressionParser Installed = GetDefaultExpressionParser();
  SetDefaultExpressionParser(nullptr);
  TVEVVariant Word(bdtString);
  Word.SetAsString("'now'");
  TVEVFieldDef Field;
  Field.SetDataType(dtDateTime, 0);
  Field.SetDefaultValue(Word);
  EXPECT_EQ(Field.DefaultExpression(), nullptr);  // no parser installed

  SetDefaultExpressionParser(RecordingParser);
  Field.SetDefaultValue(Word);
  ASSERT_NE(Field.DefaultExpression(), nullptr);
  // The parser receives the word without its quotes: "'now'" becomes "now".
  EXPECT_EQ(static_cast<const TRecordedExpression*>(Field.DefaultExpression())->Word, "now");
  TVEVFieldDef Copy;
  Copy.Assign(Field);
  EXPECT_NE(Copy.DefaultExpression(), nullptr);
  // The copy builds its own expression object instead of sharing the original's.
  EXPECT_NE(Copy.DefaultExpression(), Field.DefaultExpression());
  TVEVMemoryStream Stream;
  Field.SaveToStream(Stream);
  Stream.SetPosition(0);
  TVEVFieldDef Loaded;
  Loaded.LoadFromStream(Stream);
  // Loading the stored default rebuilds the expression.
  EXPECT_NE(Loaded.DefaultExpression(), nullptr);
  TVEVVariant Plain(bdtString);
  Plain.SetAsString("N/A");
  Loaded.SetDefaultValue(Plain);
  // A default that is not a time word drops the expression.
  EXPECT_EQ(Loaded.DefaultExpression(), nullptr);
  SetDefaultExpressionParser(Installed);
}

TEST(AutoincCounters, GoldenBytesRoundTripAndShortBuffers) {
  std::vector<int64_t> Counters = {5, 0, -2};
  std::vector<uint8_t> Buffer(3 + AutoincCountersSize(3));
  int64_t Offset = 3;
  // Writes a 32-bit count and then each counter as 64 bits, starting at the offset and moving it
  // past the last byte: 3 + 4 + 3 * 8 = 31.
  SaveAutoincCounters(Buffer, Offset, Counters);
  EXPECT_EQ(Offset, static_cast<int64_t>(Buffer.size()));
  std::vector<uint8_t> Expected(3, 0);
  Put32(Expected, 3);
  for (int64_t Counter : Counters) Put64(Expected, Counter);
  EXPECT_EQ(Buffer, Expected);
  Offset = 3;
  // Loading from the same offset returns the same three counters, negative values included.
  EXPECT_EQ(LoadAutoincCounters(Buffer, Offset), Counters);
  EXPECT_EQ(Offset, static_cast<int64_t>(Buffer.size()));

  Offset = 4;
  // Starting one byte later leaves one byte too few: saving throws 30407 and loading 30408.
  EXPECT_EQ(ErrorCodeOf([&] { SaveAutoincCounters(Buffer, Offset, Counters); }), 30407);
  Offset = 4;
  EXPECT_EQ(ErrorCodeOf([&] { LoadAutoincCounters(Buffer, Offset); }), 30408);
}

}  // namespace
}  // namespace vev
