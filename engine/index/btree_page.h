// One B-tree page: the tree page header inside a page's data area, its packed entries and the search within it.
//
// Tree page (a page of type 12; offsets within the page's data area, all
// integers little-endian):
//
//   offset  size  field            meaning
//   0       1     IsRoot           1 for the root page of the tree
//   1       1     IsLeaf           1 for a leaf, 0 for an inner (node) page
//   2       4     PrevPageNo       i32, previous page on the same level, -1 for none
//   6       4     NextPageNo       i32, next page on the same level, -1 for none
//   10      1     IsFirst          1 when the page was made a fresh root
//   11      1     HasExtraData     1 when every entry carries 6 more bytes (never written)
//   12      2     KeySize          u16, bytes of the key part of every entry
//   14      2     EntryCount       u16
//   16      2     ExtraHeaderSize  i16, bytes between this header and the first entry (written 0)
//   18 + ExtraHeaderSize          the entries, packed, in ascending order:
//                                 key (KeySize bytes), then data
//
// Entry data: in a leaf the tree's entry data (a 6-byte record ID for record
// indexes, a 2-byte value for page-index trees); in a node the 4-byte (i32)
// number of the child page. The first entry of a node bounds its subtree from
// below; within the node it stands for "everything below the next entry", so
// searches never compare against it (the root's is an all-zero key).
#pragma once

#include <cstdint>

#include "engine/index/btree_key_ref.h"
#include "engine/page/page_controller.h"

namespace vev {

constexpr int32_t BTreePageHeaderSize = 18;
constexpr int32_t BTreeExtraDataSize = 6;
constexpr int32_t BTreeChildSize = 4;

namespace BTreeHeaderOffset {
constexpr int32_t IsRoot = 0;
constexpr int32_t IsLeaf = 1;
constexpr int32_t PrevPageNo = 2;
constexpr int32_t NextPageNo = 6;
constexpr int32_t IsFirst = 10;
constexpr int32_t HasExtraData = 11;
constexpr int32_t KeySize = 12;
constexpr int32_t EntryCount = 14;
constexpr int32_t ExtraHeaderSize = 16;
}  // namespace BTreeHeaderOffset

class TVEVBTreePage;

// What leaves and nodes do differently: the width of the entry data and
// which entries a search compares.
class TVEVBTreePageController {
 public:
  TVEVBTreePageController(TVEVBTreePage& Owner, TVEVBTreeKeyRef& KeyRef) : Owner(Owner), KeyRef(KeyRef) {}
  virtual ~TVEVBTreePageController() = default;

  virtual int32_t EntryDataSize() const = 0;
  // The order of entry EntryNo against a searched key (and entry data, when
  // given and the page holds entry data).
  virtual int32_t CompareEntry(int32_t EntryNo, const uint8_t* Key, const uint8_t* Data) = 0;
  // The first entry a search compares.
  virtual int32_t FirstSearchedEntry() const = 0;

 protected:
  TVEVBTreePage& Owner;
  TVEVBTreeKeyRef& KeyRef;
};

class TVEVBTreeLeafController : public TVEVBTreePageController {
 public:
  using TVEVBTreePageController::TVEVBTreePageController;
  int32_t EntryDataSize() const override { return KeyRef.DataSize(); }
  int32_t CompareEntry(int32_t EntryNo, const uint8_t* Key, const uint8_t* Data) override;
  int32_t FirstSearchedEntry() const override { return 0; }
};

class TVEVBTreeNodeController : public TVEVBTreePageController {
 public:
  using TVEVBTreePageController::TVEVBTreePageController;
  int32_t EntryDataSize() const override { return BTreeChildSize; }
  // Node keys carry no entry data: only the keys are compared.
  int32_t CompareEntry(int32_t EntryNo, const uint8_t* Key, const uint8_t* Data) override;
  int32_t FirstSearchedEntry() const override { return 1; }
};

// Outcome of a search within one page.
enum : uint8_t {
  bsFound = 1,
  bsNotFound = 2,
  bsEmpty = 5,
};

// Interprets one pinned tree page; neither owns nor pins it.
class TVEVBTreePage : public TVEVPageController {
 public:
  explicit TVEVBTreePage(TVEVBTreeKeyRef& KeyRef);
  // The controllers refer to this object: it is neither copied nor moved.
  TVEVBTreePage(const TVEVBTreePage&) = delete;
  TVEVBTreePage& operator=(const TVEVBTreePage&) = delete;

  // Makes the page's data area a tree page with no entries (links -1).
  void InitTreePage(bool Root, bool Leaf);
  // Checks the header fields that place the entries in the buffer, as read
  // from the file: KeySize against the tree's, HasExtraData, ExtraHeaderSize
  // and EntryCount against the page's capacity. Throws 30490 (RaiseCorruptPage).
  void CheckHeader(int32_t TreeKeySize);

  bool IsRoot() const;
  void SetIsRoot(bool Value);
  bool IsLeaf() const;
  void SetIsLeaf(bool Value);
  int32_t PrevPageNo() const;
  void SetPrevPageNo(int32_t Value);
  int32_t NextPageNo() const;
  void SetNextPageNo(int32_t Value);
  bool IsFirst() const;
  void SetIsFirst(bool Value);
  bool HasExtraData() const;
  int32_t KeySize() const;
  int32_t EntryCount() const;
  void SetEntryCount(int32_t Value);
  int32_t ExtraHeaderSize() const;

  TVEVBTreePageController& Controller() { return IsLeaf() ? static_cast<TVEVBTreePageController&>(Leaf) : Node; }
  int32_t EntrySize();
  uint8_t* EntryKey(int32_t EntryNo);
  uint8_t* EntryData(int32_t EntryNo) { return EntryKey(EntryNo) + KeySize(); }
  // The child page of a node entry.
  int32_t ChildPageNo(int32_t EntryNo);
  int32_t Capacity() const { return DataSize(); }
  // Bytes the page needs for Count entries of its kind.
  int32_t BytesFor(int32_t Count);
  bool HasRoomForOne() { return BytesFor(EntryCount() + 1) <= Capacity(); }
  bool Overflows() { return BytesFor(EntryCount()) > Capacity(); }
  bool Underflows();

  // Binary search. With Upper false: the first entry not below the searched
  // key (and data); with Upper true: the first entry above the key. Outcome
  // bsFound when the entry at (Upper: before) Position compares equal.
  uint8_t Search(const uint8_t* Key, const uint8_t* Data, bool Upper, int32_t& Position);

  // Inserts an entry at Position (the following entries move up one slot).
  // A page without room for it is held one entry larger in memory until the
  // caller splits it. Data may be nullptr for an all-zero data part.
  void InsertEntry(int32_t Position, const uint8_t* Key, const uint8_t* Data);
  // Removes the entry at Position. Throws 20025 on an empty page.
  void RemoveEntry(int32_t Position);
  // Copies Count entries of Source, from FromEntry on, to the end of this page.
  void AppendEntries(TVEVBTreePage& Source, int32_t FromEntry, int32_t Count);
  // Copies every entry of Source in front of this page's entries.
  void PrependEntries(TVEVBTreePage& Source);
  // Keeps only the first Count entries.
  void Truncate(int32_t Count) { SetEntryCount(Count); }

 private:
  void EnsureBuffer(int32_t DataBytes);
  // A hint to the processor to load the entry's bytes; reads nothing itself.
  void PrefetchEntry(int32_t EntryNo, int32_t Size);

  TVEVBTreeKeyRef& KeyRef;
  TVEVBTreeLeafController Leaf;
  TVEVBTreeNodeController Node;
};

}  // namespace vev
