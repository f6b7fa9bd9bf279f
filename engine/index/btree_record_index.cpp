// Record indexes over B-trees: building, keeping keys in step with records, navigation, record numbers, uniqueness.
#include "engine/index/btree_record_index.h"

#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/base/vev_exception.h"
#include "engine/table/base_session.h"
#include "engine/page/page_manager.h"
#include "engine/table/record_bitmap.h"
#include "engine/meta/search_condition.h"

namespace vev {

// Names the record whose key is being searched or inserted, so that a
// comparison that needs it uses the caller's buffer instead of reading it.
// One record's entry (its stored key, its record ID as entry data), with the
// record made known to the key layout for tie-breaks on cut columns until it goes.
class TVEVBTreeRecordIndex::TSearchedRecord {
 public:
  // Builds the stored key from the full record and the entry data from the record ID, then sets
  // the shared KeyRef's searched-record fields. These stay set until the destructor runs, so the
  // object must outlive the tree call that uses it. A second object on the same KeyRef would clear
  // the first one's fields when it goes.
  TSearchedRecord(TVEVRecordKeyRef& KeyRef, const uint8_t* Record, const TVEVRecordID& RecordID)
      : KeyRef(KeyRef), Key(KeyRef.StoredKeySize, true) {
    KeyRef.BuildStoredKey(Record, Key.Data());
    EncodeRecordID(Data, RecordID);
    KeyRef.SearchedRecord = Record;
    KeyRef.SearchedRecordID = RecordID;
  }
  TSearchedRecord(const TSearchedRecord&) = delete;
  TSearchedRecord& operator=(const TSearchedRecord&) = delete;
  // Because this runs during unwinding too, an exception thrown by a tree call still leaves the
  // shared layout without a pointer to this caller's buffer.
  ~TSearchedRecord() {
    KeyRef.SearchedRecord = nullptr;
    KeyRef.SearchedRecordID = {};
  }

  const uint8_t* KeyBytes() const { return Key.Data(); }
  const uint8_t* DataBytes() const { return Data; }

 private:
  TVEVRecordKeyRef& KeyRef;
  TVEVMemBlock Key;
  // Passed with the key, so that searches and deletes name this record's own entry and not just
  // any entry whose key is equal.
  uint8_t Data[RecordIDSize];
};

// The stored key of a condition's bound, with the key layout narrowed to the
// condition's columns (and text lengths, for a partial key) until it goes.
class TVEVBTreeRecordIndex::TBoundKey {
 public:
  // ActiveColumns is narrowed only when the condition names fewer columns than the key has; 0, or
  // the full count, leaves it alone. For a partial key, a column whose stored value has a zero
  // first byte gets a CompareLength. For example, StoredSize 11 holding "abc" after that byte
  // gives 3.
  TBoundKey(TVEVRecordKeyRef& KeyRef, const TVEVScanSearchCondition& Condition)
      : KeyRef(KeyRef), Key(KeyRef.StoredKeySize, true), SavedActive(KeyRef.ActiveColumns) {
    KeyRef.BuildStoredKey(Condition.KeyBuffer, Key.Data());
    int32_t Columns = static_cast<int32_t>(KeyRef.Columns.size());
    if (Condition.KeyColumnCount > 0 && Condition.KeyColumnCount < Columns) KeyRef.ActiveColumns = Condition.KeyColumnCount;
    if (!Condition.PartialKey) return;
    for (TVEVKeyColumn& Column : KeyRef.Columns) {
      const uint8_t* Value = Key.Data() + Column.StoredOffset;
      if (Value[0] != 0) continue;
      if (Column.BaseType == bdtString || Column.BaseType == bdtChar)
        Column.CompareLength = static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(Value + 1),
                                                            static_cast<size_t>(Column.StoredSize - 1)));
      else if (Column.BaseType == bdtWideString || Column.BaseType == bdtWideChar) {
        int32_t Length = 0;
        while (2 * Length + 2 < Column.StoredSize && (Value[1 + 2 * Length] | Value[2 + 2 * Length]) != 0) ++Length;
        Column.CompareLength = Length;
      }
    }
  }
  TBoundKey(const TBoundKey&) = delete;
  TBoundKey& operator=(const TBoundKey&) = delete;
  // Every CompareLength is set to -1 here, not to a saved value. The layout must therefore hold -1
  // in all columns whenever no bound is alive.
  ~TBoundKey() {
    KeyRef.ActiveColumns = SavedActive;
    for (TVEVKeyColumn& Column : KeyRef.Columns) Column.CompareLength = -1;
  }
  const uint8_t* Data() const { return Key.Data(); }

 private:
  TVEVRecordKeyRef& KeyRef;
  TVEVMemBlock Key;
  int32_t SavedActive;
};

