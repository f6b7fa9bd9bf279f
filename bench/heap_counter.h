// Counts every heap allocation of the process, for benchmarks that show a path does not allocate.
//
// It replaces the C heap's entry points (under the C++ heap, ICU and the
// engine's memory manager), so include it from exactly one source file of a
// program: each benchmark is one file.
#pragma once

#include <atomic>
#include <cstddef>

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);

namespace vev_bench {
inline std::atomic<long> HeapAllocations{0};
}  // namespace vev_bench

extern "C" void* malloc(size_t Size) {
  vev_bench::HeapAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(Size);
}
extern "C" void* calloc(size_t Count, size_t Size) {
  vev_bench::HeapAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(Count, Size);
}
extern "C" void* realloc(void* P, size_t Size) {
  vev_bench::HeapAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(P, Size);
}
