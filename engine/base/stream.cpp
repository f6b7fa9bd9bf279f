// The abstract engine stream's bulk copies, and the memory stream.
#include "engine/base/stream.h"

#include <algorithm>
#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/base/vev_exception.h"

namespace vev {

// Implements the size query and bulk copies of TVEVStream purely through the virtual Read, Write,
// Seek and SetSize, plus a memory stream over one memory-manager block. SaveToStream and
// LoadFromStream move data in chunks of at most BlockSize bytes through one buffer, and report
// progress from 0 to 100 through OnProgress. Both raise an EVEVException whenever a Read or Write
// moves fewer bytes than asked. TVEVMemoryStream keeps Size within CapacityBytes, lets Position
// lie past Size, and zero-fills any gap a later Write opens. The free helpers wrap one stream call
// with a caller-chosen error code.
int64_t TVEVStream::GetSize() {
  // Seeking to the end yields the size; the old position is then restored, so callers see no move.
  int64_t Position = GetPosition();
  int64_t Size = Seek(0, TSeekOrigin::End);
  Seek(Position, TSeekOrigin::Beginning);
  return Size;
}

void TVEVStream::DoProgress(double Percent) {
  if (OnProgress) OnProgress(*this, Percent);
}

void TVEVStream::SaveToStream(TVEVStream& Dest) {
  // With a block size of 0, every chunk would be 0 bytes and the copy loop would never advance.
  if (BlockSize == 0) throw EVEVException(10418, "Stream block size = 0 is not allowed");
  int64_t OwnPosition = GetPosition();
  int64_t DestPosition = Dest.GetPosition();
  int64_t Size = GetSize();
  SetPosition(0);
  DoProgress(0);
  TVEVMemBlock Buffer(BlockSize);
  int64_t Copied = 0;
  while (Copied < Size) {
    // For example, Size 250000 with BlockSize 102400 gives chunks of 102400, 102400 and 45200,
    // with progress 40.96, 81.92 and 100.
    int64_t Chunk = std::min<int64_t>(BlockSize, Size - Copied);
    int64_t Got = Read(Buffer.Data(), Chunk);
    if (Got != Chunk)
      throw EVEVException(10146, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                          {GetPosition(), Size, Chunk, Got});
    int64_t Put = Dest.Write(Buffer.Data(), Chunk);
    if (Put != Chunk)
      throw EVEVException(10147, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d",
                          {Dest.GetPosition(), Dest.GetSize(), Chunk, Put});
    Copied += Chunk;
    // Size is above 0 inside the loop, so there is no division by zero; an empty stream reports
    // only 0 and 100.
    DoProgress(static_cast<double>(Copied) / static_cast<double>(Size) * 100.0);
  }
  Buffer.Free();
  SetPosition(OwnPosition);
  Dest.SetPosition(DestPosition);
  DoProgress(100);
}

void TVEVStream::LoadFromStream(TVEVStream& Source) { LoadFromStream(Source, Source.GetSize(), 0); }

void TVEVStream::LoadFromStream(TVEVStream& Source, int64_t Count, int64_t StartPosition) {
  if (BlockSize == 0) throw EVEVException(10419, "Stream block size = 0 is not allowed");
  int64_t OwnPosition = GetPosition();
  int64_t SourcePosition = Source.GetPosition();
  Source.SetPosition(StartPosition);
  // The contents are replaced, not overwritten in place, so no old bytes survive past the copied
  // count.
  SetSize(0);
  SetPosition(0);
  DoProgress(0);
  TVEVMemBlock Buffer(BlockSize);
  int64_t End = StartPosition + Count;
  int64_t SourceSize = Source.GetSize();
  // The loop follows the source position, so a Count reaching past the source end ends in a short
  // Read and error 10148.
  while (Source.GetPosition() < End) {
    int64_t Chunk = std::min<int64_t>(BlockSize, End - Source.GetPosition());
    int64_t Got = Source.Read(Buffer.Data(), Chunk);
    if (Got != Chunk)
      throw EVEVException(10148, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                          {Source.GetPosition(), SourceSize, Chunk, Got});
    int64_t Put = Write(Buffer.Data(), Chunk);
    if (Put != Chunk)
      throw EVEVException(10149, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d",
                          {GetPosition(), GetSize(), Chunk, Put});
    // Progress is measured against the whole source size, not Count, so a load from mid-stream
    // starts above 0; the final DoProgress(100) closes it.
    DoProgress(SourceSize ? static_cast<double>(Source.GetPosition()) / static_cast<double>(SourceSize) * 100.0 : 100.0);
  }
  Buffer.Free();
  // The contents were replaced, so the old position is kept only where it still lies inside.
  SetPosition(std::min(OwnPosition, GetSize()));
  Source.SetPosition(SourcePosition);
  DoProgress(100);
}

// Adopted memory becomes the full contents, and Capacity is ignored. A fresh block only reserves
// capacity, while Size stays 0.
TVEVMemoryStream::TVEVMemoryStream(void* Memory, int32_t Capacity) {
  if (Memory) {
    Block = static_cast<uint8_t*>(Memory);
    Size = CapacityBytes = static_cast<int32_t>(MemoryManager().GetMemSize(Memory));
  } else if (Capacity > 0) {
    Block = static_cast<uint8_t*>(MemoryManager().GetMem(Capacity));
    CapacityBytes = Capacity;
  }
}

TVEVMemoryStream::~TVEVMemoryStream() {
  try {
    SetSize(0);
  } catch (const std::exception&) {
    // A destructor never throws; the memory manager has already released the block.
  }
}

void TVEVMemoryStream::SetSize(int64_t NewSize) {
  // The limit keeps the doubled capacity below within int32.
  if (NewSize > INT32_MAX / 2)
    throw EVEVException(30015, "GetMem error: %s", {"memory stream size " + std::to_string(NewSize) + " too large"});
  // A size of 0 or less releases the block and its capacity; the next growth allocates exactly the
  // size asked.
  if (NewSize <= 0) {
    Size = CapacityBytes = 0;
    MemoryManager().FreeAndNillMem(Block);
  } else if (!Block) {
    Block = static_cast<uint8_t*>(MemoryManager().GetMem(NewSize));
    Size = CapacityBytes = static_cast<int32_t>(NewSize);
  } else {
    // Growth doubles the request: capacity 100 and NewSize 150 reallocate to 300. Shrinking keeps
    // the capacity and changes only Size.
    if (NewSize > CapacityBytes) {
      MemoryManager().ReallocMem(Block, false, NewSize * 2);
      CapacityBytes = static_cast<int32_t>(NewSize * 2);
    }
    Size = static_cast<int32_t>(NewSize);
  }
  // Only a shrink pulls Position back; growth from Write always ends at or past Position.
  Position = std::min<int64_t>(Position, Size);
}

int64_t TVEVMemoryStream::Read(void* Buffer, int64_t Count) {
  // A position at or past the end reads nothing.
  if (Position < 0 || Position >= Size || Count < 1) return 0;
  // For example, Size 10, Position 7 and Count 5 read 3 bytes.
  int64_t N = std::min<int64_t>(Count, Size - Position);
  std::memcpy(Buffer, Block + Position, static_cast<size_t>(N));
  Position += N;
  return N;
}

int64_t TVEVMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count < 1 || Position < 0) return 0;
  if (Position + Count > Size) {
    // OldSize is saved before SetSize changes Size, because it marks where the gap starts.
    int64_t OldSize = Size;
    SetSize(Position + Count);
    // A write beyond the end leaves a gap; zero it rather than expose stale heap bytes.
    if (Position > OldSize) std::memset(Block + OldSize, 0, static_cast<size_t>(Position - OldSize));
  }
  std::memcpy(Block + Position, Buffer, static_cast<size_t>(Count));
  Position += Count;
  return Count;
}

