// Key layouts of B-trees: key and entry data sizes and the order of entries.
#pragma once

#include <cstdint>

namespace vev {

// Tells a tree how wide its keys and entry data are and how two keys compare.
// Entries are ordered by key, ties broken by the entry data.
class TVEVBTreeKeyRef {
 public:
  TVEVBTreeKeyRef() = default;
  TVEVBTreeKeyRef(const TVEVBTreeKeyRef&) = delete;
  TVEVBTreeKeyRef& operator=(const TVEVBTreeKeyRef&) = delete;
  virtual ~TVEVBTreeKeyRef() = default;

  virtual int32_t KeySize() const = 0;
  // Bytes of entry data in a leaf entry.
  virtual int32_t DataSize() const = 0;
  // Negative, 0 or positive as Left sorts before, with or after Right. The
  // entry data of either side, when known (else nullptr), lets a layout decide
  // a tie that the key bytes alone cannot.
  virtual int32_t CompareKeys(const uint8_t* Left, const uint8_t* LeftData, const uint8_t* Right,
                              const uint8_t* RightData) = 0;
  // The order of two entry data: unsigned bytes, first byte first.
  virtual int32_t CompareData(const uint8_t* Left, const uint8_t* Right) const;
};

// Page-index trees: the key is a signed 32-bit page number compared as a
// number, the entry data a 16-bit value per page.
class TVEVPageKeyRef : public TVEVBTreeKeyRef {
 public:
  int32_t KeySize() const override { return 4; }
  int32_t DataSize() const override { return 2; }
  int32_t CompareKeys(const uint8_t* Left, const uint8_t* LeftData, const uint8_t* Right,
                      const uint8_t* RightData) override;
};

}  // namespace vev
