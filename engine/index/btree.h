// B+ trees in pages of a page manager: search, insert with splits, delete with merges, stepping, positions, checks.
//
// Design note
// ===========
// A tree is named by its root page, whose number never changes: a root split
// moves the root's entries into two new pages and the root becomes a node
// over them; a root left with a single child takes that child's entries back.
//
// Invariants (CheckIntegrity verifies them):
//   1. All leaves are at the same depth; the pages of one level are linked in
//      key order through PrevPageNo/NextPageNo, -1 at both ends.
//   2. Leaf entries run in ascending order of (key, entry data) along the leaf
//      chain.
//   3. In a node, entry j >= 1 separates its neighbours: every key below child
//      j-1 is <= key j <= every key below child j. Entry 0 is never compared
//      (it stands for "everything before entry 1"); the root's is all zeros.
//      Separators are not tightened after deletes, so key j may be lower than
//      the first key below child j. When a searched key equals a separator,
//      the first entry below that child (key and entry data) decides the side.
//   4. No page but the root is empty: a page that loses its last entry leaves
//      the tree at once, whatever its neighbours hold.
//
// Merges. A page that underflows is merged into its previous page on the
// level (or else into its next) when both fit into one page; its parent entry
// goes, and when the two pages have different parents the separator where
// their branches meet is moved so that invariant 3 holds again.
//
// Pages are pinned per operation through guards, so every exit path releases
// them. A failure part way leaves the pages changed so far dirty in the
// session; the session's rollback discards them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/index/btree_key_ref.h"
#include "engine/index/btree_page.h"
#include "engine/meta/key_path.h"
#include "engine/page/page_manager.h"

namespace vev {

class TVEVBTree {
 public:
  // The tree rooted at RootPageNo in PageManager, for Session. Nothing is read
  // until an operation runs.
  TVEVBTree(TVEVPageManager& PageManager, TVEVBTreeKeyRef& KeyRef, int32_t Session, int32_t RootPageNo);

  // Allocates a fresh root: an empty leaf marked IsRoot and IsFirst.
  static int32_t CreateRoot(TVEVPageManager& PageManager, TVEVBTreeKeyRef& KeyRef, int32_t Session);

  // Inserts in order (equal keys ordered by entry data); the path ends at the new entry.
  void InsertEntry(const uint8_t* Key, const uint8_t* Data, TVEVKeyPath& Path);
  // Removes the entry with this key and data; false when there is none.
  bool DeleteEntry(const uint8_t* Key, const uint8_t* Data, TVEVKeyPath& Path);
  // True when the entry exists; the path then leads to it. With Data nullptr
  // the first entry with an equal key is found.
  bool FindEntry(const uint8_t* Key, const uint8_t* Data, TVEVKeyPath& Path);
  bool GoFirst(TVEVKeyPath& Path);
  bool GoLast(TVEVKeyPath& Path);
  // One entry along the leaf chain; false at the end. Throws 20068 / 20069
  // for an empty path, "Index error: invalid page number" for a broken link.
  bool GoNext(TVEVKeyPath& Path);
  bool GoPrior(TVEVKeyPath& Path);
  // The first (Forward) or last entry in key order that satisfies the scan
  // condition type (1 =, 2 <, 3 >, 4 <=, 5 >=) against Key; false when none.
  bool FindNearest(bool Forward, TVEVKeyPath& Path, uint8_t ConditionType, const uint8_t* Key);
  // True when the entry the path leads to satisfies the scan condition type
  // against Key.
  bool EntryMatches(const TVEVKeyPath& Path, uint8_t ConditionType, const uint8_t* Key);

  // Copies the key and entry data of the entry the path leads to (either may be nullptr).
  void ReadEntry(const TVEVKeyPath& Path, uint8_t* Key, uint8_t* Data);
  // Overwrites the entry data of the entry the path leads to; the caller keeps
  // the entry order (used where keys are unique).
  void WriteEntryData(const TVEVKeyPath& Path, const uint8_t* Data);

  // Frees every page below the root, and the root too unless KeepRoot; a kept
  // root becomes an empty leaf.
  void FreeTree(bool KeepRoot);
  // Throws 20028 when leaf entries are out of order (or a separator is off),
  // 20029 for circular links, 20030 for a broken level chain.
  void CheckIntegrity();

