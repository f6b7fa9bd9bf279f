// The integer array: growth and shrink steps, append, delete and search.
#include "engine/meta/integer_array.h"

#include <gtest/gtest.h>

#include "meta/def_test_support.h"

namespace vev {
namespace {

TEST(IntegerArray, GrowthDoublesTheStepUpToTheMaximum) {
  TVEVIntegerArray Array(0, 16, 4);
  EXPECT_EQ(Array.Capacity(), 0);
  Array.Append(7);
  EXPECT_EQ(Array.GrowStep(), 8);
  EXPECT_EQ(Array.Capacity(), 8);
  Array.SetCount(9);
  EXPECT_EQ(Array.GrowStep(), 16);
  EXPECT_EQ(Array.Capacity(), 24);
  Array.SetCount(25);
  EXPECT_EQ(Array.GrowStep(), 16);  // capped
  EXPECT_EQ(Array.Capacity(), 40);
  Array.SetCount(100);  // a jump beyond one step goes straight to the count
  EXPECT_EQ(Array.Capacity(), 100);
  EXPECT_EQ(Array[0], 7);
  EXPECT_EQ(Array[99], 0);
}

TEST(IntegerArray, ShrinksOnlyWhenTheSpareRoomExceedsTheShrinkStep) {
  TVEVIntegerArray Array(20, 64, 4);
  int32_t Capacity = Array.Capacity();
  Array.SetCount(Capacity - 4);  // spare room 4 is not above the step
  EXPECT_EQ(Array.Capacity(), Capacity);
  Array.SetCount(10);
  EXPECT_EQ(Array.ShrinkStep(), 8);
  EXPECT_EQ(Array.Capacity(), 10);
  Array[4] = 9;
  Array.SetCount(3);  // spare room 7 is not above the doubled step
  EXPECT_EQ(Array.Capacity(), 10);
  Array.SetCount(5);
  EXPECT_EQ(Array[4], 0);  // items that come back into use read 0
  Array.SetCount(0);
  EXPECT_EQ(Array.Capacity(), 0);
  EXPECT_EQ(Array.Count(), 0);
}

TEST(IntegerArray, AppendDeleteAndContains) {
  TVEVIntegerArray Array(0, 8, 2);
  for (int32_t Value : {10, 20, 30, 40}) Array.Append(Value);
  Array.Delete(1);
  ASSERT_EQ(Array.Count(), 3);
  EXPECT_EQ(Array[0], 10);
  EXPECT_EQ(Array[1], 30);
  EXPECT_EQ(Array[2], 40);
  EXPECT_TRUE(Array.Contains(40));
  EXPECT_FALSE(Array.Contains(20));
  EXPECT_EQ(test::ErrorCodeOf([&] { Array.Delete(3); }), 10407);
  EXPECT_EQ(test::ErrorCodeOf([&] { Array.Delete(-1); }), 10407);
}

}  // namespace
}  // namespace vev
