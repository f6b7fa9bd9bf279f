// The index position cache is valid only for the index, record and change stamp it remembers.
#include "engine/meta/index_position_cache.h"

#include <gtest/gtest.h>

namespace vev {
namespace {

TEST(IndexPositionCache, ValidOnlyWhenIndexRecordAndStampAllMatch) {
  TVEVIndexPositionCache Cache;
  EXPECT_FALSE(Cache.IsValidFor(-1, {}, -1));  // an empty cache serves nothing
  TVEVKeyPath Path;
  Path.Depth = 2;
  Path.Levels[1] = {17, 3, 40};
  Cache.Store(5, {9, 2}, 100, Path);
  EXPECT_TRUE(Cache.IsValidFor(5, {9, 2}, 100));
  EXPECT_EQ(Cache.KeyPath.Levels[1], (TVEVKeyPathLevel{17, 3, 40}));
  EXPECT_FALSE(Cache.IsValidFor(6, {9, 2}, 100));
  EXPECT_FALSE(Cache.IsValidFor(5, {9, 3}, 100));
  EXPECT_FALSE(Cache.IsValidFor(5, {10, 2}, 100));
  EXPECT_FALSE(Cache.IsValidFor(5, {9, 2}, 101));
  Cache.Clear();
  EXPECT_EQ(Cache.IndexID, -1);
  EXPECT_EQ(Cache.ChangeCount, -1);
  EXPECT_EQ(Cache.KeyPath.Depth, 0);
}

}  // namespace
}  // namespace vev
