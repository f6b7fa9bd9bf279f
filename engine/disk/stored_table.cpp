// A table of a database file read for inspection: metadata, counters and managers, without locks or writes.
#include "engine/disk/stored_table.h"

#include "engine/base/memory_manager.h"
#include "engine/base/stream.h"
#include "engine/base/vev_exception.h"
#include "engine/disk/transacted_internal_file.h"
#include "engine/meta/field_def.h"

namespace vev {

TVEVStoredTable::TVEVStoredTable(TVEVDiskPageManager& Manager, const TVEVTableListEntry& Entry)
    : Manager(Manager), Entry(Entry) {
  Session.SessionID = SystemSessionID;
  TVEVInternalDBTransactedAccessFile Metadata(Manager, ptTableMetaData);
  Metadata.OpenFile(Entry.MetadataStartPageNo);
  // The whole metadata chain is read under the system session and copied into a memory stream,
  // which is rewound before parsing.
  TVEVInternalDBTransactedAccessFile::TContent Content = Metadata.ReadWholeFile(Session.SessionID, true);
  TVEVMemoryStream Stream;
  WriteStreamBuffer(Content.Data(), Content.Size, Stream, 30850);
  Stream.Seek(0, TSeekOrigin::Beginning);
  // The managers belong to no table data: nothing here opens, locks or
  // changes the table, and no new object id is ever asked for.
  Fields = std::make_unique<TVEVBaseFieldManager>(nullptr);
  // Each loader reads its own part of the stream in turn. The order is field definitions, indexes,
  // constraints, index root and then BLOB state, and changing it would misread every later part.
  Fields->LoadFieldDefs(Stream);
  if (FieldDefs().Count() == 0) throw EVEVException(20142, "Error creating table - no fields were specified");
  // The record manager is sized by the field definitions, so it can only be built after they are
  // loaded.
  Records = std::make_unique<TVEVDiskRecordManager>(Manager, *Fields, Entry.TableID, FieldDefs().MemoryRecordSize(),
                                                    FieldDefs().StoredRecordSize());
  TemporaryPages = std::make_unique<TVEVTemporaryPageManager>(true, MemoryManager().GetAvailableMemory());
  Indexes = std::make_unique<TVEVBTreeIndexManager>(nullptr, Manager, *TemporaryPages, FieldDefs(), *Records,
                                                    [] { return -1; });
  Indexes->LoadFromStream(Stream);
  Constraints = std::make_unique<TVEVBaseConstraintManager>(nullptr);
  Constraints->LoadFromStream(Stream);
  Records->ReadIndexRoot(Stream);
  Blobs = std::make_unique<TVEVDiskBlobManager>(Manager, *Fields, *Records);
  Blobs->LoadState(Stream);
}

TVEVStoredTable::~TVEVStoredTable() {
  // The indexes read records; they go first.
  Indexes.reset();
}

void TVEVStoredTable::ReadCounters() {
  TVEVInternalDBTransactedAccessFile Counters(Manager, ptTableMostUpdated);
  Counters.OpenFile(Entry.CountersStartPageNo);
  TVEVInternalDBTransactedAccessFile::TContent Content = Counters.ReadWholeFile(Session.SessionID, true);
  // The table data's own limit: its write buffer.
  const int64_t Limit = (int64_t{FieldDefs().Count()} * 8 + 8) * 4;
  if (Content.Size > Limit) throw EVEVException(20164, "Invalid table header data");
  int64_t Offset = 0;
  std::vector<int64_t> Autoinc = LoadAutoincCounters(Content.View(), Offset);
  // There must be one autoinc counter per field, and at least 8 more bytes left for the record
  // counters.
  if (static_cast<int32_t>(Autoinc.size()) != FieldDefs().Count() || Offset + 8 > Content.Size)
    throw EVEVException(20164, "Invalid table header data");
  Records->ReadCounters(Content.View(), Offset);
  // The counters are stored only after every read has succeeded, so a failed read leaves the
  // earlier values in place.
  Fields->AutoincValues = std::move(Autoinc);
}

bool TVEVStoredTable::IsRequired(int32_t FieldNo) const {
  const TVEVFieldDef& Field = FieldDefs().Item(FieldNo);
  const TVEVConstraintDefs& Defs = Constraints->ConstraintDefs;
  for (int32_t I = 0; I < Defs.Count(); ++I) {
    const TVEVConstraintDef& Def = Defs.Item(I);
    if (Def.ConstraintType != ctNotNull) continue;
    // A NOT NULL constraint marks the field as required when its non-negative TargetID equals the
    // field's object id. It also does so whenever SameDefName accepts its target name as the
    // field's name.
    if ((Def.TargetID >= 0 && Def.TargetID == Field.ObjectID) || SameDefName(Def.TargetName, Field.Name())) return true;
  }
  return false;
}

}  // namespace vev