  // Entries of KeySize + 4 bytes that fit in a page's data area.
  int32_t FanOut() const;
  // A number that grows with key order, unique per entry: sum over the levels
  // of (entry number + 1) x (FanOut + 1)^(levels below).
  int64_t PositionNumber(const TVEVKeyPath& Path) const;
  // The inverse: entry numbers from a position number, resolved into pages by
  // descending. False when the number leads to no entry.
  bool PathFromPositionNumber(int64_t Number, TVEVKeyPath& Path);
  // The approximate fraction of the tree's entries before the path.
  static double RelativePosition(const TVEVKeyPath& Path);
  // Entries before the one the path leads to, counted along the leaf chain.
  int64_t EntriesBefore(const TVEVKeyPath& Path);
  // The path to the entry with 0-based number EntryNumber, counted along the
  // leaf chain from the first leaf; false beyond the last entry.
  bool GoToEntryNumber(int64_t EntryNumber, TVEVKeyPath& Path);
  // Leaf levels counted from the root (1 for a root leaf).
  int32_t Height();
  // Number of entries, by walking the leaf chain.
  int64_t CountEntries();
  // Visits every page of the tree once, level by level (for statistics and checks).
  void ForEachPage(const std::function<void(TVEVBTreePage&, int32_t Level)>& Visit);

  int32_t RootPageNo;

 private:
  class TPinned;
  struct TInsertPlan;
  enum class TBound { Lower, Upper };

  TVEVPageGuard PinGuard(int32_t PageNo);
  TPinned Pin(int32_t PageNo);
  // For reading only: the page manager may lend its committed bytes instead
  // of pinning a copy. Nothing may be written to the page.
  TPinned PinForReading(int32_t PageNo);
  std::unique_ptr<TPinned> PinHeld(int32_t PageNo);
  // Fills the path from the root to the leaf position of the first entry not
  // below (Lower) or above (Upper) the key (and data).
  void Descend(const uint8_t* Key, const uint8_t* Data, TBound Bound, TVEVKeyPath& Path);
  int32_t ChooseChild(TVEVBTreePage& Node, const uint8_t* Key, const uint8_t* Data, TBound Bound);
  // True when the first entry below ChildPageNo sorts at or before (Key, Data).
  bool SubtreeStartsAtOrBefore(int32_t ChildPageNo, const uint8_t* Key, const uint8_t* Data);
  // The first or last leaf key below PageNo.
  std::vector<uint8_t> SubtreeEdgeKey(int32_t PageNo, bool Last);
  // Moves a leaf position past the end of its page onto the next entry.
  bool SettleForward(TVEVKeyPath& Path);
  bool GoEdge(TVEVKeyPath& Path, bool Last);
  bool Step(TVEVKeyPath& Path, bool Forward);

  // Pins what the insert at the path's leaf position will change and takes
  // the new pages its splits need; throws, having changed nothing, when a
  // page cannot be read or allocated.
  TInsertPlan PlanInsert(const TVEVKeyPath& Path);
  // Inserts and splits along the plan; true when a page split (the path no
  // longer fits the tree).
  bool ApplyInsert(TInsertPlan& Plan, const TVEVKeyPath& Path, const uint8_t* Key, const uint8_t* Data);
  // Moves the root's entries into First and Second and makes it a node over them.
  void SplitRoot(TVEVBTreePage& Root, TVEVBTreePage& First, TVEVBTreePage& Second);
  // Moves the upper half into Upper, linked after Page (and before Next, the
  // page that followed Page, if any); returns Upper's number.
  int32_t SplitPage(TVEVBTreePage& Page, TVEVBTreePage& Upper, TVEVBTreePage* Next, std::vector<uint8_t>& FirstKey);
  void RemoveAtLevel(TVEVKeyPath& Path, int32_t Level, int32_t Position);
  void CollapseRoot(TVEVBTreePage& Root);
  void DropEmptyPage(TVEVKeyPath& Path, int32_t Level);
  void TryMerge(TVEVKeyPath& Path, int32_t Level);
  void MergeIntoPrevious(TVEVKeyPath& Path, int32_t Level, TVEVBTreePage& Page, TVEVBTreePage& Previous);
  void MergeIntoNext(TVEVKeyPath& Path, int32_t Level, TVEVBTreePage& Page, TVEVBTreePage& Next);
  void Unlink(TVEVBTreePage& Page);
  void SetNodeKey(int32_t PageNo, int32_t EntryNo, const uint8_t* Key);
  void FreeSubtree(int32_t PageNo);
  void CheckLevel(int32_t FirstPageNo, int32_t Level, std::vector<int32_t>& NextLevel);

  TVEVPageManager& PageManager;
  TVEVBTreeKeyRef& KeyRef;
  int32_t Session;
};

}  // namespace vev
