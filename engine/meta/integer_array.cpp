// A growable array of 32-bit integers with adaptive growth and shrink steps.
#include "engine/meta/integer_array.h"

#include <algorithm>

#include "engine/base/vev_exception.h"

namespace vev {

namespace {

// Doubles in 64 bits so a large step cannot overflow, then caps at MaxStep: step 8 with MaxStep
// 100 gives 16, step 64 gives 100.
int32_t Doubled(int32_t Step, int32_t MaxStep) {
  return static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(Step) * 2, MaxStep));
}

}  // namespace

// Steps and MaxStep are raised to at least 1; an InitialStep above MaxStep is used once and then
// capped by the first doubling.
TVEVIntegerArray::TVEVIntegerArray(int32_t InitialCount, int32_t MaxStep, int32_t InitialStep)
    : Grow(std::max(InitialStep, 1)), Shrink(std::max(InitialStep, 1)), Max(std::max(MaxStep, 1)) {
  SetCount(InitialCount);
}

void TVEVIntegerArray::Reallocate(int32_t NewCapacity) {
  Items.resize(NewCapacity);
  Items.shrink_to_fit();
}

void TVEVIntegerArray::SetCount(int32_t Count) {
  if (Count < 0) throw EVEVException(10407, "Invalid item number - ItemNo = %d, ItemCount = %d", {Count, ItemCount});
  if (Count == 0) {
    Items = {};
    ItemCount = 0;
    return;
  }
  if (Count > Capacity()) {
    // The step doubles before it is added: capacity 4 with Grow 4 becomes 4 + 8 = 12, or Count
    // itself when Count is larger; the sum is capped at INT32_MAX.
    Grow = Doubled(Grow, Max);
    int64_t Grown = static_cast<int64_t>(Capacity()) + Grow;
    Reallocate(static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(Grown, INT32_MAX), Count)));
  } else if (Count < ItemCount && Capacity() - Count > Shrink) {
    Shrink = Doubled(Shrink, Max);
    Reallocate(Count);
  }
  // Items that come back into use after a shrink without reallocation read 0.
  if (Count > ItemCount) std::fill(Items.begin() + ItemCount, Items.begin() + Count, 0);
  ItemCount = Count;
}

void TVEVIntegerArray::Append(int32_t Value) {
  SetCount(ItemCount + 1);
  // SetCount has already raised ItemCount, so the new value goes in the last slot.
  Items[ItemCount - 1] = Value;
}

void TVEVIntegerArray::Delete(int32_t Index) {
  if (Index < 0 || Index >= ItemCount)
    throw EVEVException(10407, "Invalid item number - ItemNo = %d, ItemCount = %d", {Index, ItemCount});
  // Items after Index move down one place before the count drops, which may also shrink the
  // storage.
  std::copy(Items.begin() + Index + 1, Items.begin() + ItemCount, Items.begin() + Index);
  SetCount(ItemCount - 1);
}

bool TVEVIntegerArray::Contains(int32_t Value) const {
  // Only the first ItemCount entries are searched, never the spare capacity.
  return std::find(Items.begin(), Items.begin() + ItemCount, Value) != Items.begin() + ItemCount;
}

}  // namespace vev
