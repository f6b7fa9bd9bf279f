// Record indexes: the index interface of a table and its B-tree implementation over record keys.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/index/btree.h"
#include "engine/meta/def_lists.h"
#include "engine/meta/index_def.h"
#include "engine/meta/index_position_cache.h"
#include "engine/meta/key_path.h"
#include "engine/meta/record_id.h"
#include "engine/index/record_key_ref.h"
#include "engine/table/record_manager.h"

namespace vev {

class TVEVBaseIndexManager;
class TVEVBaseSession;
class TVEVPageManager;
class TVEVRecordBitmap;
class TVEVScanSearchCondition;

// Where a walk through a key range stands (FindNextMatch).
struct TVEVIndexSearchState {
  TVEVKeyPath Path;
  // The last entry of the range; only meaningful with HasEnd.
  TVEVKeyPath EndPath;
  bool HasEnd = false;
  bool InUse = false;
};

// One index of a table. The operations that the table layer calls with a
// cursor take the cursor's session, record buffer and record ID here.
class TVEVIndex {
 public:
  explicit TVEVIndex(TVEVBaseIndexManager* Manager) : IndexManager(Manager) {}
  TVEVIndex(const TVEVIndex&) = delete;
  TVEVIndex& operator=(const TVEVIndex&) = delete;
  virtual ~TVEVIndex() = default;

  // Slots in order.

  // Copies the definition, builds the key layout, allocates an empty root and
  // stores its number in both definitions; with Build, inserts the key of
  // every record in natural order.
  virtual void CreateIndex(TVEVBaseSession* Session, TVEVIndexDef& Definition, bool Build) = 0;
  virtual void DropIndex(TVEVBaseSession* Session) = 0;
  virtual void EmptyIndex(TVEVBaseSession* Session) = 0;
  virtual void OpenIndex(const TVEVIndexDef& Definition) = 0;
  virtual void RebuildIndex(TVEVBaseSession* Session) = 0;
  // The next or prior record from the request's record, by index order.
  virtual void GetRecord(TVEVBaseSession* Session, TVEVNavigationRequest& Request, int32_t ChangeCount,
                         TVEVIndexPositionCache* Cache) = 0;
  // As GetRecord, stepping from the key of the request's record buffer.
  virtual void GetRecordByKey(TVEVBaseSession* Session, TVEVNavigationRequest& Request, int32_t ChangeCount,
                              TVEVIndexPositionCache* Cache) = 0;
  virtual std::unique_ptr<TVEVKeyPath> CreateKeyPath() = 0;
  virtual void FreeKeyPath(std::unique_ptr<TVEVKeyPath>& Path) = 0;
  virtual bool FindRecordPath(TVEVBaseSession* Session, const TVEVRecordID& RecordID, TVEVKeyPath& Path,
                              const uint8_t* Record) = 0;
  // -1, 0, 1. Throws 20050 for a missing path, 20051/20052 for paths of different routes.
  virtual int32_t CompareKeyPaths(const TVEVKeyPath* Left, const TVEVKeyPath* Right) = 0;
  // 1-based; -1 when the record is not in the index.
  virtual int64_t GetRecNo(TVEVBaseSession* Session, const TVEVRecordID& RecordID, const uint8_t* Record) = 0;
  // Throws 20074 for an empty index, 20075 beyond the last entry.
  virtual void SetRecNo(TVEVBaseSession* Session, TVEVRecordID& RecordID, int64_t RecordNo) = 0;
  // Of the records marked in Bitmap, keeps the first of each run (in index
  // order) whose first ColumnCount columns are equal and clears the others.
  virtual void RemoveDuplicateKeys(TVEVBaseSession* Session, TVEVRecordBitmap& Bitmap, int32_t ColumnCount) = 0;
  virtual std::unique_ptr<TVEVIndexSearchState> CreateSearchState() = 0;
  virtual void FreeSearchState(std::unique_ptr<TVEVIndexSearchState>& State) = 0;
  // One entry of the key range bounded by the conditions, in the search
  // direction; false past its end. Throws 20077 without a state, 20078 for
  // a restart on a state in use.
  virtual bool FindNextMatch(TVEVBaseSession* Session, bool Restart, TVEVIndexSearchState* State,
                             TVEVRecordID& RecordID, const uint8_t* Record, const TVEVScanSearchCondition* Ending,
                             const TVEVScanSearchCondition* Starting, bool Forward) = 0;
  virtual int32_t CompareRecordKeys(const uint8_t* Left, const uint8_t* Right, int32_t ColumnCount) = 0;
  virtual int32_t ConditionDirection(uint8_t ConditionType) = 0;
  // An estimate of the entries between two bounds (one bound may be passed twice).
  virtual int64_t CountInRange(TVEVBaseSession* Session, const TVEVScanSearchCondition& First,
                               const TVEVScanSearchCondition& Second, int64_t Total) = 0;
  virtual bool IsKeyUnique(TVEVBaseSession* Session, const uint8_t* Record) = 0;
  virtual bool IsKeyUniqueForUpdate(TVEVBaseSession* Session, const uint8_t* NewRecord, const uint8_t* OldRecord) = 0;
  virtual void InsertRecordKey(TVEVBaseSession* Session, const uint8_t* Record, const TVEVRecordID& RecordID) = 0;
  // Throws 20027 when the entry is missing.
  virtual void DeleteRecordKey(TVEVBaseSession* Session, const uint8_t* Record, const TVEVRecordID& RecordID) = 0;
  // Before the write (Before): removes the old entry when the key changes;
  // after it: inserts the new one. Throws 20250 when the old entry is missing.
  virtual void UpdateRecordKey(TVEVBaseSession* Session, const uint8_t* NewRecord, const uint8_t* OldRecord,
                               const TVEVRecordID& RecordID, bool Before) = 0;
  virtual int32_t GetFanOut() = 0;
  virtual void SetPositionFromPath(TVEVBaseSession* Session, const TVEVKeyPath& Path, TVEVRecordID& RecordID) = 0;

