// The engine's byte streams: the abstract TVEVStream and the in-memory TVEVMemoryStream.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace vev {

enum class TSeekOrigin : int { Beginning = 0, Current = 1, End = 2 };

// A seekable byte stream with bulk copies, a progress event and a per-stream
// lock. Streams are used by one thread at a time unless callers share one
// through Lock/Unlock.
class TVEVStream {
 public:
  static constexpr int32_t DefaultBlockSize = 102400;
  using TProgressEvent = std::function<void(TVEVStream& Sender, double Percent)>;

  TVEVStream() = default;
  TVEVStream(const TVEVStream&) = delete;
  TVEVStream& operator=(const TVEVStream&) = delete;
  virtual ~TVEVStream() = default;

  // The byte stream operations, in slot order. Read and Write return the
  // number of bytes moved; Seek returns the new position.
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
  virtual void SetSize(int64_t NewSize) = 0;
  virtual void Lock() { StreamLock.lock(); }
  virtual void Unlock() { StreamLock.unlock(); }

  virtual int64_t GetSize();
  int64_t GetPosition() { return Seek(0, TSeekOrigin::Current); }
  void SetPosition(int64_t Position) { Seek(Position, TSeekOrigin::Beginning); }

  // Copies all of this stream, from position 0, into Dest at Dest's position.
  // Both positions are restored afterwards.
  void SaveToStream(TVEVStream& Dest);
  // Empties this stream and fills it with all of Source.
  void LoadFromStream(TVEVStream& Source);
  // Empties this stream and fills it with Count bytes of Source from StartPosition.
  void LoadFromStream(TVEVStream& Source, int64_t Count, int64_t StartPosition);
  void DoProgress(double Percent);

  int32_t BlockSize = DefaultBlockSize;
  TProgressEvent OnProgress;

 private:
  std::recursive_mutex StreamLock;
};

// Bytes kept in one block of the engine memory manager. The capacity grows to
// twice the requested size so that repeated appends reallocate rarely.
class TVEVMemoryStream : public TVEVStream {
 public:
  // Adopts Memory (a block of the memory manager) when given, with its whole
  // recorded size as contents; otherwise preallocates Capacity bytes.
  explicit TVEVMemoryStream(void* Memory = nullptr, int32_t Capacity = 0);
  ~TVEVMemoryStream() override;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  int64_t GetSize() override { return Size; }

  uint8_t* Memory() const { return Block; }
  int32_t Capacity() const { return CapacityBytes; }

 private:
  uint8_t* Block = nullptr;
  int32_t Size = 0;
  int32_t CapacityBytes = 0;
  int64_t Position = 0;
};

// Reads Count bytes into Buffer; fewer raises Code "Cannot read from stream...".
void ReadStreamBuffer(void* Buffer, int64_t Count, TVEVStream& Stream, int32_t Code);
// Writes Count bytes from Buffer; fewer raises Code "Cannot write to stream...".
void WriteStreamBuffer(const void* Buffer, int64_t Count, TVEVStream& Stream, int32_t Code);
// Moves Stream to Position; a stream that does not take it raises Code
// "Cannot set stream position to...".
void SetStreamPosition(TVEVStream& Stream, int32_t Code, int64_t Position);

}  // namespace vev
