// Entry order of B-trees: unsigned entry data and numeric page keys.
#include "engine/index/btree_key_ref.h"

#include <cstring>

#include "engine/base/byte_coding.h"

namespace vev {

int32_t TVEVBTreeKeyRef::CompareData(const uint8_t* Left, const uint8_t* Right) const {
  int Result = std::memcmp(Left, Right, static_cast<size_t>(DataSize()));
  return Result < 0 ? -1 : (Result > 0 ? 1 : 0);
}

int32_t TVEVPageKeyRef::CompareKeys(const uint8_t* Left, const uint8_t*, const uint8_t* Right, const uint8_t*) {
  int32_t L = DecodeI32(Left);
  int32_t R = DecodeI32(Right);
  return L < R ? -1 : (L > R ? 1 : 0);
}

}  // namespace vev
