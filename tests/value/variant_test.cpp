// TVEVVariant: storage and ownership, typed access, the host variant, streams and arithmetic.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/base/stream.h"
#include "engine/value/value_compare.h"
#include "engine/value/variant.h"
#include "value/value_test_support.h"

namespace vev {
namespace {

using namespace test;
using ::testing::StartsWith;

using TVariant = TLocaleTest;

// Storing an empty narrow text, a null pointer or an empty wide text must all end in the same null
// state, and the type stays STRING. That null still reads back as empty text through AsString and
// GetValue. AsInteger and CheckNotNull instead raise native error 30016.
TEST_F(TVariant, EmptyTextIsNullAndNullReadsAsEmptyText) {
  TVEVVariant Value(bdtString);
  Value.SetAsString("");
  EXPECT_TRUE(Value.IsNull());
  Value.SetValue(nullptr, bdtString);
  EXPECT_TRUE(Value.IsNull());
  Value.SetAsWideString(u"");
  EXPECT_TRUE(Value.IsNull());
  EXPECT_EQ(Value.BaseType(), bdtString);
  EXPECT_EQ(Value.AsString(), "");
  // The buffer starts non-empty, so the check on Text[0] proves that GetValue wrote the terminator
  // for a null string rather than finding zeros already there.
  char Text[4] = "xyz";
  Value.GetValue(Text, bdtString);
  EXPECT_EQ(Text[0], '\0');
  EXPECT_EQ(ErrorMessageOf([&] { Value.AsInteger(); }), "Value is Null - Native error: 30016");
  EXPECT_EQ(ErrorCodeOf([&] { Value.CheckNotNull(); }), 30016);
}

// An untyped variant adopts the type of the first value set into it. A typed variant instead
// converts each incoming value to its own type, so 2.5 is stored as the three characters "2.5".
TEST_F(TVariant, UntypedTakesTheValuesTypeAndTypedConverts) {
  TVEVVariant Untyped;
  Untyped.SetAsInteger(42);
  EXPECT_EQ(Untyped.BaseType(), bdtInteger);
  // A DataSize of 4 confirms that the adopted layout is the 32-bit INTEGER one.
  EXPECT_EQ(Untyped.DataSize(), 4);

  TVEVVariant Text(bdtString);
  Text.SetAsFloat(2.5);
  EXPECT_EQ(Text.BaseType(), bdtString);
  EXPECT_EQ(Text.AsString(), "2.5");
  EXPECT_EQ(Text.TextLength(), 3);
  EXPECT_DOUBLE_EQ(Text.AsFloat(), 2.5);
  // Reading the text back works only where it parses: AsFloat accepts "2.5", but AsInteger rejects
  // it with 30051.
  EXPECT_EQ(ErrorCodeOf([&] { Text.AsInteger(); }), 30051) << "\"2.5\" is not an integer text";
}

// Each setter is paired with its getter. Clear(bdtNone) between pairs makes the variant untyped
// again, so the next setter adopts its own type instead of converting into the previous one.
TEST_F(TVariant, TypedAccessorsRoundTrip) {
  TVEVVariant Value;
  Value.SetAsShortInt(-7);
  EXPECT_EQ(Value.AsShortInt(), -7);
  EXPECT_EQ(Value.AsLargeInt(), -7);
  Value.Clear(bdtNone);
  Value.SetAsCardinal(4000000000u);
  EXPECT_EQ(Value.AsCardinal(), 4000000000u);
  // AsLargeInt gives 4000000000, not a negative number, so the 32-bit cardinal is widened as
  // unsigned.
  EXPECT_EQ(Value.AsLargeInt(), 4000000000);
  Value.Clear(bdtNone);
  Value.SetAsExtended(1.0L / 3);
  EXPECT_EQ(Value.AsExtended(), 1.0L / 3);
  Value.Clear(bdtNone);
  Value.SetAsLogical(true);
  // True is stored as the 16-bit pattern 0xFFFF, the same bytes the Logical builder produces.
  EXPECT_EQ(DecodeU16(Value.Data()), 0xFFFF);
  EXPECT_TRUE(Value.AsLogical());
  Value.Clear(bdtNone);
  // The euro sign narrows to the single byte 0x80, so the narrow text still has 3 characters.
  Value.SetAsWideString(u"\u20ac 5");
  EXPECT_EQ(Value.AsString(), "\x80 5");
  EXPECT_EQ(Value.TextLength(), 3);
  Value.Clear(bdtDateTime);
  Value.SetAsDateTime(37988.75);
  // The fraction 0.75 becomes 0.75 × 86400000 = 64800000 ms. The day field is 731582, which is
  // 37988 plus 693594, so the time stamp counts days from an earlier origin than the float date
  // does.
  EXPECT_EQ(Value.AsTimeStamp(), (TVEVTimeStamp{731582, 64800000}));
  EXPECT_DOUBLE_EQ(Value.AsDateTime(), 37988.75);
  EXPECT_DOUBLE_EQ(Value.AsDate(), 37988);
  EXPECT_DOUBLE_EQ(Value.AsTime(), 0.75);
  Value.Clear(bdtDate);
  // SetAsDate keeps only the day: 37988.75 is stored as the 32-bit day number 731582 and the 0.75
  // is dropped.
  Value.SetAsDate(37988.75);
  EXPECT_EQ(DecodeI32(Value.Data()), 731582);
}

// Assign with true copies the bytes into a buffer the variant owns. With false it points at the
// source's bytes and reports ExternalData, so later in-place changes to the source show through.
TEST_F(TVariant, AssignCopiesOrReferences) {
  TVEVVariant Source;
  Source.SetAsString("record");
  TVEVVariant Copy, Reference;
  Copy.Assign(Source, true);
  Reference.Assign(Source, false);
  EXPECT_FALSE(Copy.ExternalData());
  EXPECT_TRUE(Reference.ExternalData());
  EXPECT_EQ(Reference.Data(), Source.Data());
  EXPECT_NE(Copy.Data(), Source.Data());
  Source.SetAsString("RECORD");  // same size: the owned buffer is reused in place
  EXPECT_EQ(Reference.AsString(), "RECORD");
  EXPECT_EQ(Copy.AsString(), "record");
  // Setting a value through a reference never writes into the referenced bytes.
  Reference.SetAsString("other");
  // Setting a value through a reference makes the variant take its own buffer, which ends the
  // sharing.
  EXPECT_FALSE(Reference.ExternalData());
  EXPECT_EQ(Source.AsString(), "RECORD");

  // Assigning a typed null copies both the null state and the DATE type.
  TVEVVariant Null(bdtDate);
  Copy.Assign(Null, true);
  EXPECT_TRUE(Copy.IsNull());
  EXPECT_EQ(Copy.BaseType(), bdtDate);
}

// GetRawData raises 20056 when the caller's capacity is smaller than the data, here 4 bytes
// offered for an 8-byte LARGEINT. It returns true once the whole value fits.
TEST_F(TVariant, RawDataIsBoundedByTheCallersCapacity) {
  TVEVVariant Value;
  Value.SetAsLargeInt(5);
  uint8_t Buffer[8] = {};
  EXPECT_EQ(ErrorMessageOf([&] { Value.GetRawData(Buffer, 4); }), "Buffer size exceeded - Native error: 20056");
  EXPECT_TRUE(Value.GetRawData(Buffer, 8));
  EXPECT_EQ(DecodeI64(Buffer), 5);
  const char Empty[1] = {0};
  // A one-byte string holding only its terminator is not null, yet GetRawData returns false for
  // it, just as it does for a real null.
  Value.SetRawData(Empty, 1, bdtString, true);
  EXPECT_FALSE(Value.IsNull());
  EXPECT_FALSE(Value.GetRawData(Buffer, -1)) << "an empty text has no raw data";
  Value.SetNull();
  EXPECT_FALSE(Value.GetRawData(Buffer, -1));
}

// ConvertTo parses the current value and, on failure, leaves type and value untouched. ChangeType
// discards the value and leaves a null of the new type.
TEST_F(TVariant, ConvertToAndChangeType) {
  TVEVVariant Value;
  Value.SetAsString("12x");
  EXPECT_EQ(ErrorCodeOf([&] { Value.ConvertTo(bdtInteger); }), 30051);
  EXPECT_EQ(Value.BaseType(), bdtString) << "a failed conversion leaves the value";
  EXPECT_EQ(Value.AsString(), "12x");
  Value.ChangeType(bdtInteger);
  EXPECT_TRUE(Value.IsNull());
  EXPECT_EQ(Value.BaseType(), bdtInteger);

  TVEVVariant Memo;
  Memo.SetRawData("memo text", 9, bdtMemo, true);
  Memo.ConvertTo(bdtString);
  // The 9 memo bytes carry no terminator; as a STRING they gain one, so the size becomes 10.
  EXPECT_EQ(Memo.DataSize(), 10);
  EXPECT_EQ(Memo.AsString(), "memo text");

  // Converting a null only changes its type.
  TVEVVariant Null(bdtInteger);
  Null.ConvertTo(bdtString);
  EXPECT_TRUE(Null.IsNull());
  EXPECT_EQ(Null.BaseType(), bdtString);
}

// The second flag reports nulls as their own outcomes instead of folding them into equal and less.
// The fourth flag ignores case, so "abcdef" equals the wide "ABCDEF". Adding the third flag also
// lets the shorter "ABC" match as a prefix; without it the longer text is greater.
TEST_F(TVariant, CompareFoldsNullsUnlessRawIsAsked) {
  TVEVVariant Null(bdtString), Text;
  Text.SetAsString("abcdef");
  EXPECT_EQ(Null.Compare(Null, false, false, false), cmpEqual);
  EXPECT_EQ(Null.Compare(Null, true, false, false), cmpBothNull);
  EXPECT_EQ(Null.Compare(Text, false, false, false), cmpLess);
  EXPECT_EQ(Text.Compare(Null, true, false, false), cmpRightNull);
  TVEVVariant Prefix;
  Prefix.SetAsString("ABC");
  EXPECT_EQ(Text.Compare(Prefix, false, true, true), cmpEqual);
  EXPECT_EQ(Text.Compare(Prefix, false, false, true), cmpGreater);
  TVEVVariant Wide;
  Wide.SetAsWideString(u"ABCDEF");
  EXPECT_EQ(Text.Compare(Wide, false, false, true), cmpEqual);
}

TEST_F(TVariant, HostVariantBothWays) {
  struct TCase {
    THostVariant Host;
    TBaseDataType Type;
    std::string Text;
  };
  // Each host kind maps to one base type. Its text must survive the trip through AsVariant and
  // back. Currency is a scaled integer, so 12345 / 10000 gives 1.2345; the date prints
  // year-month-day because of the root locale.
  const TCase Cases[] = {
      {THostVariant::Smallint(-3), bdtSmallInt, "-3"},   {THostVariant::Integer(70000), bdtInteger, "70000"},
      {THostVariant::Single(1.5f), bdtSingle, "1.5"},    {THostVariant::Double(2.25), bdtFloat, "2.25"},
      {THostVariant::Currency(12345), bdtCurrency, "1.2345"}, {THostVariant::Date(37988.5), bdtDateTime, "2004-01-02 12:00:00"},
      {THostVariant::OleStr(u"w"), bdtWideString, "w"},  {THostVariant::Boolean(true), bdtLogical, "True"},
      {THostVariant::Byte(200), bdtByte, "200"},         {THostVariant::String("s"), bdtString, "s"},
  };
  for (const TCase& Case : Cases) {
    TVEVVariant Value;
    Value.SetAsVariant(Case.Host);
    EXPECT_EQ(Value.BaseType(), Case.Type) << Case.Text;
    EXPECT_EQ(Value.AsString(), Case.Text);
    const THostVariant Back = Value.AsVariant();
    TVEVVariant Again;
    Again.SetAsVariant(Back);
    EXPECT_EQ(Again.AsString(), Case.Text);
  }
  // A host Null empties a typed variant but keeps its INTEGER type, and AsVariant reports it back
  // as varNull.
  TVEVVariant Typed(bdtInteger);
  Typed.SetAsInteger(1);
  Typed.SetAsVariant(THostVariant::Null());
  EXPECT_TRUE(Typed.IsNull());
  EXPECT_EQ(Typed.BaseType(), bdtInteger);
  EXPECT_EQ(Typed.AsVariant().VarType(), TVarType::varNull);

  TVEVVariant Word;
  // A WORD comes back as a host integer, so 65535 keeps its value.
  Word.SetAsWord(65535);
  EXPECT_EQ(Word.AsVariant().VarType(), TVarType::varInteger);
  EXPECT_EQ(Word.AsVariant().Int, 65535);

  // Kinds with no base type fail in both directions: host type 20 on the way in with 30113, and
  // MEMO on the way out with 30114.
  EXPECT_EQ(ErrorMessageOf([&] { Typed.SetAsVariant(THostVariant::Int64(1)); }),
            "Unsupported Variant Type 20 - Native error: 30113");
  TVEVVariant Memo;
  Memo.SetRawData("m", 1, bdtMemo, true);
  EXPECT_EQ(ErrorMessageOf([&] { Memo.AsVariant(); }), "Unsupported Variant Type MEMO - Native error: 30114");
}

TEST_F(TVariant, SerializedFormRoundTripsWithExactBytes) {
  TVEVMemoryStream Stream;
  TVEVVariant Value;
  Value.SetAsInteger(0x01020304);
  // The second argument of SaveToStream and LoadFromStream is the native code raised on failure,
  // as the 10303 case below shows.
  Value.SaveToStream(Stream, 10200);
  TVEVVariant Null(bdtString);
  Null.SaveToStream(Stream, 10201);
  const uint8_t Expected[] = {7, 0, 4, 0, 0, 0, 0x04, 0x03, 0x02, 0x01, 3, 0xFF};
  // This is an ASSERT so that memcmp never reads past a stream shorter than the expected bytes.
  ASSERT_EQ(Stream.GetSize(), static_cast<int64_t>(sizeof Expected));
  EXPECT_EQ(std::memcmp(Stream.Memory(), Expected, sizeof Expected), 0);

  // Both loads together consume all 12 bytes, which is why the third load below fails at position
  // 12.
  Stream.SetPosition(0);
  TVEVVariant Loaded(bdtFloat), LoadedNull;
  Loaded.SetAsFloat(9);
  // Loading replaces both the type and the value, so the FLOAT 9 becomes the saved INTEGER. The
  // untyped LoadedNull takes STRING from the saved null.
  Loaded.LoadFromStream(Stream, 10300);
  LoadedNull.LoadFromStream(Stream, 10301);
  EXPECT_EQ(Loaded.BaseType(), bdtInteger);
  EXPECT_EQ(Loaded.AsInteger(), 0x01020304);
  EXPECT_TRUE(LoadedNull.IsNull());
  EXPECT_EQ(LoadedNull.BaseType(), bdtString);

  // A stream cut inside the value, or claiming more bytes than it holds.
  EXPECT_THAT(ExpectError(10302, "", [&] { Loaded.LoadFromStream(Stream, 10302); }),
              StartsWith("Cannot read from stream. Position = 12, Stream size = 12"));
  TVEVMemoryStream Lying;
  const uint8_t Header[] = {3, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a'};
  Lying.Write(Header, sizeof Header);
  Lying.SetPosition(0);
  // A length that claims more bytes than follow must raise the code passed in.
  EXPECT_EQ(ErrorCodeOf([&] { Loaded.LoadFromStream(Lying, 10303); }), 10303);
}

TEST_F(TVariant, ArithmeticInTheCommonType) {
  TVEVVariant Left, Right;
  // Adding 1 ms to 86399999 ms gives 86400000, a whole day, so the sum carries into the day field:
  // {1, 86399999} + {0, 1} = {2, 0}.
  Left.SetAsTimeStamp({1, 86399999});
  Right.SetAsTimeStamp({0, 1});
  Left.Add(Right);
  EXPECT_EQ(Left.AsTimeStamp(), (TVEVTimeStamp{2, 0}));

  TVEVVariant Word, ShortInt;
  Word.SetAsWord(10);
  ShortInt.SetAsShortInt(-3);
  Word.Add(ShortInt);  // WORD with SHORTINT meets as INTEGER
  EXPECT_EQ(Word.BaseType(), bdtInteger);
  EXPECT_EQ(Word.AsInteger(), 7);

  TVEVVariant Byte, Other;
  Byte.SetAsByte(200);
  Other.SetAsByte(100);
  Byte.Add(Other);  // no widening: wraps in 8 bits
  // 200 + 100 = 300, and 300 − 256 = 44.
  EXPECT_EQ(Byte.AsByte(), 44);

  TVEVVariant Seven, Two;
  Seven.SetAsInteger(-7);
  Two.SetAsInteger(2);
  Seven.Divide(Two);
  // Integer division truncates toward zero: −7 / 2 gives −3, not −4.
  EXPECT_EQ(Seven.AsInteger(), -3);

  TVEVVariant Text, Number;
  Text.SetAsString("n=");
  Number.SetAsInteger(5);
  // Adding a number to text appends the number's text. Other operators reject text with 30126.
  Text.Add(Number);
  EXPECT_EQ(Text.AsString(), "n=5");
  EXPECT_EQ(ErrorMessageOf([&] { Text.Multiply(Number); }),
            "Not numeric argument in numeric operator '*' - Native error: 30126");

  TVEVVariant False, True;
  False.SetAsLogical(false);
  True.SetAsLogical(true);
  False.Multiply(True);  // logical OR for every operator
  EXPECT_TRUE(False.AsLogical());

  TVEVVariant Date, Blob;
  Date.SetAsDate(1);
  Blob.SetRawData("b", 1, bdtBlob, true);
  // A DATE with a BLOB is rejected with a different code per operator: 30124 for Add, 30127 for
  // Divide.
  EXPECT_EQ(ErrorCodeOf([&] { Date.Add(Blob); }), 30124);
  EXPECT_EQ(ErrorCodeOf([&] { Date.Divide(Blob); }), 30127);
}

// Text treats a null operand as empty text, on either side. A number with a null on either side
// gives null, even when the other side is text.
TEST_F(TVariant, NullsInArithmetic) {
  TVEVVariant Text, Null(bdtInteger), Number;
  Text.SetAsString("abc");
  Number.SetAsInteger(4);
  Text.Add(Null);
  EXPECT_EQ(Text.AsString(), "abc");
  Number.Add(Null);
  EXPECT_TRUE(Number.IsNull());
  TVEVVariant NullText(bdtString), Right;
  Right.SetAsString("xyz");
  NullText.Add(Right);
  EXPECT_EQ(NullText.AsString(), "xyz");
  TVEVVariant NullNumber(bdtInteger);
  NullNumber.Add(Right);
  EXPECT_TRUE(NullNumber.IsNull());
  Right.SetAsString("2");
  TVEVVariant Two;
  Two.SetAsInteger(2);
  Two.Multiply(Null);
  EXPECT_TRUE(Two.IsNull());
}

// Every division failure raises 30128 with the runtime's message inside. Examples: INT32_MIN / −1
// overflows, 0.0 / 0.0 is invalid, and 1e300 / 1e-300 exceeds the double range. The left operand
// keeps its type after the failure.
TEST_F(TVariant, DivisionErrorsCarryTheRuntimeMessage) {
  struct TCase {
    TRawSource Left, Right;
    const char* Message;
  };
  const TCase Cases[] = {
      {Int(bdtInteger, 7), Int(bdtInteger, 0), "Division error: Division by zero - Native error: 30128"},
      {Int(bdtInteger, INT32_MIN), Int(bdtInteger, -1), "Division error: Integer overflow - Native error: 30128"},
      {Real(bdtFloat, 1), Real(bdtFloat, 0), "Division error: Floating point division by zero - Native error: 30128"},
      {Real(bdtFloat, 0), Real(bdtFloat, 0), "Division error: Invalid floating point operation - Native error: 30128"},
      {Real(bdtFloat, 1e300), Real(bdtFloat, 1e-300), "Division error: Floating point overflow - Native error: 30128"},
      {Stamp(4, 0), Stamp(2, 0), "Division error: Division by zero - Native error: 30128"},
  };
  for (const TCase& Case : Cases) {
    TVEVVariant Left, Right;
    Left.SetRawData(Case.Left.Bytes.data(), Case.Left.Size(), Case.Left.Type, true);
    Right.SetRawData(Case.Right.Bytes.data(), Case.Right.Size(), Case.Right.Type, true);
    EXPECT_EQ(ErrorMessageOf([&] { Left.Divide(Right); }), Case.Message);
    EXPECT_EQ(Left.BaseType(), Case.Left.Type) << "the left operand is unchanged";
  }
}

// Negate moves BYTE to SHORTINT, WORD to SMALLINT and CARDINAL to INTEGER. A result that does not
// fit the new type overflows: byte 128 gives −128, but 200 cannot. The smallest value of each
// signed type and the no-date marker also overflow.
TEST_F(TVariant, NegateRules) {
  struct TCase {
    const char* Name;
    TRawSource Value;
    TBaseDataType ResultType;
    std::string Result;  // empty: an overflow error
  };
  const TCase Cases[] = {
      {"shortint", Int(bdtShortInt, 5), bdtShortInt, "-5"},
      {"byte becomes shortint", Int(bdtByte, 5), bdtShortInt, "-5"},
      {"byte 128", Int(bdtByte, 128), bdtShortInt, "-128"},
      {"byte 200 does not fit", Int(bdtByte, 200), bdtShortInt, ""},
      {"word becomes smallint", Int(bdtWord, 300), bdtSmallInt, "-300"},
      {"cardinal 0", Int(bdtCardinal, 0), bdtInteger, "0"},
      {"cardinal 5", Int(bdtCardinal, 5), bdtInteger, ""},
      {"smallest integer", Int(bdtInteger, INT32_MIN), bdtInteger, ""},
      {"smallest largeint", Int(bdtLargeInt, INT64_MIN), bdtLargeInt, ""},
      {"smallest shortint", Int(bdtShortInt, -128), bdtShortInt, ""},
      {"no-date marker", Int(bdtDate, NoDateMarker), bdtDate, ""},
      {"date", Int(bdtDate, 5), bdtDate, "-5"},
      {"float", Real(bdtFloat, 2.5), bdtFloat, "-2.5"},
      {"currency", Real(bdtCurrency, 2.5), bdtCurrency, "-2.5"},
      {"logical", Logical(true), bdtLogical, "False"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TVEVVariant Value;
    Value.SetRawData(Case.Value.Bytes.data(), Case.Value.Size(), Case.Value.Type, true);
    if (Case.Result.empty()) {
      // The runtime's own error, which carries no native code.
      EXPECT_EQ(ExpectError(0, "", [&] { Value.Negate(); }), "Integer overflow");
      // A failed negation leaves the original type in place.
      EXPECT_EQ(Value.BaseType(), Case.Value.Type);
      continue;
    }
    Value.Negate();
    EXPECT_EQ(Value.BaseType(), Case.ResultType);
    // A date is checked through its day number rather than its text.
    EXPECT_EQ(Case.ResultType == bdtDate ? std::to_string(Value.AsInteger()) : Value.AsString(), Case.Result);
  }
  TVEVVariant Time;
  // TIME counts as non-numeric and is rejected with 30123. Negating a null is allowed and stays
  // null.
  Time.SetRawData(Int(bdtTime, 1).Bytes.data(), 4, bdtTime, true);
  EXPECT_EQ(ErrorMessageOf([&] { Time.Negate(); }),
            "Cannot invert value with not numeric type 'TIME' - Native error: 30123");
  TVEVVariant Null(bdtInteger);
  Null.Negate();
  EXPECT_TRUE(Null.IsNull());
}

// The block runs the conversion, copy and concatenation paths, each of which allocates. Once the
// variants go out of scope, the manager's count must return to its starting value.
TEST_F(TVariant, OwnedBuffersReturnToTheMemoryManager) {
  const int64_t Before = MemoryManager().Allocated();
  {
    TVEVVariant Value;
    Value.SetAsString("some text");
    Value.ConvertTo(bdtWideString);
    TVEVVariant Copy;
    Copy.Assign(Value, true);
    Copy.Add(Value);
    EXPECT_GT(MemoryManager().Allocated(), Before);
  }
  EXPECT_EQ(MemoryManager().Allocated(), Before);
}

}  // namespace
}  // namespace vev
