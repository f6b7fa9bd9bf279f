// The page manager of a database file: header records, lock bytes, object ids, page I/O and encryption.
//
// The file layout and header records are described in database_header.h, the
// page header in engine/page/page.h, the cache in engine/page/page_manager.h.
//
// Commit protocol (single writer at a time, across processes):
//   1. take the database lock byte (counted per page manager);
//   2. take the DatabaseHeader as the file holds it (RefreshHeader); FileState
//      1 found there was written by a commit that failed or was killed (not
//      by this manager for pages taken before the commit, below): raise
//      30496 and leave the mark;
//   3. set FileState 1, write the header;
//   4. free removed pages, write modified pages in ascending order;
//   5. ChangeCounter + 1, FileState 2 (still 1 while another session holds
//      pages taken before its commit), write the header;
//   6. release the database lock.
// Only a repair clears FileState 1: no commit writes FileState 2 over a mark it
// did not set itself. A failure anywhere from step 3 on leaves the mark and
// makes the page manager refuse every later commit and page write (30495)
// until the file is closed, so nothing is built on a half-written commit.
//
// Pages taken before the commit. The free space map is written through when a
// page is allocated, long before the commit that makes the page part of a
// table; a process killed in between leaves the page marked used and owned by
// nothing, which the next open could not tell from a sound file. In
// single-user mode the page manager therefore writes FileState 1 just before
// the map takes the first page that no commit has made its own
// (MarkUncommittedPages), and the commit or rollback that leaves no session
// holding such pages writes FileState 2 again. A process killed while a
// session holds new pages thus leaves a file that reports NeedRepair. After a
// failed allocation or rollback the map may mark pages that nobody holds, and
// after a failed commit the pages are in doubt: then the mark stays. In
// multi-user mode FileState 1 would stop every other process's commits, so
// there a killed process's new pages stay marked used (lost space, not lost
// data).
//
// Free space map pages and direct internal files are written through at once
// and are not part of this protocol; growing and shrinking the file are
// ordered so that a killed process leaves either count valid (see
// ExtendFile, TruncateFile and the free space manager's Grow).
//
// Durability. Nothing here forces data to the disk except FlushFileBuffers
// (a commit with flush, or FlushFile, of the database layer):
//   - a killed process (the operating system survives): every commit that
//     returned survives whole; a commit it was inside leaves FileState 1, and
//     the next open reports NeedRepair. The page the kill interrupted may be
//     written only in part (a page straddles two pages of the operating
//     system's cache, and a killed write stops between them), so a repair
//     must expect the record of the unfinished commit to read back damaged;
//   - a power cut or an operating-system crash: only what a flush forced to
//     the disk is sure to survive. The writes of later commits reach the disk
//     in any order or not at all, so such a file can open without NeedRepair
//     and yet hold part of a commit (a test under tests/disk measures how
//     often: PowerCut.*).
//
// Lock bytes (relative to BaseOffset; held with RetryCall, never blocking):
//   LockAreaHeader + 3   tables lock     table create/open/delete/rename
//   LockAreaHeader + 4   database lock   header and free space read-modify-write, commit
//   lock area + 0        object id lock  NextObjectID read and increment
//   page position + k    page lock bytes direct internal files
//
// Encryption: the data area of every page except the free space map pages is
// enciphered when the database has a password; the header keeps the cipher
// id and the CRC of the plaintext, which a read checks. Pages of direct
// internal files (Encryptable false) are stored plain and say so in their
// header (StoredPlain), so that a later read does not decipher them. The
// marker counts on those page types only (sessions file, table lock files);
// any other page is deciphered and its CRC checked whatever the marker says.
//
// Not thread-safe: the database object serialises callers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/db_encryption.h"
#include "engine/base/memory_manager.h"
#include "engine/page/page_manager.h"
#include "engine/disk/database_file.h"
#include "engine/disk/database_header.h"
#include "engine/disk/table_pages_cache_manager.h"

