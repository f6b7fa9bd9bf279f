// Hexadecimal text to bytes and back, for writing published test vectors in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vev::test {

// "00ff 1A" -> {0x00, 0xFF, 0x1A}; blanks are skipped. Aborts the test program
// on any other character or an odd digit count (a broken vector, not a result).
std::vector<uint8_t> FromHex(std::string_view Hex);
// Upper-case digits, no separators.
std::string ToHex(const uint8_t* Data, size_t Size);
inline std::string ToHex(const std::vector<uint8_t>& Data) { return ToHex(Data.data(), Data.size()); }

}  // namespace vev::test
