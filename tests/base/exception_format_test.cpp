// The engine exception's message format and the Delphi-style formatter.
#include <gtest/gtest.h>

#include "engine/base/format.h"
#include "engine/base/vev_exception.h"

namespace vev {
namespace {

// %.5d pads with zeros, %-5d left-justifies, %x is uppercase hexadecimal and %.2s truncates. %n
// adds thousands separators, %e shows 15 significant digits and a three-digit exponent, %1:s picks
// an argument by index, and %* reads the width from the arguments.
TEST(FormatText, Specifiers) {
  EXPECT_EQ(FormatText("%.5d", {42}), "00042");
  EXPECT_EQ(FormatText("%5d|%-5d|", {42, 42}), "   42|42   |");
  EXPECT_EQ(FormatText("%d %u %x %.4x", {-7, 7u, 255, 255}), "-7 7 FF 00FF");
  EXPECT_EQ(FormatText("%s/%.2s/%5s", {"abc", "abc", "ab"}), "abc/ab/   ab");
  EXPECT_EQ(FormatText("%f %.3f %n", {1.5, 2.0, 1234567.0}), "1.50 2.000 1,234,567.00");
  EXPECT_EQ(FormatText("%e", {1234.5}), "1.23450000000000E+003");
  EXPECT_EQ(FormatText("%g", {0.25}), "0.25");
  EXPECT_EQ(FormatText("%1:s %0:s %%", {"a", "b"}), "b a %");
  EXPECT_EQ(FormatText("%*d", {4, 7}), "   7");
  EXPECT_EQ(FormatText("%d", {int64_t{-9223372036854775807 - 1}}), "-9223372036854775808");
  // Negative values in hexadecimal and unsigned form keep their own width.
  EXPECT_EQ(FormatText("%x %x %u", {int32_t{-1}, int64_t{-1}, int32_t{-1}}), "FFFFFFFF FFFFFFFFFFFFFFFF 4294967295");
}

// A wrong argument type, too few arguments, a lone %, an unknown specifier or an index that
// overflows makes TryFormatText return false. FormatText then returns the format text unchanged,
// followed by " Arguments are invalid!".
TEST(FormatText, MismatchIsReportedNotRead) {
  EXPECT_FALSE(TryFormatText("%d", {"text"}));
  EXPECT_FALSE(TryFormatText("%s", {5}));
  EXPECT_FALSE(TryFormatText("%s %s", {"one"}));
  EXPECT_FALSE(TryFormatText("%", {}));
  EXPECT_FALSE(TryFormatText("%q", {1}));
  EXPECT_FALSE(TryFormatText("%99999999999999999999:s", {"a"}));
  EXPECT_EQ(FormatText("Table '%s' not found", {3}), "Table '%s' not found Arguments are invalid!");
}

// what() is the message, then " - Native error: ", then the code, and NativeError() returns the
// code.
TEST(EVEVException, MessageFormats) {
  EVEVException Plain(30286, "Cannot allocate 0 bytes");
  EXPECT_STREQ(Plain.what(), "Cannot allocate 0 bytes - Native error: 30286");
  EXPECT_EQ(Plain.NativeError(), 30286);

  EVEVException Formatted(30004, "Memory limit exceeded (Limit = %d bytes)", {100});
  EXPECT_STREQ(Formatted.what(), "Memory limit exceeded (Limit = 100 bytes) - Native error: 30004");

  // Short codes show the two constructors' different paddings.
  EXPECT_STREQ(EVEVException(42, "x").what(), "x - Native error: 00042");
  EXPECT_STREQ(EVEVException(42, "x%s", {""}).what(), "x - Native error:    42");

  EVEVException Bad(10433, "Field %s", {1.5});
  // With bad arguments, the formatting constructor keeps the fallback text and still appends the
  // code.
  EXPECT_STREQ(Bad.what(), "Field %s Arguments are invalid! - Native error: 10433");
}

}  // namespace
}  // namespace vev
