// The check of one table: counters, record pages against the record page index, indexes against the records, BLOBs.
#include "engine/disk/table_checker.h"

#include <algorithm>
#include <optional>
#include <set>

#include "engine/base/format.h"
#include "engine/base/memory_manager.h"
#include "engine/base/vev_exception.h"
#include "engine/disk/small_record_page.h"
#include "engine/index/btree_record_index.h"
#include "engine/index/record_key_ref.h"

namespace vev {
namespace {

// Beyond this many problems in one index the rest are only counted: a tree
// that is wrong throughout would otherwise bury every other finding.
constexpr int32_t MaxReportsPerIndex = 10;

// The slot number is widened to int32_t for formatting, so page 17, slot 3 reads "record (page 17,
// slot 3)".
std::string RecordText(const TVEVRecordID& RecordID) {
  return FormatText("record (page %d, slot %d)", {RecordID.PageNo, static_cast<int32_t>(RecordID.SlotNo)});
}

}  // namespace

TVEVTableChecker::TVEVTableChecker(TVEVDiskPageManager& Manager, TVEVPageClaims& Claims,
                                   const TVEVTableListEntry& Entry)
    : Manager(Manager), Claims(Claims), Entry(Entry), Table("table '" + Entry.Name + "'") {}

TVEVTableChecker::~TVEVTableChecker() = default;

// A page number that Claims does not contain is reported as -1, so a bad number read from a
// damaged structure is not passed on as a page of the file.
void TVEVTableChecker::Violation(int32_t PageNo, const std::string& Text) {
  Claims.Violation(Claims.Contains(PageNo) ? PageNo : -1, Table + ": " + Text);
}

void TVEVTableChecker::ReadFailure(int32_t PageNo, const std::string& What, const std::exception& Error) {
  Violation(PageNo, FormatText("the %s cannot be read: %s", {What, std::string(Error.what())}));
}

// Unlike ReadFailure, this clears Complete: a damaged tree was not walked, so pages it leads to
// may stay unclaimed and Run answers false.
void TVEVTableChecker::TreeFailure(int32_t PageNo, const std::string& What, const std::exception& Error) {
  Violation(PageNo, FormatText("the %s is damaged: %s", {What, std::string(Error.what())}));
  Complete = false;
}

// The order matters: the record page check fills Live and UnreadablePages, which every index check
// reads. When the metadata cannot be loaded, no manager exists and nothing else is checked.
bool TVEVTableChecker::Run() {
  if (!LoadTable()) return false;
  CheckCounters();
  CheckRecordPages();
  const TVEVIndexDefs& Indexes = Stored->IndexDefs();
  for (int32_t I = 0; I < Indexes.Count(); ++I) CheckIndex(Indexes.GetItem(I));
  CheckBlobs();
  return Complete;
}

bool TVEVTableChecker::LoadTable() {
  try {
    Stored = std::make_unique<TVEVStoredTable>(Manager, Entry);
    return true;
  } catch (const std::exception& Error) {
    ReadFailure(Entry.MetadataStartPageNo, "metadata", Error);
    Complete = false;
    return false;
  }
}

void TVEVTableChecker::CheckCounters() {
  try {
    Stored->ReadCounters();
    // CountersRead gates CheckRecordCount, because RecordCount is unknown when the counters file
    // failed to read.
    CountersRead = true;
  } catch (const std::exception& Error) {
    ReadFailure(Entry.CountersStartPageNo, "counters", Error);
    return;
  }
  if (Stored->RecordCount() < 0)
    Violation(Entry.CountersStartPageNo, FormatText("RecordCount is negative (%d)", {Stored->RecordCount()}));
}

// Record pages.

void TVEVTableChecker::CheckRecordPages() {
  TVEVBTreeRecordPageIndex& Index = Stored->Records->PageIndex();
  const int32_t Session = Stored->Session.SessionID;
  bool Walked = false;
  try {
    // CheckTree throws on a damaged tree before the leaf walk begins, so the walk never follows a
    // chain that could run in circles.
    CheckTree(Index.Tree(Session), Table + " record page index");
    TVEVKeyPath Path;
    int32_t PageNo = -1;
    uint16_t Listed = 0;
    for (bool Found = Index.FirstPage(Session, Path, PageNo, Listed); Found;
         Found = Index.NextPage(Session, Path, PageNo, Listed))
      CheckListedPage(PageNo, Listed);
    // Set only when the whole walk finished; a partial walk would leave Live short and make the
    // RecordCount comparison report a false mismatch.
    Walked = true;
  } catch (const std::exception& Error) {
    TreeFailure(Index.RootPageNo, "record page index", Error);
  }
  // This runs after a failed walk too, so record pages of the table that the walk did not reach
  // still get their records into Live.
  CheckUnlistedRecordPages();
  // Listed pages were added in index order and unlisted ones after them; FindLive needs ascending
  // order for its binary search.
  std::sort(Live.begin(), Live.end());
  if (Walked) CheckRecordCount();
}

void TVEVTableChecker::CheckListedPage(int32_t PageNo, uint16_t Listed) {
  // A refused claim means the page is not read. It goes to UnreadablePages, so index entries
  // naming its records are neither reported as dangling nor compared.
  if (!Claims.Claim(PageNo, ptTableRecord, Table + " record pages")) {
    UnreadablePages.push_back(PageNo);
    return;
  }
  const std::optional<int64_t> Count = ReadRecordPage(PageNo);
  // An absent count means the page could not be read and was reported already.
  if (Count && *Count != Listed)
    Violation(PageNo, FormatText("its record page index gives the page %d records, the page holds %d",
                                 {static_cast<int32_t>(Listed), *Count}));
}

void TVEVTableChecker::CheckUnlistedRecordPages() {
  // Every page of the file is scanned through the claim map by type and ObjectID, not through any
  // index of the table.
  for (int32_t PageNo = 0; PageNo < Claims.Total(); ++PageNo) {
    if (!Claims.IsUsed(PageNo) || Claims.IsClaimed(PageNo) || Claims.Type(PageNo) != ptTableRecord ||
        Claims.ObjectID(PageNo) != Entry.TableID)
      continue;
    Violation(PageNo, "a record page of the table that its record page index does not list");
    Claims.Claim(PageNo, ptTableRecord, Table + " record pages");
    // Its records count as the table's, so that their index entries are not
    // reported too; their BLOBs are out of the engine's sight, and so their
    // pages are not told apart from lost ones.
    ReadRecordPage(PageNo);
    Complete = false;
  }
}

std::optional<int64_t> TVEVTableChecker::ReadRecordPage(int32_t PageNo) {
  try {
    // AnyPageType lets a page of the wrong type be pinned instead of rejected, so the checks below
    // can tell the cases apart.
    TVEVPageGuard Page = Manager.PinPage(Stored->Session.SessionID, PageNo, true, AnyPageType);
    // A page of another type was reported by its claim.
    if (Page->PageType() != ptTableRecord) {
      UnreadablePages.push_back(PageNo);
      return std::nullopt;
    }
    if (Page->ObjectID() != Entry.TableID) {
      Violation(PageNo, FormatText("its record page index lists the page, which carries the ObjectID %d, not the "
                                   "TableID %d",
                                   {Page->ObjectID(), Entry.TableID}));
      UnreadablePages.push_back(PageNo);
      return std::nullopt;
    }
    const TVEVDiskRecordManager& Records = *Stored->Records;
    TVEVSmallRecordPage Slots(Page.Get(), Records.GetRecordsPerPage(), Records.GetRecordSize());
    const int64_t Count = Slots.CountRecords();
    // FirstRecord is only reached with at least one record, because the do-while below always
    // pushes once.
    if (Count == 0) return Count;
    TVEVRecordID RecordID = Slots.FirstRecord();
    do Live.push_back(Records.RecordIDToNumber(RecordID));
    while (Slots.NextRecord(RecordID));
    return Count;
  } catch (const std::exception& Error) {
    ReadFailure(PageNo, "record page", Error);
    UnreadablePages.push_back(PageNo);
    return std::nullopt;
  }
}

void TVEVTableChecker::CheckRecordCount() {
  if (!CountersRead) return;
  try {
    // The index's own record sum is checked here. Its complaint is reported against the counters
    // file and does not clear Complete.
    Stored->Records->CheckPageIndex(&Stored->Session);
  } catch (const std::exception& Error) {
    Violation(Entry.CountersStartPageNo, Error.what());
  }
  // The comparison needs every listed page read: with three pages of 10 records and one
  // unreadable, Live holds 20 against a RecordCount of 30, which would be a false report.
  if (UnreadablePages.empty() && static_cast<int64_t>(Live.size()) != Stored->RecordCount())
    Violation(Entry.CountersStartPageNo,
              FormatText("its record pages hold %d records, its counters give RecordCount %d",
                         {static_cast<int64_t>(Live.size()), Stored->RecordCount()}));
}

int64_t TVEVTableChecker::FindLive(const TVEVRecordID& RecordID) const {
  const int64_t Number = Stored->Records->RecordIDToNumber(RecordID);
  // Binary search over the sorted Live; the answer is a position that indexes Entries in
  // WalkIndexEntries.
  auto Found = std::lower_bound(Live.begin(), Live.end(), Number);
  if (Found == Live.end() || *Found != Number) return -1;
  return Found - Live.begin();
}

bool TVEVTableChecker::OnUnreadablePage(const TVEVRecordID& RecordID) const {
  return std::find(UnreadablePages.begin(), UnreadablePages.end(), RecordID.PageNo) != UnreadablePages.end();
}

void TVEVTableChecker::CheckTree(TVEVBTree Tree, const std::string& Owner, std::set<int32_t>* Pages) {
  // Pages are claimed before CheckIntegrity runs, so a tree that fails integrity still has its
  // reachable pages counted as the table's.
  Tree.ForEachPage([&](TVEVBTreePage& Page, int32_t) {
    Claims.Claim(Page.GetPageNo(), ptTableIndex, Owner);
    if (Pages) Pages->insert(Page.GetPageNo());
  });
  Tree.CheckIntegrity();
}

// Indexes.

void TVEVTableChecker::CheckIndex(const TVEVIndexDef& Definition) {
  const std::string Name = "index '" + Definition.Name() + "'";
  try {
    // Only B-tree indexes can be walked; any other kind is reported as damage to that index.
    auto* Index = dynamic_cast<TVEVBTreeRecordIndex*>(&Stored->Indexes->GetIndex(Definition.ObjectID));
    if (!Index) throw EVEVException(30851, "Index is not a B-tree");
    TVEVBTree Tree = Index->Tree(&Stored->Session, 30852);
    CheckTree(Tree, Table + " " + Name);
    WalkIndexEntries(*Index, Tree, Name);
  } catch (const std::exception& Error) {
    TreeFailure(Definition.RootPageNo, Name, Error);
  }
}

void TVEVTableChecker::WalkIndexEntries(TVEVBTreeRecordIndex& Index, TVEVBTree& Tree, const std::string& Name) {
  TVEVRecordKeyRef& Keys = *Index.KeyRef;
  const size_t KeySize = static_cast<size_t>(Keys.KeySize());
  std::vector<uint8_t> Key(KeySize), Data(RecordIDSize), Built(KeySize);
  TVEVMemBlock Record(Stored->Records->RecordBufferSize, true);
  // One counter per Live record holds how many index entries name it; a zero left after the walk
  // means the record has no entry.
  std::vector<uint8_t> Entries(Live.size(), 0);
  int32_t Problems = 0;
  // The counter keeps rising past the cap, so the total can be reported once at the end.
  auto Report = [&](int32_t PageNo, const std::string& Text) {
    if (++Problems <= MaxReportsPerIndex) Violation(PageNo, Name + ": " + Text);
  };
  TVEVKeyPath Path;
  for (bool Found = Tree.GoFirst(Path); Found; Found = Tree.GoNext(Path)) {
    // The leaf is the deepest level of the path, and each entry problem is reported against that
    // page.
    const int32_t Leaf = Path.Levels[static_cast<size_t>(Path.Depth - 1)].PageNo;
    Tree.ReadEntry(Path, Key.data(), Data.data());
    const TVEVRecordID RecordID = DecodeRecordID(Data.data());
    try {
      // -2 marks a record on an unreadable page: it is neither reported as dangling nor compared,
      // since its content is unknown.
      const int64_t At = OnUnreadablePage(RecordID) ? -2 : FindLive(RecordID);
      if (At == -1) {
        Report(Leaf, "an entry names " + RecordText(RecordID) + ", which the table does not hold");
      } else if (At >= 0 && ++Entries[static_cast<size_t>(At)] > 1) {
        // Only the second entry is reported, so a record named five times gives one report.
        if (Entries[static_cast<size_t>(At)] == 2) Report(Leaf, "more than one entry names " + RecordText(RecordID));
      } else if (At >= 0) {
        // The first entry naming a record rebuilds the record's key and compares it with the key
        // stored in the entry.
        TVEVNavigationRequest Request;
        Request.RecordID = RecordID;
        Request.RecordBuffer = Record.Data();
        Stored->Records->GetRecord(&Stored->Session, Request);
        if (Request.ResultCode != grOk) throw EVEVException(20145, "Record not found");
        Keys.BuildStoredKey(Record.Data(), Built.data());
        // The same Data is passed on both sides, so only the key bytes can make the comparison
        // differ.
        if (Keys.CompareKeys(Key.data(), Data.data(), Built.data(), Data.data()) != 0)
          Report(Leaf, "the entry of " + RecordText(RecordID) + " does not carry the record's key");
      }
    } catch (const std::exception& Error) {
      // A record that cannot be read or keyed is reported, and the walk goes on with the next
      // entry.
      Report(Leaf, "the entry of " + RecordText(RecordID) + " cannot be checked: " + Error.what());
    }
  }
  // Records on unreadable pages are not in Live, so they are never reported as missing an entry.
  for (size_t I = 0; I < Entries.size(); ++I) {
    if (Entries[I] != 0) continue;
    const TVEVRecordID RecordID = Stored->Records->NumberToRecordID(Live[I]);
    Report(RecordID.PageNo, RecordText(RecordID) + " has no entry");
  }
  // With 14 problems, 10 are reported one by one and this adds "4 more problems" against the
  // index's root page.
  if (Problems > MaxReportsPerIndex)
    Violation(Index.IndexDef->RootPageNo, FormatText("%s: %d more problems", {Name, Problems - MaxReportsPerIndex}));
}

// BLOBs.

void TVEVTableChecker::CheckBlobs() {
  TVEVDiskBlobManager& Blobs = *Stored->Blobs;
  bool HasBlobs = false;
  try {
    HasBlobs = Stored->Fields->HasBlobFields();
  } catch (const std::exception& Error) {
    ReadFailure(Entry.MetadataStartPageNo, "BLOB field definitions", Error);
    Complete = false;
    return;
  }
  const int32_t Root = Blobs.BlobPageIndex.RootPageNo;
  // Nothing is checked when the table has no BLOB fields and no BLOB page index.
  if (!HasBlobs && Root < 0) return;
  std::set<int32_t> IndexPages;
  if (Root >= 0) {
    try {
      // IndexPages collects the tree's pages so that the BLOB value claims below skip pages
      // already claimed as index pages.
      CheckTree(Blobs.BlobPageIndex.Tree(Stored->Session.SessionID), Table + " BLOB page index", &IndexPages);
    } catch (const std::exception& Error) {
      TreeFailure(Root, "BLOB page index", Error);
      // After a damaged BLOB page index, the BLOB values are not read.
      return;
    }
  }
  TVEVBlobCheckReport Report;
  try {
    Report = Blobs.CheckBlobs(Stored->Session);
  } catch (const std::exception& Error) {
    ReadFailure(Root, "BLOB values", Error);
    Complete = false;
    return;
  }
  for (const TVEVBlobDamage& Damage : Report.Damages)
    Violation(Damage.Reference.PageNo,
              FormatText("the value of field '%s' of %s cannot be read: %s",
                         {Stored->FieldDefs().Item(Damage.FieldNo).Name(), RecordText(Damage.RecordID), Damage.Text}));
  // The pages the BLOB manager reports as owned are claimed as BLOB pages, except those that
  // belong to the index tree.
  for (int32_t PageNo : Report.OwnedPages)
    if (IndexPages.count(PageNo) == 0) Claims.Claim(PageNo, ptTableBlob, Table + " BLOB values");
}

}  // namespace vev
