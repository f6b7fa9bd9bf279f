// B+ tree operations over tree pages: descent, insert and split, delete and merge, stepping, positions, checks.
#include "engine/index/btree.h"

#include <cstring>
#include <memory>
#include <optional>
#include <set>

#include "engine/base/byte_coding.h"
#include "engine/base/vev_exception.h"

namespace vev {

// One pinned tree page; the pin is released when it goes out of scope.
class TVEVBTree::TPinned {
 public:
  // A new page, made a tree page by InitTreePage.
  TPinned(TVEVPageGuard PinnedPage, TVEVBTreeKeyRef& KeyRef) : Guard(std::move(PinnedPage)), Page(KeyRef) {
    // The page view works on the pinned buffer directly; a new page is not checked, since its
    // header is written only by InitTreePage.
    Page.SetPage(Guard.Get());
  }
  // A page of the tree: its header is checked before any entry is read.
  TPinned(TVEVPageGuard PinnedPage, TVEVBTreeKeyRef& KeyRef, int32_t TreeKeySize)
      : TPinned(std::move(PinnedPage), KeyRef) {
    Page.CheckHeader(TreeKeySize);
  }
  // Committed bytes the page manager lends for reading: checked the same way.
  TPinned(TVEVPageManager& Manager, int32_t PageNo, const uint8_t* Lent, TVEVBTreeKeyRef& KeyRef,
          int32_t TreeKeySize)
      : Page(KeyRef) {
    // A page object is wrapped around the lent bytes without a session; OwnsBuffer false keeps its
    // destruction from freeing the manager's buffer, and Guard stays empty, so nothing is
    // unpinned.
    LentPage.emplace(&Manager, PageNo, InvalidSessionID);
    LentPage->Buffer = const_cast<uint8_t*>(Lent);
    LentPage->OwnsBuffer = false;
    Page.SetPage(&*LentPage);
    Page.CheckHeader(TreeKeySize);
  }
  TPinned(const TPinned&) = delete;
  TPinned& operator=(const TPinned&) = delete;

  TVEVPageGuard Guard;
  // Set only for lent committed bytes; Page then views it instead of the guarded page.
  std::optional<TVEVPage> LentPage;
  TVEVBTreePage Page;
};

// The pages an insert changes, pinned before the first of them changes: the
// path's pages from the leaf up to the first one with room for one more
// entry (or the root), the next page of each page that splits, and the new
// pages the splits take. A refused allocation or an unreadable page thus
// fails the insert before anything changed.
struct TVEVBTree::TInsertPlan {
  struct TLevel {
    std::unique_ptr<TPinned> Page;
    // The page after Page on its level, when Page splits and has one.
    std::unique_ptr<TPinned> Next;
  };
  // From the leaf up.
  std::vector<TLevel> Levels;
  std::vector<std::unique_ptr<TPinned>> NewPages;
  // New pages are handed out in order; ApplyInsert takes a nonzero count to mean a split happened.
  size_t NewPagesTaken = 0;

  // No bounds check: PlanInsert allocates exactly as many pages as the splits will take.
  TVEVBTreePage& TakeNewPage() { return NewPages[NewPagesTaken++]->Page; }
};

namespace {

using TKey = std::vector<uint8_t>;

// Copies only the KeySize key bytes, so the copy outlives the pin.
TKey CopyKey(TVEVBTreePage& Page, int32_t EntryNo) {
  const uint8_t* Key = Page.EntryKey(EntryNo);
  return TKey(Key, Key + Page.KeySize());
}

void Dirty(TVEVBTreePage& Page) { Page.SetIsDirty(true); }

// The pages one walk along a level chain has entered: a damaged chain that
// links back is reported instead of followed for ever. Needs no bound from
// the page manager, whose page count may sit behind the database lock.
class TChainWalk {
 public:
  void Enter(int32_t PageNo) {
    // A page number entered twice means the chain loops: error 20029.
    if (!Entered.insert(PageNo).second)
      throw EVEVException(20029, "Index integrity error. Circular links. PageNo=%d EntryNo=%d", {PageNo, 0});
  }

