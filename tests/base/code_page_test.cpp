// Code page conversions: every accepted code page against the ICU table it names, and the names it goes by.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/base/code_page.h"
#include "support/error_code.h"

namespace vev {
namespace {

// Each Windows-1252 byte above 0x7F becomes a multi-byte UTF-8 sequence: 0xE9 becomes two bytes,
// and 0x80, 0x93 and 0x94 become three each. The reverse conversion must return the original
// string.
TEST(CodePage, Windows1252RoundTripsThroughUtf8) {
  std::string Cp1252 = "Caf\xE9 \x80 \x93x\x94";  // é, euro sign, curly quotes
  std::string Utf8 = Win1252ToUtf8(Cp1252);
  EXPECT_EQ(Utf8, "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D");
  EXPECT_EQ(Utf8ToWin1252(Utf8), Cp1252);
  // A character with no Windows-1252 byte becomes a single '?' instead of raising an error.
  EXPECT_EQ(Utf8ToWin1252("\xE4\xB8\xAD"), "?");  // a character Windows-1252 lacks
}

TEST(CodePage, OemCodePages) {
  EXPECT_EQ(Utf16ToUtf8(DecodeCodePage(437, "\x82\x9B")), "\xC3\xA9\xC2\xA2");  // é ¢
  EXPECT_EQ(Utf16ToUtf8(DecodeCodePage(850, "\x82\x90")), "\xC3\xA9\xC3\x89");  // é É
  EXPECT_EQ(Utf16ToUtf8(DecodeCodePage(1250, "\x8A")), "\xC5\xA0");             // Š
  // 99999 is not an accepted code page, so decoding raises code 10437.
  test::ExpectError(10437, "System error. Error code = ", [] { DecodeCodePage(99999, "x"); });
}

// Reference decoder. Opens the named ICU converter, decodes Bytes to UTF-16 and returns an empty
// string when the conversion fails, so a bad table name shows up both as this EXPECT failure and
// as mismatches in the caller.
std::u16string DecodeWithIcu(const char* Converter, std::string_view Bytes) {
  UErrorCode Status = U_ZERO_ERROR;
  // ucnv_close is the deleter, so the converter is closed on every return path.
  std::unique_ptr<UConverter, void (*)(UConverter*)> C(ucnv_open(Converter, &Status), ucnv_close);
  EXPECT_TRUE(U_SUCCESS(Status)) << Converter;
  // The substitution the conversions set; with it a byte ICU cannot map gives
  // U+FFFD (without it, pages whose own substitute is 1A give U+001A).
  ucnv_setSubstChars(C.get(), "?", 1, &Status);
  // Room for two UTF-16 units per input byte plus one.
  std::u16string Out(Bytes.size() * 2 + 1, u'\0');
  int32_t Length = ucnv_toUChars(C.get(), Out.data(), static_cast<int32_t>(Out.size()), Bytes.data(),
                                 static_cast<int32_t>(Bytes.size()), &Status);
  // On failure, buffer overflow included, the result is empty. On success it is cut to the units
  // ICU wrote.
  Out.resize(U_SUCCESS(Status) ? Length : 0);
  return Out;
}

struct TCodePageCase {
  // The number passed to IsKnownCodePage, DecodeCodePage and EncodeCodePage.
  int32_t CodePage;
  const char* IcuTable;  // ICU's own name of the table the code page must decode with
  // Single bytes where Microsoft's table, which Windows, dBase and every other
  // reader use, differs from IBM's that ICU carries.
  std::vector<std::pair<uint8_t, char16_t>> MicrosoftBytes;
  // Codes of more than one byte (or telling single bytes) with their character.
  std::vector<std::pair<std::string, char16_t>> Samples;
};

using TBytes = std::vector<std::pair<uint8_t, char16_t>>;
// Bytes 0x1A, 0x1C and 0x7F must decode to the same code point, replacing whatever the ICU table
// gives for them.
const TBytes ControlCodes = {{0x1A, 0x1A}, {0x1C, 0x1C}, {0x7F, 0x7F}};
// Same overrides as ControlCodes, plus 0xE6 decoding to U+00B5.
const TBytes MicroSign = {{0x1A, 0x1A}, {0x1C, 0x1C}, {0x7F, 0x7F}, {0xE6, 0xB5}};

// One case per accepted code page. The final loop of the next test fails for any entry of
// KnownCodePages that has no case here.
const std::vector<TCodePageCase> CodePageCases = {
    {437, "ibm-437_P100-1995", MicroSign, {{"\x82", 0xE9}}},
    {737, "ibm-737_P100-1997", ControlCodes, {{"\x80", 0x391}}},
    {850, "ibm-850_P100-1995", ControlCodes, {{"\xE6", 0xB5}}},
    {852, "ibm-852_P100-1995", {{0x1A, 0x1A}, {0x1C, 0x1C}, {0x7F, 0x7F}, {0xAA, 0xAC}}, {{"\xA5", 0x105}}},
    {857, "ibm-857_P100-1995", ControlCodes, {{"\x8D", 0x131}}},
    {860, "ibm-860_P100-1995", MicroSign, {{"\x84", 0xE3}}},
    {861, "ibm-861_P100-1995", MicroSign, {{"\x8B", 0xD0}}},
    {863, "ibm-863_P100-1995", MicroSign, {{"\x84", 0xC2}}},
    {865, "ibm-865_P100-1995", MicroSign, {{"\x9B", 0xF8}}},
    {866, "ibm-866_P100-1995", ControlCodes, {{"\x80", 0x410}}},
    {874, "windows-874-2000", {}, {{"\x80", 0x20AC}, {"\x85", 0x2026}, {"\xA1", 0xE01}}},
    {932, "ibm-943_P15A-2003", {}, {{"\x82\xA0", 0x3042}, {"\x87\x40", 0x2460}, {"\x81\xCA", 0xFFE2}, {"\xED\x40", 0x7E8A},
                                    {"\xEE\xEC", 0x9ED1}}},
    {936, "windows-936-2000", {}, {{"\x81\x40", 0x4E02}, {"\xA1\xA1", 0x3000}, {"\xFE\x4F", 0xFA29}}},
    {949, "windows-949-2000", {}, {{"\xB0\xA1", 0xAC00}, {"\x81\x41", 0xAC02}, {"\xC8\xFE", 0xD79D}}},
    {950, "windows-950-2000", {}, {{"\xA4\x40", 0x4E00}, {"\xA1\x56", 0x2013}, {"\xA1\xC2", 0xAF}, {"\xF9\xF9", 0x2550}}},
    {1250, "ibm-5346_P100-1998", {}, {{"\x80", 0x20AC}, {"\x8A", 0x160}}},
    {1251, "ibm-5347_P100-1998", {}, {{"\xC0", 0x410}}},
    {1252, "ibm-5348_P100-1997", {}, {{"\x80", 0x20AC}, {"\x9F", 0x178}}},
    {1253, "ibm-5349_P100-1998", {}, {{"\xC1", 0x391}}},
    {1254, "ibm-5350_P100-1998", {}, {{"\xF0", 0x11F}}},
    {1255, "ibm-9447_P100-2002", {}, {{"\xE0", 0x5D0}}},
    {1256, "ibm-9448_X100-2005", {}, {{"\xC7", 0x627}}},
    {1257, "ibm-9449_P100-2002", {}, {{"\xE0", 0x105}}},
    {1258, "ibm-5354_P100-1998", {}, {{"\xD2", 0x309}}},
    {10000, "macos-0_2-10.2", {}, {{"\x8E", 0xE9}}},
    {10006, "macos-6_2-10.4", {}, {{"\xA1", 0x393}}},
    {10007, "macos-7_3-10.2", {}, {{"\x80", 0x410}}},
    {10029, "macos-29-10.2", {}, {{"\x81", 0x100}}},
    {28591, "ISO-8859-1", {}, {{"\xE9", 0xE9}}},
    {28592, "ibm-912_P100-1995", {}, {{"\xB1", 0x105}}},
    {28593, "ibm-913_P100-2000", {}, {{"\xA1", 0x126}}},
    {28594, "ibm-914_P100-1995", {}, {{"\xA1", 0x104}}},
    {28595, "ibm-915_P100-1995", {}, {{"\xB0", 0x410}}},
    {28596, "ibm-1089_P100-1995", {}, {{"\xC7", 0x627}}},
    {28597, "ibm-9005_X110-2007", {}, {{"\xC1", 0x391}}},
    {28598, "ibm-5012_P100-1999", {}, {{"\xE0", 0x5D0}}},
    {28599, "ibm-920_P100-1995", {}, {{"\xF0", 0x11F}}},
    {28603, "ibm-921_P100-1995", {}, {{"\xE0", 0x105}}},
    {28605, "ibm-923_P100-1998", {}, {{"\xA4", 0x20AC}}},
    {65001, "UTF-8", {}, {{"\xC3\xA9", 0xE9}, {"\xE2\x82\xAC", 0x20AC}}},
};

TEST(CodePage, EveryAcceptedCodePageDecodesWithTheTableItNames) {
  std::set<int32_t> Tested;
  for (const TCodePageCase& C : CodePageCases) {
    Tested.insert(C.CodePage);
    ASSERT_TRUE(IsKnownCodePage(C.CodePage)) << C.CodePage;
    for (int Byte = 0; Byte < 256; ++Byte) {
      // Every byte value 0..255 is decoded on its own and must match ICU's result for that single
      // byte, except where MicrosoftBytes overrides it. Multi-byte pages are also checked this
      // way, and their real multi-byte codes come from Samples.
      const std::string Single(1, static_cast<char>(Byte));
      std::u16string Expected = DecodeWithIcu(C.IcuTable, Single);
      for (const auto& [Differing, Microsoft] : C.MicrosoftBytes)
        if (Differing == Byte) Expected = std::u16string(1, Microsoft);
      EXPECT_EQ(DecodeCodePage(C.CodePage, Single), Expected) << "code page " << C.CodePage << " byte " << Byte;
    }
    for (const auto& [Bytes, Character] : C.Samples)
      EXPECT_EQ(DecodeCodePage(C.CodePage, Bytes), std::u16string(1, Character)) << "code page " << C.CodePage;
    // Encoding is checked only for the overridden bytes. They are wrapped in x and y, so the
    // neighbouring characters must pass through unchanged.
    for (const auto& [Byte, Microsoft] : C.MicrosoftBytes)
      EXPECT_EQ(EncodeCodePage(C.CodePage, u"x" + std::u16string(1, Microsoft) + u"y"),
                "x" + std::string(1, static_cast<char>(Byte)) + "y")
          << "code page " << C.CodePage;
  }
  // Any accepted code page missing from CodePageCases leaves Tested without it and fails here.
  for (const TCodePageInfo& Known : KnownCodePages()) EXPECT_TRUE(Tested.count(Known.CodePage)) << Known.CodePage;
}

TEST(CodePage, CodePagesGoByNumberOrName) {
  const std::vector<std::pair<std::string, int32_t>> Cases = {
      {"850", 850},          {"cp850", 850},        {"CP437", 437},       {"IBM852", 852},
      {"ibm-866", 866},      {"windows-1250", 1250}, {"cp1252", 1252},    {"cp949", 949},
      {"65001", 65001},      {"utf-8", 65001},      {"UTF8", 65001},      {"iso-8859-2", 28592},
      {"ISO-8859-15", 28605}, {"latin1", 28591},    {"28592", 28592},     {"gbk", 936},
      {"macintosh", 10000},
  };
  // A page is found by its bare number or by a name with a prefix such as cp, ibm-, IBM or
  // windows-, in either case. Aliases such as utf-8, UTF8, latin1, gbk and macintosh are accepted
  // too.
  for (const auto& [Text, CodePage] : Cases) EXPECT_EQ(CodePageFromText(Text), CodePage) << Text;
  // Each of these gives nullopt: empty text, unknown names, a number that is not a page, a sign or
  // trailing characters, and names whose page is not accepted.
  for (const char* Text : {"", "abc", "12345", "cp", "-850", "ibm-37", "utf-16", "iso-8859-11", "850x"})
    EXPECT_EQ(CodePageFromText(Text), std::nullopt) << Text;
}

}  // namespace
}  // namespace vev