TVEVBTreeRecordIndex::TVEVBTreeRecordIndex(TVEVBaseIndexManager* Manager, TVEVPageManager& PageManager,
                                           const TVEVFieldDefs& FieldDefs, TVEVBaseRecordManager& RecordManager)
    : TVEVIndex(Manager), PageManager(PageManager), FieldDefs(FieldDefs), RecordManager(RecordManager) {}

TVEVBTree TVEVBTreeRecordIndex::Tree(TVEVBaseSession* Session, int32_t Code) {
  // Each caller passes its own error Code. Session is also stored as ReadingSession, which the
  // record reader set up by OpenIndex uses during key comparisons. Every method here gets its tree
  // through this function, so the session is always set before the tree compares anything.
  if (!IndexDef || !KeyRef || IndexDef->RootPageNo < 0) throw EVEVException(Code, "Invalid page number");
  ReadingSession = Session;
  return TVEVBTree(PageManager, *KeyRef, Session->SessionID, IndexDef->RootPageNo);
}

// Reads a record by its ID (grmCurrent, IndexID -1) through the record manager and reports only
// whether it succeeded. Record must hold RecordBufferSize bytes.
bool TVEVBTreeRecordIndex::ReadRecord(TVEVBaseSession* Session, const TVEVRecordID& RecordID, uint8_t* Record) {
  TVEVNavigationRequest Request;
  Request.GetRecordMode = grmCurrent;
  Request.IndexID = -1;
  Request.RecordID = RecordID;
  Request.RecordBuffer = Record;
  RecordManager.GetRecord(Session, Request);
  return Request.ResultCode == grOk;
}

// The copy and its layout are both built before either is installed. If building fails, the
// earlier definition and layout stay in place. The reader lambda captures this, and it returns
// false while no session has come through Tree.
void TVEVBTreeRecordIndex::OpenIndex(const TVEVIndexDef& Definition) {
  auto Copy = std::make_unique<TVEVIndexDef>();
  Copy->Assign(Definition);
  auto Layout = std::make_unique<TVEVRecordKeyRef>(*Copy, FieldDefs);
  Layout->RecordReader = [this](const uint8_t* RecordID, uint8_t* Record) {
    return ReadingSession && ReadRecord(ReadingSession, DecodeRecordID(RecordID), Record);
  };
  IndexDef = std::move(Copy);
  KeyRef = std::move(Layout);
}

void TVEVBTreeRecordIndex::CreateIndex(TVEVBaseSession* Session, TVEVIndexDef& Definition, bool Build) {
  OpenIndex(Definition);
  int32_t Root = TVEVBTree::CreateRoot(PageManager, *KeyRef, Session->SessionID);
  // The root number goes into both the private copy and the caller's definition, so the caller can
  // keep it.
  IndexDef->RootPageNo = Root;
  Definition.RootPageNo = Root;
  if (!Build) return;
  TVEVMemBlock Record(RecordManager.RecordBufferSize, true);
  TVEVNavigationRequest Request;
  Request.GetRecordMode = grmNext;
  // BeforeFirst is set only for the first fetch. Clearing both flags after that makes each later
  // grmNext fetch move on from the record just read.
  Request.BeforeFirst = 1;
  Request.RecordBuffer = Record.Data();
  for (;;) {
    RecordManager.GetRecord(Session, Request);
    if (Request.ResultCode != grOk) break;
    InsertRecordKey(Session, Record.Data(), Request.RecordID);
    Request.BeforeFirst = 0;
    Request.AfterLast = 0;
  }
}

void TVEVBTreeRecordIndex::DropIndex(TVEVBaseSession* Session) {
  Tree(Session, 20120).FreeTree(false);
  // Resetting the private root makes every later Tree call throw with its own code.
  IndexDef->RootPageNo = -1;
}

void TVEVBTreeRecordIndex::EmptyIndex(TVEVBaseSession* Session) { Tree(Session, 20121).FreeTree(true); }

