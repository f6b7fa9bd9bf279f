// The memory manager's frame checks and running total.
#include <gtest/gtest.h>

#include "support/error_code.h"

#include <cstring>
#include <functional>

#include "engine/base/memory_manager.h"
#include "engine/base/vev_exception.h"

namespace vev {
namespace {

// MemoryManager() is shared, so other code may already have moved its total; each test compares
// against the value it read first.
TEST(MemoryManager, AllocatedReturnsToItsEarlierValue) {
  TVEVMemoryManager& M = MemoryManager();
  int64_t Before = M.Allocated();
  void* P = M.AllocZeroMem(100);
  EXPECT_EQ(M.Allocated(), Before + 100);
  EXPECT_EQ(M.GetMemSize(P), 100);
  // Payloads start on 16-byte boundaries, and AllocZeroMem clears every byte asked for.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(P) % 16, 0u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(static_cast<uint8_t*>(P)[i], 0);
  // The pointer is passed by reference: the block is released, its size is subtracted from the
  // total and the caller's variable becomes null.
  M.FreeAndNillMem(P);
  EXPECT_EQ(P, nullptr);
  EXPECT_EQ(M.Allocated(), Before);
  // Null has size 0 and raises nothing.
  EXPECT_EQ(M.GetMemSize(nullptr), 0);
}

TEST(MemoryManager, OverrunIsReportedAfterTheBlockIsReleased) {
  TVEVMemoryManager& M = MemoryManager();
  int64_t Before = M.Allocated();
  uint8_t* P = static_cast<uint8_t*>(M.GetMem(10));
  // The trailer lies just past the payload: write one byte there, as a faulty caller would.
  P[10] = 0;
  void* Raw = P;
  // The block is still released, the pointer nulled and the total restored before the damaged
  // trailer is reported with its code.
  EXPECT_EQ(test::ErrorCodeOf([&] { M.FreeAndNillMem(Raw); }), 30137);
  EXPECT_EQ(Raw, nullptr);
  EXPECT_EQ(M.Allocated(), Before);
}

TEST(MemoryManager, ForeignPointersAreRefusedAndNothingChanges) {
  TVEVMemoryManager& M = MemoryManager();
  // A pointer into a stack array has none of the manager's bookkeeping, so each call refuses it
  // with its own code and leaves the pointer and the total unchanged.
  alignas(16) uint8_t Foreign[64] = {};
  void* P = Foreign + 16;
  int64_t Before = M.Allocated();
  EXPECT_EQ(test::ErrorCodeOf([&] { M.FreeAndNillMem(P); }), 30001);
  EXPECT_EQ(P, Foreign + 16);
  EXPECT_EQ(test::ErrorCodeOf([&] { M.ReallocMem(P, true, 10); }), 30002);
  EXPECT_EQ(test::ErrorCodeOf([&] { M.GetMemSize(P); }), 30005);
  EXPECT_EQ(M.Allocated(), Before);
}

TEST(MemoryManager, ErrorsOfSizeAndLimit) {
  TVEVMemoryManager& M = MemoryManager();
  // A size of 0 is refused instead of giving an empty block.
  EXPECT_EQ(test::ErrorCodeOf([&] { M.GetMem(0); }), 30286);
  M.SetLimit(M.Allocated() + 50);
  test::ExpectError(30004, "Memory limit exceeded (Limit = ", [&] { M.GetMem(100); });
  // While a limit below physical memory is set, the available memory reported equals the limit.
  EXPECT_EQ(M.GetAvailableMemory(), M.Limit());  // far below the physical memory
  // A limit of 0 removes it, so the query reports physical memory, and that value stays in
  // AvailablePhysical.
  M.SetLimit(0);
  const int64_t Physical = M.GetAvailableMemory();
  EXPECT_GT(Physical, 0);
  EXPECT_EQ(M.AvailablePhysical(), Physical);  // kept from the query
}

TEST(MemoryManager, ReallocKeepsContentsAndZeroesTheNewPart) {
  TVEVMemoryManager& M = MemoryManager();
  int64_t Before = M.Allocated();
  void* P = M.GetMem(4);
  std::memcpy(P, "abcd", 4);
  // true zeroes the grown part; shrinking keeps the leading bytes; size 0 frees the block and
  // nulls the pointer.
  M.ReallocMem(P, true, 8);
  EXPECT_EQ(std::memcmp(P, "abcd\0\0\0\0", 8), 0);
  M.ReallocMem(P, false, 2);
  EXPECT_EQ(M.GetMemSize(P), 2);
  EXPECT_EQ(std::memcmp(P, "ab", 2), 0);
  M.ReallocMem(P, false, 0);
  EXPECT_EQ(P, nullptr);
  EXPECT_EQ(M.Allocated(), Before);
}

// TVEVMemBlock frees its block in its destructor, so the throw out of the try still brings the
// total back to Before.
TEST(MemoryManager, BlockGuardReleasesOnEveryPath) {
  int64_t Before = MemoryManager().Allocated();
  try {
    TVEVMemBlock Block(1000);
    Block.Resize(2000);
    EXPECT_EQ(Block.Size(), 2000);
    // Moving another block in releases the one held before.
    Block = TVEVMemBlock(10);
    EXPECT_EQ(MemoryManager().Allocated(), Before + 10);
    throw std::runtime_error("leave early");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(MemoryManager().Allocated(), Before);
}

}  // namespace
}  // namespace vev
