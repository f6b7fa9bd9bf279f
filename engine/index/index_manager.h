// The index side of a table data object: the index definitions and what the table layer asks of the indexes.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/base/stream.h"
#include "engine/meta/def_lists.h"
#include "engine/meta/record_id.h"

namespace vev {

class TVEVBaseSession;
class TVEVIndex;
class TVEVTableData;

// Keeps a table's index definitions. The index trees themselves, and with
// them emptying and the uniqueness test, come from the manager of the storage
// that holds them.
class TVEVBaseIndexManager {
 public:
  explicit TVEVBaseIndexManager(TVEVTableData* Owner) : TableData(Owner) {}
  TVEVBaseIndexManager(const TVEVBaseIndexManager&) = delete;
  TVEVBaseIndexManager& operator=(const TVEVBaseIndexManager&) = delete;
  virtual ~TVEVBaseIndexManager() = default;

  // In slot order: the definition list in its stored form, and a copy of one.
  virtual void LoadFromStream(TVEVStream& Stream) { IndexDefs.LoadFromStream(Stream); }
  virtual void SaveToStream(TVEVStream& Stream) const { IndexDefs.SaveToStream(Stream); }
  virtual void AssignDefs(const TVEVIndexDefs& Source) { IndexDefs.AssignDefs(Source); }

  // Empties every index for the session.
  virtual void EmptyAllIndexes(TVEVBaseSession* Session) = 0;
  // False when the index IndexID holds another record whose key equals
  // Record's. For an update OldRecord is the record as read before editing
  // and RecordID names it: an unchanged key is unique, and the record itself
  // is no duplicate. Indexes that are neither unique nor primary answer true.
  virtual bool IsKeyUnique(TVEVBaseSession* Session, int32_t IndexID, const uint8_t* Record,
                           const TVEVRecordID& RecordID, const uint8_t* OldRecord) = 0;
  // The index with this ObjectID, opened on first use. Throws 20018 "Index not found".
  virtual TVEVIndex& GetIndex(int32_t IndexID) = 0;
  // Keeping every index in step with a record change: a new record's keys go
  // in; an update removes the old key before the record is written (Before)
  // and inserts the new one after it; a deleted record's keys go out.
  virtual void InsertRecordKeys(TVEVBaseSession* Session, const uint8_t* Record, const TVEVRecordID& RecordID) = 0;
  virtual void UpdateRecordKeys(TVEVBaseSession* Session, const uint8_t* NewRecord, const uint8_t* OldRecord,
                                const TVEVRecordID& RecordID, bool Before) = 0;
  virtual void DeleteRecordKeys(TVEVBaseSession* Session, const uint8_t* Record, const TVEVRecordID& RecordID) = 0;

  // Renames every index column that names OldName (ignoring case).
  void RenameField(std::string_view OldName, std::string_view NewName);

  TVEVTableData* const TableData;
  TVEVIndexDefs IndexDefs;
};

}  // namespace vev