void TVEVBTreeRecordIndex::RebuildIndex(TVEVBaseSession* Session) {
  TVEVIndexDef Definition;
  // The definition is copied before DropIndex resets its root. CreateIndex then reopens from that
  // copy, gives it a new root, and rebuilds from the table's records.
  Definition.Assign(*IndexDef);
  DropIndex(Session);
  CreateIndex(Session, Definition, true);
}

// Ends every navigation. When no entry was reached, the edge depends on direction: going forward
// ends after the last record, going backward ends before the first. Otherwise the record ID is
// decoded from the entry data. The record read is skipped when there is no buffer. A failed read
// gives grNotFound and is not cached. Only a successful step stores the path with ChangeCount.
void TVEVBTreeRecordIndex::Step(TVEVBaseSession* Session, TVEVBTree& Index, TVEVKeyPath& Path, bool Positioned,
                                TVEVNavigationRequest& Request, int32_t ChangeCount, TVEVIndexPositionCache* Cache) {
  bool Forward = Request.GetRecordMode == grmNext;
  if (!Positioned) {
    Request.BeforeFirst = Forward ? 0 : 1;
    Request.AfterLast = Forward ? 1 : 0;
    Request.ResultCode = Forward ? grAfterLast : grBeforeFirst;
    return;
  }
  uint8_t Data[RecordIDSize];
  Index.ReadEntry(Path, nullptr, Data);
  Request.RecordID = DecodeRecordID(Data);
  Request.BeforeFirst = 0;
  Request.AfterLast = 0;
  if (Request.RecordBuffer && !ReadRecord(Session, Request.RecordID, Request.RecordBuffer)) {
    Request.ResultCode = grNotFound;
    return;
  }
  Request.ResultCode = grOk;
  if (Cache) Cache->Store(IndexDef->ObjectID, Request.RecordID, ChangeCount, Path);
}

void TVEVBTreeRecordIndex::GetRecord(TVEVBaseSession* Session, TVEVNavigationRequest& Request, int32_t ChangeCount,
                                     TVEVIndexPositionCache* Cache) {
  if (Request.GetRecordMode == grmCurrent)
    throw EVEVException(20053, "Invalid 'get record' mode for index: grmCurrent");
  TVEVBTree Index = Tree(Session, 20119);
  bool Forward = Request.GetRecordMode == grmNext;
  TVEVKeyPath Path;
  if (Request.BeforeFirst || Request.AfterLast) {
    // From before the first record only a step forward finds one, and the
    // first entry is that record (likewise backward from after the last).
    bool FromStart = Request.BeforeFirst != 0;
    // Moving backward from BeforeFirst, or forward from AfterLast, leaves Positioned false, so
    // Step reports the same edge again.
    bool Positioned = FromStart == Forward && (FromStart ? Index.GoFirst(Path) : Index.GoLast(Path));
    Step(Session, Index, Path, Positioned, Request, ChangeCount, Cache);
    return;
  }
  // The cached path is used only if it was stored for this index, this record and the same
  // ChangeCount. Otherwise the record is read so that its key can be rebuilt and its entry
  // searched.
  if (Cache && Cache->IsValidFor(IndexDef->ObjectID, Request.RecordID, ChangeCount)) {
    Path.Assign(Cache->KeyPath);
  } else {
    TVEVMemBlock Record(RecordManager.RecordBufferSize, true);
    if (!ReadRecord(Session, Request.RecordID, Record.Data()) ||
        !FindRecordPath(Session, Request.RecordID, Path, Record.Data())) {
      Request.ResultCode = grNotFound;
      return;
    }
  }
  bool Positioned = Forward ? Index.GoNext(Path) : Index.GoPrior(Path);
  Step(Session, Index, Path, Positioned, Request, ChangeCount, Cache);
}

void TVEVBTreeRecordIndex::GetRecordByKey(TVEVBaseSession* Session, TVEVNavigationRequest& Request,
                                          int32_t ChangeCount, TVEVIndexPositionCache* Cache) {
  if (Request.GetRecordMode == grmCurrent)
    throw EVEVException(20053, "Invalid 'get record' mode for index: grmCurrent");
  TVEVBTree Index = Tree(Session, 20122);
  bool Forward = Request.GetRecordMode == grmNext;
  TVEVMemBlock Key(KeyRef->StoredKeySize, true);
  // The bound key is built from the request's record buffer, which Step may then overwrite with
  // the record it finds.
  KeyRef->BuildStoredKey(Request.RecordBuffer, Key.Data());
  TVEVKeyPath Path;
  // Condition 3 (greater) forward and 2 (less) backward, so a record whose key is exactly the
  // given one is passed over.
  bool Positioned = Index.FindNearest(Forward, Path, Forward ? 3 : 2, Key.Data());
  Step(Session, Index, Path, Positioned, Request, ChangeCount, Cache);
}

