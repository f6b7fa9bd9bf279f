// What memory and temporary tables share: storage in this process, B-tree indexes in their own page manager.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/compressed_stream_header.h"
#include "engine/base/stream.h"
#include "engine/index/btree_index_manager.h"
#include "engine/page/page_manager.h"
#include "engine/table/table_data.h"

namespace vev {

// A table whose records, index pages and BLOBs never touch a database file.
// The storage kind makes the page manager at construction and the record
// manager at creation; everything else is the same for both kinds.
class TVEVInProcessTableData : public TVEVTableData {
 public:
  TVEVInProcessTableData(TVEVDatabaseData* Owner, std::string Name, std::unique_ptr<TVEVPageManager> Pages);
  // The indexes go before the pages they live in.
  ~TVEVInProcessTableData() override;

  // Unless refused, the table frees itself when the deletion is not forced or
  // no cursor has it open; nothing may touch it afterwards.
  void DeleteTable(TVEVBaseSession* Session, bool Forced) override;
  // Adds the index and builds it; a primary or unique index that is not
  // temporary gets its key constraint unless the cursor skips it. The new
  // ObjectID is written back into IndexDef.
  void CreateIndex(TVEVIndexDef& IndexDef, TVEVCursor* Cursor) override;
  void DropIndex(int32_t IndexID, TVEVCursor* Cursor) override;
  // Positions are record numbers of the record manager (slot or insert number).
  int64_t RecordIDToPosition(const TVEVRecordID& RecordID) override { return RecordID.PageNo; }
  void PositionToRecordID(int64_t Position, TVEVRecordID& RecordID) override;
  int64_t GetLastAutoincValue(TVEVBaseSession* Session, int32_t FieldNo) override;
  // A null field, or one opened for writing anew, gives an empty stream;
  // otherwise the stored value is loaded into the stream's work storage.
  std::unique_ptr<TVEVStream> OpenBlobStream(uint8_t* Record, bool Writing, int32_t Mode, int32_t FieldNo) override;
  // The whole stored BLOB value, as ReadBlobData hands it out.
  void FreeBlobData(void*& Data) override;

  TVEVBTreeIndexManager& BTreeIndexes();

 protected:
  void CommitPageChanges(TVEVBaseSession* Session) override;
  void RollbackPageChanges(TVEVBaseSession* Session) override;
  // The shared steps of creating a table: fields, record manager, index
  // manager, indexes and constraints, every index built, committed.
  void CreateStorage(TVEVCursor* Cursor, const TVEVFieldDefs& Fields, const TVEVIndexDefs& Indexes,
                     const TVEVConstraintDefs& Constraints);
  // Copies the stored value of Field (not null) into Work and fills in the
  // descriptor values of Header.
  virtual void LoadStoredBlob(const uint8_t* Record, const TVEVFieldDef& Field, TVEVCompressedStreamHeader& Header,
                              TVEVStream& Work) = 0;

  std::unique_ptr<TVEVPageManager> Pages;
};

}  // namespace vev
