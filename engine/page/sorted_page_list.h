// A list of pages sorted by page number, with a use stamp per page for least-recently-used eviction.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/page/page.h"

namespace vev {

// Owns the pages it holds: Delete hands a page back to the caller, Clear and
// destruction free what is left. Page numbers and pages are parallel arrays
// so that the bisection touches only the compact number array; the page
// array holds plain pointers, moved as bytes when an insert or erase shifts
// it (a cache replaces a page on every miss). Besides, the pages are linked
// in the order of their use stamps, oldest first, so that the least recently
// used page is found, and a page's use renewed, without a search.
class TVEVSortedPageList {
 public:
  TVEVSortedPageList() = default;
  TVEVSortedPageList(const TVEVSortedPageList&) = delete;
  TVEVSortedPageList& operator=(const TVEVSortedPageList&) = delete;
  ~TVEVSortedPageList() { Clear(); }

  // Inserts the page at its sorted position with a new use stamp and sets its
  // OwnerList. Requires: no page with this number in the list.
  TVEVPage* Add(std::unique_ptr<TVEVPage> Page);
  // Removes the entry and returns its page. Throws 20165 on an empty list,
  // 20166 for a missing number.
  std::unique_ptr<TVEVPage> Delete(int32_t PageNo);
  // Removes the first Number entries (the lowest page numbers) in one step and
  // returns their pages in ascending order. Requires: Number <= Count().
  std::vector<std::unique_ptr<TVEVPage>> TakeFirst(int32_t Number);
  // A new use stamp for the page. Throws 20167 when it is not in the list.
  void Touch(TVEVPage* Page);
  TVEVPage* Find(int32_t PageNo) const;
  int32_t IndexOf(int32_t PageNo) const;
  // The page with the smallest use stamp, nullptr when empty.
  TVEVPage* FindLeastRecentlyUsed();
  // Frees every page and releases both arrays.
  void Clear();

  int32_t Count() const { return static_cast<int32_t>(PageNos.size()); }
  bool Empty() const { return PageNos.empty(); }
  // Pages in ascending page order.
  TVEVPage* At(int32_t Index) const { return Pages[static_cast<size_t>(Index)]; }
  int64_t Capacity() const { return CapacityCount; }
  int64_t LastFoundStamp() const { return LastLeastRecentStamp; }

 private:
  // Index of PageNo, or of its insertion point with Found false.
  int32_t Search(int32_t PageNo, bool& Found) const;
  void GrowFor(int64_t Needed);
  void ShrinkIfSparse();
  // The page got the newest stamp: it moves to the end of the use order.
  void LinkAsNewest(TVEVPage* Page);
  void UnlinkUse(TVEVPage* Page);

  std::vector<int32_t> PageNos;
  // Owned: freed by Clear unless handed back by Delete or TakeFirst.
  std::vector<TVEVPage*> Pages;
  int64_t CapacityCount = 0;
  int64_t GrowStep = 1000;
  int64_t ShrinkStep = 1000;
  int64_t UseCounter = 0;
  int64_t LastLeastRecentStamp = 0;
  TVEVPage* OldestUse = nullptr;
  TVEVPage* NewestUse = nullptr;
};

}  // namespace vev
