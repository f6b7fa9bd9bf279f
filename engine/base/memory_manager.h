// The process-wide allocator of every engine buffer, with guard words around each block.
//
// Block frame (in memory only, never stored):
//
//   offset  width  field
//   -16      7     padding (keeps the payload 16-byte aligned)
//   -9       4     Size             int32, payload size as requested
//   -5       1     Method           0 = runtime heap (the only method in use)
//   -4       4     HeaderSignature  0xACCACCAC
//    0     Size    payload          handed to the caller
//   Size     4     TrailerSignature 0xACCEACCE
//
// The four bytes before the payload always hold the header signature, so a
// foreign pointer is refused before anything is released, and an overrun of
// the payload is found when the block is released.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace vev {

class TVEVMemoryManager {
 public:
  static constexpr uint32_t HeaderSignature = 0xACCACCAC;
  static constexpr uint32_t TrailerSignature = 0xACCEACCE;
  static constexpr int64_t FrameHeaderSize = 16;
  static constexpr int64_t FrameTrailerSize = 4;

  // A new block, contents undefined. Throws EVEVException 30286 for 0 bytes,
  // 30004 when Limit would be exceeded, 30015 when the heap fails.
  void* GetMem(int64_t Size);
  // A new block filled with zero bytes.
  void* AllocZeroMem(int64_t Size);
  // Releases the block and sets P to nullptr (nullptr is ignored). Throws 30001
  // for a pointer that did not come from here (nothing is changed), and 30137
  // after releasing a block whose trailer was overwritten.
  void FreeAndNillMem(void*& P);
  template <typename T>
  void FreeAndNillMem(T*& P) {
    void* Raw = const_cast<void*>(static_cast<const void*>(P));
    P = nullptr;
    FreeAndNillMem(Raw);
  }
  // Replaces P by a block of NewSize holding the first min(old, new) bytes; the
  // rest is zeroed when ZeroNewPart. P may be nullptr; NewSize 0 releases P.
  void ReallocMem(void*& P, bool ZeroNewPart, int64_t NewSize);
  template <typename T>
  void ReallocMem(T*& P, bool ZeroNewPart, int64_t NewSize) {
    void* Raw = P;
    ReallocMem(Raw, ZeroNewPart, NewSize);
    P = static_cast<T*>(Raw);
  }
  // As ReallocMem, always zeroing the new part.
  void ReallocZeroMem(void*& P, int64_t NewSize) { ReallocMem(P, true, NewSize); }
  // The payload size recorded in the frame; 0 for nullptr. Throws 30005 for a
  // foreign pointer.
  int64_t GetMemSize(const void* P) const;
  // Queries the available physical memory (at most once a second: every
  // table load asks), remembers it and returns it, capped by Limit when a
  // limit is set.
  int64_t GetAvailableMemory();

  int64_t Allocated() const { return AllocatedBytes.load(std::memory_order_relaxed); }
  int64_t Limit() const { return LimitBytes; }
  void SetLimit(int64_t Bytes) { LimitBytes = Bytes; }
  int64_t AvailablePhysical() const { return AvailablePhysicalBytes.load(std::memory_order_relaxed); }

 private:
  static bool HasHeaderSignature(const void* P);

  int64_t LimitBytes = 0;
  // Atomic rather than locked: the total is the only shared state, and an
  // atomic add is the cheapest exact way to keep it.
  std::atomic<int64_t> AllocatedBytes{0};
  // Page caches of several threads may ask at once.
  std::atomic<int64_t> AvailablePhysicalBytes{0};
  // When AvailablePhysicalBytes was queried, in steady-clock milliseconds.
  std::atomic<int64_t> QueriedAtMs{0};
};

// The engine's one memory manager, alive from first use until the process ends.
TVEVMemoryManager& MemoryManager();

// Owns one block of the memory manager and releases it when it goes out of scope.
class TVEVMemBlock {
 public:
  TVEVMemBlock() = default;
  explicit TVEVMemBlock(int64_t Size, bool Zeroed = false);
  // Takes over a block that came from the memory manager (such as a coder's output).
  static TVEVMemBlock Adopt(void* Block) {
    TVEVMemBlock Owner;
    Owner.P = Block;
    return Owner;
  }
  TVEVMemBlock(TVEVMemBlock&& Other) noexcept : P(std::exchange(Other.P, nullptr)) {}
  TVEVMemBlock& operator=(TVEVMemBlock&& Other) noexcept;
  TVEVMemBlock(const TVEVMemBlock&) = delete;
  TVEVMemBlock& operator=(const TVEVMemBlock&) = delete;
  // Never throws; an overrun found here is reported on stderr.
  ~TVEVMemBlock();

  uint8_t* Data() const { return static_cast<uint8_t*>(P); }
  int64_t Size() const { return MemoryManager().GetMemSize(P); }
  void Resize(int64_t NewSize, bool ZeroNewPart = true) { MemoryManager().ReallocMem(P, ZeroNewPart, NewSize); }
  // Releases the block now, raising what FreeAndNillMem raises.
  void Free() { MemoryManager().FreeAndNillMem(P); }
  // Hands the block to the caller, who must release it.
  void* Release() { return std::exchange(P, nullptr); }

 private:
  // Frees the block, reporting a damaged frame on stderr instead of throwing.
  void ReleaseQuietly() noexcept;

  void* P = nullptr;
};

}  // namespace vev
