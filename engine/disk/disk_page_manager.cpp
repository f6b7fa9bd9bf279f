// The disk page manager: opening and creating the file, header records, lock bytes, page I/O.
#include "engine/disk/disk_page_manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

#include "engine/base/byte_coding.h"
#include "engine/base/crc32.h"
#include "engine/base/vev_exception.h"
#include "engine/disk/crash_point.h"
#include "engine/disk/free_space_manager.h"

namespace vev {
namespace {

// The signature scan reads the file in windows of this size. Windows overlap
// by the signature and its u16 minus one byte, so a match that straddles a
// border lies whole inside the next window.
constexpr int64_t SignatureWindowSize = 10000;
constexpr int64_t SignatureMatchSize = DatabaseSignatureSize + 2;

constexpr int32_t ReadOnlyObjectIDSpread = 10000;

// Releases the database lock when a scope ends, also by an exception.
class TDatabaseLockScope {
 public:
  explicit TDatabaseLockScope(TVEVDiskPageManager& Manager) : Manager(Manager) {}
  ~TDatabaseLockScope() { Manager.UnlockDatabase(); }
  TDatabaseLockScope(const TDatabaseLockScope&) = delete;
  TDatabaseLockScope& operator=(const TDatabaseLockScope&) = delete;

 private:
  TVEVDiskPageManager& Manager;
};

bool HasWritePermission(const std::string& FileName) {
  struct stat Info {};
  if (::stat(FileName.c_str(), &Info) != 0) return true;
  return (Info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

bool FileExists(const std::string& FileName) {
  struct stat Info {};
  return ::stat(FileName.c_str(), &Info) == 0;
}

// The found signature as text for the message, up to its first zero byte.
std::string PrintableSignature(const TVEVDatabaseHeader& Header) {
  std::string Text = Header.SignatureText();
  return Text.substr(0, Text.find('\0'));
}

}  // namespace

bool MayBeStoredPlain(uint16_t PageType) { return PageType == ptActiveSessionList || PageType == ptTableLocks; }

TVEVDiskPageManager::TVEVDiskPageManager() : TVEVPageManager(0) { ResetFileState(); }

TVEVDiskPageManager::~TVEVDiskPageManager() {
  // Page objects refer to this manager's geometry; free them first.
  SessionPages.clear();
  CachedPages.Clear();
  StalePages.clear();
  FreeSpace.reset();
}

void TVEVDiskPageManager::ResetFileState() {
  Header = TVEVDatabaseHeader();
  EncryptionHeader = TVEVEncryptionHeader();
  LockAreaHeader = TVEVLockAreaHeader();
  BaseOffset = 0;
  EncryptionHeaderOffset = TVEVDatabaseHeader::Size;
  LockAreaHeaderOffset = EncryptionHeaderOffset + TVEVEncryptionHeader::Size;
  LockAreaOffset = LockAreaHeaderOffset + TVEVLockAreaHeader::Size;
  PageAreaOffset = LockAreaOffset + NextObjectIDSize;
  DatabaseLockCount = 0;
  CommitRunning = false;
  CommitFailed = false;
  UncommittedPagesMarked = false;
  MarkMustStay = false;
  HeaderIsCurrent = false;
}

void TVEVDiskPageManager::CheckFileOpen(int32_t ErrorCode) const {
  if (!File.IsOpen()) throw EVEVException(ErrorCode, "Error - database file is not opened.");
}

void TVEVDiskPageManager::CheckGeometry(uint16_t PageSize, uint16_t ExtentSize) const {
  if (PageSize < MinPageSize || ExtentSize == 0) throw EVEVException(20237, "Invalid database format");
}

// Values that would make the page arithmetic meaningless (a damaged header).
void TVEVDiskPageManager::CheckHeaderValues() const {
  CheckGeometry(Header.PageSize, Header.ExtentSize);
  if (Header.TotalPageCount < 0 || Header.LastUsedPageNo < -1 || Header.LastUsedPageNo >= Header.TotalPageCount)
    throw EVEVException(20237, "Invalid database format");
}

void TVEVDiskPageManager::ReadHeader() {
  HeaderIsCurrent = false;
  CheckFileOpen(10459);
  uint8_t Bytes[TVEVDatabaseHeader::Size];
  File.ReadBuffer(Bytes, 10464, BaseOffset, sizeof Bytes);
  Header = TVEVDatabaseHeader::Decode(Bytes);
  HeaderIsCurrent = true;
}

void TVEVDiskPageManager::WriteHeader() {
  // A failed or partial write leaves the file's header unknown.
  HeaderIsCurrent = false;
  CheckFileOpen(10460);
  uint8_t Bytes[TVEVDatabaseHeader::Size];
  Header.Encode(Bytes);
  File.WriteBuffer(Bytes, 10462, BaseOffset, sizeof Bytes);
  HeaderIsCurrent = true;
}

void TVEVDiskPageManager::RefreshHeader() {
  if (!HeaderIsCurrent) ReadHeader();
}

bool TVEVDiskPageManager::MayKeepFileCopies() const { return !MultiUser || DatabaseLockCount > 0; }

void TVEVDiskPageManager::ForgetFileCopies() {
  HeaderIsCurrent = false;
  if (FreeSpace) FreeSpace->ForgetMapPages();
}

void TVEVDiskPageManager::ReadEncryptionHeader() {
  CheckFileOpen(30436);
  uint8_t Bytes[TVEVEncryptionHeader::Size];
  File.ReadBuffer(Bytes, 30439, EncryptionHeaderOffset, sizeof Bytes);
  EncryptionHeader = TVEVEncryptionHeader::Decode(Bytes);
}

void TVEVDiskPageManager::ReadLockAreaHeader() {
  CheckFileOpen(30441);
  uint8_t Bytes[2];
  File.ReadBuffer(Bytes, 30442, LockAreaHeaderOffset, sizeof Bytes);
  LockAreaHeader = TVEVLockAreaHeader::Decode(Bytes);
}

void TVEVDiskPageManager::WriteHeaderRecords() {
  WriteHeader();
  CheckFileOpen(30437);
  uint8_t Encryption[TVEVEncryptionHeader::Size];
  EncryptionHeader.Encode(Encryption);
  File.WriteBuffer(Encryption, 30438, EncryptionHeaderOffset, sizeof Encryption);
  CheckFileOpen(30443);
  uint8_t LockArea[TVEVLockAreaHeader::Size];
  LockAreaHeader.Encode(LockArea);
  File.WriteBuffer(LockArea, 30444, LockAreaHeaderOffset, sizeof LockArea);
}

// In multi-user mode another process may change the header and the maps
// whenever this one does not hold the byte: copies read before taking it, or
// kept after releasing it, are not trusted.
bool TVEVDiskPageManager::LockDatabase() {
  if (DatabaseLockCount == 0) {
    if (!File.LockByte(1, LockAreaHeaderOffset + TVEVLockAreaHeader::DatabaseLockByte)) return false;
    if (MultiUser) ForgetFileCopies();
  }
  ++DatabaseLockCount;
  return true;
}

void TVEVDiskPageManager::UnlockDatabase() {
  if (DatabaseLockCount == 0) return;
  if (--DatabaseLockCount > 0) return;
  if (MultiUser) ForgetFileCopies();
  if (File.IsOpen()) File.UnlockByte(1, LockAreaHeaderOffset + TVEVLockAreaHeader::DatabaseLockByte);
}

bool TVEVDiskPageManager::LockTables() {
  return File.LockByte(1, LockAreaHeaderOffset + TVEVLockAreaHeader::TablesLockByte);
}

bool TVEVDiskPageManager::UnlockTables() {
  return File.UnlockByte(1, LockAreaHeaderOffset + TVEVLockAreaHeader::TablesLockByte);
}

void TVEVDiskPageManager::FindSignature() {
  int64_t SavedPosition = File.GetPosition();
  uint8_t First[SignatureMatchSize];
  File.ReadBuffer(First, 10464, 0, sizeof First);
  // Not found: BaseOffset 0, and the signature check of the header fails.
  BaseOffset = SignatureMatchesAt(First) ? 0 : std::max<int64_t>(ScanForSignature(), 0);
  File.Seek(SavedPosition);
}

bool TVEVDiskPageManager::SignatureMatchesAt(const uint8_t* Bytes) {
  return std::memcmp(Bytes, DatabaseSignature, DatabaseSignatureSize) == 0 &&
         DecodeU16(Bytes + DatabaseSignatureSize) == TVEVDatabaseHeader::Size;
}

int64_t TVEVDiskPageManager::ScanForSignature() {
  const int64_t FileSize = File.GetSize();
  TVEVMemBlock Window(SignatureWindowSize);
  for (int64_t Start = 0; Start + SignatureMatchSize <= FileSize;
       Start += SignatureWindowSize - (SignatureMatchSize - 1)) {
    int64_t Count = std::min(SignatureWindowSize, FileSize - Start);
    File.ReadBuffer(Window.Data(), 10464, Start, Count);
    for (int64_t i = 0; i + SignatureMatchSize <= Count; ++i)
      if (SignatureMatchesAt(Window.Data() + i)) return Start + i;
  }
  return -1;
}

// Opening the file for writing and rewriting its first byte proves it writable.
bool TVEVDiskPageManager::IsWritableByProbe(const std::string& FileName, bool MultiUser) {
  try {
    TVEVDatabaseFile Probe;
    Probe.OpenFile(FileName, TVEVDatabaseFile::AccessReadWrite,
                   MultiUser ? TVEVDatabaseFile::ShareReadWrite : TVEVDatabaseFile::ShareExclusive);
    uint8_t Byte = 0;
    int64_t Got = 0;
    if (!Probe.TryReadBuffer(&Byte, 0, 1, &Got)) return false;
    // An empty file is left empty.
    if (Got == 1) Probe.WriteBuffer(&Byte, 10462, 0, 1);
    Probe.CloseFile();
    return true;
  } catch (const EVEVException&) {
    return false;
  }
}

bool TVEVDiskPageManager::ReadOnlyProbe(const std::string& FileName, bool& MultiUser) {
  bool ReadOnly = !HasWritePermission(FileName) || !IsWritableByProbe(FileName, MultiUser);
  if (ReadOnly) MultiUser = false;
  return ReadOnly;
}

void TVEVDiskPageManager::OpenDatabaseFile(const std::string& FileName, const TVEVPassword& Password, bool& MultiUser,
                                           bool Exclusive, bool& NeedRepair, bool& ReadOnly) {
  if (File.IsOpen()) throw EVEVException(10462, "Error - database file %s is in use.", {FileName});
  FreePages();
  ResetFileState();
  PasswordRecord = Password;
  if (!ReadOnly && FileExists(FileName)) ReadOnly = ReadOnlyProbe(FileName, MultiUser);
  ReadOnlyMode = ReadOnly;
  ExclusiveMode = Exclusive;
  this->MultiUser = MultiUser && !Exclusive;
  if (ReadOnly)
    File.OpenFile(FileName, TVEVDatabaseFile::AccessRead, TVEVDatabaseFile::ShareReadWrite);
  else
    File.OpenFile(FileName, TVEVDatabaseFile::AccessReadWrite,
                  Exclusive ? TVEVDatabaseFile::ShareExclusive : TVEVDatabaseFile::ShareReadWrite);
  ReadDatabaseHeaderLocked();
  NeedRepair = Header.FileState != FileStateConsistent || Header.FormatVersion < OldestConsistentFormatVersion;
  if (!Header.HasSignature())
    throw EVEVException(10470, "Invalid file format. Found signature: '%s', expected: '%s'",
                        {PrintableSignature(Header), DatabaseSignature});
  CheckHeaderValues();
  SetPageGeometry(Header.PageSize);
  ReadFollowingHeaderRecords();
  FreeSpace = std::make_unique<TVEVDatabaseFreeSpaceManager>(*this);
}

void TVEVDiskPageManager::ReadDatabaseHeaderLocked() {
  if (!RetryCall(LockRetryAttempts, LockRetrySleepMs, [this] { return LockDatabase(); }))
    throw EVEVException(20230, "Database is locked");
  TDatabaseLockScope Locked(*this);
  FindSignature();
  ReadHeader();
}

// The encryption and lock area headers, found through the sizes the file states.
void TVEVDiskPageManager::ReadFollowingHeaderRecords() {
  EncryptionHeaderOffset = BaseOffset + Header.HeaderSize;
  LockAreaHeaderOffset = EncryptionHeaderOffset + TVEVEncryptionHeader::Size;
  ReadEncryptionHeader();
  if (Header.IsEncrypted())
    VerifyPasswordCheckBlock(EncryptionHeader.CipherId, EncryptionHeader.PasswordCheckBlock,
                             EncryptionHeader.PasswordCheckCRC, PasswordRecord.Password);
  // The caller copies the record back: the file's cipher is the one in use.
  PasswordRecord.CryptoAlgorithm = EncryptionHeader.CipherId;
  if (EncryptionHeaderOffset + EncryptionHeader.RecordSize != LockAreaHeaderOffset)
    throw EVEVException(20237, "Invalid database format");
  ReadLockAreaHeader();
  LockAreaOffset = LockAreaHeaderOffset + LockAreaHeader.RecordSize;
  PageAreaOffset = LockAreaOffset + NextObjectIDSize;
}

void TVEVDiskPageManager::CreateDatabaseFile(const std::string& FileName, const TVEVPassword& Password,
                                             uint16_t ExtentSize, uint16_t PageSize) {
  if (File.IsOpen()) throw EVEVException(10461, "Error - database file %s is in use.", {FileName});
  CheckGeometry(PageSize, ExtentSize);
  FreePages();
  ResetFileState();
  SetPageGeometry(PageSize);
  PasswordRecord = Password;
  ReadOnlyMode = false;
  ExclusiveMode = false;
  Header.Encrypted = Password.IsEncrypted() ? EncryptedFlag : 0;
  Header.PageSize = PageSize;
  Header.ExtentSize = ExtentSize;
  if (Header.IsEncrypted()) {
    // Made before the file exists, so that an unknown cipher leaves no file behind.
    EncryptionHeader.CipherId = Password.CryptoAlgorithm;
    EncryptionHeader.PasswordCheckCRC = MakePasswordCheckBlock(Password, EncryptionHeader.PasswordCheckBlock);
  }
  File.CreateFile(FileName);
  WriteHeaderRecords();
  InitNextObjectID();
  FreeSpace = std::make_unique<TVEVDatabaseFreeSpaceManager>(*this);
}

void TVEVDiskPageManager::InitNextObjectID() {
  if (!RetryCall(LockRetryAttempts, LockRetrySleepMs, [this] { return File.LockByte(1, LockAreaOffset); })) return;
  try {
    if (File.IsWritable()) {
      uint8_t Bytes[NextObjectIDSize];
      EncodeI32(Bytes, 0);
      File.WriteBuffer(Bytes, 30406, LockAreaOffset, sizeof Bytes);
    }
  } catch (...) {
    File.UnlockByte(1, LockAreaOffset);
    throw;
  }
  File.UnlockByte(1, LockAreaOffset);
}

void TVEVDiskPageManager::CloseDatabaseFile() {
  if (File.IsOpen()) {
    try {
      File.CloseFile();
    } catch (const EVEVException&) {
      // The handle is gone either way; nothing else can be done about it.
    }
  }
  DatabaseLockCount = 0;
  CommitRunning = false;
  CommitFailed = false;
  UncommittedPagesMarked = false;
  MarkMustStay = false;
  HeaderIsCurrent = false;
  FreeSpace.reset();
}

int32_t TVEVDiskPageManager::GetNextObjectID() {
  CheckFileOpen(30399);
  if (!RetryCall(LockRetryAttempts, LockRetrySleepMs, [this] { return File.LockByte(1, LockAreaOffset); }))
    throw EVEVException(30401, "Cannot get NextObjectID. File area is Locked.");
  int32_t Next;
  try {
    uint8_t Bytes[NextObjectIDSize];
    File.ReadBuffer(Bytes, 30400, LockAreaOffset, sizeof Bytes);
    // Counted in unsigned arithmetic: a damaged counter wraps instead of overflowing.
    uint32_t Value = DecodeU32(Bytes) + 1;
    if (File.IsWritable()) {
      EncodeU32(Bytes, Value);
      File.WriteBuffer(Bytes, 30404, LockAreaOffset, sizeof Bytes);
    } else {
      // A read-only process cannot advance the counter; a random distance keeps
      // its ids apart from the ids of other read-only processes.
      Value += static_cast<uint32_t>(std::uniform_int_distribution<int32_t>(0, ReadOnlyObjectIDSpread - 1)(Random));
    }
    Next = static_cast<int32_t>(Value);
  } catch (...) {
    File.UnlockByte(1, LockAreaOffset);
    throw;
  }
  File.UnlockByte(1, LockAreaOffset);
  return Next;
}

int32_t TVEVDiskPageManager::GetTotalPageCount() {
  if (!LockDatabase()) throw EVEVException(20236, "Database is locked");
  TDatabaseLockScope Locked(*this);
  RefreshHeader();
  return Header.TotalPageCount;
}

int64_t TVEVDiskPageManager::FileSizeFor(int32_t PageCount) const {
  return PageAreaOffset + int64_t{PageCount} * PageSize;
}

// The size follows from the page count, never from the size found: bytes that
// a killed grow or shrink left past the last page are taken over, not kept.
void TVEVDiskPageManager::ExtendFile(int32_t PageCount) {
  if (PageCount < 1) return;
  CheckNoFailedCommit();
  File.SetSize(FileSizeFor(Header.TotalPageCount + PageCount));
  // Counted in memory only: the caller writes the header.
  Header.TotalPageCount += PageCount;
  HeaderIsCurrent = false;
}

// The header goes first: a process killed before the truncation leaves pages
// past the count, which the next grow takes over; the other order would leave
// a header that counts pages the file no longer has.
void TVEVDiskPageManager::TruncateFile(int32_t PageCount) {
  if (PageCount < 1 || PageCount > Header.TotalPageCount) return;
  CheckNoFailedCommit();
  Header.TotalPageCount -= PageCount;
  WriteHeader();
  CrashPoint(CrashPointShrinkHeaderWritten);
  if (FreeSpace) FreeSpace->ForgetMapPagesFrom(Header.TotalPageCount);
  File.SetSize(FileSizeFor(Header.TotalPageCount));
}

// Under the database lock and from the header on disk: another process may
// have allocated the pages that this process's copy still counts as free.
void TVEVDiskPageManager::TruncateTrailingPages() {
  if (!RetryCall(LockRetryAttempts, LockRetrySleepMs, [this] { return LockDatabase(); }))
    throw EVEVException(20232, "Database is locked");
  TDatabaseLockScope Locked(*this);
  RefreshHeader();
  int32_t Trailing = Header.TotalPageCount - 1 - Header.LastUsedPageNo;
  if (Trailing > 0) TruncateFile(Trailing);
}

int64_t TVEVDiskPageManager::GetPagePosition(int32_t PageNo) const {
  // Any negative number would address the headers; -1 is the usual one.
  if (PageNo < 0) throw EVEVException(10471, "Invalid PageNo = %d", {PageNo});
  return PageAreaOffset + int64_t{PageNo} * PageSize;
}

void TVEVDiskPageManager::CheckPagePart(int32_t Count, int32_t Offset, int32_t ErrorCode) const {
  if (Offset < 0 || Count < 0 || int64_t{Offset} + Count > PageSize)
    throw EVEVException(ErrorCode, "Error - invalid page offset = %d, page size = %d",
                        {int64_t{Offset} + Count, PageSize});
}

void TVEVDiskPageManager::ReadPagePart(void* Buffer, int32_t PageNo, int32_t Count, int32_t Offset) {
  CheckPagePart(Count, Offset, 10476);
  File.ReadBuffer(Buffer, 10474, GetPagePosition(PageNo) + Offset, Count);
}

void TVEVDiskPageManager::WritePagePart(const void* Buffer, int32_t PageNo, int32_t Count, int32_t Offset) {
  CheckPagePart(Count, Offset, 10477);
  File.WriteBuffer(Buffer, 10475, GetPagePosition(PageNo) + Offset, Count);
}

int32_t TVEVDiskPageManager::ReadPageVersion(int32_t PageNo) {
  if (!MultiUser) return FreedPageVersion;
  try {
    uint8_t Bytes[4];
    int64_t Got = 0;
    if (!File.TryReadBuffer(Bytes, GetPagePosition(PageNo) + PageHeaderOffset::PageVersion, sizeof Bytes, &Got) ||
        Got != sizeof Bytes)
      return FreedPageVersion;
    return DecodeI32(Bytes);
  } catch (const EVEVException&) {
    return FreedPageVersion;
  }
}

void TVEVDiskPageManager::WritePageVersion(int32_t PageNo, int32_t Value) {
  CheckNoFailedCommit();
  uint8_t Bytes[4];
  EncodeI32(Bytes, Value);
  File.WriteBuffer(Bytes, 20198, GetPagePosition(PageNo) + PageHeaderOffset::PageVersion, sizeof Bytes);
}

bool TVEVDiskPageManager::LockPageByte(int32_t PageNo, int32_t Offset) {
  return File.LockByte(1, GetPagePosition(PageNo) + Offset);
}

bool TVEVDiskPageManager::UnlockPageByte(int32_t PageNo, int32_t Offset) {
  return File.UnlockByte(1, GetPagePosition(PageNo) + Offset);
}

bool TVEVDiskPageManager::IsPageByteLocked(int32_t PageNo, int32_t Offset) {
  return File.IsByteLocked(GetPagePosition(PageNo) + Offset);
}

bool TVEVDiskPageManager::IsPageRegionLocked(int32_t PageNo, int32_t Offset, int32_t Length) {
  return File.IsRegionLocked(Length, GetPagePosition(PageNo) + Offset);
}

bool TVEVDiskPageManager::IsCachedPageValid(int32_t Session, TVEVPage& Page) {
  if (!MultiUser) return true;
  TVEVDiskTablePagesCacheManager::TEpoch Current = PagesCache.GetCurrentEpoch(Session);
  TVEVPage::TSessionEpoch Stored = Page.GetSessionEpoch(Session);
  return Current.Valid && Stored.Set && Stored.Epoch == Current.Epoch;
}

void TVEVDiskPageManager::StoreSessionEpoch(int32_t Session, TVEVPage& Page) {
  if (!MultiUser) return;
  TVEVDiskTablePagesCacheManager::TEpoch Current = PagesCache.GetCurrentEpoch(Session);
  if (Current.Valid) Page.SetSessionEpoch(Session, Current.Epoch);
}

TVEVDatabaseFreeSpaceManager& TVEVDiskPageManager::FreeSpaceMap(const char* Operation) const {
  if (!FreeSpace) throw EVEVException(30376, "Cannot perform this operation (%s) on a closed file", {Operation});
  return *FreeSpace;
}

int32_t TVEVDiskPageManager::AllocatePage(TVEVPage& Page) {
  // Memory first: a failed allocation leaves the page free.
  Page.AllocateBuffer();
  try {
    return FreeSpaceMap("AllocatePage").AllocatePage(-1);
  } catch (...) {
    // The map may have the page marked used by now, and no session holds it.
    if (UncommittedPagesMarked) MarkMustStay = true;
    throw;
  }
}

void TVEVDiskPageManager::FreePage(int32_t PageNo) {
  WritePageVersion(PageNo, FreedPageVersion);
  FreeSpaceMap("FreePage").FreePage(PageNo);
}

void TVEVDiskPageManager::RemovePage(int32_t Session, int32_t PageNo) {
  FreeSpaceMap("RemovePage").CheckNotSystemPage(PageNo);
  TVEVPageManager::RemovePage(Session, PageNo);
}

TVEVPage* TVEVDiskPageManager::GetPage(int32_t Session, int32_t PageNo, bool Validate, uint16_t ExpectedType) {
  FreeSpaceMap("GetPage").CheckNotSystemPage(PageNo);
  return TVEVPageManager::GetPage(Session, PageNo, Validate, ExpectedType);
}

bool TVEVDiskPageManager::IsPageEncrypted(const TVEVPage& Page) const {
  return Header.IsEncrypted() && !FreeSpaceMap("WritePage").IsSystemPage(Page.PageNo);
}

bool TVEVDiskPageManager::ReadPage(TVEVPage& Page) {
  if (!Page.Buffer) Page.AllocateBuffer();
  int64_t Got = 0;
  // A page beyond the end of the file does not exist: a short read fails too.
  bool Ok = File.TryReadBuffer(Page.Buffer, GetPagePosition(Page.PageNo), PageSize, &Got) && Got == PageSize;
  Page.JustRead = true;
  if (!Ok) {
    Page.SetPageVersion(FreedPageVersion);
    return false;
  }
  if (IsPageEncrypted(Page)) {
    Page.Encryptable = !(Page.StoredPlain() && MayBeStoredPlain(Page.PageType()));
    if (Page.Encryptable) {
      bool Deciphered = DecryptBuffer(Page.CipherId(), Page.GetData(), PageDataSize, PasswordRecord.Password);
      if (!ToleratePageErrors && (!Deciphered || CalcCRC32(0, Page.GetData(), PageDataSize) != Page.DataCRC()))
        throw EVEVException(30446, "Decrypt page error. Check CRC failed. PageNo: %d", {Page.PageNo});
    }
  }
  return true;
}

void TVEVDiskPageManager::WritePage(TVEVPage& Page) {
  CheckNoFailedCommit();
  int64_t Next = int64_t{Page.PageVersion()} + 1;
  Page.SetPageVersion(Next >= PageVersionWrap || Next < 0 ? 0 : static_cast<int32_t>(Next));
  const uint8_t* Source = Page.Buffer;
  if (IsPageEncrypted(Page)) {
    bool Plain = !Page.Encryptable && MayBeStoredPlain(Page.PageType());
    Page.SetStoredPlain(Plain);
    if (!Plain) {
      Page.SetCipherId(PasswordRecord.CryptoAlgorithm);
      Page.SetDataCRC(CalcCRC32(0, Page.GetData(), PageDataSize));
      if (!WriteScratch.Data() || WriteScratch.Size() < PageSize) WriteScratch = TVEVMemBlock(PageSize);
      std::memcpy(WriteScratch.Data(), Page.Buffer, PageSize);
      if (!EncryptBuffer(Page.CipherId(), WriteScratch.Data() + PageHeaderSize, PageDataSize,
                         PasswordRecord.Password))
        throw EVEVException(10469, "Cannot encrypt page. PageNo: %d", {Page.PageNo});
      Source = WriteScratch.Data();
    }
  }
  File.WriteBuffer(Source, 10469, GetPagePosition(Page.PageNo), PageSize);
  if (CommitRunning && !FreeSpaceMap("WritePage").IsSystemPage(Page.PageNo)) CrashPoint(CrashPointCommitPageWritten);
}

bool TVEVDiskPageManager::HasNewerVersion(const TVEVPage& Page) {
  // Only another process writes behind this cache's back.
  if (!MultiUser) return false;
  // A freed page, or a version that cannot be read, keeps the cached content.
  int32_t OnDisk = ReadPageVersion(Page.PageNo);
  return OnDisk != FreedPageVersion && OnDisk != Page.PageVersion();
}

void TVEVDiskPageManager::CheckNoFailedCommit() const {
  if (CommitFailed)
    throw EVEVException(30495, "A commit of this database failed; close the database and repair the file");
}

bool TVEVDiskPageManager::HoldsUncommittedPages() const {
  return std::any_of(SessionPages.begin(), SessionPages.end(),
                     [](const auto& Pages) { return !Pages->AddedPages.empty(); });
}

void TVEVDiskPageManager::MarkUncommittedPages() {
  if (MultiUser || UncommittedPagesMarked || CommitRunning) return;
  CheckNoFailedCommit();
  RefreshHeader();
  // A mark that is there already stays until a repair.
  if (Header.FileState != FileStateConsistent) return;
  Header.FileState = FileStateWriting;
  try {
    WriteHeader();
  } catch (...) {
    ForgetFileCopies();
    throw;
  }
  UncommittedPagesMarked = true;
}

void TVEVDiskPageManager::Rollback(int32_t Session) {
  try {
    TVEVPageManager::Rollback(Session);
  } catch (...) {
    // Pages the session took may be marked used with no session holding them now.
    if (UncommittedPagesMarked) MarkMustStay = true;
    throw;
  }
  if (!UncommittedPagesMarked || MarkMustStay || CommitFailed || HoldsUncommittedPages()) return;
  // Every page taken is back in the free space map: the file is as its last commit left it.
  if (!RetryCall(LockRetryAttempts, LockRetrySleepMs, [this] { return LockDatabase(); }))
    throw EVEVException(20213, "Database is locked");
  TDatabaseLockScope Locked(*this);
  RefreshHeader();
  Header.FileState = FileStateConsistent;
  try {
    WriteHeader();
  } catch (...) {
    ForgetFileCopies();
    throw;
  }
  UncommittedPagesMarked = false;
}

void TVEVDiskPageManager::Commit(int32_t Session) {
  if (!HasSessionChanges(Session)) return;
  CheckNoFailedCommit();
  // Refuse before the header says "writing", so that a refused commit does
  // not leave the file in need of repair.
  CheckSessionPagesReleased(Session);
  if (!RetryCall(LockRetryAttempts, LockRetrySleepMs, [this] { return LockDatabase(); }))
    throw EVEVException(20213, "Database is locked");
  TDatabaseLockScope Locked(*this);
  RefreshHeader();
  // FileState 1 that this commit did not write: another commit failed or was
  // killed halfway, and only a repair may clear the mark.
  if (Header.FileState != FileStateConsistent && !UncommittedPagesMarked)
    throw EVEVException(30496, "Cannot commit: the database file needs repair (an earlier commit did not finish)");
  try {
    Header.FileState = FileStateWriting;
    WriteHeader();
    CrashPoint(CrashPointCommitStateWriting);
    CommitRunning = true;
    TVEVPageManager::Commit(Session);
    CommitRunning = false;
    CrashPoint(CrashPointCommitPagesWritten);
    Header.ChangeCounter = static_cast<int32_t>(static_cast<uint32_t>(Header.ChangeCounter) + 1);
    // Pages another session took and has not committed keep the mark.
    const bool KeepMark = UncommittedPagesMarked && (MarkMustStay || HoldsUncommittedPages());
    Header.FileState = KeepMark ? FileStateWriting : FileStateConsistent;
    WriteHeader();
    UncommittedPagesMarked = KeepMark;
  } catch (...) {
    // Whatever reached the file stays there, under FileState 1 (or a header
    // in an unknown state): nothing more may be written until a repair.
    CommitRunning = false;
    CommitFailed = true;
    ForgetFileCopies();
    throw;
  }
  CrashPoint(CrashPointCommitDone);
}

}  // namespace vev
