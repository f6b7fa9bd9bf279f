// Raw value comparison: same-type orders, null codes, text collation and mixed types.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/base/code_page.h"
#include "engine/value/date_time_encoding.h"
#include "engine/value/value_compare.h"
#include "value/value_test_support.h"

namespace vev {
namespace {

using namespace test;

// The raw value points into the source's bytes and is never null, so the source must outlive it.
TVEVRawValue Raw(const TRawSource& Source) { return {Source.Bytes.data(), Source.Size(), Source.Type, false}; }

// A CharCount of -1 leaves the length unlimited. A positive count compares only that many
// characters of each side.
int32_t CompareSources(const TRawSource& Left, const TRawSource& Right, bool IgnoreCase = false,
                       int32_t CharCount = -1) {
  return CompareRawValues(Raw(Left), Raw(Right), IgnoreCase, CharCount);
}

using TCompare = TLocaleTest;

TEST_F(TCompare, SameTypeOrders) {
  struct TCase {
    const char* Name;
    TRawSource Left, Right;
    int32_t Expected;
  };
  // Each row compares two values of one type. Minus zero equals zero, NaN compares equal to 1,
  // NoDateMarker sorts before day 1, and any non-zero logical equals true. A date-time compares
  // its day before its time, so day 2 at 0 ms beats day 1 at 86399999 ms.
  const TCase Cases[] = {
      {"signed 8", Int(bdtShortInt, -1), Int(bdtShortInt, 1), cmpLess},
      {"signed 16", Int(bdtSmallInt, 300), Int(bdtSmallInt, -300), cmpGreater},
      {"signed 32", Int(bdtInteger, -5), Int(bdtInteger, -5), cmpEqual},
      {"signed 64", Int(bdtLargeInt, INT64_MIN), Int(bdtLargeInt, 1), cmpLess},
      {"unsigned 8", Int(bdtByte, 200), Int(bdtByte, 100), cmpGreater},
      {"unsigned 16", Int(bdtWord, 40000), Int(bdtWord, 1), cmpGreater},
      {"unsigned 32", Int(bdtCardinal, 4000000000), Int(bdtCardinal, 1), cmpGreater},
      {"date", Int(bdtDate, NoDateMarker), Int(bdtDate, 1), cmpLess},
      {"time", Int(bdtTime, 2), Int(bdtTime, 1), cmpGreater},
      {"single", Real(bdtSingle, 1.5), Real(bdtSingle, 2.5), cmpLess},
      {"float", Real(bdtFloat, -0.0), Real(bdtFloat, 0.0), cmpEqual},
      {"NaN equals", Real(bdtFloat, NAN), Real(bdtFloat, 1), cmpEqual},
      {"extended", Real(bdtExtended, 1.0L + 1e-18L), Real(bdtExtended, 1.0L), cmpGreater},
      {"currency", Real(bdtCurrency, 10), Real(bdtCurrency, 9.99), cmpGreater},
      {"date-time by day", Stamp(2, 0), Stamp(1, 86399999), cmpGreater},
      {"date-time by time", Stamp(1, 5), Stamp(1, 6), cmpLess},
      {"false before true", Logical(false), Int(bdtLogical, 1), cmpLess},
      {"any true equals", Int(bdtLogical, 1), Logical(true), cmpEqual},
      {"text", Str("abc"), Str("abd"), cmpLess},
      {"wide text", Wide(u"b"), Wide(u"a"), cmpGreater},
      {"text shorter first", Str("ab"), Str("abc"), cmpLess},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(CompareSources(Case.Left, Case.Right), Case.Expected) << Case.Name;
}

TEST_F(TCompare, NullsHaveTheirOwnCodesAndFoldFirst) {
  const TRawSource One = Int(bdtInteger, 1);
  // The null flag, not the pointer, marks a null; the Missing value below, with a null pointer and
  // the flag false, is refused.
  TVEVRawValue Null{nullptr, 0, bdtInteger, true};
  // Nulls get codes of their own so the caller decides where they sort; FoldNullResult puts them
  // first.
  EXPECT_EQ(CompareRawValues(Null, Null, false, -1), cmpBothNull);
  EXPECT_EQ(CompareRawValues(Null, Raw(One), false, -1), cmpLeftNull);
  EXPECT_EQ(CompareRawValues(Raw(One), Null, false, -1), cmpRightNull);
  // Nulls of incompatible types still compare by their null state.
  TVEVRawValue BlobNull{nullptr, 0, bdtBlob, true};
  EXPECT_EQ(CompareRawValues(BlobNull, Raw(One), false, -1), cmpLeftNull);
  EXPECT_EQ(FoldNullResult(cmpBothNull), cmpEqual);
  EXPECT_EQ(FoldNullResult(cmpLeftNull), cmpLess);
  EXPECT_EQ(FoldNullResult(cmpRightNull), cmpGreater);
  // The sign form folds nulls first and reduces every result to -1, 0 or 1.
  EXPECT_EQ(CompareRawValuesSign(Null, Raw(One), false, -1), -1);
  EXPECT_EQ(CompareRawValuesSign(Raw(One), Null, false, -1), 1);
  EXPECT_EQ(CompareRawValuesSign(Null, Null, false, -1), 0);
  EXPECT_EQ(CompareRawValuesSign(Raw(Int(bdtInteger, 3)), Raw(One), false, -1), 1);

  // A size of 4 with no data and no null flag makes the comparison fail with its own message.
  TVEVRawValue Missing{nullptr, 4, bdtInteger, false};
  EXPECT_EQ(ErrorMessageOf([&] { CompareRawValues(Missing, Raw(One), false, -1); }),
            "Value is Null - Native error: 30140");
}

TEST_F(TCompare, TextFollowsTheLocaleCollation) {
  // Collation follows the locale, so these results are checked under Dutch rules.
  UseLocale("nl_NL");
  EXPECT_EQ(CompareSources(Str("abc"), Str("ABC"), true), cmpEqual);
  // With case counted, lower case sorts first.
  EXPECT_EQ(CompareSources(Str("abc"), Str("ABC"), false), cmpLess);  // lower case first
  // Accents still count when case does not; they sort beside their letter.
  EXPECT_EQ(CompareSources(Str("Andr\xe9"), Str("ANDRE"), true), cmpGreater);
  EXPECT_EQ(CompareSources(Str("Andr\xe9"), Str("ANDR\xc9"), true), cmpEqual);
  EXPECT_EQ(CompareSources(Str("\xe9z"), Str("fa")), cmpLess);
  // Hyphen and apostrophe are characters of their own, not ignored, and sort before the letters.
  EXPECT_EQ(CompareSources(Str("co-op"), Str("coop")), cmpLess);
  // With case ignored, the leading apostrophe and hyphen still count and sort before the letters.
  EXPECT_EQ(CompareSources(Str("'s-Hertogenbosch"), Str("sHertogenbosch"), true), cmpLess);
  EXPECT_EQ(CompareSources(Str("-b"), Str("a")), cmpLess);
  // Texts longer than the stack buffer take the other path with the same result.
  const std::string Long(1000, 'x');
  // After a common prefix of 1000 characters, 'a' sorts before 'B' with case ignored; the wide
  // case checks that 'b' sorts after 'A'.
  EXPECT_EQ(CompareSources(Str(Long + "a"), Str(Long + "B"), true), cmpLess);
  EXPECT_EQ(CompareSources(Wide(std::u16string(1000, u'x') + u"b"), Wide(std::u16string(1000, u'x') + u"A"), true),
            cmpGreater);
}

TEST_F(TCompare, CharacterCountLimitsBothSides) {
  // Only the first three characters count: abcdef equals abc, and is less than abd.
  EXPECT_EQ(CompareSources(Str("abcdef"), Str("abc"), false, 3), cmpEqual);
  EXPECT_EQ(CompareSources(Str("abcdef"), Str("abd"), false, 3), cmpLess);
  // The limit also applies to wide text and together with case folding.
  EXPECT_EQ(CompareSources(Wide(u"ABCDEF"), Wide(u"abc"), true, 3), cmpEqual);
  // A size without a terminator stops the scan at the value's end.
  const TRawSource Unterminated{bdtString, "abc"};
  EXPECT_EQ(CompareSources(Unterminated, Str("abc")), cmpEqual);
}

TEST_F(TCompare, MixedTypesMeetInTheirCommonType) {
  // 8-bit and wide text meet as text, here with case ignored.
  EXPECT_EQ(CompareSources(Str("abc"), Wide(u"ABC"), true), cmpEqual);
  // STRING meets DATE as a date, so the text is read as day 731582 and compares equal; the next
  // day compares greater.
  EXPECT_EQ(CompareSources(Str("2004-01-02"), Int(bdtDate, 731582)), cmpEqual);
  EXPECT_EQ(CompareSources(Int(bdtDate, 731583), Str("2004-01-02")), cmpGreater);
  // 2 against 2.5 compares as less, not equal, so 2.5 is not truncated to 2.
  EXPECT_EQ(CompareSources(Int(bdtInteger, 2), Real(bdtFloat, 2.5)), cmpLess);
  // WORD with SHORTINT meets as INTEGER, so 65535 stays positive and beats -1.
  EXPECT_EQ(CompareSources(Int(bdtWord, 65535), Int(bdtShortInt, -1)), cmpGreater);
  EXPECT_EQ(CompareSources(Memo("abc"), Memo("abc")), cmpEqual);
  // MEMO against STRING compares as text: abd after abc.
  EXPECT_EQ(CompareSources(Memo("abd"), Str("abc")), cmpGreater);
  // Text meets a number as text.
  EXPECT_EQ(CompareSources(Str("10"), Int(bdtInteger, 9)), cmpLess);
}

TEST_F(TCompare, IncompatibleTypesAreRefusedByName) {
  struct TCase {
    TRawSource Left, Right;
    int32_t Code;
    const char* Message;
  };
  // Pairs without a common type fail with 30044, naming both types. Same-type BLOB or VARBYTES
  // pairs fail with 30047, naming the one type. Text that cannot be read as a date fails with the
  // cast error.
  const TCase Cases[] = {
      {{bdtBlob, "x"}, Int(bdtInteger, 1), 30044,
       "Cannot compare Incompatible DataTypes: 'BLOB' and 'INTEGER' - Native error: 30044"},
      {{bdtBlob, "x"}, Str("x"), 30044,
       "Cannot compare Incompatible DataTypes: 'BLOB' and 'STRING' - Native error: 30044"},
      {Logical(true), Int(bdtDate, 1), 30044,
       "Cannot compare Incompatible DataTypes: 'LOGICAL' and 'DATE' - Native error: 30044"},
      {{bdtBlob, "x"}, {bdtBlob, "x"}, 30047, "Unknown DataType: 'BLOB' - Native error: 30047"},
      {{bdtVarBytes, "x"}, {bdtVarBytes, "x"}, 30047, "Unknown DataType: 'VARBYTES' - Native error: 30047"},
      {Str("abc"), Int(bdtDate, 1), 30051, "Cannot cast from 'STRING' to 'DATE' - Native error: 30051"},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(ExpectError(Case.Code, "", [&] { CompareSources(Case.Left, Case.Right); }), Case.Message);
  }
}

}  // namespace
}  // namespace vev

namespace vev {
namespace {

// 8-bit text is compared as the UTF-16 text it stands for, whatever its length
// and wherever the characters of 0x80 to 0x9F (euro sign, quotes) sit.
TEST_F(TCompare, AnsiComparisonAgreesWithWideComparison) {
  // Both paths take the collation of this locale.
  UseLocale("nl_NL");
  // Several entries differ from a neighbour only in bytes from 0x80 to 0x9F, and the lengths run
  // from 3 to over 300 bytes.
  const std::string Texts[] = {
      "abc",
      "\x80 5",
      "E 5",
      "Jansen-Bakker, Jo\xebl \x93quoted\x94 x",
      "Jansen-Bakker, Jo\xebl \"quoted\" x",
      "0123456789abcdef\x80",
      "0123456789abcdefE",
      "0123456789ABCDEF\x80",
      std::string(300, 'a') + "\x9c",
      std::string(300, 'a') + "oe",
      std::string(300, 'A') + "\x8c",
  };
  // The collator of the locale set just above; both paths must use it for the results to agree.
  const TVEVTextCollator& Collator = UserTextCollator();
  for (const std::string& Left : Texts)
    for (const std::string& Right : Texts)
      for (bool IgnoreCase : {false, true}) {
        // The wide reference is the Windows-1252 text converted to UTF-16. Both sides pass
        // explicit lengths, so no terminator is read.
        const std::u16string L = Win1252ToUtf16(Left), R = Win1252ToUtf16(Right);
        const int Wide = Collator.CompareWide(L.data(), static_cast<int32_t>(L.size()), R.data(),
                                              static_cast<int32_t>(R.size()), IgnoreCase);
        const int Ansi = Collator.CompareAnsi(Left.data(), static_cast<int32_t>(Left.size()), Right.data(),
                                              static_cast<int32_t>(Right.size()), IgnoreCase);
        // The values must be identical, not merely of the same sign.
        EXPECT_EQ(Ansi, Wide) << Left << " / " << Right << " ignore case " << IgnoreCase;
      }
}

}  // namespace
}  // namespace vev
