// Reading and writing single stored fields through a stream, each with its own error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/stream.h"

namespace vev {

// Writes little-endian fields at the stream's position. A short write raises
// EVEVException(Code, "Cannot write to stream. ...") with the position before
// the write, the stream size, the count asked and the count written; every
// stored member passes its own code so a failure names the member.
class TVEVStreamFieldWriter {
 public:
  explicit TVEVStreamFieldWriter(TVEVStream& Target) : Stream(Target) {}

  void U8(uint8_t Value, int32_t Code);
  void I32(int32_t Value, int32_t Code);
  void I64(int64_t Value, int32_t Code);
  void Bytes(const void* Source, size_t Count, int32_t Code);
  void Chars(std::string_view Text, int32_t Code) { Bytes(Text.data(), Text.size(), Code); }

 private:
  TVEVStream& Stream;
};

// Reads little-endian fields from the stream's position. A short read raises
// EVEVException(Code, "Cannot read from stream. ...") with the position before
// the read, the stream size, the count asked and the count read.
class TVEVStreamFieldReader {
 public:
  explicit TVEVStreamFieldReader(TVEVStream& Source) : Stream(Source) {}

  uint8_t U8(int32_t Code);
  int32_t I32(int32_t Code);
  int64_t I64(int32_t Code);
  void Bytes(void* Dest, size_t Count, int32_t Code);
  std::string Chars(size_t Count, int32_t Code);
  // Raises the short-read error when fewer than Count bytes remain, so that a
  // stored count is checked before anything is allocated for it.
  void Require(int64_t Count, int32_t Code);

 private:
  TVEVStream& Stream;
};

}  // namespace vev