bool TVEVBTreeRecordIndex::FindRecordPath(TVEVBaseSession* Session, const TVEVRecordID& RecordID, TVEVKeyPath& Path,
                                          const uint8_t* Record) {
  TVEVBTree Index = Tree(Session, 20123);
  // The search uses key and record ID together, so among equal keys the path lands on this
  // record's entry. Record must hold the record's current contents, because its key is rebuilt
  // from them.
  TSearchedRecord Searched(*KeyRef, Record, RecordID);
  return Index.FindEntry(Searched.KeyBytes(), Searched.DataBytes(), Path);
}

int32_t TVEVBTreeRecordIndex::CompareKeyPaths(const TVEVKeyPath* Left, const TVEVKeyPath* Right) {
  if (!Left || !Right) throw EVEVException(20050, "Nil pointer occured");
  // Paths of equal depth are ordered by entry number at the first level where they differ. For
  // entries 0,2,5 against 0,3,1, level 1 gives 2 < 3, so the result is -1. Pages below the level
  // where the paths part are never checked.
  if (Left->Depth != Right->Depth) throw EVEVException(20051, "Invalid index key path");
  // Two routes through one tree share their pages down to where they part.
  for (int32_t Level = 0; Level < Left->Depth; ++Level) {
    const TVEVKeyPathLevel& L = Left->Levels[static_cast<size_t>(Level)];
    const TVEVKeyPathLevel& R = Right->Levels[static_cast<size_t>(Level)];
    if (L.PageNo != R.PageNo) throw EVEVException(20052, "Invalid index key path");
    if (L.EntryNo != R.EntryNo) return L.EntryNo < R.EntryNo ? -1 : 1;
  }
  return 0;
}

int64_t TVEVBTreeRecordIndex::GetRecNo(TVEVBaseSession* Session, const TVEVRecordID& RecordID, const uint8_t* Record) {
  TVEVKeyPath Path;
  if (!FindRecordPath(Session, RecordID, Path, Record)) return -1;
  // EntriesBefore counts the entries ahead of the path, so adding 1 makes the number 1-based and
  // the first entry gets 1.
  return Tree(Session, 20123).EntriesBefore(Path) + 1;
}

void TVEVBTreeRecordIndex::SetRecNo(TVEVBaseSession* Session, TVEVRecordID& RecordID, int64_t RecordNo) {
  TVEVBTree Index = Tree(Session, 20124);
  TVEVKeyPath Path;
  if (!Index.GoFirst(Path)) throw EVEVException(20074, "Cannot retrieve record from empty index");
  // GoToEntryNumber takes a 0-based number, and anything below 1 counts as the first entry.
  // RecordNo 3 goes to entry 2, and RecordNo 0 goes to entry 0.
  if (!Index.GoToEntryNumber(RecordNo < 1 ? 0 : RecordNo - 1, Path))
    throw EVEVException(20075, "Cannot set RecNo greater than RecordCount");
  SetPositionFromPath(Session, Path, RecordID);
}

void TVEVBTreeRecordIndex::RemoveDuplicateKeys(TVEVBaseSession* Session, TVEVRecordBitmap& Bitmap,
                                               int32_t ColumnCount) {
  TVEVBTree Index = Tree(Session, 20121);
  TVEVMemBlock Kept(RecordManager.RecordBufferSize, true), Current(RecordManager.RecordBufferSize, true);
  bool HaveKept = false;
  TVEVKeyPath Path;
  uint8_t Data[RecordIDSize];
  // Equal keys are neighbours in index order: each marked record is compared
  // with the last one kept.
  for (bool Found = Index.GoFirst(Path); Found; Found = Index.GoNext(Path)) {
    Index.ReadEntry(Path, nullptr, Data);
    TVEVRecordID RecordID = DecodeRecordID(Data);
    // Records that are unmarked, or that cannot be read, are skipped and never become the kept
    // record.
    if (!Bitmap.RecordBit(RecordID) || !ReadRecord(Session, RecordID, Current.Data())) continue;
    if (HaveKept && KeyRef->CompareRecords(Kept.Data(), Current.Data(), ColumnCount) == 0) {
      // The later record in index order is unmarked, so the first record of each run of equal keys
      // is the one that stays.
      Bitmap.SetRecordBit(RecordID, false);
      continue;
    }
    // Swapping the buffers makes this record the comparison base without copying it.
    std::swap(Kept, Current);
    HaveKept = true;
  }
}

