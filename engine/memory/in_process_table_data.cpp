// The table data steps that memory and temporary tables share.
#include "engine/memory/in_process_table_data.h"

#include "engine/base/memory_manager.h"
#include "engine/base/temporary_stream.h"
#include "engine/base/vev_exception.h"
#include "engine/memory/blob_field.h"
#include "engine/meta/constraint_defs.h"
#include "engine/table/base_session.h"
#include "engine/table/database_data.h"
#include "engine/table/record_layout.h"
#include "engine/table/table_blob_stream.h"
#include "engine/table/table_cursor.h"

namespace vev {

TVEVInProcessTableData::TVEVInProcessTableData(TVEVDatabaseData* Owner, std::string Name,
                                               std::unique_ptr<TVEVPageManager> PageStore)
    : TVEVTableData(Owner, std::move(Name)), Pages(std::move(PageStore)) {
  // The base's PageManager points into Pages, which owns the store.
  PageManager = Pages.get();
}

// The index manager is released here while Pages still exists. It was built on references to
// Pages.
TVEVInProcessTableData::~TVEVInProcessTableData() { IndexManager.reset(); }

TVEVBTreeIndexManager& TVEVInProcessTableData::BTreeIndexes() {
  // The cast assumes the index manager is the B-tree manager that CreateStorage creates.
  if (!IndexManager) throw EVEVException(30648, "Nil pointer occured");
  return static_cast<TVEVBTreeIndexManager&>(*IndexManager);
}

void TVEVInProcessTableData::CreateStorage(TVEVCursor* Cursor, const TVEVFieldDefs& Fields,
                                           const TVEVIndexDefs& Indexes, const TVEVConstraintDefs& Constraints) {
  auto Guard = LockDatabase();
  TVEVBaseSession* Session = Cursor->Session;
  TableName = Cursor->TableName;
  FieldManager = std::make_unique<TVEVBaseFieldManager>(this);
  SetFieldDefs(Fields);
  // A BLOB field without a block size is refused now rather than at its first value.
  FieldManager->HasBlobFields();
  // The indexes read records through the record manager, so it comes first.
  CreateRecordManager();
  // Pages is passed twice, with the record manager and a callback that hands out new object IDs
  // through NextObjectID.
  IndexManager = std::make_unique<TVEVBTreeIndexManager>(this, *Pages, *Pages, FieldManager->FieldDefs,
                                                         *RecordManager, [this] { return NextObjectID(); });
  // The index definitions go in only after the manager that holds them exists.
  SetIndexDefs(Indexes);
  ConstraintManager = std::make_unique<TVEVBaseConstraintManager>(this);
  SetConstraintDefs(Constraints);
  // The index trees are built once fields, indexes and constraints are all set.
  BTreeIndexes().BuildIndexes(Session);
  CommitChanges(Session, Session->InTransaction);
}

void TVEVInProcessTableData::DeleteTable(TVEVBaseSession* Session, bool Forced) {
  bool FreeNow = false;
  {
    auto Guard = LockDatabase();
    TVEVTableData::DeleteTable(Session, Forced);
    // The data is freed now unless the delete was forced while cursors are still open.
    FreeNow = !Forced || Cursors.empty();
  }
  // Freeing happens after the guard's scope has ended.
  if (FreeNow) DatabaseData->FreeTableData(this);
}

void TVEVInProcessTableData::CreateIndex(TVEVIndexDef& IndexDef, TVEVCursor* Cursor) {
  auto Guard = LockDatabase();
  TVEVBaseSession* Session = Cursor->Session;
  // The manager assigns the new index's ObjectID, and it is written back into the caller's
  // definition.
  IndexDef.ObjectID = BTreeIndexes().CreateIndex(Session, IndexDef);
  // Only non-temporary primary or unique indexes get a key constraint, and only when the cursor
  // does not skip index constraints.
  if (!IndexDef.Temporary && !Cursor->SkipIndexConstraints && (IndexDef.Primary || IndexDef.Unique)) {
    if (!ConstraintManager) throw EVEVException(30649, "Nil pointer occured");
    ConstraintManager->AddIndexConstraint(KeyConstraintFor(IndexDef));
  }
  CommitChanges(Session, Session->InTransaction);
}

void TVEVInProcessTableData::DropIndex(int32_t IndexID, TVEVCursor* Cursor) {
  auto Guard = LockDatabase();
  TVEVBaseSession* Session = Cursor->Session;
  const TVEVIndexDef* Listed = BTreeIndexes().IndexDefs.FindByID(IndexID);
  // The lookup comes first, so an unknown ID throws 20018 before anything changes.
  if (!Listed) throw EVEVException(20018, "Index not found");
  // The constraint is dropped before its index.
  if (!Listed->Temporary && !Cursor->SkipIndexConstraints && ConstraintManager)
    ConstraintManager->DropIndexConstraint(IndexID);
  BTreeIndexes().DropIndex(Session, IndexID);
  CommitChanges(Session, Session->InTransaction);
}

void TVEVInProcessTableData::PositionToRecordID(int64_t Position, TVEVRecordID& RecordID) {
  // The position becomes the page number, cut to 32 bits, with slot 0.
  RecordID = {static_cast<int32_t>(Position), 0};
}

int64_t TVEVInProcessTableData::GetLastAutoincValue(TVEVBaseSession* Session, int32_t FieldNo) {
  auto Guard = LockDatabase();
  return Fields().GetLastAutoincValue(Session, FieldNo);
}

void TVEVInProcessTableData::FreeBlobData(void*& Data) { MemoryManager().FreeAndNillMem(Data); }

// Commit and rollback apply to the pages changed under this session's ID.
void TVEVInProcessTableData::CommitPageChanges(TVEVBaseSession* Session) { Pages->Commit(Session->SessionID); }

void TVEVInProcessTableData::RollbackPageChanges(TVEVBaseSession* Session) { Pages->Rollback(Session->SessionID); }

std::unique_ptr<TVEVStream> TVEVInProcessTableData::OpenBlobStream(uint8_t* Record, bool Writing, int32_t Mode,
                                                                   int32_t FieldNo) {
  auto Guard = LockDatabase();
  const TVEVFieldDef& Field = BlobField(Fields().FieldDefs, FieldNo);
  TVEVCompressedStreamHeader Header = NewBlobHeader(Field);
  auto Work = std::make_unique<TVEVTemporaryStream>(DisableTempFiles != 0);
  // A null field, or writing in bmWrite mode, starts from an empty stream. Any other case loads
  // the stored value first.
  const bool NewValue = IsFieldNull(Record, FieldNo) || (Writing && Mode == bmWrite);
  if (!NewValue) LoadStoredBlob(Record, Field, Header, *Work);
  // The BLOB stream takes ownership of the working stream, along with the header and the NewValue
  // flag.
  return std::make_unique<TVEVTableBlobStream>(std::move(Work), NewValue, Header);
}

}  // namespace vev
