// The database checker: header records, page headers, free space maps, system files, internal file chains and index trees.
#include "engine/disk/database_checker.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "engine/base/byte_coding.h"
#include "engine/base/format.h"
#include "engine/base/vev_exception.h"
#include "engine/index/btree.h"
#include "engine/index/record_key_ref.h"
#include "engine/disk/disk_page_manager.h"
#include "engine/disk/free_space_manager.h"
#include "engine/disk/table_checker.h"

namespace vev {
namespace {

// A non-direct chain header with an algorithm code above this is reported as unknown.
constexpr uint8_t LastCompressionAlgorithm = 3;

// The internal-file page types form one range of codes. A used page of any of them must be reached
// by a chain walk, or it is reported as belonging to no internal file.
bool IsInternalFileType(uint16_t Type) { return Type >= ptFileSystemDirectory && Type <= ptTableMostUpdated; }

// The key layout of a record index is kept in its table's metadata, not in
// its pages: without it a tree is checked for its structure (levels, links,
// counts), every key counting as equal to every other.
class TStructureKeyRef : public TVEVBTreeKeyRef {
 public:
  explicit TStructureKeyRef(int32_t Size) : Size(Size) {}
  int32_t KeySize() const override { return Size; }
  int32_t DataSize() const override { return RecordIDSize; }
  // Every comparison answers 0, so all keys tie. Order checks then pass trivially, and only
  // levels, links and counts can fail.
  int32_t CompareKeys(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*) override { return 0; }
  int32_t CompareData(const uint8_t*, const uint8_t*) const override { return 0; }