int32_t TVEVBTreeRecordIndex::CompareRecordKeys(const uint8_t* Left, const uint8_t* Right, int32_t ColumnCount) {
  return KeyRef->CompareRecords(Left, Right, ColumnCount);
}

// Ranks conditions so that CountInRange can tell the lower bound from the upper one. Conditions 3
// and 5 (greater, greater or equal) rank -1, conditions 2 and 4 rank 1, and any other condition
// ranks 0.
int32_t TVEVBTreeRecordIndex::ConditionDirection(uint8_t ConditionType) {
  switch (ConditionType) {
    case 3:
    case 5:
      return -1;
    case 2:
    case 4:
      return 1;
    default:
      return 0;
  }
}

bool TVEVBTreeRecordIndex::FindBound(TVEVBTree& Index, const TVEVScanSearchCondition& Condition, bool Forward,
                                     TVEVKeyPath& Path) {
  // With no key buffer the bound is open, so the tree's end in the search direction stands in for
  // it. Otherwise the narrowed layout lasts only for the FindNearest call.
  if (!Condition.KeyBuffer) return Forward ? Index.GoFirst(Path) : Index.GoLast(Path);
  TBoundKey Bound(*KeyRef, Condition);
  return Index.FindNearest(Forward, Path, Condition.ConditionType, Bound.Data());
}

bool TVEVBTreeRecordIndex::EndsRun(TVEVBTree& Index, const TVEVScanSearchCondition& Condition, bool Forward,
                                   const TVEVKeyPath& Path) {
  if (!Condition.KeyBuffer) return false;
  TBoundKey Bound(*KeyRef, Condition);
  // Path is the last entry meeting the condition only if it meets the condition itself and the
  // next entry in Forward's direction does not, or no such entry exists. An open condition never
  // ends a run.
  if (!Index.EntryMatches(Path, Condition.ConditionType, Bound.Data())) return false;
  TVEVKeyPath Beyond = Path;
  if (!(Forward ? Index.GoNext(Beyond) : Index.GoPrior(Beyond))) return true;
  return !Index.EntryMatches(Beyond, Condition.ConditionType, Bound.Data());
}

int64_t TVEVBTreeRecordIndex::CountInRange(TVEVBaseSession* Session, const TVEVScanSearchCondition& First,
                                           const TVEVScanSearchCondition& Second, int64_t Total) {
  TVEVBTree Index = Tree(Session, 20125);
  // On equal ranks, First is taken as the lower bound.
  bool FirstIsLower = ConditionDirection(First.ConditionType) <= ConditionDirection(Second.ConditionType);
  const TVEVScanSearchCondition& Lower = FirstIsLower ? First : Second;
  const TVEVScanSearchCondition& Upper = FirstIsLower ? Second : First;
  TVEVKeyPath LowerPath, UpperPath;
  if (!FindBound(Index, Lower, true, LowerPath) || !FindBound(Index, Upper, false, UpperPath)) return 0;
  // This is an estimate, not a count. For example, relative positions 0.25 and 0.75 with Total
  // 1000 give 0.5*1000+0.5, which is 500. Bounds that cross give 0, and the result is capped at
  // Total.
  double Share = TVEVBTree::RelativePosition(UpperPath) - TVEVBTree::RelativePosition(LowerPath);
  if (Share < 0) return 0;
  int64_t Count = static_cast<int64_t>(Share * static_cast<double>(Total) + 0.5);
  return Count > Total ? Total : Count;
}

