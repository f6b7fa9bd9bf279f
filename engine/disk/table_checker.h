// The check of one table of a database file: definitions, counters, record pages, indexes and BLOBs.
//
// Part of the database check (database_checker.h), which has walked the
// table's three internal files already. The table is read as a
// TVEVStoredTable; then
//   - the counters must fit the fields;
//   - every page the record page index lists must be a record page of the
//     table holding as many records as listed, every record page of the table
//     must be listed, and the records counted on them must make RecordCount
//     (the index's own sum is checked against it too);
//   - every tree (the record page index, the BLOB page index, each index)
//     must have a sound shape and its entries must run in key order;
//   - every index must hold exactly one entry per record, each naming a live
//     record whose key it carries;
//   - every BLOB value must read back and decode, block CRCs included.
// Each page reached is claimed for the table (page_claims.h). A failure to
// read anything is a violation naming the table and the page, and the check
// goes on with the next structure.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/disk/disk_page_manager.h"
#include "engine/disk/page_claims.h"
#include "engine/disk/stored_table.h"
#include "engine/disk/table_list_file.h"

namespace vev {

class TVEVBTreeRecordIndex;
class TVEVIndexDef;

class TVEVTableChecker {
 public:
  TVEVTableChecker(TVEVDiskPageManager& Manager, TVEVPageClaims& Claims, const TVEVTableListEntry& Entry);
  ~TVEVTableChecker();

  // Runs every check of the table. Answers false when some of the table's
  // structures could not be walked, so that pages of theirs may be left
  // unclaimed.
  bool Run();

 private:
  // Reports Error against PageNo as a failure to read What of the table.
  void ReadFailure(int32_t PageNo, const std::string& What, const std::exception& Error);
  // Reports Error against PageNo as damage to the tree What; the tree's
  // structures count as not walked.
  void TreeFailure(int32_t PageNo, const std::string& What, const std::exception& Error);
  void Violation(int32_t PageNo, const std::string& Text);
  bool LoadTable();
  void CheckCounters();
  void CheckRecordPages();
  void CheckListedPage(int32_t PageNo, uint16_t Listed);
  // Record pages of the table that the index does not list.
  void CheckUnlistedRecordPages();
  // Adds the page's records to Live and answers their count; nothing, with
  // the page in UnreadablePages, when it is no readable record page of the table.
  std::optional<int64_t> ReadRecordPage(int32_t PageNo);
  void CheckRecordCount();
  // Claims the pages of a page-index or record index tree for Owner (and
  // adds them to Pages), then checks its shape and key order. Throws what
  // the tree raises; only a tree that passes may be walked along its leaf
  // chain, which a damaged one could lead in circles.
  void CheckTree(TVEVBTree Tree, const std::string& Owner, std::set<int32_t>* Pages = nullptr);
  void CheckIndex(const TVEVIndexDef& Definition);
  void WalkIndexEntries(TVEVBTreeRecordIndex& Index, TVEVBTree& Tree, const std::string& Owner);
  void CheckBlobs();
  // The position of the record in Live, or -1.
  int64_t FindLive(const TVEVRecordID& RecordID) const;
  bool OnUnreadablePage(const TVEVRecordID& RecordID) const;

  TVEVDiskPageManager& Manager;
  TVEVPageClaims& Claims;
  const TVEVTableListEntry Entry;
  // "table 'name'", the start of every owner phrase and message.
  const std::string Table;
  std::unique_ptr<TVEVStoredTable> Stored;
  bool CountersRead = false;
  bool Complete = true;
  // The record numbers (TVEVDiskRecordManager::RecordIDToNumber) of every
  // record on the table's record pages, ascending.
  std::vector<int64_t> Live;
  // Listed record pages that could not be read: their records are unknown.
  std::vector<int32_t> UnreadablePages;
};

}  // namespace vev
