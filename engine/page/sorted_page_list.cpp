// The sorted page list: bisection over page numbers, stepwise growth and shrinkage.
#include "engine/page/sorted_page_list.h"

#include <algorithm>
#include <cassert>

#include "engine/base/vev_exception.h"

namespace vev {
namespace {

// Growth and shrinkage steps start here, double each time and stop at the cap.
constexpr int64_t MaxResizeStep = 10000;

}  // namespace

// lower_bound returns the first entry not below PageNo. For numbers {3, 7, 9}, PageNo 8 gives 2
// with Found false, which is where Add inserts 8; PageNo 7 gives 1 with Found true.
int32_t TVEVSortedPageList::Search(int32_t PageNo, bool& Found) const {
  auto It = std::lower_bound(PageNos.begin(), PageNos.end(), PageNo);
  Found = It != PageNos.end() && *It == PageNo;
  return static_cast<int32_t>(It - PageNos.begin());
}

// Capacity grows by a step that doubles before each growth, up to MaxResizeStep, or grows to
// Needed when that is larger. From 0 with a step of 1000, Needed 1 gives a step of 2000 and
// capacity 2000; Needed 2001 then gives 4000 and capacity 6000.
void TVEVSortedPageList::GrowFor(int64_t Needed) {
  if (Needed <= CapacityCount) return;
  GrowStep = std::min(GrowStep * 2, MaxResizeStep);
  CapacityCount = std::max(Needed, CapacityCount + GrowStep);
  PageNos.reserve(static_cast<size_t>(CapacityCount));
  Pages.reserve(static_cast<size_t>(CapacityCount));
}

// Shrinks only when the slack above Count exceeds ShrinkStep, which then doubles up to the cap.
// With capacity 2000 and 900 pages the slack is 1100 > 1000, so capacity becomes 900 and the next
// shrink needs a slack above 2000. An empty list is cleared outright, which resets the capacity to
// 0.
void TVEVSortedPageList::ShrinkIfSparse() {
  if (PageNos.empty()) {
    Clear();
    return;
  }
  if (CapacityCount - Count() <= ShrinkStep) return;
  ShrinkStep = std::min(ShrinkStep * 2, MaxResizeStep);
  PageNos.shrink_to_fit();
  Pages.shrink_to_fit();
  CapacityCount = Count();
}

void TVEVSortedPageList::LinkAsNewest(TVEVPage* Page) {
  // The page goes to the newest end; when the use order is empty it also becomes OldestUse.
  Page->OlderUse = NewestUse;
  Page->NewerUse = nullptr;
  (NewestUse ? NewestUse->NewerUse : OldestUse) = Page;
  NewestUse = Page;
}

// Points the page's neighbours at each other, or the list ends where it has no neighbour, then
// clears the page's own links so a later LinkAsNewest starts from a detached page.
void TVEVSortedPageList::UnlinkUse(TVEVPage* Page) {
  (Page->OlderUse ? Page->OlderUse->NewerUse : OldestUse) = Page->NewerUse;
  (Page->NewerUse ? Page->NewerUse->OlderUse : NewestUse) = Page->OlderUse;
  Page->OlderUse = nullptr;
  Page->NewerUse = nullptr;
}

TVEVPage* TVEVSortedPageList::Add(std::unique_ptr<TVEVPage> Page) {
  bool Found;
  int32_t Index = Search(Page->PageNo, Found);
  assert(!Found && "page already in the list");
  GrowFor(Count() + 1);
  // Stamps only rise, so linking each newly stamped page at the newest end keeps the use order
  // sorted by stamp.
  Page->UseStamp = ++UseCounter;
  Page->OwnerList = this;
  TVEVPage* Raw = Page.get();
  PageNos.insert(PageNos.begin() + Index, Raw->PageNo);
  Pages.insert(Pages.begin() + Index, Raw);
  Page.release();
  LinkAsNewest(Raw);
  return Raw;
}

std::unique_ptr<TVEVPage> TVEVSortedPageList::Delete(int32_t PageNo) {
  if (PageNos.empty()) throw EVEVException(20165, "TSortedPageList.Delete - no elements in array!");
  bool Found;
  int32_t Index = Search(PageNo, Found);
  if (!Found)
    throw EVEVException(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d",
                        {PageNo, Count()});
  std::unique_ptr<TVEVPage> Page(Pages[static_cast<size_t>(Index)]);
  PageNos.erase(PageNos.begin() + Index);
  Pages.erase(Pages.begin() + Index);
  UnlinkUse(Page.get());
  Page->OwnerList = nullptr;
  ShrinkIfSparse();
  return Page;
}

std::vector<std::unique_ptr<TVEVPage>> TVEVSortedPageList::TakeFirst(int32_t Number) {
  assert(Number >= 0 && Number <= Count());
  std::vector<std::unique_ptr<TVEVPage>> Taken;
  Taken.reserve(static_cast<size_t>(Number));
  for (int32_t i = 0; i < Number; ++i) {
    Taken.emplace_back(Pages[static_cast<size_t>(i)]);
    UnlinkUse(Taken.back().get());
    Taken.back()->OwnerList = nullptr;
  }
  PageNos.erase(PageNos.begin(), PageNos.begin() + Number);
  Pages.erase(Pages.begin(), Pages.begin() + Number);
  if (Number > 0) ShrinkIfSparse();
  return Taken;
}

void TVEVSortedPageList::Touch(TVEVPage* Page) {
  // Only this list sets a page's OwnerList to itself, and only while it holds the page.
  if (Page->OwnerList != this) throw EVEVException(20167, "Page not found");
  Page->UseStamp = ++UseCounter;
  UnlinkUse(Page);
  LinkAsNewest(Page);
}

TVEVPage* TVEVSortedPageList::Find(int32_t PageNo) const {
  bool Found;
  int32_t Index = Search(PageNo, Found);
  return Found ? Pages[static_cast<size_t>(Index)] : nullptr;
}

int32_t TVEVSortedPageList::IndexOf(int32_t PageNo) const {
  bool Found;
  int32_t Index = Search(PageNo, Found);
  return Found ? Index : -1;
}

TVEVPage* TVEVSortedPageList::FindLeastRecentlyUsed() {
  if (!OldestUse) return nullptr;
  // Records the stamp for LastFoundStamp; an empty list leaves it unchanged.
  LastLeastRecentStamp = OldestUse->UseStamp;
  return OldestUse;
}

void TVEVSortedPageList::Clear() {
  for (TVEVPage* Page : Pages) delete Page;
  std::vector<int32_t>().swap(PageNos);
  std::vector<TVEVPage*>().swap(Pages);
  // The grow and shrink steps and the use counter are kept, so stamps keep rising after a clear.
  CapacityCount = 0;
  OldestUse = nullptr;
  NewestUse = nullptr;
}

}  // namespace vev
