// Reading and writing single stored fields through a stream, each with its own error code.
#include "engine/meta/stream_fields.h"

#include "engine/base/byte_coding.h"
#include "engine/base/vev_exception.h"

namespace vev {

// A zero count returns before the stream is touched, so an empty Chars never fails. Position is
// taken before the write, so the message reports where the failed block began, and any shortfall
// (say 3 of 4 bytes) raises with the caller's code.
void TVEVStreamFieldWriter::Bytes(const void* Source, size_t Count, int32_t Code) {
  if (Count == 0) return;
  int64_t Position = Stream.GetPosition();
  int64_t Written = Stream.Write(Source, static_cast<int64_t>(Count));
  if (Written != static_cast<int64_t>(Count))
    throw EVEVException(Code, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d",
                        {Position, Stream.GetSize(), static_cast<int64_t>(Count), Written});
}

void TVEVStreamFieldWriter::U8(uint8_t Value, int32_t Code) { Bytes(&Value, 1, Code); }

// The value is encoded into a 4-byte buffer and written as one block, so a short write fails the
// whole field under one code.
void TVEVStreamFieldWriter::I32(int32_t Value, int32_t Code) {
  uint8_t Buffer[4];
  EncodeI32(Buffer, Value);
  Bytes(Buffer, sizeof Buffer, Code);
}

void TVEVStreamFieldWriter::I64(int64_t Value, int32_t Code) {
  uint8_t Buffer[8];
  EncodeI64(Buffer, Value);
  Bytes(Buffer, sizeof Buffer, Code);
}

// Available is clamped at 0 when the position lies past the end, so the subtraction never goes
// negative: with position 100 and size 90, any Count above 0 raises. A Count of 0 always passes.
void TVEVStreamFieldReader::Require(int64_t Count, int32_t Code) {
  int64_t Position = Stream.GetPosition();
  int64_t Size = Stream.GetSize();
  int64_t Available = Size > Position ? Size - Position : 0;
  if (Count > Available)
    throw EVEVException(Code, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                        {Position, Size, Count, Available});
}

// Position is captured before the read, so the message names the offset of the field asked for and
// not where the stream stopped.
void TVEVStreamFieldReader::Bytes(void* Dest, size_t Count, int32_t Code) {
  if (Count == 0) return;
  int64_t Position = Stream.GetPosition();
  int64_t Read = Stream.Read(Dest, static_cast<int64_t>(Count));
  if (Read != static_cast<int64_t>(Count))
    throw EVEVException(Code, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                        {Position, Stream.GetSize(), static_cast<int64_t>(Count), Read});
}

uint8_t TVEVStreamFieldReader::U8(int32_t Code) {
  uint8_t Value;
  Bytes(&Value, 1, Code);
  return Value;
}

// All 4 bytes are read before decoding, so a short read throws before DecodeI32 ever sees a
// partial buffer.
int32_t TVEVStreamFieldReader::I32(int32_t Code) {
  uint8_t Buffer[4];
  Bytes(Buffer, sizeof Buffer, Code);
  return DecodeI32(Buffer);
}

int64_t TVEVStreamFieldReader::I64(int32_t Code) {
  uint8_t Buffer[8];
  Bytes(Buffer, sizeof Buffer, Code);
  return DecodeI64(Buffer);
}

// The string is sized to Count and filled in place, so the allocation comes before the read. A
// Count of 0 returns an empty string without reading.
std::string TVEVStreamFieldReader::Chars(size_t Count, int32_t Code) {
  std::string Text(Count, '\0');
  Bytes(Text.data(), Count, Code);
  return Text;
}

}  // namespace vev