bool TVEVBTreeRecordIndex::StartMatch(TVEVBaseSession* Session, TVEVBTree& Index, bool Restart,
                                      TVEVIndexSearchState& State, const TVEVRecordID& RecordID,
                                      const uint8_t* Record, const TVEVScanSearchCondition* Ending,
                                      const TVEVScanSearchCondition* Starting, bool Forward) {
  int32_t Direction = Forward ? 1 : -1;
  // A lone starting condition also serves as the end bound, so the walk stops after the last entry
  // that meets it.
  const TVEVScanSearchCondition* EndBound = Ending ? Ending : Starting;
  State.HasEnd = EndBound != nullptr;
  TVEVKeyPath StartPath;
  bool HaveStart = Starting ? FindBound(Index, *Starting, Forward, StartPath)
                            : (Forward ? Index.GoFirst(StartPath) : Index.GoLast(StartPath));
  // The range ends at the last qualifying entry, found from the other end
  // unless the range's first entry is already its last (a key held once).
  if (State.HasEnd) {
    if (HaveStart && EndsRun(Index, *EndBound, Forward, StartPath))
      State.EndPath = StartPath;
    else if (!FindBound(Index, *EndBound, !Forward, State.EndPath))
      return false;
  }
  // A restart begins at the range's first entry. A resumed walk instead starts one step past
  // RecordID's own entry, which must still be found from Record.
  if (Restart) {
    if (!HaveStart) return false;
    State.Path = StartPath;
  } else {
    if (!FindRecordPath(Session, RecordID, State.Path, Record)) return false;
    if (!(Forward ? Index.GoNext(State.Path) : Index.GoPrior(State.Path))) return false;
    // A record before the range starts the walk at the range's first entry.
    if (HaveStart && CompareKeyPaths(&State.Path, &StartPath) * Direction < 0) State.Path = StartPath;
  }
  // Multiplying by Direction turns "not past the end" into one test that works in both directions.
  return !State.HasEnd || CompareKeyPaths(&State.Path, &State.EndPath) * Direction <= 0;
}

bool TVEVBTreeRecordIndex::FindNextMatch(TVEVBaseSession* Session, bool Restart, TVEVIndexSearchState* State,
                                         TVEVRecordID& RecordID, const uint8_t* Record,
                                         const TVEVScanSearchCondition* Ending,
                                         const TVEVScanSearchCondition* Starting, bool Forward) {
  if (!State) throw EVEVException(20077, "Pointer is nil");
  if (Restart && State->InUse) throw EVEVException(20078, "Index error: invalid params");
  TVEVBTree Index = Tree(Session, 20122);
  bool Found = false;
  // The first call for a State does the setup, and later calls only step State->Path and check it
  // against EndPath. InUse is set before setup runs, whatever the setup returns.
  if (!State->InUse) {
    State->InUse = true;
    Found = StartMatch(Session, Index, Restart, *State, RecordID, Record, Ending, Starting, Forward);
  } else {
    Found = Forward ? Index.GoNext(State->Path) : Index.GoPrior(State->Path);
    if (Found && State->HasEnd) Found = CompareKeyPaths(&State->Path, &State->EndPath) * (Forward ? 1 : -1) <= 0;
  }
  // RecordID is overwritten only on success. On failure it keeps the value the caller passed in.
  if (Found) SetPositionFromPath(Session, State->Path, RecordID);
  return Found;
}

bool TVEVBTreeRecordIndex::IsKeyUnique(TVEVBaseSession* Session, const uint8_t* Record) {
  // Indexes that are neither unique nor primary accept any key without searching.
  if (!IndexDef->Unique && !IndexDef->Primary) return true;
  TVEVBTree Index = Tree(Session, 20293);
  TVEVMemBlock Key(KeyRef->StoredKeySize, true), EntryKey(KeyRef->StoredKeySize, true);
  TVEVMemBlock EntryRecord(RecordManager.RecordBufferSize, true);
  KeyRef->BuildStoredKey(Record, Key.Data());
  bool Truncated = false;
  for (const TVEVKeyColumn& Column : KeyRef->Columns) Truncated = Truncated || Column.Truncation != 0;
  TVEVKeyPath Path;
  uint8_t Data[RecordIDSize];
  // Entries whose stored keys tie; when columns are cut short only the
  // records themselves tell a duplicate.
  for (bool Found = Index.FindNearest(true, Path, 1, Key.Data()); Found; Found = Index.GoNext(Path)) {
    Index.ReadEntry(Path, EntryKey.Data(), Data);
    if (KeyRef->CompareKeys(EntryKey.Data(), nullptr, Key.Data(), nullptr) != 0) break;
    // Without truncated columns, a tie on the stored key already is a duplicate.
    if (!Truncated) return false;
    if (!ReadRecord(Session, DecodeRecordID(Data), EntryRecord.Data()))
      throw EVEVException(20170, "Cannot retrieve record for index");
    // With truncated columns the full records are compared over the active columns, because a tie
    // on stored keys alone proves nothing.
    if (KeyRef->CompareRecords(EntryRecord.Data(), Record, KeyRef->ActiveColumns) == 0) return false;
  }
  return true;
}

