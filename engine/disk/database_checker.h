// A read-only inspection of a database file: what it holds, and every violation of its structures.
//
// The checker reads the file itself, page by page, without the page cache and
// without trusting one structure to find another: it walks the header
// records, every page header (deciphering and checking the data CRC of
// encrypted pages), the free space maps against the pages in use, the system
// directory, the sessions file, the catalog and the chains and sizes of every
// internal file they name, and every index tree from its root. Pages of
// internal file types that no chain claims, and index pages that no tree
// reaches, are reported too. Each table of the catalog is checked
// (table_checker.h): counters, record pages, indexes and BLOBs. Every used page
// must belong to exactly one structure, and no page a structure uses may be
// free (page_claims.h). It never changes the file, and a damaged file gives
// violations, never a crash.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/page/page.h"
#include "engine/disk/internal_file_header.h"
#include "engine/disk/page_claims.h"
#include "engine/disk/system_directory.h"
#include "engine/disk/transacted_internal_file.h"
#include "engine/disk/table_list_file.h"

namespace vev {

class TVEVDiskPageManager;

struct TVEVDatabaseReport {
  // Pages in use, by the page type in their header.
  std::array<int64_t, LastPageType + 1> PageTypeCounts{};
  int64_t FreePages = 0;
  int32_t NextObjectID = 0;
  int32_t MaxConnections = 0;
  std::vector<TVEVSystemDirectoryEntry> Directory;
  std::vector<TVEVTableListEntry> Tables;
  std::vector<TVEVCheckViolation> Violations;
};

// Holds the database lock of a page manager while it lives, so that no
// commit or allocation of another process runs meanwhile and a reader sees
// one consistent state of the file. Throws 20230 when another process keeps
// the lock for longer than the usual wait.
class TVEVDatabaseReadLock {
 public:
  explicit TVEVDatabaseReadLock(TVEVDiskPageManager& Manager);
  TVEVDatabaseReadLock(const TVEVDatabaseReadLock&) = delete;
  TVEVDatabaseReadLock& operator=(const TVEVDatabaseReadLock&) = delete;
  // A failing release is ignored: the lock goes with the file handle.
  ~TVEVDatabaseReadLock();

 private:
  TVEVDiskPageManager& Manager;
};

// How far a check goes.
enum class TVEVCheckDepth {
  // The file's own structures: header records, page headers, free space
  // maps, the system files, the internal file chains the catalog names and
  // the index trees' shapes. Pages of other structures may be anything.
  FileStructures,
  // Also every table of the catalog, and every used page must belong to a
  // structure.
  Tables,
};

class TVEVDatabaseChecker {
 public:
  // Manager has the database file open (read-only is enough).
  explicit TVEVDatabaseChecker(TVEVDiskPageManager& Manager, TVEVCheckDepth Depth = TVEVCheckDepth::Tables);
  ~TVEVDatabaseChecker();

  // Runs the whole check under the database lock. Throws 20230 when another
  // process holds that lock for longer than the usual wait.
  TVEVDatabaseReport Run();

 private:
  // What a chain walk found: the pages in order and the stored content.
  struct TChain {
    std::vector<int32_t> Pages;
    TVEVInternalFileHeader Header;
    bool Complete = false;
  };

  void Violation(int32_t PageNo, std::string Text);
  void CheckHeaderRecords();
  void ReadNextObjectID();
  // Reads one page, deciphered; false (with a violation) when it cannot be read.
  bool ReadPage(int32_t PageNo, TVEVPage& Page);
  // Reads the plain page header; false (with a violation) when it cannot be read.
  bool ReadPageHeader(int32_t PageNo, uint8_t* Header);
  uint16_t ExpectedSystemType(int32_t PageNo) const;
  void LoadFreeSpaceMaps();
  void CheckExtentMaps();
  void CheckPages();
  void CheckLastUsedPage();
  // Walks the internal file at Start of Type; Direct files keep their size in
  // the header's first field and no compression.
  TChain WalkChain(int32_t Start, uint16_t Type, bool Direct, const std::string& Owner);
  // The stored content of a complete chain.
  TVEVInternalDBTransactedAccessFile::TContent ReadContent(const TChain& Chain);
  void CheckChainHeader(int32_t Start, const TVEVInternalFileHeader& Header, bool Direct, const std::string& Owner);
  void CheckDirectory();
  void CheckSessionsFile(int32_t Start);
  void CheckCatalog(int32_t Start);
  void CheckTableEntry(const TVEVTableListEntry& Entry);
  // Walks every index tree from its root page; those no table claimed are
  // checked for levels, links, counts and, where the key layout is known from
  // the page alone, the entry order (a table checks its own trees with their
  // key layouts).
  void CheckIndexTrees();
  // Every used page that no structure claimed.
  void CheckUnclaimedPages();
  // What an unclaimed used page is, for its violation; empty when it is
  // not reported (a table whose structures could not all be walked may own it).
  std::string UnclaimedText(int32_t PageNo) const;

  TVEVDiskPageManager& Manager;
  const TVEVCheckDepth Depth;
  TVEVDatabaseReport Report;
  int32_t Total = 0;
  int64_t PagesPerPFS = 0;
  TVEVPageClaims Claims{Report.Violations};
  // Index pages that some tree reaches from its root.
  std::vector<bool> InTree;
  // TableIDs of the tables whose structures could not all be walked.
  std::vector<int32_t> IncompleteTables;
};

}  // namespace vev
