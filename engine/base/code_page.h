// Conversion between 8-bit code pages, UTF-16 and UTF-8.
//
// The engine's 8-bit text is Windows-1252 (the files are exchanged with the
// Windows edition). Other code pages appear only in legacy dBase tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vev {

constexpr int32_t CodePageWindows1252 = 1252;

// Decodes 8-bit text of the given Windows or OEM code page (437, 850, 852,
// 1250, 1252, ...). Throws EVEVException 10437 for a code page ICU lacks.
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
