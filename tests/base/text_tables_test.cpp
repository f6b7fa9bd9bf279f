// Case and collation tables of the Windows-1252 codes; wide case mapping and comparison.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/base/text_collation.h"
#include "engine/base/text_tables.h"

namespace vev {
namespace {

TEST(AnsiTextTables, CaseFormsStayWithinWindows1252) {
  TAnsiTextTables Dutch("nl_NL");
  struct TCase {
    uint8_t Code, Upper, Lower;
  };
  const TCase Cases[] = {
      {'a', 'A', 'a'},    {'Z', 'Z', 'z'},    {'1', '1', '1'},
      {0xE9, 0xC9, 0xE9},  // é É
      {0x9A, 0x8A, 0x9A},  // š Š
      {0xFF, 0x9F, 0xFF},  // ÿ Ÿ
      {0x9C, 0x8C, 0x9C},  // œ Œ
      {0xDF, 0xDF, 0xDF},  // ß: its upper case "SS" is two characters
      {0xB5, 0xB5, 0xB5},  // µ: its upper case is Greek, not in Windows-1252
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(Dutch.Upper(C.Code), C.Upper) << int(C.Code);
    EXPECT_EQ(Dutch.Lower(C.Code), C.Lower) << int(C.Code);
  }
  // Turkish upper-cases i to a dotted capital that Windows-1252 lacks.
  TAnsiTextTables Turkish("tr_TR");
  EXPECT_EQ(Turkish.Upper('i'), 'i');
  EXPECT_EQ(Turkish.Lower('I'), 'I');
  EXPECT_EQ(Turkish.Upper('a'), 'A');
}

TEST(AnsiTextTables, RanksFollowTheLocaleNotTheCodes) {
  TAnsiTextTables Dutch("nl_NL");
  auto Rank = [&](uint8_t Code) { return Dutch.Rank(Code); };
  EXPECT_LT(Rank('a'), Rank('A'));  // lower case first, and both before b
  EXPECT_LT(Rank('A'), Rank('b'));
  EXPECT_LT(Rank('B'), Rank('c'));
  EXPECT_LT(Rank('e'), Rank(0xE9));  // é after e, before f
  EXPECT_LT(Rank(0xE9), Rank('f'));
  EXPECT_LT(Rank('9'), Rank('a'));
  EXPECT_LT(Rank('-'), Rank('0'));
  EXPECT_LT(Rank('z'), Rank('Z'));
}

TEST(WideText, CaseMappingKeepsTheLengthAndFollowsTheLocale) {
  // ß keeps itself; the Deseret letter is one character in two code units.
  EXPECT_EQ(WideUpperCase(u"stra\u00DFe \u00E9t\u00E9 \U00010428"), u"STRA\u00DFE \u00C9T\u00C9 \U00010400");
  EXPECT_EQ(WideLowerCase(u"\u00C0BC"), u"\u00E0bc");
  EXPECT_EQ(WideUpperCase(u"i", "tr_TR"), u"\u0130");
  EXPECT_EQ(WideUpperCase(u"i", "nl_NL"), u"I");
  EXPECT_EQ(WideUpperCase(u""), u"");
}

TEST(WideText, LocaleComparison) {
  TVEVTextCollator Collator("nl_NL");
  struct {
    TVEVTextCollator& C;
    int Compare(std::u16string_view A, std::u16string_view B, bool IgnoreCase) const {
      return C.CompareWide(A.data(), static_cast<int32_t>(A.size()), B.data(), static_cast<int32_t>(B.size()), IgnoreCase);
    }
  } Dutch{Collator};
  EXPECT_LT(Dutch.Compare(u"apple", u"Banana", false), 0);  // the codes would put B first
  EXPECT_LT(Dutch.Compare(u"abc", u"ABC", false), 0);
  EXPECT_EQ(Dutch.Compare(u"abc", u"ABC", true), 0);
  EXPECT_GT(Dutch.Compare(u"\u00E9t\u00E9", u"ete", true), 0);  // accents still count: é after e
  EXPECT_LT(Dutch.Compare(u"co-op", u"coop", true), 0);          // so does the hyphen, before letters
  EXPECT_EQ(Dutch.Compare(u"", u"", false), 0);
  EXPECT_EQ(WideCompareText(u"b", u"A", false), 1);
}

TEST(AnsiText, CaseAndComparisonUnderTheUserLocale) {
  EXPECT_EQ(AnsiUpperCase("caf\xE9 \xDF"), "CAF\xC9 \xDF");
  EXPECT_EQ(AnsiLowerCase("CAF\xC9"), "caf\xE9");
  EXPECT_EQ(AnsiCompareText("apple", "Banana", false), -1);
  EXPECT_EQ(AnsiCompareText("Caf\xE9", "CAF\xC9", true), 0);
  EXPECT_EQ(AnsiCompareText("caf\xE9", "cafe", false), 1);
}

TEST(AnsiText, UsableFromSeveralThreads) {
  std::vector<std::thread> Threads;
  std::vector<int> Results(4, 99);
  for (int i = 0; i < 4; ++i)
    Threads.emplace_back([&, i] { Results[i] = AnsiCompareText(AnsiUpperCase("abc"), "abd", true); });
  for (std::thread& T : Threads) T.join();
  for (int R : Results) EXPECT_EQ(R, -1);
}

}  // namespace
}  // namespace vev
