// The engine memory manager: framed heap blocks with a running total.
#include "engine/base/memory_manager.h"

#include <sys/sysinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <fstream>
#include <string>

#include "engine/base/byte_coding.h"
#include "engine/base/vev_exception.h"

namespace vev {
namespace {

// Method byte written into every frame here; FreeAndNillMem refuses any other value with 30340.
constexpr uint8_t HeapMethod = 0;
// Largest payload whose size still fits the int32 field once the 20 frame bytes are added:
// INT32_MAX minus 16 minus 4.
constexpr int64_t MaxPayload = INT32_MAX - TVEVMemoryManager::FrameHeaderSize - TVEVMemoryManager::FrameTrailerSize;

// Header and payload lie 16 bytes apart, so these two convert between the address malloc returned
// and the caller's pointer.
uint8_t* FrameOf(const void* P) { return static_cast<uint8_t*>(const_cast<void*>(P)) - TVEVMemoryManager::FrameHeaderSize; }
uint8_t* Payload(void* Frame) { return static_cast<uint8_t*>(Frame) + TVEVMemoryManager::FrameHeaderSize; }
int32_t StoredSize(const void* P) { return DecodeI32(static_cast<const uint8_t*>(P) - 9); }

// MemAvailable of /proc/meminfo counts reclaimable cache as available, which is
// what a cache sizing itself wants; sysinfo's free RAM is the fallback.
int64_t QueryAvailablePhysical() {
  std::ifstream MemInfo("/proc/meminfo");
  std::string Key;
  int64_t KiB = 0;
  std::string Unit;
  // Each line reads as a key, a value in KiB and a unit. If the file is absent or has no
  // MemAvailable line, sysinfo is asked instead, and 0 comes back only when both fail.
  while (MemInfo >> Key >> KiB >> Unit) {
    if (Key == "MemAvailable:") return KiB * 1024;
  }
  struct sysinfo Info {};
  if (sysinfo(&Info) == 0) return static_cast<int64_t>(Info.freeram) * Info.mem_unit;
  return 0;
}

}  // namespace

bool TVEVMemoryManager::HasHeaderSignature(const void* P) {
  return DecodeU32(static_cast<const uint8_t*>(P) - 4) == HeaderSignature;
}

void* TVEVMemoryManager::GetMem(int64_t Size) {
  if (Size == 0) throw EVEVException(30286, "Cannot allocate 0 bytes");
  if (Size < 0 || Size > MaxPayload)
    throw EVEVException(30015, "GetMem error: %s", {"invalid block size " + std::to_string(Size)});
  // Reserve first, then check: two threads racing for the last bytes under a
  // limit cannot both pass.
  int64_t Total = AllocatedBytes.fetch_add(Size, std::memory_order_relaxed) + Size;
  // A limit of 0 or below means no limit. A refusal takes the reservation back before throwing, so
  // Allocated() never counts a block that was not handed out.
  if (LimitBytes > 0 && Total > LimitBytes) {
    AllocatedBytes.fetch_sub(Size, std::memory_order_relaxed);
    throw EVEVException(30004, "Memory limit exceeded (Limit = %d bytes)", {LimitBytes});
  }
  // Example: Size 100 asks malloc for 120 bytes; the payload starts 16 bytes in and the trailer
  // fills frame bytes 116 to 119.
  void* Frame = std::malloc(static_cast<size_t>(Size + FrameHeaderSize + FrameTrailerSize));
  if (!Frame) {
    AllocatedBytes.fetch_sub(Size, std::memory_order_relaxed);
    throw EVEVException(30015, "GetMem error: %s", {"Out of memory"});
  }
  uint8_t* P = Payload(Frame);
  // Zeroes only the 7 padding bytes; the size, method and signature fields are written next.
  std::memset(Frame, 0, FrameHeaderSize - 9);
  EncodeI32(P - 9, static_cast<int32_t>(Size));
  P[-5] = HeapMethod;
  EncodeU32(P - 4, HeaderSignature);
  EncodeU32(P + Size, TrailerSignature);
  return P;
}

void* TVEVMemoryManager::AllocZeroMem(int64_t Size) {
  void* P = GetMem(Size);
  std::memset(P, 0, static_cast<size_t>(Size));
  return P;
}

void TVEVMemoryManager::FreeAndNillMem(void*& P) {
  if (!P) return;
  if (!HasHeaderSignature(P)) throw EVEVException(30001, "Invalid pointer");
  uint8_t* Bytes = static_cast<uint8_t*>(P);
  int32_t Size = StoredSize(P);
  // The trailer is checked now but reported last: the block is freed and counted off either way.
  bool Overrun = DecodeU32(Bytes + Size) != TrailerSignature;
  uint8_t Method = Bytes[-5];
  // Throws before any state changes, so the block stays allocated and counted.
  if (Method != HeapMethod) throw EVEVException(30340, "Unknown GetMem method type: %d", {Method});
  AllocatedBytes.fetch_sub(Size, std::memory_order_relaxed);
  // Clear the signature so that a second release of the same block is refused.
  EncodeU32(Bytes - 4, 0);
  std::free(FrameOf(P));
  P = nullptr;
  if (Overrun) throw EVEVException(30137, "Memory overrun detected");
}

void TVEVMemoryManager::ReallocMem(void*& P, bool ZeroNewPart, int64_t NewSize) {
  if (P && !HasHeaderSignature(P)) throw EVEVException(30002, "Invalid pointer");
  if (NewSize == 0) {
    FreeAndNillMem(P);
    return;
  }
  // A null P gives OldSize 0, so nothing is copied and the whole block is new.
  int64_t OldSize = P ? StoredSize(P) : 0;
  // The new block is taken before the old one is released, so growing briefly needs room for both
  // under the limit.
  void* Fresh = GetMem(NewSize);
  int64_t Kept = std::min(OldSize, NewSize);
  if (Kept > 0) std::memcpy(Fresh, P, static_cast<size_t>(Kept));
  if (ZeroNewPart && NewSize > Kept) std::memset(static_cast<uint8_t*>(Fresh) + Kept, 0, static_cast<size_t>(NewSize - Kept));
  // If releasing the old block throws, P is still moved to the fresh block, which already holds
  // the copied bytes, before the error propagates.
  try {
    FreeAndNillMem(P);
  } catch (...) {
    P = Fresh;
    throw;
  }
  P = Fresh;
}

int64_t TVEVMemoryManager::GetMemSize(const void* P) const {
  if (!P) return 0;
  if (!HasHeaderSignature(P)) throw EVEVException(30005, "Invalid pointer");
  return StoredSize(P);
}

int64_t TVEVMemoryManager::GetAvailableMemory() {
  const int64_t NowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
  int64_t Available = AvailablePhysicalBytes.load(std::memory_order_relaxed);
  // A stored value of 0 or below forces a query, as does an age of 1000 ms or more. The atomics
  // are set separately, so concurrent callers may each run a query.
  if (Available <= 0 || NowMs - QueriedAtMs.load(std::memory_order_relaxed) >= 1000) {
    Available = QueryAvailablePhysical();
    AvailablePhysicalBytes.store(Available, std::memory_order_relaxed);
    QueriedAtMs.store(NowMs, std::memory_order_relaxed);
  }
  if (LimitBytes > 0) return std::min(LimitBytes, Available);
  return Available;
}

TVEVMemoryManager& MemoryManager() {
  // Never destroyed: blocks held by other static objects may be released
  // during process exit, after this function's statics would be gone.
  static TVEVMemoryManager* Instance = new TVEVMemoryManager;
  return *Instance;
}

TVEVMemBlock::TVEVMemBlock(int64_t Size, bool Zeroed)
    : P(Zeroed ? MemoryManager().AllocZeroMem(Size) : MemoryManager().GetMem(Size)) {}

TVEVMemBlock& TVEVMemBlock::operator=(TVEVMemBlock&& Other) noexcept {
  if (this != &Other) {
    // Without the self check the block would be freed and then kept.
    ReleaseQuietly();
    P = std::exchange(Other.P, nullptr);
  }
  return *this;
}

TVEVMemBlock::~TVEVMemBlock() { ReleaseQuietly(); }

void TVEVMemBlock::ReleaseQuietly() noexcept {
  if (!P) return;
  try {
    MemoryManager().FreeAndNillMem(P);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "vev: %s\n", E.what());
  }
  // P is cleared even when FreeAndNillMem threw before clearing it, so the owner never tries to
  // release that frame again.
  P = nullptr;
}

}  // namespace vev