namespace vev {

class TVEVDatabaseFreeSpaceManager;

// The smallest page a file may declare: room for the 40-byte header and the
// records of every page type.
constexpr uint16_t MinPageSize = 128;

// Whether pages of this type may be stored plain in an encrypted database:
// only those of direct internal files (the sessions file, the table lock
// files), which are written in place past the cache. On any other page a set
// plain-page marker is damage; the data is deciphered and its CRC checked.
bool MayBeStoredPlain(uint16_t PageType);

class TVEVDiskPageManager : public TVEVPageManager {
 public:
  TVEVDiskPageManager();
  // Closes the file without checks; never throws.
  ~TVEVDiskPageManager() override;

  // File level.

  // Creates the file with its header records and an empty page area. Throws
  // 10461 when a file is open, 20237 for a page size below MinPageSize or an
  // extent size of 0, 30447 for an unknown cipher, 20097 while uncommitted
  // pages of an earlier file remain, and the file's errors.
  void CreateDatabaseFile(const std::string& FileName, const TVEVPassword& Password, uint16_t ExtentSize,
                          uint16_t PageSize);
  // Opens an existing file. MultiUser is cleared for a read-only file;
  // ReadOnly is set when the file cannot be written. Throws 10462, 20230,
  // 10470, 20237, 30445, 20097 (as CreateDatabaseFile) and the file's errors;
  // on failure after the
  // operating-system open the file stays open and the caller closes it.
  void OpenDatabaseFile(const std::string& FileName, const TVEVPassword& Password, bool& MultiUser, bool Exclusive,
                        bool& NeedRepair, bool& ReadOnly);
  // Closes the file (a failing close is swallowed) and frees the free space manager.
  void CloseDatabaseFile();
  // Reads the DatabaseHeader from the file into Header.
  void ReadHeader();
  void WriteHeader();
  // Reads the header unless the copy in memory is known to match the file:
  // in single-user mode this process is the only writer, so after open a copy
  // stays current as long as every change to it is written; in multi-user
  // mode it is current only from a read under the database lock until the
  // lock is released.
  void RefreshHeader();
  // Whether copies of the header and of the free space maps may be kept:
  // always in single-user mode, in multi-user mode while the database lock is held.
  bool MayKeepFileCopies() const;
  // Drops the copies of the header and the maps, so that the next use reads
  // the file: after a failure, a copy may hold a change the file does not.
  void ForgetFileCopies();
  // Counted: only the first lock takes the byte, only the last unlock releases it.
  bool LockDatabase();
  void UnlockDatabase();
  bool LockTables();
  // False when the operating system refused to release the byte.
  bool UnlockTables();
  // A new object id, unique across the processes sharing the file. Throws 30399, 30401.
  int32_t GetNextObjectID();
  // Grows the file to hold PageCount more pages; the caller writes the header.
  void ExtendFile(int32_t PageCount);
  // Writes the header with PageCount fewer pages, then cuts the file to match.
  void TruncateFile(int32_t PageCount);
  // Cuts every page after LastUsedPageNo. Throws 20232 when the database lock cannot be had.
  void TruncateTrailingPages();
  // True after a commit failed between its header writes: every later commit
  // and page write raises 30495 until the file is closed.
  bool HasFailedCommit() const { return CommitFailed; }
  // Called by the free space map, under the database lock, just before it
  // marks a page used for a session. In single-user mode writes FileState 1
  // unless the file says so already (see "Pages taken before the commit").
  void MarkUncommittedPages();
  bool IsEncrypted() const { return Header.IsEncrypted(); }

  // Page level.

  int64_t GetPagePosition(int32_t PageNo) const;
  void ReadPagePart(void* Buffer, int32_t PageNo, int32_t Count, int32_t Offset);
  void WritePagePart(const void* Buffer, int32_t PageNo, int32_t Count, int32_t Offset);
  int32_t ReadPageVersion(int32_t PageNo);
  void WritePageVersion(int32_t PageNo, int32_t Value);
  bool LockPageByte(int32_t PageNo, int32_t Offset);
  bool UnlockPageByte(int32_t PageNo, int32_t Offset);
  bool IsPageByteLocked(int32_t PageNo, int32_t Offset);
  bool IsPageRegionLocked(int32_t PageNo, int32_t Offset, int32_t Length);

