// B-tree index manager: opening indexes by ID, keys in step with records, temporary indexes and their refresh.
#include "engine/index/btree_index_manager.h"

#include <cstdio>
#include <random>

#include "engine/base/memory_manager.h"
#include "engine/base/vev_exception.h"
#include "engine/table/base_session.h"

namespace vev {

// Draws two 64-bit values from a generator that each thread seeds once, then prints them as 32 hex
// digits in five dash-separated groups inside braces. Text holds those 38 characters plus the
// terminating NUL.
std::string NewGuidText() {
  static thread_local std::mt19937_64 Random(std::random_device{}());
  uint64_t High = Random();
  uint64_t Low = Random();
  // The version bits land in the low 16 bits of High. These print as the third group, so that
  // group always begins with the digit 4.
  High = (High & ~0xF000ull) | 0x4000ull;                              // version 4
  // The top two bits of Low become 10, so the fourth group, printed from Low >> 48, always begins
  // with 8, 9, A or B.
  Low = (Low & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;         // RFC 4122 variant
  char Text[39];
  std::snprintf(Text, sizeof Text, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(High >> 32),
                static_cast<unsigned>((High >> 16) & 0xFFFF), static_cast<unsigned>(High & 0xFFFF),
                static_cast<unsigned>(Low >> 48), static_cast<unsigned long long>(Low & 0xFFFFFFFFFFFFull));
  return Text;
}

TVEVBTreeIndexManager::TVEVBTreeIndexManager(TVEVTableData* Owner, TVEVPageManager& PageManager,
                                             TVEVPageManager& TempPageManager, const TVEVFieldDefs& FieldDefs,
                                             TVEVBaseRecordManager& RecordManager,
                                             std::function<int32_t()> NextObjectID)
    : TVEVBaseIndexManager(Owner),
      PageManager(PageManager),
      TempPageManager(TempPageManager),
      FieldDefs(FieldDefs),
      RecordManager(RecordManager),
      NextObjectID(std::move(NextObjectID)) {}

// Searches the open indexes in order, skipping entries without a definition. It returns nullptr
// when the index is not open, and GetIndex takes that as the cue to open it.
TVEVIndex* TVEVBTreeIndexManager::FindOpen(int32_t IndexID) const {
  for (const auto& Index : OpenIndexes)
    if (Index->IndexDef && Index->IndexDef->ObjectID == IndexID) return Index.get();
  return nullptr;
}

// A temporary definition gets the temporary page manager and every other definition gets the
// stored one. The index is only constructed here: the caller must still open or build it.
std::unique_ptr<TVEVBTreeRecordIndex> TVEVBTreeIndexManager::MakeIndex(const TVEVIndexDef& Definition) {
  TVEVPageManager& Pages = Definition.Temporary ? TempPageManager : PageManager;
  return std::make_unique<TVEVBTreeRecordIndex>(this, Pages, FieldDefs, RecordManager);
}

// An opened index is kept for later calls. Each lives in its own heap object owned by a
// unique_ptr, so the returned reference stays valid when OpenIndexes grows, until CloseIndex
// erases that entry.
TVEVIndex& TVEVBTreeIndexManager::GetIndex(int32_t IndexID) {
  if (TVEVIndex* Open = FindOpen(IndexID)) return *Open;
  const TVEVIndexDef* Definition = IndexDefs.FindByID(IndexID);
  if (!Definition) throw EVEVException(20018, "Index not found");
  std::unique_ptr<TVEVBTreeRecordIndex> Index = MakeIndex(*Definition);
  Index->OpenIndex(*Definition);
  OpenIndexes.push_back(std::move(Index));
  return *OpenIndexes.back();
}

// Index operations may move the root and count changes in the index's own definition. Copying
// RootPageNo and IndexChangeCount back keeps the listed definition current. A definition that is
// no longer listed is left alone.
void TVEVBTreeIndexManager::SyncDefinition(TVEVIndex& Index) {
  TVEVIndexDef* Listed = IndexDefs.FindByID(Index.IndexDef->ObjectID);
  if (!Listed) return;
  Listed->RootPageNo = Index.IndexDef->RootPageNo;
  Listed->IndexChangeCount = Index.IndexDef->IndexChangeCount;
}

// Erases only the first matching entry and destroys that index object, so any reference GetIndex
// returned for it dangles afterwards. It returns at once because erase invalidates It.
void TVEVBTreeIndexManager::CloseIndex(int32_t IndexID) {
  for (auto It = OpenIndexes.begin(); It != OpenIndexes.end(); ++It)
    if ((*It)->IndexDef && (*It)->IndexDef->ObjectID == IndexID) {
      OpenIndexes.erase(It);
      return;
    }
}

// The definition is listed first so the new ObjectID exists, and the index joins OpenIndexes
// before it is built. On failure the catch removes both again before rethrowing.
int32_t TVEVBTreeIndexManager::CreateIndex(TVEVBaseSession* Session, const TVEVIndexDef& Definition) {
  TVEVIndexDef& Listed = IndexDefs.InternalAddCreated();
  Listed.Assign(Definition);
  Listed.ObjectID = NextObjectID();
  int32_t IndexID = Listed.ObjectID;
  std::unique_ptr<TVEVBTreeRecordIndex> Index = MakeIndex(Listed);
  // Keeps a raw pointer because Index is about to be moved into OpenIndexes; the object it points
  // to does not move.
  TVEVBTreeRecordIndex* Building = Index.get();
  try {
    OpenIndexes.push_back(std::move(Index));
    Building->CreateIndex(Session, Listed, true);
    // Building counted one change per key; the index is now in step with the records.
    Building->IndexDef->IndexChangeCount = RecordManager.ChangeCount;
    SyncDefinition(*Building);
  } catch (...) {
    try {
      // A RootPageNo below zero marks an index with no tree yet, the same test BuildIndexes uses,
      // so in that case there are no pages to drop.
      if (Building->IndexDef && Building->IndexDef->RootPageNo >= 0) Building->DropIndex(Session);
    } catch (const std::exception&) {
      // The session's rollback returns the pages; the build error is the one to report.
    }
    std::erase_if(OpenIndexes, [Building](const std::unique_ptr<TVEVIndex>& Open) { return Open.get() == Building; });
    int32_t Position = IndexDefs.IndexOfID(IndexID);
    if (Position >= 0) IndexDefs.Delete(Position);
    throw;
  }
  return IndexID;
}

// Skips definitions that already have a root. Any open object for an index about to be built is
// closed first, so OpenIndexes never holds two objects for one ObjectID. If a build throws, the
// new object is destroyed with Index and later definitions stay unbuilt.
void TVEVBTreeIndexManager::BuildIndexes(TVEVBaseSession* Session) {
  for (int32_t i = 0; i < IndexDefs.Count(); ++i) {
    TVEVIndexDef& Listed = IndexDefs.GetItem(i);
    if (Listed.RootPageNo >= 0) continue;
    CloseIndex(Listed.ObjectID);
    std::unique_ptr<TVEVBTreeRecordIndex> Index = MakeIndex(Listed);
    Index->CreateIndex(Session, Listed, true);
    Index->IndexDef->IndexChangeCount = RecordManager.ChangeCount;
    OpenIndexes.push_back(std::move(Index));
    SyncDefinition(*OpenIndexes.back());
  }
}

// GetIndex opens the index when needed so its tree can be freed. It throws 20018 for an unknown ID
// before anything is removed.
void TVEVBTreeIndexManager::DropIndex(TVEVBaseSession* Session, int32_t IndexID) {
  GetIndex(IndexID).DropIndex(Session);
  CloseIndex(IndexID);
  int32_t Position = IndexDefs.IndexOfID(IndexID);
  if (Position >= 0) IndexDefs.Delete(Position);
}

void TVEVBTreeIndexManager::EmptyAllIndexes(TVEVBaseSession* Session) {
  // Opens every listed index through GetIndex, including any not yet in use.
  for (int32_t i = 0; i < IndexDefs.Count(); ++i) GetIndex(IndexDefs.GetItem(i).ObjectID).EmptyIndex(Session);
}

bool TVEVBTreeIndexManager::IsKeyUnique(TVEVBaseSession* Session, int32_t IndexID, const uint8_t* Record,
                                        const TVEVRecordID&, const uint8_t* OldRecord) {
  // The RecordID parameter is not used. A non-null OldRecord selects the update check.
  TVEVIndex& Index = GetIndex(IndexID);
  return OldRecord ? Index.IsKeyUniqueForUpdate(Session, Record, OldRecord) : Index.IsKeyUnique(Session, Record);
}

void TVEVBTreeIndexManager::InsertRecordKeys(TVEVBaseSession* Session, const uint8_t* Record,
                                             const TVEVRecordID& RecordID) {
  // Syncs each index right after its insertion, so definitions already changed stay current even
  // if a later index throws.
  for (int32_t i = 0; i < IndexDefs.Count(); ++i) {
    TVEVIndex& Index = GetIndex(IndexDefs.GetItem(i).ObjectID);
    Index.InsertRecordKey(Session, Record, RecordID);
    SyncDefinition(Index);
  }
}

void TVEVBTreeIndexManager::UpdateRecordKeys(TVEVBaseSession* Session, const uint8_t* NewRecord,
                                             const uint8_t* OldRecord, const TVEVRecordID& RecordID, bool Before) {
  // Same order as InsertRecordKeys; Before is passed unchanged to every index.
  for (int32_t i = 0; i < IndexDefs.Count(); ++i) {
    TVEVIndex& Index = GetIndex(IndexDefs.GetItem(i).ObjectID);
    Index.UpdateRecordKey(Session, NewRecord, OldRecord, RecordID, Before);
    SyncDefinition(Index);
  }
}

void TVEVBTreeIndexManager::DeleteRecordKeys(TVEVBaseSession* Session, const uint8_t* Record,
                                             const TVEVRecordID& RecordID) {
  // The stored record is read into a scratch buffer only to learn whether the record manager still
  // has it. The keys removed are taken from the Record argument.
  TVEVMemBlock Stored(RecordManager.RecordBufferSize, true);
  TVEVNavigationRequest Request;
  Request.RecordID = RecordID;
  Request.RecordBuffer = Stored.Data();
  RecordManager.GetRecord(Session, Request);
  if (Request.ResultCode == grNotFound) return;
  for (int32_t i = 0; i < IndexDefs.Count(); ++i) {
    TVEVIndex& Index = GetIndex(IndexDefs.GetItem(i).ObjectID);
    Index.DeleteRecordKey(Session, Record, RecordID);
    SyncDefinition(Index);
  }
}

std::string TVEVBTreeIndexManager::NewTemporaryName() const {
  // Retries with a fresh GUID while a listed definition already has the name, so the result is
  // unique among IndexDefs when the call returns.
  for (;;) {
    std::string Name = TemporaryIndexPrefix + NewGuidText();
    if (!IndexDefs.FindByName(Name)) return Name;
  }
}

int32_t TVEVBTreeIndexManager::FindOrCreateIndex(TVEVBaseSession* Session, const std::vector<std::string>& FieldNames,
                                                 const std::vector<std::string>& Directions,
                                                 const std::vector<std::string>& CaseOptions, bool& IsNew) {
  // FindIndexForColumns gives -1 when no index serves these columns. Any other value is returned
  // as the index ID, with IsNew false.
  int32_t Found = IndexDefs.FindIndexForColumns(FieldNames, Directions, CaseOptions, FieldDefs, Session->SessionID);
  IsNew = Found == -1;
  if (!IsNew) return Found;
  TVEVIndexDef Definition;
  Definition.SetName(NewTemporaryName());
  Definition.Temporary = 1;
  Definition.OwnerSessionID = Session->SessionID;
  // Directions and CaseOptions may be shorter than FieldNames, and a missing entry means ascending
  // and case-sensitive. Example: FieldNames {A, B} with Directions {DESC} gives A descending and B
  // ascending.
  for (size_t i = 0; i < FieldNames.size(); ++i) {
    TVEVIndexColumn Column;
    Column.FieldName = FieldNames[i];
    Column.Descending = i < Directions.size() && SameDefName(Directions[i], "DESC") ? 1 : 0;
    Column.CaseInsensitive = i < CaseOptions.size() && SameDefName(CaseOptions[i], "NO_CASE") ? 1 : 0;
    Column.MaxIndexedSize = ColumnListMaxIndexedSize;
    Definition.Columns.push_back(Column);
  }
  return CreateIndex(Session, Definition);
}

void TVEVBTreeIndexManager::RefreshTemporaryIndexes(TVEVBaseSession* Session) {
  // A call made while a refresh is running returns at once. An index is rebuilt only when its
  // IndexChangeCount differs from the record manager's, and the new count is then stored, so a
  // second call with no record changes rebuilds nothing.
  if (Refreshing) return;
  Refreshing = 1;
  try {
    for (int32_t i = 0; i < IndexDefs.Count(); ++i) {
      TVEVIndexDef& Listed = IndexDefs.GetItem(i);
      // Another session's temporary index lives in that session's private
      // pages; only its owner can rebuild it.
      if (!Listed.Temporary || Listed.OwnerSessionID != Session->SessionID ||
          Listed.IndexChangeCount == RecordManager.ChangeCount)
        continue;
      TVEVIndex& Index = GetIndex(Listed.ObjectID);
      Index.RebuildIndex(Session);
      Index.IndexDef->IndexChangeCount = RecordManager.ChangeCount;
      SyncDefinition(Index);
    }
  } catch (...) {
    // Clears the flag on failure too; otherwise every later refresh would return without doing
    // anything.
    Refreshing = 0;
    throw;
  }
  Refreshing = 0;
}

}  // namespace vev