  std::unique_ptr<TVEVIndexDef> IndexDef;
  TVEVBaseIndexManager* const IndexManager;
};

// An index kept as a B-tree of stored keys with record IDs, in the pages of
// PageManager; records are read through RecordManager when truncated keys tie.
class TVEVBTreeRecordIndex : public TVEVIndex {
 public:
  TVEVBTreeRecordIndex(TVEVBaseIndexManager* Manager, TVEVPageManager& PageManager, const TVEVFieldDefs& FieldDefs,
                       TVEVBaseRecordManager& RecordManager);

  void CreateIndex(TVEVBaseSession* Session, TVEVIndexDef& Definition, bool Build) override;
  void DropIndex(TVEVBaseSession* Session) override;
  void EmptyIndex(TVEVBaseSession* Session) override;
  void OpenIndex(const TVEVIndexDef& Definition) override;
  void RebuildIndex(TVEVBaseSession* Session) override;
  void GetRecord(TVEVBaseSession* Session, TVEVNavigationRequest& Request, int32_t ChangeCount,
                 TVEVIndexPositionCache* Cache) override;
  void GetRecordByKey(TVEVBaseSession* Session, TVEVNavigationRequest& Request, int32_t ChangeCount,
                      TVEVIndexPositionCache* Cache) override;
  std::unique_ptr<TVEVKeyPath> CreateKeyPath() override { return std::make_unique<TVEVKeyPath>(); }
  void FreeKeyPath(std::unique_ptr<TVEVKeyPath>& Path) override { Path.reset(); }
  bool FindRecordPath(TVEVBaseSession* Session, const TVEVRecordID& RecordID, TVEVKeyPath& Path,
                      const uint8_t* Record) override;
  int32_t CompareKeyPaths(const TVEVKeyPath* Left, const TVEVKeyPath* Right) override;
  int64_t GetRecNo(TVEVBaseSession* Session, const TVEVRecordID& RecordID, const uint8_t* Record) override;
  void SetRecNo(TVEVBaseSession* Session, TVEVRecordID& RecordID, int64_t RecordNo) override;
  void RemoveDuplicateKeys(TVEVBaseSession* Session, TVEVRecordBitmap& Bitmap, int32_t ColumnCount) override;
  std::unique_ptr<TVEVIndexSearchState> CreateSearchState() override { return std::make_unique<TVEVIndexSearchState>(); }
  void FreeSearchState(std::unique_ptr<TVEVIndexSearchState>& State) override { State.reset(); }
  bool FindNextMatch(TVEVBaseSession* Session, bool Restart, TVEVIndexSearchState* State, TVEVRecordID& RecordID,
                     const uint8_t* Record, const TVEVScanSearchCondition* Ending,
                     const TVEVScanSearchCondition* Starting, bool Forward) override;
  int32_t CompareRecordKeys(const uint8_t* Left, const uint8_t* Right, int32_t ColumnCount) override;
  int32_t ConditionDirection(uint8_t ConditionType) override;
  int64_t CountInRange(TVEVBaseSession* Session, const TVEVScanSearchCondition& First,
                       const TVEVScanSearchCondition& Second, int64_t Total) override;
  bool IsKeyUnique(TVEVBaseSession* Session, const uint8_t* Record) override;
  bool IsKeyUniqueForUpdate(TVEVBaseSession* Session, const uint8_t* NewRecord, const uint8_t* OldRecord) override;
  void InsertRecordKey(TVEVBaseSession* Session, const uint8_t* Record, const TVEVRecordID& RecordID) override;
  void DeleteRecordKey(TVEVBaseSession* Session, const uint8_t* Record, const TVEVRecordID& RecordID) override;
  void UpdateRecordKey(TVEVBaseSession* Session, const uint8_t* NewRecord, const uint8_t* OldRecord,
                       const TVEVRecordID& RecordID, bool Before) override;
  int32_t GetFanOut() override;
  void SetPositionFromPath(TVEVBaseSession* Session, const TVEVKeyPath& Path, TVEVRecordID& RecordID) override;

