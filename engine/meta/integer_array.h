// A growable array of 32-bit integers with adaptive growth and shrink steps.
#pragma once

#include <cstdint>
#include <vector>

namespace vev {

// Growth doubles GrowStep (up to MaxStep) each time the capacity runs out, so
// a steadily growing array reallocates less and less often; shrinking waits
// until the spare room exceeds ShrinkStep, which also doubles, so an array that
// swings up and down does not reallocate on every swing.
class TVEVIntegerArray {
 public:
  // Both steps start at InitialStep; the array starts with InitialCount zeros.
  TVEVIntegerArray(int32_t InitialCount, int32_t MaxStep, int32_t InitialStep);

  // Items from the old count up to Count read 0. Count 0 frees everything.
  void SetCount(int32_t Count);
  void Append(int32_t Value);
  // Removes the item at Index; the following items move down. Throws 10407
  // for an index outside the array.
  void Delete(int32_t Index);
  bool Contains(int32_t Value) const;

  // Requires: 0 <= Index < Count().
  int32_t& operator[](int32_t Index) { return Items[Index]; }
  int32_t operator[](int32_t Index) const { return Items[Index]; }
  int32_t Count() const { return ItemCount; }
  int32_t Capacity() const { return static_cast<int32_t>(Items.size()); }
  int32_t GrowStep() const { return Grow; }
  int32_t ShrinkStep() const { return Shrink; }
  int32_t MaxStep() const { return Max; }

 private:
  void Reallocate(int32_t NewCapacity);

  std::vector<int32_t> Items;  // size() is the capacity
  int32_t ItemCount = 0;
  int32_t Grow;
  int32_t Shrink;
  int32_t Max;
};

}  // namespace vev
