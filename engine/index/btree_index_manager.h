// The index manager of a table whose indexes are B-trees: open indexes, keys kept in step with records, temporary indexes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/index/btree_record_index.h"
#include "engine/index/index_manager.h"

namespace vev {

// Prefix of the names of temporary indexes; a GUID in registry form follows.
constexpr char TemporaryIndexPrefix[] = "TEMPORARY_INDEX_";

// Adds to the definition list of TVEVBaseIndexManager the index objects
// themselves. Stored indexes live in PageManager, temporary ones (built for
// one session's search or sort) in TempPageManager. The caller holds the
// table data's locks.
class TVEVBTreeIndexManager : public TVEVBaseIndexManager {
 public:
  TVEVBTreeIndexManager(TVEVTableData* Owner, TVEVPageManager& PageManager, TVEVPageManager& TempPageManager,
                        const TVEVFieldDefs& FieldDefs, TVEVBaseRecordManager& RecordManager,
                        std::function<int32_t()> NextObjectID);

  void EmptyAllIndexes(TVEVBaseSession* Session) override;
  // For an update the record's own entry still holds its old key, so it never
  // counts as a duplicate of the new one; RecordID only names the record.
  bool IsKeyUnique(TVEVBaseSession* Session, int32_t IndexID, const uint8_t* Record, const TVEVRecordID& RecordID,
                   const uint8_t* OldRecord) override;

  // The index with this ObjectID, opened on first use. Throws 20018 "Index not found".
  TVEVIndex& GetIndex(int32_t IndexID) override;
  // Adds a copy of Definition with a new ObjectID and builds its tree from the
  // records; returns the ObjectID. A failed build leaves neither definition
  // nor index behind.
  int32_t CreateIndex(TVEVBaseSession* Session, const TVEVIndexDef& Definition);
  // Gives every listed index that has no tree yet (a table being created) its
  // root and the keys of the records there are.
  void BuildIndexes(TVEVBaseSession* Session);
  // Frees the tree, closes the index and deletes its definition.
  void DropIndex(TVEVBaseSession* Session, int32_t IndexID);

  // Keeping every index in step with a record change.
  void InsertRecordKeys(TVEVBaseSession* Session, const uint8_t* Record, const TVEVRecordID& RecordID) override;
  void UpdateRecordKeys(TVEVBaseSession* Session, const uint8_t* NewRecord, const uint8_t* OldRecord,
                        const TVEVRecordID& RecordID, bool Before) override;
  // Does nothing when the record manager no longer has the record.
  void DeleteRecordKeys(TVEVBaseSession* Session, const uint8_t* Record, const TVEVRecordID& RecordID) override;

  // The index that serves these columns for the session, made as a temporary
  // index when none does; IsNew tells which.
  int32_t FindOrCreateIndex(TVEVBaseSession* Session, const std::vector<std::string>& FieldNames,
                            const std::vector<std::string>& Directions, const std::vector<std::string>& CaseOptions,
                            bool& IsNew);
  // Rebuilds every temporary index of the session that has fallen behind the records.
  void RefreshTemporaryIndexes(TVEVBaseSession* Session);

  std::vector<std::unique_ptr<TVEVIndex>> OpenIndexes;
  TVEVPageManager& PageManager;
  TVEVPageManager& TempPageManager;
  uint8_t Refreshing = 0;

 private:
  TVEVIndex* FindOpen(int32_t IndexID) const;
  std::unique_ptr<TVEVBTreeRecordIndex> MakeIndex(const TVEVIndexDef& Definition);
  // Copies what the index changed in its private definition back to IndexDefs.
  void SyncDefinition(TVEVIndex& Index);
  void CloseIndex(int32_t IndexID);
  std::string NewTemporaryName() const;

  const TVEVFieldDefs& FieldDefs;
  TVEVBaseRecordManager& RecordManager;
  std::function<int32_t()> NextObjectID;
};

// A fresh random (version 4) GUID in registry text form, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
std::string NewGuidText();

}  // namespace vev