// There is no upper clamp: Position may pass Size, where reads return 0 and writes extend the
// stream.
int64_t TVEVMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case TSeekOrigin::Beginning: Position = Offset; break;
    case TSeekOrigin::Current: Position += Offset; break;
    case TSeekOrigin::End: Position = Size + Offset; break;
  }
  // A negative position is never asked for by the engine; clamp it so that
  // nothing can read before the block.
  if (Position < 0) Position = 0;
  return Position;
}

void ReadStreamBuffer(void* Buffer, int64_t Count, TVEVStream& Stream, int32_t Code) {
  // The position is taken before the read, so the message names where the short read began.
  int64_t Position = Stream.GetPosition();
  int64_t Got = Stream.Read(Buffer, Count);
  if (Got != Count)
    throw EVEVException(Code, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                        {Position, Stream.GetSize(), Count, Got});
}

void WriteStreamBuffer(const void* Buffer, int64_t Count, TVEVStream& Stream, int32_t Code) {
  // The position is taken before the write, so the message names where the short write began.
  int64_t Position = Stream.GetPosition();
  int64_t Put = Stream.Write(Buffer, Count);
  if (Put != Count)
    throw EVEVException(Code, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d",
                        {Position, Stream.GetSize(), Count, Put});
}

void SetStreamPosition(TVEVStream& Stream, int32_t Code, int64_t Position) {
  int64_t Before = Stream.GetPosition();
  // A stream that adjusts the position raises Code. For example, a memory stream turns -5 into 0,
  // and 0 differs from -5.
  if (Stream.Seek(Position, TSeekOrigin::Beginning) != Position)
    throw EVEVException(Code, "Cannot set stream position to %d. Position = %d, Size = %d",
                        {Position, Before, Stream.GetSize()});
}

}  // namespace vev
