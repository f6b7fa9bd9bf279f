// Page-index trees: a 16-bit value per page (records in a record page, bytes used in a BLOB page), keyed by page number.
#pragma once

#include <cstdint>

#include "engine/index/btree.h"
#include "engine/index/btree_key_ref.h"
#include "engine/meta/key_path.h"
#include "engine/page/page_manager.h"

namespace vev {

// A B-tree whose keys are page numbers and whose entry data is one unsigned
// 16-bit value per page. Every page number appears at most once.
class TVEVBTreePageIndex {
 public:
  TVEVBTreePageIndex(TVEVPageManager& PageManager, int32_t RootPageNo = -1)
      : RootPageNo(RootPageNo), PageManager(PageManager) {}
  TVEVBTreePageIndex(const TVEVBTreePageIndex&) = delete;
  TVEVBTreePageIndex& operator=(const TVEVBTreePageIndex&) = delete;
  virtual ~TVEVBTreePageIndex() = default;

  // Allocates the root (an empty leaf) and sets RootPageNo.
  void CreateIndex(int32_t Session);
  // Frees every page, root included; RootPageNo becomes -1.
  void DropIndex(int32_t Session);
  // Frees every page but the root, which becomes an empty leaf.
  void EmptyIndex(int32_t Session);

  // Throws 20106 when the page is already listed.
  void AddPage(int32_t Session, int32_t PageNo, uint16_t Value);
  // Throws 20104 when the page is not listed.
  void SetPageValue(int32_t Session, int32_t PageNo, uint16_t Value);
  // Throws 20104 when the page is not listed.
  uint16_t GetPageValue(int32_t Session, int32_t PageNo);
  // The value of a listed page; false when the page is not listed.
  bool FindPage(int32_t Session, int32_t PageNo, uint16_t& Value);
  // Throws 20105 when the page is not listed.
  void RemovePage(int32_t Session, int32_t PageNo);
  // The first page, in page-number order and numbered FromPageNo or above,
  // whose value leaves room for RequestedSize (see HasRoom); -1 when none does.
  int32_t FindPageWithRoom(int32_t Session, int32_t RequestedSize, int32_t FromPageNo = INT32_MIN);

  // Stepping through the pages in page-number order: the path keeps the place.
  // False when there is no (further) page.
  bool FirstPage(int32_t Session, TVEVKeyPath& Path, int32_t& PageNo, uint16_t& Value);
  bool LastPage(int32_t Session, TVEVKeyPath& Path, int32_t& PageNo, uint16_t& Value);
  bool NextPage(int32_t Session, TVEVKeyPath& Path, int32_t& PageNo, uint16_t& Value);
  bool PriorPage(int32_t Session, TVEVKeyPath& Path, int32_t& PageNo, uint16_t& Value);
  // The nearest listed page numbered above (below) PageNo, which need not be
  // listed itself; false when there is none.
  bool PageAfter(int32_t Session, int32_t PageNo, int32_t& Found, uint16_t& Value);
  bool PageBefore(int32_t Session, int32_t PageNo, int32_t& Found, uint16_t& Value);

  // The tree for a session. Throws 20102 "Invalid page number" before CreateIndex.
  TVEVBTree Tree(int32_t Session);

  int32_t RootPageNo;
  TVEVPageKeyRef KeyRef;
  TVEVPageManager& PageManager;

 protected:
  // True when a page with this value can take RequestedSize more.
  virtual bool HasRoom(uint16_t Value, int32_t RequestedSize) const = 0;

 private:
  bool ReadAt(TVEVBTree& Tree, const TVEVKeyPath& Path, int32_t& PageNo, uint16_t& Value);
  // The nearest entry by scan condition (3 greater, 2 less, 5 greater or equal) against PageNo.
  bool Nearest(int32_t Session, TVEVKeyPath& Path, bool Forward, uint8_t ConditionType, int32_t PageNo,
               int32_t& Found, uint16_t& Value);
};

// Number of records stored in each record page.
class TVEVBTreeRecordPageIndex : public TVEVBTreePageIndex {
 public:
  TVEVBTreeRecordPageIndex(TVEVPageManager& PageManager, int32_t RecordsPerPage, int32_t RootPageNo = -1)
      : TVEVBTreePageIndex(PageManager, RootPageNo), RecordsPerPage(RecordsPerPage) {}

  // The page holding the RecordNo-th record (1-based, counting the pages in
  // page-number order) and the record's 0-based place among that page's
  // records. Throws 20113 beyond the last record.
  void LocateRecord(int32_t Session, int64_t RecordNo, int32_t& PageNo, int32_t& Ordinal);
  // Records on the pages numbered below PageNo.
  int64_t RecordsBeforePage(int32_t Session, int32_t PageNo);
  int64_t RecordCount(int32_t Session);
  // Throws 20292 when the pages' counts do not add up to TableRecordCount,
  // and the corrupt-page error (30490) naming a listed page whose count is 0
  // or above RecordsPerPage: an empty page leaves the index with its last
  // record, so such an entry can only be damage.
  void CheckRecordCount(int32_t Session, int64_t TableRecordCount);

  const int32_t RecordsPerPage;

 protected:
  bool HasRoom(uint16_t Value, int32_t RequestedSize) const override;
};

// Bytes in use in each BLOB page.
class TVEVBTreeBlobPageIndex : public TVEVBTreePageIndex {
 public:
  using TVEVBTreePageIndex::TVEVBTreePageIndex;

 protected:
  bool HasRoom(uint16_t Value, int32_t RequestedSize) const override;
};

}  // namespace vev