 private:
  int32_t Size;
};

}  // namespace

TVEVDatabaseReadLock::TVEVDatabaseReadLock(TVEVDiskPageManager& Manager) : Manager(Manager) {
  // Waits for the database lock using the shared retry count and sleep. If every attempt fails,
  // 20230 is raised and nothing is held.
  if (!RetryCall(LockRetryAttempts, LockRetrySleepMs, [&Manager] { return Manager.LockDatabase(); }))
    throw EVEVException(20230, "Database is locked");
}

TVEVDatabaseReadLock::~TVEVDatabaseReadLock() {
  // An unlock error is swallowed here, because a destructor that throws while unwinding would end
  // the process.
  try {
    Manager.UnlockDatabase();
  } catch (const EVEVException&) {
  }
}

TVEVDatabaseChecker::TVEVDatabaseChecker(TVEVDiskPageManager& Manager, TVEVCheckDepth Depth)
    : Manager(Manager), Depth(Depth) {}

TVEVDatabaseChecker::~TVEVDatabaseChecker() = default;

void TVEVDatabaseChecker::Violation(int32_t PageNo, std::string Text) {
  // Violations are kept in the order they are found. Page number -1 marks a violation of the file
  // as a whole.
  Report.Violations.push_back({PageNo, std::move(Text)});
}

// The order is needed. The header checks see the header's page count; the maps then fill Claims
// before CheckPages reads it. The chain walks in CheckDirectory claim pages before CheckIndexTrees
// and CheckUnclaimedPages look at claims. CheckIndexTrees fills the InTree list that UnclaimedText
// uses.
TVEVDatabaseReport TVEVDatabaseChecker::Run() {
  // The lock is held for the whole run and released when Run returns or throws.
  TVEVDatabaseReadLock Lock(Manager);
  Manager.ReadHeader();
  // Clearing the report lets one checker run more than once.
  Report = TVEVDatabaseReport();
  Total = Manager.Header.TotalPageCount;
  PagesPerPFS = Manager.FreeSpaceManager()->PagesPerPFS();
  CheckHeaderRecords();
  // Only the pages the file really has are examined: a damaged count must not
  // make the checker read or allocate beyond the file.
  int64_t Present = (Manager.DatabaseFile().GetSize() - Manager.PageAreaOffset) / Manager.PageSize;
  // Integer division drops a partial last page. For example, a header claiming 20 pages on a file
  // holding 10.5 page areas gives Present 10 and Total 10. A file shorter than the page area
  // offset gives 0.
  Total = static_cast<int32_t>(std::clamp<int64_t>(Present, 0, Total));
  Claims.Reset(Total);
  IncompleteTables.clear();
  ReadNextObjectID();
  LoadFreeSpaceMaps();
  CheckPages();
  CheckExtentMaps();
  CheckLastUsedPage();
  CheckDirectory();
  CheckIndexTrees();
  CheckUnclaimedPages();
  return std::move(Report);
}

void TVEVDatabaseChecker::CheckHeaderRecords() {
  const TVEVDatabaseHeader& Header = Manager.Header;
  if (Header.HeaderSize != TVEVDatabaseHeader::Size)
    Violation(-1, FormatText("HeaderSize is %d, expected %d", {Header.HeaderSize, TVEVDatabaseHeader::Size}));
  if (Header.FormatVersion < OldestConsistentFormatVersion)
    Violation(-1, FormatText("FormatVersion %s is older than 2.99: the database needs repair",
                             {std::to_string(Header.FormatVersion)}));
  if (Header.FileState != FileStateConsistent)
    Violation(-1, FormatText("FileState is %d: a commit did not finish, the database needs repair", {Header.FileState}));
  const TVEVEncryptionHeader& Encryption = Manager.EncryptionHeader;
  if (Header.IsEncrypted() && Encryption.CipherId >= CryptoAlgorithmCount)
    Violation(-1, FormatText("CipherId %d is not a known cipher", {Encryption.CipherId}));
  // An unencrypted file must have a zero cipher id, a zero check CRC and an all-zero check block.
  bool BlockEmpty = std::all_of(Encryption.PasswordCheckBlock.begin(), Encryption.PasswordCheckBlock.end(),
                                [](uint8_t B) { return B == 0; });
  if (!Header.IsEncrypted() && (Encryption.CipherId != 0 || Encryption.PasswordCheckCRC != 0 || !BlockEmpty))
    Violation(-1, "the file is not encrypted but has a password check block");
  if (Manager.LockAreaHeader.RecordSize != TVEVLockAreaHeader::Size)
    Violation(-1, FormatText("LockAreaHeader size is %d, expected %d",
                             {Manager.LockAreaHeader.RecordSize, TVEVLockAreaHeader::Size}));
  // Total is still the header's page count here, since the clamp comes after this call. With 100
  // pages of size S after the page area offset A, the file needs A + 100·S bytes. A longer file is
  // accepted and a shorter one is reported.
  int64_t Expected = Manager.PageAreaOffset + int64_t{Total} * Manager.PageSize;
  int64_t Actual = Manager.DatabaseFile().GetSize();
  // Bytes past the last page are left by a grow or shrink that a killed
  // process did not finish; the next grow sets the size from the page count.
  if (Actual < Expected)
    Violation(-1, FormatText("the file has %d bytes, its header and %d pages take %d", {Actual, Total, Expected}));
}

void TVEVDatabaseChecker::ReadNextObjectID() {
  uint8_t Bytes[NextObjectIDSize] = {};
  // The zeroed array is filled from the start of the lock area, and its first four bytes are
  // decoded as the next object id.
  Manager.DatabaseFile().ReadBuffer(Bytes, 30400, Manager.LockAreaOffset, sizeof Bytes);
  Report.NextObjectID = DecodeI32(Bytes);
  if (Report.NextObjectID < 0)
    Violation(-1, FormatText("NextObjectID is negative (%d)", {Report.NextObjectID}));
}

// Reads only the header bytes, so examining a page's type and links does not decipher it or check
// its data CRC. A read error becomes a violation and false.
bool TVEVDatabaseChecker::ReadPageHeader(int32_t PageNo, uint8_t* Header) {
  try {
    Manager.ReadPagePart(Header, PageNo, PageHeaderSize, 0);
    return true;
  } catch (const EVEVException& E) {
    Violation(PageNo, std::string("cannot be read: ") + E.what());
    return false;
  }
}

bool TVEVDatabaseChecker::ReadPage(int32_t PageNo, TVEVPage& Page) {
  try {
    // Both a false answer and an exception are turned into one violation; callers only skip the
    // page.
    if (Manager.ReadPage(Page)) return true;
    Violation(PageNo, "cannot be read");
  } catch (const EVEVException& E) {
    Violation(PageNo, E.what());
  }
  return false;
}

uint16_t TVEVDatabaseChecker::ExpectedSystemType(int32_t PageNo) const {
  // The first page of each PFS interval holds the PFS; every other system position holds an EAM.
  // With 8000 pages per PFS, pages 0 and 8000 are PFS pages.
  return PageNo % PagesPerPFS == 0 ? ptPFS : ptEAM;
}

// Page k of an interval is bit k%8 of byte k/8, so k=10 is bit 2 of byte 1. A map that cannot be
// read, or that has another type, leaves its interval unmarked, and those pages count as free. A
// bit set beyond Total is reported once per map page.
void TVEVDatabaseChecker::LoadFreeSpaceMaps() {
  for (int64_t MapPageNo = 0; MapPageNo < Total; MapPageNo += PagesPerPFS) {
    TVEVPage Map(&Manager, static_cast<int32_t>(MapPageNo), SystemSessionID);
    if (!ReadPage(Map.PageNo, Map)) continue;
    if (Map.PageType() != ptPFS) continue;  // reported with the page headers
    const uint8_t* Data = Map.GetData();
    bool ReportedBeyond = false;
    for (int64_t k = 0; k < PagesPerPFS; ++k) {
      bool Bit = (Data[k / 8] >> (k % 8)) & 1;
      int64_t PageNo = MapPageNo + k;
      if (PageNo < Total) {
        Claims.SetUsed(static_cast<int32_t>(PageNo), Bit);
      } else if (Bit && !ReportedBeyond) {
        Violation(Map.PageNo, FormatText("marks page %d used beyond TotalPageCount %d", {PageNo, Total}));
        ReportedBeyond = true;
      }
    }
  }
}

void TVEVDatabaseChecker::CheckPages() {
  const TVEVDatabaseFreeSpaceManager& FreeSpace = *Manager.FreeSpaceManager();
  for (int32_t PageNo = 0; PageNo < Total; ++PageNo) {
    bool System = FreeSpace.IsSystemPage(PageNo);
    // A system page that is not marked used is reported, then treated as used so its header is
    // still checked.
    if (System && !Claims.IsUsed(PageNo)) {
      Violation(PageNo, "free space map page is not marked used");
      Claims.SetUsed(PageNo, true);
    }
    if (!Claims.IsUsed(PageNo)) {
      ++Report.FreePages;
      continue;
    }
    uint8_t Header[PageHeaderSize];
    if (!ReadPageHeader(PageNo, Header)) continue;
    if (std::memcmp(Header, PageSignature, 4) != 0) {
      Violation(PageNo, "is marked used but has no page signature");
      continue;
    }
    uint16_t Type = DecodeU16(Header + PageHeaderOffset::PageType);
    if (Type > LastPageType) {
      Violation(PageNo, FormatText("has the unknown page type %d", {Type}));
      continue;
    }
    // Only pages that pass the signature and type tests get a recorded type and ObjectID. The
    // others keep AnyPageType, which UnclaimedText skips.
    Claims.SetHeader(PageNo, Type, DecodeI32(Header + PageHeaderOffset::ObjectID));
    ++Report.PageTypeCounts[Type];
    if (System && Type != ExpectedSystemType(PageNo))
      Violation(PageNo, FormatText("is a free space map position but has type '%s'", {PageTypeName(Type)}));
    if (!System && (Type == ptPFS || Type == ptEAM))
      Violation(PageNo, FormatText("has type '%s' outside the free space map positions", {PageTypeName(Type)}));
    // The plain-page marker only means something in an encrypted file, and only the types
    // MayBeStoredPlain accepts may carry it.
    if (Manager.IsEncrypted() && Header[PageHeaderOffset::StoredPlain] != 0 && !MayBeStoredPlain(Type))
      Violation(PageNo, FormatText("carries the plain-page marker but is a '%s'", {PageTypeName(Type)}));
    if (DecodeI32(Header + PageHeaderOffset::PageVersion) == FreedPageVersion)
      Violation(PageNo, "is marked used but carries the version of a freed page");
    // Reading the whole page deciphers it and checks its data CRC.
    TVEVPage Page(&Manager, PageNo, SystemSessionID);
    // System pages are read whole only by LoadFreeSpaceMaps and CheckExtentMaps.
    if (!System) ReadPage(PageNo, Page);
  }
}

// An EAM page holds two bits per extent, four extents per byte, and the bit of value 2 marks the
// extent full. Extent x=5 uses bits 2–3 of byte 1. In a full extent every page must be used; only
// the first free page found is reported.
void TVEVDatabaseChecker::CheckExtentMaps() {
  const TVEVDatabaseFreeSpaceManager& FreeSpace = *Manager.FreeSpaceManager();
  int64_t Extent = FreeSpace.ExtentSize();
  // EAM pages follow one another until their combined coverage reaches Total.
  for (int64_t Index = 0; Index * FreeSpace.PagesPerEAM() < Total; ++Index) {
    int64_t MapPageNo = FreeSpace.EAMPageNo(Index);
    if (MapPageNo >= Total) {
      Violation(-1, FormatText("EAM page %d lies beyond TotalPageCount %d", {MapPageNo, Total}));
      continue;
    }
    TVEVPage Map(&Manager, static_cast<int32_t>(MapPageNo), SystemSessionID);
    if (!ReadPage(Map.PageNo, Map) || Map.PageType() != ptEAM) continue;
    for (int64_t x = 0; x < FreeSpace.ExtentsPerEAM(); ++x) {
      int64_t First = (Index * FreeSpace.ExtentsPerEAM() + x) * Extent;
      if (First >= Total) break;
      bool Full = (Map.GetData()[x / 4] >> (2 * (x % 4))) & 2;
      if (!Full) continue;
      for (int64_t PageNo = First; PageNo < std::min<int64_t>(First + Extent, Total); ++PageNo) {
        if (Claims.IsUsed(static_cast<int32_t>(PageNo))) continue;
        Violation(Map.PageNo, FormatText("marks extent %d full but page %d is free", {First / Extent, PageNo}));
        break;
      }
    }
  }
}

void TVEVDatabaseChecker::CheckLastUsedPage() {
  int32_t Last = -1;
  // Searches down from the highest page for the last used page that is not a system page. The
  // result is -1 when no such page exists, and it must equal the header's LastUsedPageNo.
  for (int32_t PageNo = Total - 1; PageNo >= 0 && Last == -1; --PageNo)
    if (Claims.IsUsed(PageNo) && !Manager.FreeSpaceManager()->IsSystemPage(PageNo)) Last = PageNo;
  if (Last != Manager.Header.LastUsedPageNo)
    Violation(-1, FormatText("LastUsedPageNo is %d but the last used page is %d", {Manager.Header.LastUsedPageNo, Last}));
}

// A direct file must carry neither an uncompressed size nor an algorithm. An uncompressed
// non-direct file must have equal stored and uncompressed sizes.
void TVEVDatabaseChecker::CheckChainHeader(int32_t Start, const TVEVInternalFileHeader& Header, bool Direct,
                                           const std::string& Owner) {
  if (Header.HeaderLength != TVEVInternalFileHeader::Size)
    Violation(Start, FormatText("%s header length is %d, expected 10", {Owner, Header.HeaderLength}));
  if (Header.StoredSize < 0) Violation(Start, FormatText("%s has the negative size %d", {Owner, Header.StoredSize}));
  if (Direct) {
    if (Header.UncompressedSize != 0 || Header.CompressionAlgorithm != 0)
      Violation(Start, FormatText("%s is a direct file but has a compressed size or algorithm", {Owner}));
    return;
  }
  if (Header.CompressionAlgorithm > LastCompressionAlgorithm)
    Violation(Start, FormatText("%s has the unknown compression algorithm %d", {Owner, Header.CompressionAlgorithm}));
  if (Header.CompressionAlgorithm == 0 && Header.UncompressedSize != Header.StoredSize)
    Violation(Start, FormatText("%s is uncompressed but its sizes differ (%d stored, %d uncompressed)",
                                {Owner, Header.StoredSize, Header.UncompressedSize}));
}

// Each page is claimed for Owner, and a page that cannot be claimed or whose header cannot be read
// ends the walk. The stored size gives the page count expected; a chain longer than that stops at
// the page where it exceeds it. Complete is true only when the walk, including the header check,
// added no violation.
TVEVDatabaseChecker::TChain TVEVDatabaseChecker::WalkChain(int32_t Start, uint16_t Type, bool Direct,
                                                           const std::string& Owner) {
  TChain Chain;
  size_t ViolationsBefore = Report.Violations.size();
  if (!Claims.Claim(Start, Type, Owner)) return Chain;
  TVEVPage First(&Manager, Start, SystemSessionID);
  if (!ReadPage(Start, First)) return Chain;
  Chain.Header = TVEVInternalFileHeader::Decode(First.GetData());
  CheckChainHeader(Start, Chain.Header, Direct, Owner);
  int64_t Expected = InternalFilePagesFor(Chain.Header.StoredSize, Manager.PageDataSize);
  Chain.Pages.push_back(Start);
  int32_t Next = First.NextPageNo();
  // After the first page, only the page headers are read to follow the links.
  while (Next != -1) {
    if (static_cast<int64_t>(Chain.Pages.size()) >= Expected) {
      Violation(Chain.Pages.back(), FormatText("%s chain is longer than its size of %d bytes needs",
                                               {Owner, Chain.Header.StoredSize}));
      break;
    }
    uint8_t Header[PageHeaderSize];
    if (!Claims.Claim(Next, Type, Owner) || !ReadPageHeader(Next, Header)) break;
    Chain.Pages.push_back(Next);
    Next = DecodeI32(Header + PageHeaderOffset::NextPageNo);
  }
  // A one-page direct file offers the whole page, whatever size it was made with.
  bool OnePageDirect = Direct && Chain.Pages.size() == 1;
  // Direct files such as the sessions and lock files may be shorter than their stored size
  // suggests if they have a single page.
  if (static_cast<int64_t>(Chain.Pages.size()) < Expected && !OnePageDirect)
    Violation(Chain.Pages.back(), FormatText("%s chain ends after %d pages, its size of %d bytes needs %d",
                                             {Owner, static_cast<int64_t>(Chain.Pages.size()),
                                              Chain.Header.StoredSize, Expected}));
  Chain.Complete = Report.Violations.size() == ViolationsBefore;
  return Chain;
}

TVEVInternalDBTransactedAccessFile::TContent TVEVDatabaseChecker::ReadContent(const TChain& Chain) {
  // An incomplete chain yields empty content. The first page's data starts after the 10-byte
  // internal-file header and later pages from their start, so with data size D the first page
  // gives D−10 bytes. Any read failure also yields empty content.
  TVEVInternalDBTransactedAccessFile::TContent Content(Chain.Complete ? Chain.Header.StoredSize : 0);
  int32_t Done = 0;
  int32_t Offset = TVEVInternalFileHeader::Size;
  for (size_t i = 0; i < Chain.Pages.size() && Done < Content.Size; ++i) {
    TVEVPage Page(&Manager, Chain.Pages[i], SystemSessionID);
    if (!ReadPage(Page.PageNo, Page)) return TVEVInternalDBTransactedAccessFile::TContent(0);
    int32_t Piece = std::min(Manager.PageDataSize - Offset, Content.Size - Done);
    std::memcpy(Content.Data() + Done, Page.GetData() + Offset, static_cast<size_t>(Piece));
    Done += Piece;
    Offset = 0;
  }
  return Content;
}

void TVEVDatabaseChecker::CheckDirectory() {
  // The directory sits at a fixed page number, so a file too short to contain it cannot be checked
  // further.
  if (Total <= SystemDirectoryPageNo) {
    Violation(-1, "the file has no system directory (page 2)");
    return;
  }
  TChain Chain = WalkChain(SystemDirectoryPageNo, ptFileSystemDirectory, false, "system directory");
  // Entries are decoded only from a complete chain; otherwise the directory's violations stand
  // alone.
  if (!Chain.Complete) return;
  if (Chain.Header.CompressionAlgorithm != 0 || Chain.Header.StoredSize % TVEVSystemDirectoryEntry::Size != 0)
    Violation(SystemDirectoryPageNo, "the system directory is not an array of 5-byte entries");
  Report.Directory = TVEVSystemDirectory::DecodeEntries(ReadContent(Chain).View());
  int32_t SessionsStart = -1;
  int32_t TablesStart = -1;
  for (const TVEVSystemDirectoryEntry& Entry : Report.Directory) {
    // An unknown kind binds to TablesStart but is only reported, never stored. Each known kind may
    // appear once; a second entry is reported and its start ignored.
    int32_t& Start = Entry.Kind == sfActiveSessions ? SessionsStart : TablesStart;
    if (Entry.Kind != sfActiveSessions && Entry.Kind != sfTableList)
      Violation(SystemDirectoryPageNo, FormatText("the system directory has an entry of unknown kind %d", {Entry.Kind}));
    else if (Start != -1)
      Violation(SystemDirectoryPageNo, FormatText("the system directory has two entries of kind %d", {Entry.Kind}));
    else
      Start = Entry.StartPageNo;
  }
  if (SessionsStart == -1) Violation(SystemDirectoryPageNo, "the system directory names no sessions file");
  else CheckSessionsFile(SessionsStart);
  if (TablesStart == -1) Violation(SystemDirectoryPageNo, "the system directory names no table list");
  else CheckCatalog(TablesStart);
}

void TVEVDatabaseChecker::CheckSessionsFile(int32_t Start) {
  TChain Chain = WalkChain(Start, ptActiveSessionList, true, "sessions file");
  if (Chain.Pages.empty()) return;
  // A direct file's capacity is its pages' data minus the 10-byte header. One page of data size D
  // holds D−10 slots, and the stored size is clamped to that range.
  int64_t Capacity = static_cast<int64_t>(Chain.Pages.size()) * Manager.PageDataSize - TVEVInternalFileHeader::Size;
  Report.MaxConnections = static_cast<int32_t>(std::clamp<int64_t>(Chain.Header.StoredSize, 0, Capacity));
  if (Report.MaxConnections < 1) Violation(Start, "the sessions file has no connection slot");
}

void TVEVDatabaseChecker::CheckCatalog(int32_t Start) {
  TChain Chain = WalkChain(Start, ptTableList, false, "table list");
  if (!Chain.Complete) return;
  if (Chain.Header.CompressionAlgorithm != 0 || Chain.Header.StoredSize % TVEVTableListEntry::Size != 0)
    Violation(Start, "the table list is not an array of 272-byte entries");
  Report.Tables = TVEVTableListFile::DecodeEntries(ReadContent(Chain).View());
  // Each name is compared with every earlier one, so a name that appears three times is reported
  // twice. IDs are checked by set insertion.
  std::set<int32_t> IDs;
  for (size_t i = 0; i < Report.Tables.size(); ++i) {
    const TVEVTableListEntry& Entry = Report.Tables[i];
    for (size_t j = 0; j < i; ++j)
      if (SameTableName(Report.Tables[j].Name, Entry.Name))
        Violation(Start, FormatText("the table list names table '%s' twice", {Entry.Name}));
    if (!IDs.insert(Entry.TableID).second)
      Violation(Start, FormatText("the table list gives TableID %d to two tables", {Entry.TableID}));
    CheckTableEntry(Entry);
  }
}

void TVEVDatabaseChecker::CheckTableEntry(const TVEVTableListEntry& Entry) {
  std::string Table = "table '" + Entry.Name + "'";
  if (Entry.Name.empty()) Violation(-1, "the table list has a table without a name");
  // A TableID must lie in 1..NextObjectID to have been issued.
  if (Entry.TableID <= 0 || Entry.TableID > Report.NextObjectID)
    Violation(-1, FormatText("%s has TableID %d, not an issued object id (NextObjectID %d)",
                             {Table, Entry.TableID, Report.NextObjectID}));
  WalkChain(Entry.MetadataStartPageNo, ptTableMetaData, false, Table + " metadata file");
  WalkChain(Entry.CountersStartPageNo, ptTableMostUpdated, false, Table + " counters file");
  WalkChain(Entry.LockFileStartPageNo, ptTableLocks, true, Table + " lock file");
  // At table depth, a table whose check could not finish is remembered, so pages it would have
  // claimed are not blamed in CheckUnclaimedPages.
  if (Depth == TVEVCheckDepth::Tables && !TVEVTableChecker(Manager, Claims, Entry).Run())
    IncompleteTables.push_back(Entry.TableID);
}

void TVEVDatabaseChecker::CheckIndexTrees() {
  // InTree marks every page reached from any root. An index page left unmarked belongs to no tree.
  InTree.assign(static_cast<size_t>(Total), false);
  for (int32_t PageNo = 0; PageNo < Total; ++PageNo) {
    if (!Claims.IsUsed(PageNo) || Claims.Type(PageNo) != ptTableIndex) continue;
    TVEVPage Page(&Manager, PageNo, SystemSessionID);
    try {
      if (!Manager.ReadPage(Page)) continue;  // reported with the pages
    } catch (const EVEVException&) {
      continue;
    }
    const uint8_t* Data = Page.GetData();
    // Only roots start a walk; inner and leaf pages are reached through them.
    if (Data[BTreeHeaderOffset::IsRoot] == 0) continue;
    // Page-index trees are the only ones with 4-byte keys (page numbers): a
    // record key spends a null marker on each column, and no column type is
    // narrower than a byte, so only two one-byte columns would also make 4.
    int32_t KeySize = DecodeU16(Data + BTreeHeaderOffset::KeySize);
    std::unique_ptr<TVEVBTreeKeyRef> KeyRef;
    if (KeySize == 4)
      KeyRef = std::make_unique<TVEVPageKeyRef>();
    else
      KeyRef = std::make_unique<TStructureKeyRef>(KeySize);
    TVEVBTree Tree(Manager, *KeyRef, SystemSessionID, PageNo);
    try {
      Tree.ForEachPage([&](TVEVBTreePage& TreePage, int32_t) {
        int32_t Member = TreePage.GetPageNo();
        if (Member >= 0 && Member < Total) InTree[static_cast<size_t>(Member)] = true;
      });
      // A table's trees were checked with their key layouts already.
      if (!Claims.IsClaimed(PageNo)) Tree.CheckIntegrity();
    } catch (const EVEVException& E) {
      Violation(PageNo, std::string("index tree: ") + E.what());
    }
  }
}

void TVEVDatabaseChecker::CheckUnclaimedPages() {
  const TVEVDatabaseFreeSpaceManager& FreeSpace = *Manager.FreeSpaceManager();
  for (int32_t PageNo = 0; PageNo < Total; ++PageNo) {
    // Only used pages that no walk claimed and that are not system pages can be unclaimed.
    if (!Claims.IsUsed(PageNo) || Claims.IsClaimed(PageNo) || FreeSpace.IsSystemPage(PageNo)) continue;
    std::string Text = UnclaimedText(PageNo);
    if (!Text.empty()) Violation(PageNo, std::move(Text));
  }
}

std::string TVEVDatabaseChecker::UnclaimedText(int32_t PageNo) const {
  const uint16_t Type = Claims.Type(PageNo);
  // Without a readable header the page was reported already.
  if (Type == AnyPageType) return {};
  const std::string Is = "is a '" + PageTypeName(Type) + "'";
  if (IsInternalFileType(Type)) return Is + " that belongs to no internal file";
  if (Type == ptTableIndex && !InTree[static_cast<size_t>(PageNo)]) return Is + " that belongs to no index tree";
  // At FileStructures depth the table checker never ran, so table pages are never claimed and
  // cannot be blamed.
  if (Depth == TVEVCheckDepth::FileStructures) return {};
  // A record page carries its table's ObjectID, so only that table's incomplete check excuses it.
  // Index and BLOB pages cannot be tied to one table, so any incomplete table excuses them.
  const bool TableUnknown =
      Type == ptTableRecord ? std::find(IncompleteTables.begin(), IncompleteTables.end(), Claims.ObjectID(PageNo)) !=
                                  IncompleteTables.end()
                            : !IncompleteTables.empty();
  if (TableUnknown) return {};
  if (Type == ptTableRecord)
    return Is + FormatText(" of no table (its ObjectID is %d)", {Claims.ObjectID(PageNo)});
  if (Type == ptTableIndex) return Is + " of an index tree that no table uses";
  if (Type == ptTableBlob) return Is + " that no BLOB value of a table uses";
  return Is + " that no structure uses";
}

}  // namespace vev