  // Overrides, in slot order.
  int32_t GetTotalPageCount() override;
  bool IsCachedPageValid(int32_t Session, TVEVPage& Page) override;
  void StoreSessionEpoch(int32_t Session, TVEVPage& Page) override;
  int32_t AllocatePage(TVEVPage& Page) override;
  void FreePage(int32_t PageNo) override;
  bool ReadPage(TVEVPage& Page) override;
  void WritePage(TVEVPage& Page) override;
  void RemovePage(int32_t Session, int32_t PageNo) override;
  TVEVPage* GetPage(int32_t Session, int32_t PageNo, bool Validate, uint16_t ExpectedType) override;
  void Commit(int32_t Session) override;
  bool HasNewerVersion(const TVEVPage& Page) override;
  // The base rollback, then FileState 2 again when this manager marked the
  // file for pages that no session holds any longer.
  void Rollback(int32_t Session) override;

  TVEVDatabaseFile& DatabaseFile() { return File; }
  TVEVDatabaseFreeSpaceManager* FreeSpaceManager() const { return FreeSpace.get(); }
  TVEVDiskTablePagesCacheManager& TablePagesCache() { return PagesCache; }
  const TVEVPassword& Password() const { return PasswordRecord; }
  bool Exclusive() const { return ExclusiveMode; }
  bool ReadOnly() const { return ReadOnlyMode; }

  TVEVDatabaseHeader Header;
  TVEVEncryptionHeader EncryptionHeader;
  TVEVLockAreaHeader LockAreaHeader;
  int64_t BaseOffset = 0;
  int64_t EncryptionHeaderOffset = TVEVDatabaseHeader::Size;
  int64_t LockAreaHeaderOffset = TVEVDatabaseHeader::Size + TVEVEncryptionHeader::Size;
  int64_t LockAreaOffset = LockAreaHeaderOffset + TVEVLockAreaHeader::Size;
  int64_t PageAreaOffset = LockAreaOffset + NextObjectIDSize;

 private:
  void CheckFileOpen(int32_t ErrorCode) const;
  void CheckPagePart(int32_t Count, int32_t Offset, int32_t ErrorCode) const;
  void FindSignature();
  static bool SignatureMatchesAt(const uint8_t* Bytes);
  // The position of the first signature followed by the u16 76, or -1.
  int64_t ScanForSignature();
  static bool IsWritableByProbe(const std::string& FileName, bool MultiUser);
  bool ReadOnlyProbe(const std::string& FileName, bool& MultiUser);
  void ReadDatabaseHeaderLocked();
  void ReadFollowingHeaderRecords();
  void ReadEncryptionHeader();
  void ReadLockAreaHeader();
  void CheckGeometry(uint16_t PageSize, uint16_t ExtentSize) const;
  void CheckHeaderValues() const;
  void WriteHeaderRecords();
  void InitNextObjectID();
  // Clears the header copy, offsets and geometry for a new open or create.
  void ResetFileState();
  bool IsPageEncrypted(const TVEVPage& Page) const;
  // The file size that holds the headers and PageCount pages.
  int64_t FileSizeFor(int32_t PageCount) const;
  // Throws 30495 after a failed commit.
  void CheckNoFailedCommit() const;
  // Whether a session holds pages allocated since its last commit or rollback.
  bool HoldsUncommittedPages() const;
  // The free space manager of the open file; throws 30376 naming Operation when closed.
  TVEVDatabaseFreeSpaceManager& FreeSpaceMap(const char* Operation) const;

  TVEVDatabaseFile File;
  TVEVPassword PasswordRecord;
  bool ExclusiveMode = false;
  bool ReadOnlyMode = false;
  int32_t DatabaseLockCount = 0;
  // A commit is writing its pages (for the crash point of each page).
  bool CommitRunning = false;
  // Sticky: a commit failed after its first header write.
  bool CommitFailed = false;
  // This manager wrote FileState 1 for pages allocated and not yet committed.
  bool UncommittedPagesMarked = false;
  // An allocation or a rollback failed after that: the map may mark pages
  // used that no session holds, so the mark stays until the file is closed.
  bool MarkMustStay = false;
  // Header holds what the file's DatabaseHeader holds (see RefreshHeader).
  bool HeaderIsCurrent = false;
  std::unique_ptr<TVEVDatabaseFreeSpaceManager> FreeSpace;
  TVEVDiskTablePagesCacheManager PagesCache;
  // Enciphered copy of a page on its way to the file; the cached page stays plain.
  TVEVMemBlock WriteScratch;
};

}  // namespace vev
