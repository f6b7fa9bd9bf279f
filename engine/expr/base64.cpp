// Decoding Base64 (MIME) text.
#include "engine/expr/base64.h"

#include <cstdint>

namespace vev {

namespace {
int SextetOf(char C) {
  if (C >= 'A' && C <= 'Z') return C - 'A';
  if (C >= 'a' && C <= 'z') return C - 'a' + 26;
  if (C >= '0' && C <= '9') return C - '0' + 52;
  if (C == '+') return 62;
  if (C == '/') return 63;
  return -1;
}
}  // namespace

std::optional<std::string> DecodeBase64(std::string_view Text) {
  std::string Bytes;
  uint32_t Bits = 0;
  int BitCount = 0;
  bool Padding = false;
  for (char C : Text) {
    if (C == '\r' || C == '\n' || C == ' ' || C == '\t') continue;
    if (C == '=') {
      Padding = true;
      continue;
    }
    const int Sextet = SextetOf(C);
    if (Sextet < 0 || Padding) return std::nullopt;
    Bits = (Bits << 6) | static_cast<uint32_t>(Sextet);
    BitCount += 6;
    if (BitCount >= 8) {
      BitCount -= 8;
      Bytes.push_back(static_cast<char>((Bits >> BitCount) & 0xFF));
    }
  }
  // Left-over bits are padding; six or more of them mean a cut-off byte.
  if (BitCount >= 6) return std::nullopt;
  return Bytes;
}

}  // namespace vev
