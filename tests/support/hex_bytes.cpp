// Hexadecimal text to bytes and back, for writing published test vectors in tests.
#include "support/hex_bytes.h"

#include <cstdio>
#include <cstdlib>

namespace vev::test {
namespace {

int DigitValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// A malformed vector ends the whole process after printing the full text, instead of throwing.
[[noreturn]] void BrokenVector(std::string_view Hex) {
  std::fprintf(stderr, "FromHex: not a hexadecimal vector: %.*s\n", static_cast<int>(Hex.size()), Hex.data());
  std::abort();
}

}  // namespace

// Spaces are skipped anywhere, even between the two digits of one byte, so "0A FF" and "0 AF F"
// both give 0x0A, 0xFF; any other non-digit aborts.
std::vector<uint8_t> FromHex(std::string_view Hex) {
  std::vector<uint8_t> Bytes;
  int High = -1;
  for (char C : Hex) {
    if (C == ' ') continue;
    const int Value = DigitValue(C);
    if (Value < 0) BrokenVector(Hex);
    if (High < 0) {
      High = Value;
    } else {
      Bytes.push_back(static_cast<uint8_t>(High * 16 + Value));
      High = -1;
    }
  }
  // An odd number of digits aborts instead of dropping the last half-byte.
  if (High >= 0) BrokenVector(Hex);
  return Bytes;
}

// The output is uppercase with no separators, so ToHex of FromHex("0a ff") gives "0AFF".
std::string ToHex(const uint8_t* Data, size_t Size) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string Text;
  Text.reserve(Size * 2);
  for (size_t i = 0; i < Size; ++i) {
    Text.push_back(Digits[Data[i] >> 4]);
    Text.push_back(Digits[Data[i] & 15]);
  }
  return Text;
}

}  // namespace vev::test
