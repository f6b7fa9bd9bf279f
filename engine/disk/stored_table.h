// A table of a database file read for inspection: its definitions, counters and the managers that read its pages.
//
// The checker and the vev tool look at tables without opening them as a
// cursor does: no table lock, no page cache bookkeeping, no repair, nothing
// written. The metadata file is read the way the table data reads it (field
// definitions, index definitions, constraint definitions, the record page
// index root, the BLOB page index root, in that order), and the same managers
// are built over it, so that records, indexes and BLOBs are read by the code
// that writes them. Every read goes through Session, the system session, and
// sees what the file holds committed.
//
// The caller holds whatever keeps the file still (the checker holds the
// database lock); the object must not outlive the page manager.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/disk/disk_blob_manager.h"
#include "engine/disk/disk_page_manager.h"
#include "engine/disk/disk_record_manager.h"
#include "engine/disk/table_list_file.h"
#include "engine/index/btree_index_manager.h"
#include "engine/memory/temporary_page_manager.h"
#include "engine/table/base_session.h"
#include "engine/table/constraint_manager.h"
#include "engine/table/field_manager.h"

namespace vev {

class TVEVStoredTable {
 public:
  // Reads the metadata file of the table Entry names and builds the
  // managers. Throws what reading raises: the file's errors, 20142 for a table
  // without fields, 20174 for records larger than a page.
  TVEVStoredTable(TVEVDiskPageManager& Manager, const TVEVTableListEntry& Entry);
  TVEVStoredTable(const TVEVStoredTable&) = delete;
  TVEVStoredTable& operator=(const TVEVStoredTable&) = delete;
  ~TVEVStoredTable();

  // Reads the counters file: the autoincrement counters, ChangeCount and
  // RecordCount. Throws the file's errors, and 20164 when its content does
  // not fit the table's fields.
  void ReadCounters();

  // True when a not-null constraint names the field.
  bool IsRequired(int32_t FieldNo) const;

  const TVEVFieldDefs& FieldDefs() const { return Fields->FieldDefs; }
  const TVEVIndexDefs& IndexDefs() const { return Indexes->IndexDefs; }
  int64_t RecordCount() const { return Records->RecordCount; }
  int32_t ChangeCount() const { return Records->ChangeCount; }

  TVEVDiskPageManager& Manager;
  const TVEVTableListEntry Entry;
  TVEVBaseSession Session;
  std::unique_ptr<TVEVBaseFieldManager> Fields;
  std::unique_ptr<TVEVDiskRecordManager> Records;
  std::unique_ptr<TVEVTemporaryPageManager> TemporaryPages;
  std::unique_ptr<TVEVBTreeIndexManager> Indexes;
  std::unique_ptr<TVEVBaseConstraintManager> Constraints;
  std::unique_ptr<TVEVDiskBlobManager> Blobs;
};

}  // namespace vev