  // The tree for a session; throws Code "Invalid page number" without a root.
  TVEVBTree Tree(TVEVBaseSession* Session, int32_t Code);

  std::unique_ptr<TVEVRecordKeyRef> KeyRef;

 private:
  class TSearchedRecord;
  class TBoundKey;
  // The entry nearest a condition's bound in the given direction.
  bool FindBound(TVEVBTree& Index, const TVEVScanSearchCondition& Condition, bool Forward, TVEVKeyPath& Path);
  // True when the entry at Path satisfies the condition and the next one in
  // the given direction does not (or there is none). The entries that satisfy
  // a condition follow each other in key order, so the entry is then the last
  // of them, as FindBound from the other end would find it.
  bool EndsRun(TVEVBTree& Index, const TVEVScanSearchCondition& Condition, bool Forward, const TVEVKeyPath& Path);
  bool StartMatch(TVEVBaseSession* Session, TVEVBTree& Index, bool Restart, TVEVIndexSearchState& State,
                  const TVEVRecordID& RecordID, const uint8_t* Record, const TVEVScanSearchCondition* Ending,
                  const TVEVScanSearchCondition* Starting, bool Forward);
  // Reads a record by ID into Record; false when it is gone.
  bool ReadRecord(TVEVBaseSession* Session, const TVEVRecordID& RecordID, uint8_t* Record);
  void Step(TVEVBaseSession* Session, TVEVBTree& Index, TVEVKeyPath& Path, bool Positioned,
            TVEVNavigationRequest& Request, int32_t ChangeCount, TVEVIndexPositionCache* Cache);

  TVEVPageManager& PageManager;
  const TVEVFieldDefs& FieldDefs;
  TVEVBaseRecordManager& RecordManager;
  TVEVBaseSession* ReadingSession = nullptr;
};

}  // namespace vev