 private:
  std::set<int32_t> Entered;
};

}  // namespace

TVEVBTree::TVEVBTree(TVEVPageManager& PageManager, TVEVBTreeKeyRef& KeyRef, int32_t Session, int32_t RootPageNo)
    : RootPageNo(RootPageNo), PageManager(PageManager), KeyRef(KeyRef), Session(Session) {}

// The new page is an empty root leaf flagged first; its number is what the tree is later opened
// with as RootPageNo, which splits and collapses keep in place.
int32_t TVEVBTree::CreateRoot(TVEVPageManager& PageManager, TVEVBTreeKeyRef& KeyRef, int32_t Session) {
  TPinned Root(PageManager.PinNewPage(Session, ptTableIndex), KeyRef);
  Root.Page.InitTreePage(true, true);
  Root.Page.SetIsFirst(true);
  Dirty(Root.Page);
  return Root.Page.GetPageNo();
}

TVEVPageGuard TVEVBTree::PinGuard(int32_t PageNo) {
  // A negative number, the end marker of the chains, is refused with 20099 before the page manager
  // is asked.
  if (PageNo < 0) throw EVEVException(20099, "Index error: invalid page number");
  return PageManager.PinPage(Session, PageNo, true, ptTableIndex);
}

TVEVBTree::TPinned TVEVBTree::Pin(int32_t PageNo) { return TPinned(PinGuard(PageNo), KeyRef, KeyRef.KeySize()); }

TVEVBTree::TPinned TVEVBTree::PinForReading(int32_t PageNo) {
  // Reads prefer committed bytes the manager lends, which need no pin; when it lends none, the
  // page is pinned the same way as for writing.
  if (PageNo >= 0)
    if (const uint8_t* Lent = PageManager.LendCommittedPage(Session, PageNo, ptTableIndex))
      return TPinned(PageManager, PageNo, Lent, KeyRef, KeyRef.KeySize());
  return Pin(PageNo);
}

std::unique_ptr<TVEVBTree::TPinned> TVEVBTree::PinHeld(int32_t PageNo) {
  // Held on the heap so the insert plan can keep any number of pins in vectors; TPinned itself
  // cannot be copied.
  return std::make_unique<TPinned>(PinGuard(PageNo), KeyRef, KeyRef.KeySize());
}

// --- Search -----------------------------------------------------------------

void TVEVBTree::Descend(const uint8_t* Key, const uint8_t* Data, TBound Bound, TVEVKeyPath& Path) {
  // Each level records the page, the chosen entry and the page's entry count; MaxDepth bounds the
  // walk should child links loop.
  Path.Clear();
  int32_t PageNo = RootPageNo;
  for (;;) {
    if (Path.Depth == TVEVKeyPath::MaxDepth) throw EVEVException(20070, "Index error: invalid position");
    TPinned Current = PinForReading(PageNo);
    TVEVBTreePage& Page = Current.Page;
    // Inserts and deletes climb the path up to its first level and no further.
    if (Page.IsRoot() != (Path.Depth == 0)) RaiseCorruptPage(PageNo, ptTableIndex, "IsRoot", Page.IsRoot());
    bool Leaf = Page.IsLeaf();
    int32_t EntryNo = 0;
    // At the leaf EntryNo may equal EntryCount, one past the last entry; SettleForward resolves
    // that.
    if (Leaf)
      Page.Search(Key, Data, Bound == TBound::Upper, EntryNo);
    else
      EntryNo = ChooseChild(Page, Key, Data, Bound);
    Path.Levels[static_cast<size_t>(Path.Depth++)] = {PageNo, EntryNo, Page.EntryCount()};
    if (Leaf) break;
    PageNo = Page.ChildPageNo(EntryNo);
  }
  Path.CurrentLevel = Path.Depth - 1;
}

int32_t TVEVBTree::ChooseChild(TVEVBTreePage& Node, const uint8_t* Key, const uint8_t* Data, TBound Bound) {
  // Node entry i is the lower separator of child i, so the child is the one before the first
  // separator past the key.
  if (Node.EntryCount() == 0) throw EVEVException(20025, "Index error: page is empty");
  int32_t Position = 0;
  // Without Data, or for the upper bound, the key alone decides. Separators _, 10, 20 with key 15
  // give position 2 and child 1. Key 20 with the upper bound gives child 2, with the lower bound
  // child 1, where entries equal to 20 may start.
  if (Bound == TBound::Upper || !Data) {
    Node.Search(Key, nullptr, Bound == TBound::Upper, Position);
    return Position - 1;
  }
  int32_t FirstEqual = 0;
  // No separator equals the key: it alone chooses the child.
  if (Node.Search(Key, nullptr, false, FirstEqual) != bsFound) return FirstEqual - 1;
  int32_t PastEqual = 0;
  Node.Search(Key, nullptr, true, PastEqual);
  // Separators equal to the key cannot tell by themselves where (Key, Data)
  // goes: the first entries of their subtrees decide. They grow with the
  // entry number, so a bisection finds the last subtree that starts at or
  // before the searched entry.
  int32_t Low = FirstEqual;
  int32_t High = PastEqual;
  // Low ends at the first equal-separator subtree whose first entry lies after (Key, Data). When
  // none starts at or before it, Low stays FirstEqual and the child before the equal separators is
  // chosen.
  while (Low < High) {
    int32_t Middle = Low + (High - Low) / 2;
    if (SubtreeStartsAtOrBefore(Node.ChildPageNo(Middle), Key, Data))
      Low = Middle + 1;
    else
      High = Middle;
  }
  return Low - 1;
}

bool TVEVBTree::SubtreeStartsAtOrBefore(int32_t ChildPageNo, const uint8_t* Key, const uint8_t* Data) {
  // Follows first children down to a leaf and compares that leaf's first entry; an empty page
  // counts as not starting at or before.
  int32_t PageNo = ChildPageNo;
  for (int32_t Level = 0; Level < TVEVKeyPath::MaxDepth; ++Level) {
    TPinned Current = PinForReading(PageNo);
    if (Current.Page.EntryCount() == 0) return false;
    if (Current.Page.IsLeaf()) return Current.Page.Controller().CompareEntry(0, Key, Data) <= 0;
    PageNo = Current.Page.ChildPageNo(0);
  }
  throw EVEVException(20070, "Index error: invalid position");
}

// The first or last leaf key under PageNo, found by always taking the first or the last child.
std::vector<uint8_t> TVEVBTree::SubtreeEdgeKey(int32_t PageNo, bool Last) {
  for (int32_t Level = 0; Level < TVEVKeyPath::MaxDepth; ++Level) {
    TPinned Current = PinForReading(PageNo);
    int32_t Count = Current.Page.EntryCount();
    if (Count == 0) throw EVEVException(20025, "Index error: page is empty");
    int32_t EntryNo = Last ? Count - 1 : 0;
    if (Current.Page.IsLeaf()) return CopyKey(Current.Page, EntryNo);
    PageNo = Current.Page.ChildPageNo(EntryNo);
  }
  throw EVEVException(20070, "Index error: invalid position");
}

bool TVEVBTree::SettleForward(TVEVKeyPath& Path) {
  // A leaf position one past the last entry is moved to the next leaf's first entry. When no leaf
  // follows, the result is false and the path is left on the leaf's last entry.
  TVEVKeyPathLevel& Leaf = Path.Levels[static_cast<size_t>(Path.Depth - 1)];
  if (Leaf.EntryNo < Leaf.EntryCount) return true;
  if (Leaf.EntryCount == 0) return false;
  Leaf.EntryNo = Leaf.EntryCount - 1;
  return Step(Path, true);
}

bool TVEVBTree::FindEntry(const uint8_t* Key, const uint8_t* Data, TVEVKeyPath& Path) {
  // The lower bound with Data lands on the first entry not below (Key, Data), so only a comparison
  // of 0 counts as found; the path stays at that position either way.
  Descend(Key, Data, TBound::Lower, Path);
  if (!SettleForward(Path)) return false;
  const TVEVKeyPathLevel& Leaf = Path.Levels[static_cast<size_t>(Path.Depth - 1)];
  TPinned Current = PinForReading(Leaf.PageNo);
  return Current.Page.Controller().CompareEntry(Leaf.EntryNo, Key, Data) == 0;
}

bool TVEVBTree::GoEdge(TVEVKeyPath& Path, bool Last) {
  Path.Clear();
  int32_t PageNo = RootPageNo;
  for (;;) {
    if (Path.Depth == TVEVKeyPath::MaxDepth) throw EVEVException(20070, "Index error: invalid position");
    TPinned Current = PinForReading(PageNo);
    int32_t Count = Current.Page.EntryCount();
    bool Leaf = Current.Page.IsLeaf();
    // An empty node is an error; an empty leaf clears the path and gives false.
    if (Count == 0) {
      if (!Leaf) throw EVEVException(20025, "Index error: page is empty");
      Path.Clear();
      return false;
    }
    int32_t EntryNo = Last ? Count - 1 : 0;
    Path.Levels[static_cast<size_t>(Path.Depth++)] = {PageNo, EntryNo, Count};
    if (Leaf) break;
    PageNo = Current.Page.ChildPageNo(EntryNo);
  }
  Path.CurrentLevel = Path.Depth - 1;
  return true;
}

bool TVEVBTree::GoFirst(TVEVKeyPath& Path) { return GoEdge(Path, false); }
bool TVEVBTree::GoLast(TVEVKeyPath& Path) { return GoEdge(Path, true); }
bool TVEVBTree::GoNext(TVEVKeyPath& Path) { return Step(Path, true); }
bool TVEVBTree::GoPrior(TVEVKeyPath& Path) { return Step(Path, false); }

bool TVEVBTree::Step(TVEVKeyPath& Path, bool Forward) {
  // Stepping needs a path from Descend, GoEdge or an earlier step; a cleared one throws 20068 or
  // 20069.
  if (Path.Depth <= 0) throw EVEVException(Forward ? 20068 : 20069, "Index error: invalid position");
  int32_t Level = Path.Depth - 1;
  // Finds the deepest level whose entry can still move in the wanted direction; at the tree's end
  // none can, and the path is left unchanged.
  for (; Level >= 0; --Level) {
    const TVEVKeyPathLevel& At = Path.Levels[static_cast<size_t>(Level)];
    if (Forward ? At.EntryNo < At.EntryCount - 1 : At.EntryNo > 0) break;
  }
  if (Level < 0) return false;
  // Levels below the moved one follow their sibling links, not the parent's child numbers, so each
  // level chain must list pages in the parents' order. With depth 2 and the leaf on its last
  // entry, the root entry moves by one and the leaf becomes the next page at entry 0.
  Path.Levels[static_cast<size_t>(Level)].EntryNo += Forward ? 1 : -1;
  for (int32_t Below = Level + 1; Below < Path.Depth; ++Below) {
    TVEVKeyPathLevel& At = Path.Levels[static_cast<size_t>(Below)];
    int32_t Neighbour = -1;
    {
      // The page is unpinned before its neighbour is pinned, so one page at a time is held.
      TPinned Current = PinForReading(At.PageNo);
      Neighbour = Forward ? Current.Page.NextPageNo() : Current.Page.PrevPageNo();
    }
    // A parent that says more pages follow while the link ends means a damaged chain: 20100
    // forward, 20101 backward.
    if (Neighbour < 0) throw EVEVException(Forward ? 20100 : 20101, "Index error: invalid page number");
    TPinned Next = PinForReading(Neighbour);
    int32_t Count = Next.Page.EntryCount();
    if (Count == 0) throw EVEVException(20025, "Index error: page is empty");
    At = {Neighbour, Forward ? 0 : Count - 1, Count};
  }
  return true;
}

bool TVEVBTree::FindNearest(bool Forward, TVEVKeyPath& Path, uint8_t ConditionType, const uint8_t* Key) {
  // The entry before a position, which may lie on the previous leaf.
  auto StepBack = [&]() {
    TVEVKeyPathLevel& Leaf = Path.Levels[static_cast<size_t>(Path.Depth - 1)];
    if (Leaf.EntryNo > 0) {
      --Leaf.EntryNo;
      return true;
    }
    // Leaf.EntryCount > 0 keeps the step from starting on an empty leaf.
    return Leaf.EntryCount > 0 && Step(Path, false);
  };
  bool Positioned = false;
  switch (ConditionType) {
    case 1:  // equal: the first or the last equal entry
    case 5:  // greater or equal
      if (ConditionType == 1 && !Forward) {
        // The upper bound lands just past the last entry equal to Key, and one step back reaches
        // it, or a smaller entry that EntryMatches then rejects.
        Descend(Key, nullptr, TBound::Upper, Path);
        Positioned = StepBack();
      } else if (Forward) {
        // Forward equal or greater-or-equal: the first entry not below Key.
        Descend(Key, nullptr, TBound::Lower, Path);
        Positioned = SettleForward(Path);
      } else {
        // Backward greater-or-equal: the largest entry is the best candidate.
        Positioned = GoLast(Path);
      }
      break;
    case 3:  // greater
      if (Forward) {
        // Forward greater: the upper bound skips every entry equal to Key.
        Descend(Key, nullptr, TBound::Upper, Path);
        Positioned = SettleForward(Path);
      } else {
        Positioned = GoLast(Path);
      }
      break;
    case 2:  // less
    case 4:  // less or equal
      if (Forward) {
        // Forward less or less-or-equal: the smallest entry is the best candidate.
        Positioned = GoFirst(Path);
      } else {
        // One step back from the lower bound reaches the last entry below Key; from the upper
        // bound, the last one not above it.
        Descend(Key, nullptr, ConditionType == 2 ? TBound::Lower : TBound::Upper, Path);
        Positioned = StepBack();
      }
      break;
    default:
      return false;
  }
  // The path stays on the candidate even when it fails the condition.
  return Positioned && EntryMatches(Path, ConditionType, Key);
}

bool TVEVBTree::EntryMatches(const TVEVKeyPath& Path, uint8_t ConditionType, const uint8_t* Key) {
  const TVEVKeyPathLevel& Leaf = Path.Levels[static_cast<size_t>(Path.Depth - 1)];
  TPinned Current = PinForReading(Leaf.PageNo);
  // Order is the sign of the entry compared with Key, so "less" means the entry lies below Key.
  int32_t Order = KeyRef.CompareKeys(Current.Page.EntryKey(Leaf.EntryNo), Current.Page.EntryData(Leaf.EntryNo), Key,
                                     nullptr);
  switch (ConditionType) {
    case 1: return Order == 0;
    case 2: return Order < 0;
    case 3: return Order > 0;
    case 4: return Order <= 0;
    case 5: return Order >= 0;
    default: return false;
  }
}

void TVEVBTree::ReadEntry(const TVEVKeyPath& Path, uint8_t* Key, uint8_t* Data) {
  if (Path.Depth <= 0) throw EVEVException(20070, "Index error: invalid position");
  const TVEVKeyPathLevel& Leaf = Path.Levels[static_cast<size_t>(Path.Depth - 1)];
  TPinned Current = PinForReading(Leaf.PageNo);
  // The path is checked against the page as it is now, since changes made after the path was taken
  // may have moved entries.
  if (!Current.Page.IsLeaf() || Leaf.EntryNo < 0 || Leaf.EntryNo >= Current.Page.EntryCount())
    throw EVEVException(20070, "Index error: invalid position");
  // A null Key or Data buffer skips that part.
  if (Key) std::memcpy(Key, Current.Page.EntryKey(Leaf.EntryNo), static_cast<size_t>(KeyRef.KeySize()));
  if (Data) std::memcpy(Data, Current.Page.EntryData(Leaf.EntryNo), static_cast<size_t>(KeyRef.DataSize()));
}

void TVEVBTree::WriteEntryData(const TVEVKeyPath& Path, const uint8_t* Data) {
  if (Path.Depth <= 0) throw EVEVException(20070, "Index error: invalid position");
  const TVEVKeyPathLevel& Leaf = Path.Levels[static_cast<size_t>(Path.Depth - 1)];
  // Pin, not PinForReading, because the page is changed.
  TPinned Current = Pin(Leaf.PageNo);
  if (!Current.Page.IsLeaf() || Leaf.EntryNo < 0 || Leaf.EntryNo >= Current.Page.EntryCount())
    throw EVEVException(20070, "Index error: invalid position");
  // Only the data bytes are overwritten; the key and the entry's place stay as they were.
  std::memcpy(Current.Page.EntryData(Leaf.EntryNo), Data, static_cast<size_t>(KeyRef.DataSize()));
  Dirty(Current.Page);
}

// --- Insert -----------------------------------------------------------------

void TVEVBTree::InsertEntry(const uint8_t* Key, const uint8_t* Data, TVEVKeyPath& Path) {
  // Descending with Data gives the exact place of (Key, Data) among entries with equal keys.
  Descend(Key, Data, TBound::Lower, Path);
  bool Split = false;
  {
    // The plan's pins are released at the end of this block, before FindEntry pins pages again.
    TInsertPlan Plan = PlanInsert(Path);
    Split = ApplyInsert(Plan, Path, Key, Data);
  }
  int32_t Leaf = Path.Depth - 1;
  Path.CurrentLevel = Leaf;
  if (!Split) {
    // Without a split every page on the path stays where it was, and the leaf's EntryNo already
    // names the new entry; only the leaf count grows.
    ++Path.Levels[static_cast<size_t>(Leaf)].EntryCount;
    return;
  }
  // A split moved entries between pages: find the new entry's place again.
  FindEntry(Key, Data, Path);
}

TVEVBTree::TInsertPlan TVEVBTree::PlanInsert(const TVEVKeyPath& Path) {
  TInsertPlan Plan;
  int32_t NewPagesNeeded = 0;
  // Climbs from the leaf and stops at the first page with room, since no split goes past it. A
  // full leaf and a full parent under a root with room give three levels and two new pages; a full
  // root leaf gives one level and two new pages.
  for (int32_t Level = Path.Depth - 1; Level >= 0; --Level) {
    TInsertPlan::TLevel& At = Plan.Levels.emplace_back();
    At.Page = PinHeld(Path.Levels[static_cast<size_t>(Level)].PageNo);
    TVEVBTreePage& Page = At.Page->Page;
    if (Page.HasRoomForOne()) break;
    // Descend made sure that the path's first page, and only that one, is the root.
    if (Page.IsRoot()) {
      NewPagesNeeded += 2;
      break;
    }
    ++NewPagesNeeded;
    // The next page is pinned too, because the split rewrites its previous-page link.
    if (Page.NextPageNo() >= 0) At.Next = PinHeld(Page.NextPageNo());
  }
  // All new pages are taken before anything changes.
  try {
    for (int32_t i = 0; i < NewPagesNeeded; ++i)
      Plan.NewPages.push_back(std::make_unique<TPinned>(PageManager.PinNewPage(Session, ptTableIndex), KeyRef));
  } catch (...) {
    // The pages taken so far go back with the session: freed when it
    // commits, returned to the free space when it rolls back.
    for (std::unique_ptr<TPinned>& Taken : Plan.NewPages) {
      int32_t PageNo = Taken->Page.GetPageNo();
      Taken.reset();
      PageManager.RemovePage(Session, PageNo);
    }
    throw;
  }
  return Plan;
}

bool TVEVBTree::ApplyInsert(TInsertPlan& Plan, const TVEVKeyPath& Path, const uint8_t* Key, const uint8_t* Data) {
  int32_t Level = Path.Depth - 1;
  int32_t Position = Path.Levels[static_cast<size_t>(Level)].EntryNo;
  std::vector<uint8_t> SeparatorKey;
  uint8_t Child[BTreeChildSize];
  // Plan.Levels runs from the leaf up in step with Level and ends at the page where PlanInsert
  // stopped, so the taken pages always suffice.
  for (TInsertPlan::TLevel& At : Plan.Levels) {
    TVEVBTreePage& Page = At.Page->Page;
    // At the leaf Key and Data are the new entry; one level up they are the separator and the
    // upper page's number.
    Page.InsertEntry(Position, Key, Data);
    Dirty(Page);
    if (!Page.Overflows()) break;
    if (Page.IsRoot()) {
      TVEVBTreePage& First = Plan.TakeNewPage();
      SplitRoot(Page, First, Plan.TakeNewPage());
      break;
    }
    // The split leaves Page with its lower half, moves the upper half to a new page after it and
    // copies that page's first key into SeparatorKey.
    int32_t UpperNo = SplitPage(Page, Plan.TakeNewPage(), At.Next ? &At.Next->Page : nullptr, SeparatorKey);
    // The parent, one level up, receives the upper page after the split page's entry.
    EncodeI32(Child, UpperNo);
    Key = SeparatorKey.data();
    Data = Child;
    --Level;
    // The parent's new entry goes right after the entry the path took, so the upper page follows
    // the split page among its siblings.
    Position = Path.Levels[static_cast<size_t>(Level)].EntryNo + 1;
  }
  // Any page taken means a split, so positions on the path may no longer hold.
  return Plan.NewPagesTaken > 0;
}

void TVEVBTree::SplitRoot(TVEVBTreePage& Root, TVEVBTreePage& First, TVEVBTreePage& Second) {
  int32_t Count = Root.EntryCount();
  // The first half gets Count / 2 entries and the second the rest: 7 entries split 3 and 4.
  int32_t Half = Count / 2;
  bool Leaf = Root.IsLeaf();
  First.InitTreePage(false, Leaf);
  Second.InitTreePage(false, Leaf);
  First.AppendEntries(Root, 0, Half);
  Second.AppendEntries(Root, Half, Count - Half);
  First.SetNextPageNo(Second.GetPageNo());
  Second.SetPrevPageNo(First.GetPageNo());
  Dirty(First);
  Dirty(Second);
  // The root stays where it is and becomes a node over the two halves.
  Root.SetEntryCount(0);
  Root.SetIsLeaf(false);
  // Entry 0 of the new root gets a zero-filled key; entry 1 gets the second half's first key as
  // the separator between the halves.
  std::vector<uint8_t> EmptyKey(static_cast<size_t>(KeyRef.KeySize()), 0);
  uint8_t Child[BTreeChildSize];
  EncodeI32(Child, First.GetPageNo());
  Root.InsertEntry(0, EmptyKey.data(), Child);
  EncodeI32(Child, Second.GetPageNo());
  Root.InsertEntry(1, Second.EntryKey(0), Child);
  Dirty(Root);
}

int32_t TVEVBTree::SplitPage(TVEVBTreePage& Page, TVEVBTreePage& Upper, TVEVBTreePage* Next,
                             std::vector<uint8_t>& FirstKey) {
  int32_t Count = Page.EntryCount();
  // Page keeps Count / 2 entries and the upper page takes the rest: of 9 entries, 4 stay and 5
  // move.
  int32_t Half = Count / 2;
  Upper.InitTreePage(false, Page.IsLeaf());
  Upper.AppendEntries(Page, Half, Count - Half);
  Page.Truncate(Half);
  int32_t UpperNo = Upper.GetPageNo();
  Upper.SetPrevPageNo(Page.GetPageNo());
  // The upper page is linked in between Page and its old next page on the same level.
  Upper.SetNextPageNo(Page.NextPageNo());
  if (Next) {
    Next->SetPrevPageNo(UpperNo);
    Dirty(*Next);
  }
  Page.SetNextPageNo(UpperNo);
  Dirty(Page);
  Dirty(Upper);
  // The upper page's first key becomes the separator the parent receives.
  FirstKey = CopyKey(Upper, 0);
  return UpperNo;
}

// --- Delete -----------------------------------------------------------------

bool TVEVBTree::DeleteEntry(const uint8_t* Key, const uint8_t* Data, TVEVKeyPath& Path) {
  // Only an exact (Key, Data) match is deleted; without one the result is false and nothing
  // changes.
  if (!FindEntry(Key, Data, Path)) return false;
  int32_t Leaf = Path.Depth - 1;
  // RemoveAtLevel climbs and edits a copy of the path; the caller's path is cleared, since drops
  // and merges make it stale.
  TVEVKeyPath Route = Path;
  RemoveAtLevel(Route, Leaf, Path.Levels[static_cast<size_t>(Leaf)].EntryNo);
  Path.Clear();
  return true;
}

void TVEVBTree::RemoveAtLevel(TVEVKeyPath& Path, int32_t Level, int32_t Position) {
  Path.CurrentLevel = Level;
  TVEVKeyPathLevel& At = Path.Levels[static_cast<size_t>(Level)];
  int32_t Remaining = 0;
  {
    TPinned Current = Pin(At.PageNo);
    TVEVBTreePage& Page = Current.Page;
    Page.RemoveEntry(Position);
    Dirty(Page);
    At.EntryCount = Page.EntryCount();
    // The root never underflows or merges; a node root is collapsed instead.
    if (Page.IsRoot()) {
      if (!Page.IsLeaf()) CollapseRoot(Page);
      return;
    }
    if (!Page.Underflows()) return;
    Remaining = Page.EntryCount();
  }
  // The pin was released at the block's end, before the drop or merge pins the page again. An
  // empty page is dropped outright; one with entries tries to merge with a neighbour.
  if (Remaining == 0)
    DropEmptyPage(Path, Level);
  else
    TryMerge(Path, Level);
}

void TVEVBTree::CollapseRoot(TVEVBTreePage& Root) {
  // A node root with one child takes over that child's entries, and the child is freed; this
  // repeats down a chain of single-child nodes, keeping RootPageNo fixed. A node root with no
  // entries becomes an empty leaf.
  while (!Root.IsLeaf() && Root.EntryCount() <= 1) {
    if (Root.EntryCount() == 0) {
      Root.SetIsLeaf(true);
      break;
    }
    int32_t ChildNo = Root.ChildPageNo(0);
    {
      TPinned Child = Pin(ChildNo);
      Root.SetEntryCount(0);
      Root.SetIsLeaf(Child.Page.IsLeaf());
      Root.AppendEntries(Child.Page, 0, Child.Page.EntryCount());
    }
    Dirty(Root);
    PageManager.RemovePage(Session, ChildNo);
  }
}

// Joins the page's two neighbours to each other; the page's own links are left as they are.
void TVEVBTree::Unlink(TVEVBTreePage& Page) {
  int32_t Prev = Page.PrevPageNo();
  int32_t Next = Page.NextPageNo();
  if (Prev >= 0) {
    TPinned Previous = Pin(Prev);
    Previous.Page.SetNextPageNo(Next);
    Dirty(Previous.Page);
  }
  if (Next >= 0) {
    TPinned Following = Pin(Next);
    Following.Page.SetPrevPageNo(Prev);
    Dirty(Following.Page);
  }
}

void TVEVBTree::DropEmptyPage(TVEVKeyPath& Path, int32_t Level) {
  int32_t PageNo = Path.Levels[static_cast<size_t>(Level)].PageNo;
  {
    TPinned Current = Pin(PageNo);
    Unlink(Current.Page);
  }
  PageManager.RemovePage(Session, PageNo);
  // Removing the page's entry from its parent may cascade upwards; Level is never the root here,
  // since RemoveAtLevel returns for the root.
  RemoveAtLevel(Path, Level - 1, Path.Levels[static_cast<size_t>(Level - 1)].EntryNo);
}

void TVEVBTree::TryMerge(TVEVKeyPath& Path, int32_t Level) {
  int32_t PageNo = Path.Levels[static_cast<size_t>(Level)].PageNo;
  bool Merged = false;
  {
    TPinned Current = Pin(PageNo);
    TVEVBTreePage& Page = Current.Page;
    auto Fits = [&](TVEVBTreePage& Other) {
      // Merging needs the combined entries to fit strictly below the page capacity.
      return Page.BytesFor(Page.EntryCount() + Other.EntryCount()) < Page.Capacity();
    };
    // The previous page is tried first, then the next; when neither fits, the page stays
    // underflowing.
    if (Page.PrevPageNo() >= 0) {
      TPinned Previous = Pin(Page.PrevPageNo());
      if (Fits(Previous.Page)) {
        MergeIntoPrevious(Path, Level, Page, Previous.Page);
        Merged = true;
      }
    }
    if (!Merged && Page.NextPageNo() >= 0) {
      TPinned Next = Pin(Page.NextPageNo());
      if (Fits(Next.Page)) {
        MergeIntoNext(Path, Level, Page, Next.Page);
        Merged = true;
      }
    }
    // The merged page leaves its level chain, is freed, and its parent entry is removed in turn.
    if (Merged) Unlink(Page);
  }
  if (!Merged) return;
  PageManager.RemovePage(Session, PageNo);
  RemoveAtLevel(Path, Level - 1, Path.Levels[static_cast<size_t>(Level - 1)].EntryNo);
}

void TVEVBTree::SetNodeKey(int32_t PageNo, int32_t EntryNo, const uint8_t* Key) {
  TPinned Node = Pin(PageNo);
  std::memcpy(Node.Page.EntryKey(EntryNo), Key, static_cast<size_t>(KeyRef.KeySize()));
  Dirty(Node.Page);
}

void TVEVBTree::MergeIntoPrevious(TVEVKeyPath& Path, int32_t Level, TVEVBTreePage& Page, TVEVBTreePage& Previous) {
  // Page's entries are appended to Previous, which lies before it; TryMerge then removes Page's
  // parent entry.
  const TVEVKeyPathLevel& Parent = Path.Levels[static_cast<size_t>(Level - 1)];
  // The page's first node entry becomes a middle entry: it needs a real key.
  if (!Page.IsLeaf()) {
    std::vector<uint8_t> FirstKey = SubtreeEdgeKey(Page.ChildPageNo(0), false);
    std::memcpy(Page.EntryKey(0), FirstKey.data(), FirstKey.size());
  }
  // Parent.EntryNo == 0 means Page is its parent's first child. Meet is the deepest level above
  // the parent whose path entry is not the first; that entry is the separator in front of the
  // branch holding Page, and it is raised to Page's last key.
  if (Parent.EntryNo == 0) {
    // The previous page hangs under another parent: the separator where the
    // two branches meet must not be below the keys that now join the left side.
    int32_t Meet = Level - 2;
    while (Meet >= 0 && Path.Levels[static_cast<size_t>(Meet)].EntryNo == 0) --Meet;
    if (Meet >= 0) {
      std::vector<uint8_t> LastKey = SubtreeEdgeKey(Page.GetPageNo(), true);
      const TVEVKeyPathLevel& At = Path.Levels[static_cast<size_t>(Meet)];
      SetNodeKey(At.PageNo, At.EntryNo, LastKey.data());
    }
  }
  Previous.AppendEntries(Page, 0, Page.EntryCount());
  Dirty(Previous);
}

void TVEVBTree::MergeIntoNext(TVEVKeyPath& Path, int32_t Level, TVEVBTreePage& Page, TVEVBTreePage& Next) {
  const TVEVKeyPathLevel& Parent = Path.Levels[static_cast<size_t>(Level - 1)];
  if (!Next.IsLeaf()) {
    std::vector<uint8_t> NextFirst = SubtreeEdgeKey(Next.ChildPageNo(0), false);
    std::memcpy(Next.EntryKey(0), NextFirst.data(), NextFirst.size());
  }
  // The separator in front of the next page must now cover this page's keys too.
  std::vector<uint8_t> FirstKey = SubtreeEdgeKey(Page.GetPageNo(), false);
  // When Page is not its parent's last child, the separator in front of Next is the parent's next
  // entry. Otherwise Meet is the deepest level above whose path entry is not the last, and the
  // entry after it separates the two branches.
  if (Parent.EntryNo + 1 < Parent.EntryCount) {
    SetNodeKey(Parent.PageNo, Parent.EntryNo + 1, FirstKey.data());
  } else {
    int32_t Meet = Level - 2;
    while (Meet >= 0 && Path.Levels[static_cast<size_t>(Meet)].EntryNo >=
                            Path.Levels[static_cast<size_t>(Meet)].EntryCount - 1)
      --Meet;
    if (Meet >= 0) {
      const TVEVKeyPathLevel& At = Path.Levels[static_cast<size_t>(Meet)];
      SetNodeKey(At.PageNo, At.EntryNo + 1, FirstKey.data());
    }
  }
  // Page's entries go in front of Next's, so Next's old first entry becomes a middle one, which is
  // why its key was filled above.
  Next.PrependEntries(Page);
  Dirty(Next);
}

// --- Whole tree -------------------------------------------------------------

void TVEVBTree::FreeSubtree(int32_t PageNo) {
  // Children are collected and the pin dropped before recursing, so each call holds one pin; a
  // node is freed after all its children.
  std::vector<int32_t> Children;
  {
    TPinned Current = Pin(PageNo);
    if (!Current.Page.IsLeaf())
      for (int32_t i = 0; i < Current.Page.EntryCount(); ++i) Children.push_back(Current.Page.ChildPageNo(i));
  }
  for (int32_t Child : Children) FreeSubtree(Child);
  PageManager.RemovePage(Session, PageNo);
}

void TVEVBTree::FreeTree(bool KeepRoot) {
  if (!KeepRoot) {
    FreeSubtree(RootPageNo);
    return;
  }
  // With KeepRoot everything below the root is freed, and the root page is reset to an empty leaf
  // root, keeping its first flag and its number.
  std::vector<int32_t> Children;
  {
    TPinned Root = Pin(RootPageNo);
    if (!Root.Page.IsLeaf())
      for (int32_t i = 0; i < Root.Page.EntryCount(); ++i) Children.push_back(Root.Page.ChildPageNo(i));
  }
  for (int32_t Child : Children) FreeSubtree(Child);
  TPinned Root = Pin(RootPageNo);
  bool First = Root.Page.IsFirst();
  Root.Page.InitTreePage(true, true);
  Root.Page.SetIsFirst(First);
  Dirty(Root.Page);
}

void TVEVBTree::ForEachPage(const std::function<void(TVEVBTreePage&, int32_t)>& Visit) {
  std::vector<int32_t> Level{RootPageNo};
  // A damaged tree may name a page twice: each is visited once.
  std::set<int32_t> Seen;
  // Breadth-first, one level per Depth with the root at 0; a page's children are gathered, left to
  // right, before the page is visited.
  for (int32_t Depth = 0; !Level.empty(); ++Depth) {
    if (Depth == TVEVKeyPath::MaxDepth) throw EVEVException(20070, "Index error: invalid position");
    std::vector<int32_t> Below;
    for (int32_t PageNo : Level) {
      if (!Seen.insert(PageNo).second) continue;
      TPinned Current = Pin(PageNo);
      if (!Current.Page.IsLeaf())
        for (int32_t i = 0; i < Current.Page.EntryCount(); ++i) Below.push_back(Current.Page.ChildPageNo(i));
      Visit(Current.Page, Depth);
    }
    Level = std::move(Below);
  }
}

int32_t TVEVBTree::Height() {
  int32_t Levels = 0;
  int32_t PageNo = RootPageNo;
  for (;;) {
    if (Levels == TVEVKeyPath::MaxDepth) throw EVEVException(20070, "Index error: invalid position");
    TPinned Current = Pin(PageNo);
    ++Levels;
    // Follows first children; an empty node ends the count early.
    if (Current.Page.IsLeaf() || Current.Page.EntryCount() == 0) return Levels;
    PageNo = Current.Page.ChildPageNo(0);
  }
}

int64_t TVEVBTree::CountEntries() {
  TVEVKeyPath Path;
  if (!GoFirst(Path)) return 0;
  int64_t Count = 0;
  TChainWalk Walk;
  // Counts by walking the leaf chain from the first leaf, summing each leaf's entry count.
  for (int32_t PageNo = Path.Levels[static_cast<size_t>(Path.Depth - 1)].PageNo; PageNo >= 0;) {
    Walk.Enter(PageNo);
    TPinned Current = Pin(PageNo);
    Count += Current.Page.EntryCount();
    PageNo = Current.Page.NextPageNo();
  }
  return Count;
}

// The zero-based ordinal of the path's entry: its EntryNo plus the entries of every earlier leaf.
// With earlier leaves of 10 and 12 entries and EntryNo 3, the result is 25.
int64_t TVEVBTree::EntriesBefore(const TVEVKeyPath& Path) {
  if (Path.Depth <= 0) throw EVEVException(20070, "Index error: invalid position");
  const TVEVKeyPathLevel& Leaf = Path.Levels[static_cast<size_t>(Path.Depth - 1)];
  int64_t Before = Leaf.EntryNo;
  int32_t PageNo = -1;
  TChainWalk Walk;
  Walk.Enter(Leaf.PageNo);
  {
    TPinned Current = Pin(Leaf.PageNo);
    PageNo = Current.Page.PrevPageNo();
  }
  while (PageNo >= 0) {
    Walk.Enter(PageNo);
    TPinned Current = Pin(PageNo);
    Before += Current.Page.EntryCount();
    PageNo = Current.Page.PrevPageNo();
  }
  return Before;
}

// Walks the leaf chain summing counts until the leaf that holds EntryNumber: with two leaves of 4
// entries, number 5 lands on the second leaf at entry 1. A negative number, an empty tree or a
// number past the end gives false.
bool TVEVBTree::GoToEntryNumber(int64_t EntryNumber, TVEVKeyPath& Path) {
  if (EntryNumber < 0 || !GoFirst(Path)) return false;
  int64_t Before = 0;
  int32_t PageNo = Path.Levels[static_cast<size_t>(Path.Depth - 1)].PageNo;
  TChainWalk Walk;
  while (PageNo >= 0) {
    Walk.Enter(PageNo);
    int32_t Count = 0;
    int32_t Next = -1;
    {
      TPinned Current = Pin(PageNo);
      Count = Current.Page.EntryCount();
      Next = Current.Page.NextPageNo();
    }
    if (EntryNumber < Before + Count) {
      // The leaf is known; a descent by its first entry fills the levels above.
      TVEVKeyPath Found;
      TPinned Current = Pin(PageNo);
      std::vector<uint8_t> Key = CopyKey(Current.Page, 0);
      std::vector<uint8_t> Data(Current.Page.EntryData(0), Current.Page.EntryData(0) + KeyRef.DataSize());
      // The pin is released before FindEntry pins pages of its own.
      Current.Guard.Release();
      // Descending by the leaf's first entry rebuilds the upper levels; the leaf entry is then set
      // to the offset within that leaf.
      if (!FindEntry(Key.data(), Data.data(), Found)) return false;
      Found.Levels[static_cast<size_t>(Found.Depth - 1)].EntryNo = static_cast<int32_t>(EntryNumber - Before);
      Path = Found;
      return true;
    }
    Before += Count;
    PageNo = Next;
  }
  return false;
}

// --- Positions --------------------------------------------------------------

int32_t TVEVBTree::FanOut() const { return PageManager.PageDataSize / (KeyRef.KeySize() + BTreeChildSize); }

// Encodes the path as digits EntryNo + 1 in base FanOut + 1, root first, so no digit is 0. With
// FanOut 99 and entries 2 then 5, the number is (2 + 1) * 100 + (5 + 1) = 306.
int64_t TVEVBTree::PositionNumber(const TVEVKeyPath& Path) const {
  int64_t Base = FanOut() + 1;
  int64_t Number = 0;
  for (int32_t Level = 0; Level < Path.Depth; ++Level)
    Number = Number * Base + Path.Levels[static_cast<size_t>(Level)].EntryNo + 1;
  return Number;
}

// Decodes PositionNumber, the lowest digit belonging to the leaf at Height() - 1: 306 in base 100
// with height 2 gives leaf entry 5 and root entry 2.
bool TVEVBTree::PathFromPositionNumber(int64_t Number, TVEVKeyPath& Path) {
  int64_t Base = FanOut() + 1;
  int32_t Depth = Height();
  std::vector<int32_t> Entries(static_cast<size_t>(Depth));
  for (int32_t Level = Depth - 1; Level >= 0; --Level) {
    Entries[static_cast<size_t>(Level)] = static_cast<int32_t>(Number % Base) - 1;
    Number /= Base;
  }
  Path.Clear();
  // Digits left over mean the number encodes a deeper path than the tree has.
  if (Number != 0) return false;
  int32_t PageNo = RootPageNo;
  for (int32_t Level = 0; Level < Depth; ++Level) {
    TPinned Current = Pin(PageNo);
    int32_t EntryNo = Entries[static_cast<size_t>(Level)];
    int32_t Count = Current.Page.EntryCount();
    // A zero digit gives -1 and fails here like any entry beyond the page's count; the path is
    // cleared.
    if (EntryNo < 0 || EntryNo >= Count) {
      Path.Clear();
      return false;
    }
    Path.Levels[static_cast<size_t>(Path.Depth++)] = {PageNo, EntryNo, Count};
    if (Current.Page.IsLeaf()) break;
    PageNo = Current.Page.ChildPageNo(EntryNo);
  }
  Path.CurrentLevel = Path.Depth - 1;
  // False when a leaf was reached above the expected height.
  return Path.Depth == Depth;
}

// Each level divides its parent's share by its own entry count: root entry 2 of 4 and leaf entry 5
// of 10 give 0.5 + 5 / 40 = 0.625.
double TVEVBTree::RelativePosition(const TVEVKeyPath& Path) {
  double Fraction = 0;
  double Scale = 1;
  for (int32_t Level = 0; Level < Path.Depth; ++Level) {
    const TVEVKeyPathLevel& At = Path.Levels[static_cast<size_t>(Level)];
    if (At.EntryCount <= 0) break;
    Scale /= At.EntryCount;
    Fraction += At.EntryNo * Scale;
  }
  return Fraction;
}

// --- Integrity --------------------------------------------------------------

void TVEVBTree::CheckIntegrity() {
  // Key range a page's entries must fall in, inherited from the separators above; absent at an
  // edge of the tree.
  struct TBounds {
    std::optional<TKey> Low, High;
  };
  auto OrderError = [](int32_t PageNo, int32_t EntryNo) {
    return EVEVException(20028, "Index integrity error. PageNo=%d EntryNo=%d", {PageNo, EntryNo});
  };
  std::set<int32_t> Seen;
  // Breadth-first: each level's pages are listed in the order of their parents' entries, which is
  // the order their sibling links must follow.
  std::vector<std::pair<int32_t, TBounds>> Level{{RootPageNo, {}}};
  // The last leaf entry seen, so order is checked across the whole leaf level.
  TKey PreviousKey, PreviousData;
  bool HaveKey = false;
  for (int32_t Depth = 0; !Level.empty(); ++Depth) {
    if (Depth == TVEVKeyPath::MaxDepth)
      throw EVEVException(20029, "Index integrity error. Circular links. PageNo=%d EntryNo=%d", {Level[0].first, 0});
    std::vector<std::pair<int32_t, TBounds>> Below;
    bool LevelIsLeaf = true;
    for (size_t Index = 0; Index < Level.size(); ++Index) {
      auto& [PageNo, Bounds] = Level[Index];
      if (!Seen.insert(PageNo).second)
        throw EVEVException(20029, "Index integrity error. Circular links. PageNo=%d EntryNo=%d",
                            {PageNo, static_cast<int32_t>(Index)});
      TPinned Current = Pin(PageNo);
      TVEVBTreePage& Page = Current.Page;
      int32_t ExpectedPrev = Index == 0 ? -1 : Level[Index - 1].first;
      // The expected neighbours are the pages before and after this one in the level's list; the
      // ends of a level link to -1.
      int32_t ExpectedNext = Index + 1 == Level.size() ? -1 : Level[Index + 1].first;
      bool Leaf = Page.IsLeaf();
      if (Index == 0) LevelIsLeaf = Leaf;
      // Link mismatches, a level mixing leaves and nodes, or a root flag anywhere but at depth 0
      // throw 20030.
      if (Page.PrevPageNo() != ExpectedPrev || Page.NextPageNo() != ExpectedNext || Leaf != LevelIsLeaf ||
          Page.IsRoot() != (Depth == 0))
        throw EVEVException(20030, "Index integrity error. Invlaid leaf link. PageNo=%d EntryNo=%d",
                            {PageNo, static_cast<int32_t>(Index)});
      int32_t Count = Page.EntryCount();
      // Only the root may have no entries.
      if (Count == 0 && Depth > 0) throw OrderError(PageNo, 0);
      for (int32_t EntryNo = 0; EntryNo < Count; ++EntryNo) {
        const uint8_t* Key = Page.EntryKey(EntryNo);
        if (!Leaf) {
          TBounds Child = Bounds;
          // Entry 0 of a node is not checked against the bounds, as its key may be the zero-filled
          // key SplitRoot writes; its child inherits the node's lower bound.
          if (EntryNo > 0) {
            if (Bounds.Low && KeyRef.CompareKeys(Key, nullptr, Bounds.Low->data(), nullptr) < 0)
              throw OrderError(PageNo, EntryNo);
            if (Bounds.High && KeyRef.CompareKeys(Key, nullptr, Bounds.High->data(), nullptr) > 0)
              throw OrderError(PageNo, EntryNo);
            Child.Low = CopyKey(Page, EntryNo);
          }
          // A child's upper bound is the next entry's key; the last child keeps the node's upper
          // bound.
          if (EntryNo + 1 < Count) Child.High = CopyKey(Page, EntryNo + 1);
          Below.push_back({Page.ChildPageNo(EntryNo), std::move(Child)});
          continue;
        }
        const uint8_t* Data = Page.EntryData(EntryNo);
        // Leaf entries are compared, with their data, against the bounds.
        if ((Bounds.Low && KeyRef.CompareKeys(Key, Data, Bounds.Low->data(), nullptr) < 0) ||
            (Bounds.High && KeyRef.CompareKeys(Key, Data, Bounds.High->data(), nullptr) > 0))
          throw OrderError(PageNo, EntryNo);
        if (HaveKey) {
          int32_t Order = KeyRef.CompareKeys(PreviousKey.data(), PreviousData.data(), Key, Data);
          // When CompareKeys with data finds two entries equal, the data alone breaks the tie;
          // entries must not decrease along the leaf level.
          if (Order == 0) Order = KeyRef.CompareData(PreviousData.data(), Data);
          if (Order > 0) throw OrderError(PageNo, EntryNo);
        }
        PreviousKey.assign(Key, Key + KeyRef.KeySize());
        PreviousData.assign(Data, Data + KeyRef.DataSize());
        HaveKey = true;
      }
    }
    Level = std::move(Below);
  }
}

}  // namespace vev
