// Code page conversions.
#include <gtest/gtest.h>

#include "engine/base/code_page.h"
#include "support/error_code.h"

namespace vev {
namespace {

TEST(CodePage, Windows1252RoundTripsThroughUtf8) {
  std::string Cp1252 = "Caf\xE9 \x80 \x93x\x94";  // é, euro sign, curly quotes
  std::string Utf8 = Win1252ToUtf8(Cp1252);
  EXPECT_EQ(Utf8, "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D");
  EXPECT_EQ(Utf8ToWin1252(Utf8), Cp1252);
  EXPECT_EQ(Utf8ToWin1252("\xE4\xB8\xAD"), "?");  // a character Windows-1252 lacks
}

TEST(CodePage, OemCodePages) {
  EXPECT_EQ(Utf16ToUtf8(DecodeCodePage(437, "\x82\x9B")), "\xC3\xA9\xC2\xA2");  // é ¢
  EXPECT_EQ(Utf16ToUtf8(DecodeCodePage(850, "\x82\x90")), "\xC3\xA9\xC3\x89");  // é É
  EXPECT_EQ(Utf16ToUtf8(DecodeCodePage(1250, "\x8A")), "\xC5\xA0");             // Š
  test::ExpectError(10437, "System error. Error code = ", [] { DecodeCodePage(99999, "x"); });
}

}  // namespace
}  // namespace vev
