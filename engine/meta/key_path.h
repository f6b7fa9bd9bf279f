// The route through a B-tree from its root to one entry.
#pragma once

#include <array>
#include <cstdint>

namespace vev {

// One level of a key path: the page, the entry on it and the page's entry count.
struct TVEVKeyPathLevel {
  int32_t PageNo = -1;
  int32_t EntryNo = 0;
  int32_t EntryCount = 0;

  friend bool operator==(const TVEVKeyPathLevel&, const TVEVKeyPathLevel&) = default;
};

// Levels run from the root (level 0) down to the leaf; Depth levels are filled.
// CurrentLevel is the level that insert and delete work on while splits and
// merges climb the tree.
class TVEVKeyPath {
 public:
  static constexpr int32_t MaxDepth = 32;

  void Assign(const TVEVKeyPath& Source) { *this = Source; }
  void Clear() {
    Depth = 0;
    CurrentLevel = 0;
  }

  std::array<TVEVKeyPathLevel, MaxDepth> Levels{};
  int32_t Depth = 0;
  int32_t CurrentLevel = 0;
};

}  // namespace vev