bool TVEVBTreeRecordIndex::IsKeyUniqueForUpdate(TVEVBaseSession* Session, const uint8_t* NewRecord,
                                                const uint8_t* OldRecord) {
  TVEVMemBlock NewKey(KeyRef->FullKeySize, true), OldKey(KeyRef->FullKeySize, true);
  KeyRef->BuildFullKey(NewRecord, NewKey.Data());
  KeyRef->BuildFullKey(OldRecord, OldKey.Data());
  // Identical full-key bytes mean the key did not change, so the update is accepted without
  // searching the tree.
  if (std::memcmp(NewKey.Data(), OldKey.Data(), static_cast<size_t>(KeyRef->FullKeySize)) == 0) return true;
  return IsKeyUnique(Session, NewRecord);
}

void TVEVBTreeRecordIndex::InsertRecordKey(TVEVBaseSession* Session, const uint8_t* Record,
                                           const TVEVRecordID& RecordID) {
  TVEVBTree Index = Tree(Session, 20126);
  TSearchedRecord Searched(*KeyRef, Record, RecordID);
  TVEVKeyPath Path;
  Index.InsertEntry(Searched.KeyBytes(), Searched.DataBytes(), Path);
  // IndexChangeCount goes up by one for each entry added. The delete and update paths below follow
  // the same rule for each change they make.
  ++IndexDef->IndexChangeCount;
}

void TVEVBTreeRecordIndex::DeleteRecordKey(TVEVBaseSession* Session, const uint8_t* Record,
                                           const TVEVRecordID& RecordID) {
  TVEVBTree Index = Tree(Session, 20127);
  TSearchedRecord Searched(*KeyRef, Record, RecordID);
  TVEVKeyPath Path;
  // A missing entry throws 20027 before the count is raised.
  if (!Index.DeleteEntry(Searched.KeyBytes(), Searched.DataBytes(), Path))
    throw EVEVException(20027, "Index error: cannot delete entry. Entry not found");
  ++IndexDef->IndexChangeCount;
}

void TVEVBTreeRecordIndex::UpdateRecordKey(TVEVBaseSession* Session, const uint8_t* NewRecord,
                                           const uint8_t* OldRecord, const TVEVRecordID& RecordID, bool Before) {
  TVEVMemBlock NewKey(KeyRef->FullKeySize, true), OldKey(KeyRef->FullKeySize, true);
  KeyRef->BuildFullKey(NewRecord, NewKey.Data());
  KeyRef->BuildFullKey(OldRecord, OldKey.Data());
  // Byte equality, not key order: an entry must keep exactly the bytes of its record.
  bool Changed = std::memcmp(NewKey.Data(), OldKey.Data(), static_cast<size_t>(KeyRef->FullKeySize)) != 0;
  // Works in two passes chosen by Before. The first pass removes the old entry only when the full
  // key changed, and does not raise the count. The second pass either inserts the new entry, which
  // raises the count through InsertRecordKey, or raises the count directly. Either way, one update
  // raises it by exactly one.
  if (Before) {
    if (!Changed) return;
    TVEVBTree Index = Tree(Session, 20127);
    TSearchedRecord Searched(*KeyRef, OldRecord, RecordID);
    TVEVKeyPath Path;
    if (!Index.DeleteEntry(Searched.KeyBytes(), Searched.DataBytes(), Path))
      throw EVEVException(20250, "Index error: cannot delete entry. Entry not found");
    return;
  }
  if (Changed) {
    InsertRecordKey(Session, NewRecord, RecordID);
    return;
  }
  ++IndexDef->IndexChangeCount;
}

// For example, 4096 data bytes and 28-byte stored keys give 4096/(28+4) = 128.
int32_t TVEVBTreeRecordIndex::GetFanOut() { return PageManager.PageDataSize / (KeyRef->StoredKeySize + 4); }

void TVEVBTreeRecordIndex::SetPositionFromPath(TVEVBaseSession* Session, const TVEVKeyPath& Path,
                                               TVEVRecordID& RecordID) {
  uint8_t Data[RecordIDSize];
  // The tree is opened here only to read the entry at Path, whose data is the record ID that goes
  // into RecordID.
  Tree(Session, 20124).ReadEntry(Path, nullptr, Data);
  RecordID = DecodeRecordID(Data);
}

}  // namespace vev
