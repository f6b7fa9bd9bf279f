// Helpers shared by the definition and support-array tests: stream bytes (and the error-code helpers).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/stream.h"
#include "engine/base/vev_exception.h"
#include "support/error_code.h"

namespace vev::test {

inline std::vector<uint8_t> BytesOf(TVEVMemoryStream& Stream) {
  return std::vector<uint8_t>(Stream.Memory(), Stream.Memory() + Stream.GetSize());
}

// A stream holding Bytes, positioned at 0.
inline void Fill(TVEVMemoryStream& Stream, const std::vector<uint8_t>& Bytes) {
  Stream.SetSize(0);
  if (!Bytes.empty()) Stream.Write(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  Stream.SetPosition(0);
}

// Little-endian pieces for building expected byte sequences by hand.
inline void Put32(std::vector<uint8_t>& Out, int32_t Value) {
  for (int i = 0; i < 4; ++i) Out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(Value) >> (8 * i)));
}
inline void Put64(std::vector<uint8_t>& Out, int64_t Value) {
  for (int i = 0; i < 8; ++i) Out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(Value) >> (8 * i)));
}
inline void PutText(std::vector<uint8_t>& Out, const std::string& Text) { Out.insert(Out.end(), Text.begin(), Text.end()); }

}  // namespace vev::test
