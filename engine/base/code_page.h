// Conversion between 8-bit code pages, UTF-16 and UTF-8.
//
// The engine's 8-bit text is Windows-1252 (the files are exchanged with the
// Windows edition). Other code pages appear only in legacy dBase tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vev {

constexpr int32_t CodePageWindows1252 = 1252;
constexpr int32_t CodePageUtf8 = 65001;

// A code page the conversions accept, with the ICU converter that holds its
// table. Code pages are numbered as Windows numbers them: the DOS pages (437,
// 850, ...), the Windows pages (874, 932, 936, 949, 950, 1250 to 1258), the Mac
// pages (10000, ...), the ISO-8859 pages (28591 to 28605) and UTF-8 (65001).
struct TCodePageInfo {
  int32_t CodePage;
  const char* IcuName;
};
const std::vector<TCodePageInfo>& KnownCodePages();
bool IsKnownCodePage(int32_t CodePage);

// A code page given by number ("850", "65001") or by name, letter case aside:
// "cp850", "ibm850", "windows-1250", "iso-8859-2", "utf-8", "mac" names as ICU
// knows them. Nothing for text that names no accepted code page.
std::optional<int32_t> CodePageFromText(std::string_view Text);

// Decodes text of an accepted code page; bytes the code page does not define
// become U+FFFD. Throws EVEVException 10437 for a code page that is not accepted.
std::u16string DecodeCodePage(int32_t CodePage, std::string_view Bytes);
// Encodes into the code page; characters it lacks become '?'.
std::string EncodeCodePage(int32_t CodePage, std::u16string_view Text);

std::u16string Win1252ToUtf16(std::string_view Bytes);
std::string Utf16ToWin1252(std::u16string_view Text);
std::string Win1252ToUtf8(std::string_view Bytes);
std::string Utf8ToWin1252(std::string_view Text);
std::string Utf16ToUtf8(std::u16string_view Text);
std::u16string Utf8ToUtf16(std::string_view Text);

}  // namespace vev
