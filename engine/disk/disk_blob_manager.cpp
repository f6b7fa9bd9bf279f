// The BLOB storage of a disk table: store, load and delete values, the cache attached to record buffers, and the checks.
#include "engine/disk/disk_blob_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/base/byte_coding.h"
#include "engine/base/vev_exception.h"
#include "engine/disk/large_blob.h"
#include "engine/disk/small_blob_page.h"
#include "engine/index/btree_page.h"
#include "engine/table/base_session.h"
#include "engine/table/field_manager.h"
#include "engine/table/record_layout.h"
#include "engine/table/record_manager.h"

namespace vev {
namespace {

// Short reads and writes of the work streams.
constexpr int32_t BlobStreamErrorCode = 20531;

}  // namespace

TVEVDiskBlobManager::TVEVDiskBlobManager(TVEVPageManager& PageManager, TVEVBaseFieldManager& FieldManager,
                                         TVEVBaseRecordManager& RecordManager)
    : BlobPageIndex(PageManager), PageManager(PageManager), FieldManager(FieldManager), RecordManager(RecordManager) {}

TVEVDiskBlobManager::~TVEVDiskBlobManager() {
  // Leftover entries are only reported on stderr; the map's owning pointers free them regardless.
  if (!Cache.empty())
    std::fprintf(stderr, "Blob cache not released: %zu entries freed with the BLOB manager\n", Cache.size());
}

void TVEVDiskBlobManager::CheckCacheReleased() const {
  // The throwing counterpart of the destructor's report: 20150 while any entry is still attached.
  if (!Cache.empty()) throw EVEVException(20150, "Blob cache not released");
}

// Fields and cache entries.

const TVEVFieldDef& TVEVDiskBlobManager::BlobField(int32_t FieldNo) const {
  const TVEVFieldDefs& Fields = FieldManager.FieldDefs;
  // Every field access through FieldBytes goes through this check, so a wrong number or a non-BLOB
  // field throws 20530 before any record byte is touched.
  if (FieldNo < 0 || FieldNo >= Fields.Count() || !IsBlobBaseType(Fields.Item(FieldNo).BaseDataType))
    throw EVEVException(20530, "Field #%d is not a BLOB field", {FieldNo});
  return Fields.Item(FieldNo);
}

uint8_t* TVEVDiskBlobManager::FieldBytes(uint8_t* Record, int32_t FieldNo) const {
  return Record + BlobField(FieldNo).MemoryOffset;
}

TVEVDiskBlobManager::TCacheEntry* TVEVDiskBlobManager::FindEntry(uint8_t* Record, int32_t FieldNo) {
  // The record's field bytes carry a cache handle; 0 means no entry, and a handle that is no
  // longer in the map also gives nullptr.
  uint32_t Handle = ReadBlobCacheHandle(FieldBytes(Record, FieldNo));
  if (Handle == 0) return nullptr;
  auto Found = Cache.find(Handle);
  return Found == Cache.end() ? nullptr : Found->second.get();
}

TVEVDiskBlobManager::TCacheEntry& TVEVDiskBlobManager::AttachEntry(uint8_t* Record, int32_t FieldNo) {
  // Any earlier entry of the field is dropped first, so a field never has more than one entry.
  ReleaseEntry(Record, FieldNo);
  // Handles skip 0, which means no entry, and every handle still in use, so a wrap of the 32-bit
  // counter cannot hand out a live one.
  do {
    ++LastHandle;
  } while (LastHandle == 0 || Cache.contains(LastHandle));
  auto& Entry = Cache[LastHandle];
  Entry = std::make_unique<TCacheEntry>();
  WriteBlobCacheHandle(FieldBytes(Record, FieldNo), LastHandle);
  return *Entry;
}

void TVEVDiskBlobManager::ReleaseEntry(uint8_t* Record, int32_t FieldNo) {
  uint8_t* Field = FieldBytes(Record, FieldNo);
  // Erasing handle 0 or an unknown handle does nothing, so a field without an entry can be
  // released too.
  Cache.erase(ReadBlobCacheHandle(Field));
  WriteBlobCacheHandle(Field, 0);
}

TVEVDiskBlobManager::TCacheEntry* TVEVDiskBlobManager::LoadEntry(TVEVBaseSession& Session, uint8_t* Record,
                                                                 int32_t FieldNo, int32_t NoValueCode) {
  if (IsFieldNull(Record, FieldNo)) return nullptr;
  // A cached entry is returned as it is, so a value that has been set but not yet stored is what
  // readers see.
  if (TCacheEntry* Entry = FindEntry(Record, FieldNo)) return Entry;
  TVEVBlobReference Reference = ReadBlobReference(FieldBytes(Record, FieldNo));
  // NoValueCode lets each caller report its own code: 20162 from ReadBlobToStream, 20291 from
  // GetBlobData.
  if (!Reference.PointsToValue()) throw EVEVException(NoValueCode, "Cannot read BLOB field value");
  TCacheEntry& Entry = AttachEntry(Record, FieldNo);
  try {
    ReadBlob(Session.SessionID, Reference, Entry.Value);
  } catch (...) {
    // A value that could not be read is not left half loaded.
    ReleaseEntry(Record, FieldNo);
    throw;
  }
  return &Entry;
}

// Table operations.

void TVEVDiskBlobManager::StoreBlob(int32_t Session, uint8_t* Record, int32_t FieldNo) {
  TCacheEntry* Entry = FindEntry(Record, FieldNo);
  // Only a modified entry is written; an unmodified one stays attached.
  if (!Entry || !Entry->Modified) return;
  uint8_t* Field = FieldBytes(Record, FieldNo);
  TVEVBlobReference Reference = ReadBlobReference(Field);
  // The record buffer changes only once everything is written: after a
  // failure the caller rolls the session back and the buffer still holds the
  // old reference and the new value.
  if (Reference.PointsToValue()) DeleteBlob(Session, Reference);
  // Example: a value with an UncompressedSize of 0 writes no pages, so the field gets the empty
  // reference and is marked null.
  bool Empty = Entry->Value.UncompressedSize <= 0;
  if (!Empty) Reference = WriteBlob(Session, Entry->Value);
  WriteBlobReference(Field, Empty ? TVEVBlobReference{} : Reference);
  SetFieldNull(Record, FieldNo, Empty);
  Entry->Modified = false;
  // The entry is dropped after storing, so the next read loads the value from its new place.
  ReleaseEntry(Record, FieldNo);
}

void TVEVDiskBlobManager::StoreRecordBlobs(TVEVBaseSession& Session, uint8_t* Record) {
  const TVEVFieldDefs& Fields = FieldManager.FieldDefs;
  for (int32_t i = 0; i < Fields.Count(); ++i)
    if (IsBlobBaseType(Fields.Item(i).BaseDataType)) StoreBlob(Session.SessionID, Record, i);
}

void TVEVDiskBlobManager::DeleteRecordBlobs(TVEVBaseSession& Session, uint8_t* Record) {
  const TVEVFieldDefs& Fields = FieldManager.FieldDefs;
  for (int32_t i = 0; i < Fields.Count(); ++i) {
    // Null fields are skipped, so their cached entries are left untouched.
    if (!IsBlobBaseType(Fields.Item(i).BaseDataType) || IsFieldNull(Record, i)) continue;
    uint8_t* Field = FieldBytes(Record, i);
    TVEVBlobReference Reference = ReadBlobReference(Field);
    if (Reference.PointsToValue()) DeleteBlob(Session.SessionID, Reference);
    // DeleteBlob has cleared Reference, so writing it back leaves the field holding the empty
    // reference.
    WriteBlobReference(Field, Reference);
    // Clearing Modified keeps a later StoreBlob from writing the cached value again; the entry
    // itself stays attached.
    if (TCacheEntry* Entry = FindEntry(Record, i)) Entry->Modified = false;
  }
}

void TVEVDiskBlobManager::ReadBlobToStream(TVEVBaseSession& Session, uint8_t* Record, int32_t FieldNo,
                                           TVEVStream& Stream, TVEVCompressedStreamHeader& Header) {
  // The header is zeroed first, so a null field yields an empty header and no bytes.
  Header.BlockCount = 0;
  Header.UncompressedSize = 0;
  TCacheEntry* Entry = LoadEntry(Session, Record, FieldNo, 20162);
  if (!Entry) return;
  const TVEVBlobValue& Value = Entry->Value;
  // The stored bytes are written as they are, compressed or not; Header carries their block count
  // and uncompressed size.
  if (Value.StoredSize > 0) WriteStreamBuffer(Value.Bytes.Data(), Value.StoredSize, Stream, BlobStreamErrorCode);
  Header.BlockCount = Value.BlockCount;
  Header.UncompressedSize = Value.UncompressedSize;
}

void TVEVDiskBlobManager::TakeBlobStream(uint8_t* Record, int32_t FieldNo, TVEVBlobValueStream& Stream) {
  const TVEVCompressedStreamHeader& Header = Stream.Header();
  // The value keeps its block count as an int32, so a larger count is refused with 20532.
  if (Header.BlockCount > std::numeric_limits<int32_t>::max())
    throw EVEVException(20532, "Too many blocks in BLOB value: %d", {Header.BlockCount});
  TVEVBlobValue Value;
  Value.BlockCount = static_cast<int32_t>(Header.BlockCount);
  Value.UncompressedSize = Header.UncompressedSize;
  Value.Allocate(Stream.StoredSize());
  TVEVStream& Storage = Stream.Storage();
  // Without compression the stream works at the storage's own position.
  int64_t Kept = Storage.GetPosition();
  SetStreamPosition(Storage, BlobStreamErrorCode, Header.StartPosition);
  if (Value.StoredSize > 0) ReadStreamBuffer(Value.Bytes.Data(), Value.StoredSize, Storage, BlobStreamErrorCode);
  // The storage's position is restored after the copy, so the stream finds it where it was.
  SetStreamPosition(Storage, BlobStreamErrorCode, Kept);
  TCacheEntry& Entry = AttachEntry(Record, FieldNo);
  Entry.Value = std::move(Value);
  Entry.Modified = true;
  // Here the field becomes null when UncompressedSize is 0, while SetBlobData goes by StoredSize.
  SetFieldNull(Record, FieldNo, Entry.Value.UncompressedSize == 0);
}

void TVEVDiskBlobManager::FreeBlob(uint8_t* Record, int32_t FieldNo, bool Force) {
  TCacheEntry* Entry = FindEntry(Record, FieldNo);
  // Unless Force is set, a modified entry is kept so its unsaved value survives; in every other
  // case the entry is released.
  if (Entry && Entry->Modified && !Force) return;
  ReleaseEntry(Record, FieldNo);
}

TVEVBlobData TVEVDiskBlobManager::GetBlobData(TVEVBaseSession& Session, uint8_t* Record, int32_t FieldNo) {
  TCacheEntry* Entry = LoadEntry(Session, Record, FieldNo, 20291);
  if (!Entry) return {};
  const TVEVBlobValue& Value = Entry->Value;
  // The pointer refers to the cached value's bytes and is only valid while that entry stays
  // attached.
  return {Value.Bytes.Data(), Value.StoredSize, Value.BlockCount, Value.UncompressedSize};
}

void TVEVDiskBlobManager::SetBlobData(uint8_t* Record, int32_t FieldNo, const void* Bytes, int64_t StoredSize,
                                      int32_t BlockCount, int64_t UncompressedSize) {
  TVEVBlobValue Value;
  Value.BlockCount = BlockCount;
  Value.UncompressedSize = UncompressedSize;
  // A negative StoredSize is taken as 0.
  Value.Allocate(std::max<int64_t>(StoredSize, 0));
  if (Value.StoredSize > 0) std::memcpy(Value.Bytes.Data(), Bytes, static_cast<size_t>(Value.StoredSize));
  TCacheEntry& Entry = AttachEntry(Record, FieldNo);
  Entry.Value = std::move(Value);
  Entry.Modified = true;
  SetFieldNull(Record, FieldNo, Entry.Value.StoredSize == 0);
}

void TVEVDiskBlobManager::ForEachRecord(TVEVBaseSession& Session,
                                        const std::function<void(uint8_t*, const TVEVRecordID&)>& Visit) {
  // The buffer is the larger of the two sizes, so both GetRecord and the field offsets fit in it.
  int64_t Size = std::max<int64_t>(RecordManager.RecordBufferSize, FieldManager.FieldDefs.MemoryRecordSize());
  TVEVMemBlock Buffer(Size, true);
  TVEVNavigationRequest Request;
  Request.GetRecordMode = grmNext;
  // BeforeFirst is set only for the first call, so the walk starts at the first record, and it is
  // cleared before each visit so later calls step forward.
  Request.BeforeFirst = 1;
  Request.RecordBuffer = Buffer.Data();
  while (true) {
    RecordManager.GetRecord(&Session, Request);
    // Any result other than grOk ends the walk without an error.
    if (Request.ResultCode != grOk) return;
    Request.BeforeFirst = 0;
    Visit(Buffer.Data(), Request.RecordID);
  }
}

void TVEVDiskBlobManager::DeleteAllBlobs(TVEVBaseSession& Session) {
  // Without BLOB fields nothing is deleted, not even pages listed in the index.
  if (!FieldManager.HasBlobFields()) return;
  // Deleting each record's values first frees small pages that become empty and removes them from
  // the index.
  ForEachRecord(Session, [&](uint8_t* Record, const TVEVRecordID&) { DeleteRecordBlobs(Session, Record); });
  if (BlobPageIndex.RootPageNo < 0) return;
  // Pages still listed hold values no record refers to; emptying the index
  // without freeing them would lose them for good.
  TVEVKeyPath Path;
  int32_t PageNo = -1;
  uint16_t Used = 0;
  for (bool Found = BlobPageIndex.FirstPage(Session.SessionID, Path, PageNo, Used); Found;
       Found = BlobPageIndex.NextPage(Session.SessionID, Path, PageNo, Used)) {
    // Pages found only through the index are still range-checked before they are removed.
    CheckBlobPageNo(PageNo);
    PageManager.RemovePage(Session.SessionID, PageNo);
  }
  BlobPageIndex.EmptyIndex(Session.SessionID);
}

void TVEVDiskBlobManager::DropBlobStorage(TVEVBaseSession& Session) {
  DeleteAllBlobs(Session);
  // The index itself is dropped only when it exists.
  if (BlobPageIndex.RootPageNo >= 0) BlobPageIndex.DropIndex(Session.SessionID);
}

void TVEVDiskBlobManager::CreateBlobStorage() { BlobPageIndex.CreateIndex(SystemSessionID); }

std::unique_ptr<TVEVBlobValueStream> TVEVDiskBlobManager::OpenBlobStream(TVEVBaseSession& Session, uint8_t* Record,
                                                                         int32_t FieldNo, bool WriteOnly,
                                                                         bool KeepInMemory) {
  const TVEVFieldDef& Field = BlobField(FieldNo);
  // A block size of 0 is refused before any storage is created.
  if (Field.BlobBlockSize == 0) throw EVEVException(20149, "Stream block size = 0 is not allowed");
  auto Storage = std::make_unique<TVEVTemporaryStream>(KeepInMemory);
  TVEVCompressedStreamHeader Header;
  Header.BlockSize = Field.BlobBlockSize;
  Header.CompressionAlgorithm = Field.BlobCompressionAlgorithm;
  Header.CompressionMode = Field.BlobCompressionMode;
  // A value counts as present through either a stored reference or a cached entry.
  bool HasValue = ReadBlobReference(FieldBytes(Record, FieldNo)).PointsToValue() || FindEntry(Record, FieldNo);
  // Write-only opening, a null field or a missing value give a stream over empty storage without
  // reading anything.
  if (WriteOnly || IsFieldNull(Record, FieldNo) || !HasValue)
    return std::make_unique<TVEVBlobValueStream>(std::move(Storage), true, Header);
  try {
    ReadBlobToStream(Session, Record, FieldNo, *Storage, Header);
    if (Header.UncompressedSize < 0) throw EVEVException(20248, "Invalid blob field size");
    // The storage is rewound so reading starts at the value's first byte.
    SetStreamPosition(*Storage, BlobStreamErrorCode, 0);
    return std::make_unique<TVEVBlobValueStream>(std::move(Storage), false, Header);
  } catch (...) {
    // On failure the field's entry is released even when modified.
    FreeBlob(Record, FieldNo, true);
    throw;
  }
}

void TVEVDiskBlobManager::SaveState(TVEVStream& Stream) const {
  // Only the index root page number is saved, as 4 bytes, which LoadState reads back in the same
  // form.
  uint8_t Bytes[4];
  EncodeI32(Bytes, BlobPageIndex.RootPageNo);
  WriteStreamBuffer(Bytes, 4, Stream, BlobStreamErrorCode);
}

void TVEVDiskBlobManager::LoadState(TVEVStream& Stream) {
  uint8_t Bytes[4];
  ReadStreamBuffer(Bytes, 4, Stream, BlobStreamErrorCode);
  BlobPageIndex.RootPageNo = DecodeI32(Bytes);
}

// Stored values.

void TVEVDiskBlobManager::CheckBlobPageNo(int32_t PageNo) {
  // Page 0 and numbers at or past the total page count are reported as corrupt ptTableBlob pages.
  if (PageNo <= 0 || PageNo >= PageManager.GetTotalPageCount())
    RaiseCorruptPage(PageNo, ptTableBlob, "BlobPageNo", PageNo);
}

TVEVBlobReference TVEVDiskBlobManager::WriteBlob(int32_t Session, const TVEVBlobValue& Value) {
  // The stored size measured against the page data size decides the form; a large value's
  // reference carries LargeBlobSubID with the page that Write returns.
  if (IsSmallBlob(Value.StoredSize, PageManager.PageDataSize)) return WriteSmallBlob(Session, Value);
  return {TVEVLargeBlobPages(PageManager, Session).Write(Value), LargeBlobSubID};
}

int32_t TVEVDiskBlobManager::FindPageWithRoom(int32_t Session, int32_t Need) {
  // Hints are kept per session and, within it, per band of Need / RoomHintBand.
  auto& Hints = RoomHints[Session];
  // Pages below a scan start lack room for its ScanNeed bytes, so for Need too when it is no smaller.
  int32_t From = INT32_MIN;
  // Example: with a hint {ScanFrom 40, ScanNeed 300}, a request for 500 bytes starts at page 40,
  // while a request for 200 ignores that hint.
  for (const auto& [Band, Hint] : Hints)
    if (Need >= Hint.ScanNeed) From = std::max(From, Hint.ScanFrom);
  const int32_t PageNo = BlobPageIndex.FindPageWithRoom(Session, Need, From);
  // The result becomes the band's new hint; INT32_MAX records that no page had room, so requests
  // at least as large start past every page until a page is added or gains room.
  Hints[Need / RoomHintBand] = TRoomHint{PageNo < 0 ? INT32_MAX : PageNo, Need};
  return PageNo;
}

TVEVBlobReference TVEVDiskBlobManager::WriteSmallBlob(int32_t Session, const TVEVBlobValue& Value) {
  // The page needs the value's stored bytes plus BlobHeaderSize.
  const auto Need = static_cast<int32_t>(Value.StoredSize + BlobHeaderSize);
  int32_t PageNo = FindPageWithRoom(Session, Need);
  if (PageNo < 0) {
    TVEVPageGuard Page = PageManager.PinNewPage(Session, ptTableBlob);
    TVEVSmallBlobPage Blobs(Page.Get());
    // A new page starts with a count of 0, and AddBlob is given 0 used bytes.
    Blobs.SetBlobCount(0);
    TVEVBlobReference Reference = Blobs.AddBlob(Value, 0);
    BlobPageIndex.AddPage(Session, Page->PageNo, static_cast<uint16_t>(Blobs.UsedBytes()));
    // Lowering each of this session's hints to the new page lets later searches reach it; a hint
    // of INT32_MAX becomes this page's number.
    for (auto& [Band, Hint] : RoomHints[Session]) Hint.ScanFrom = std::min(Hint.ScanFrom, Page->PageNo);
    return Reference;
  }
  CheckBlobPageNo(PageNo);
  TVEVPageGuard Page = PageManager.PinPage(Session, PageNo, true, ptTableBlob);
  TVEVSmallBlobPage Blobs(Page.Get());
  // A listed page holds BLOBs: an empty one is not a small BLOB page at all
  // (a large value's first page reads as one), and must not be written into.
  if (Blobs.BlobCount() == 0) RaiseCorruptPage(PageNo, ptTableBlob, "BlobCount", 0);
  // AddBlob gets the used byte count that the index holds for the page, and the index then takes
  // the new count.
  TVEVBlobReference Reference = Blobs.AddBlob(Value, BlobPageIndex.GetPageValue(Session, PageNo));
  BlobPageIndex.SetPageValue(Session, PageNo, static_cast<uint16_t>(Blobs.UsedBytes()));
  return Reference;
}

void TVEVDiskBlobManager::ReadSmallBlob(int32_t Session, const TVEVBlobReference& Reference, TVEVBlobValue& Value) {
  CheckBlobPageNo(Reference.PageNo);
  TVEVPageGuard Page = PageManager.PinPage(Session, Reference.PageNo, true, ptTableBlob);
  TVEVSmallBlobPage(Page.Get()).ReadBlob(Reference, Value);
}

void TVEVDiskBlobManager::DeleteSmallBlob(int32_t Session, const TVEVBlobReference& Reference) {
  CheckBlobPageNo(Reference.PageNo);
  uint16_t Left;
  int32_t Used;
  {
    TVEVPageGuard Page = PageManager.PinPage(Session, Reference.PageNo, true, ptTableBlob);
    TVEVSmallBlobPage Blobs(Page.Get());
    Blobs.DeleteBlob(Reference);
    Left = Blobs.BlobCount();
    Used = Blobs.UsedBytes();
  }
  // The page has gained room, so every session's hints are lowered to it, not only this session's.
  for (auto& [Owner, Hints] : RoomHints)
    for (auto& [Band, Hint] : Hints) Hint.ScanFrom = std::min(Hint.ScanFrom, Reference.PageNo);
  if (Left > 0) {
    BlobPageIndex.SetPageValue(Session, Reference.PageNo, static_cast<uint16_t>(Used));
    return;
  }
  BlobPageIndex.RemovePage(Session, Reference.PageNo);
  PageManager.RemovePage(Session, Reference.PageNo);
}

bool TVEVDiskBlobManager::IsLarge(int32_t Session, const TVEVBlobReference& Reference) {
  // Only AmbiguousBlobSubID needs the pages to decide; any other sub id means small.
  if (Reference.SubID == LargeBlobSubID) return true;
  if (Reference.SubID != AmbiguousBlobSubID) return false;
  TVEVLargeBlobPages Large(PageManager, Session);
  TVEVLargeBlobFirstPage First = Large.PeekFirstPage(Reference.PageNo);
  const int64_t Entries = First.ListEntries;
  const int64_t Size = PageManager.PageDataSize;
  // The stored size of a large value fits its list's page count.
  bool LooksLarge = (Entries - 2) * Size < First.Header.StoredSize && First.Header.StoredSize < Entries * Size;
  auto ReadsAsLarge = [&] {
    Large.ReadLayout(Reference.PageNo);
    return true;
  };
  auto ReadsAsSmall = [&] {
    TVEVPageGuard Page = PageManager.PinPage(Session, Reference.PageNo, true, ptTableBlob);
    return TVEVSmallBlobPage(Page.Get()).FindBlob(AmbiguousBlobSubID) >= 0;
  };
  try {
    // The likelier reading is tried first; its errors are swallowed so the other reading gets a
    // chance.
    if (LooksLarge ? ReadsAsLarge() : ReadsAsSmall()) return LooksLarge;
  } catch (const EVEVException&) {
  }
  // The other reading; when it fails too, its error is the one reported.
  if (LooksLarge) return !ReadsAsSmall() && ReadsAsLarge();
  // The small reading failed or threw, so the large reading decides, throwing its own error if it
  // fails.
  return ReadsAsLarge();
}

void TVEVDiskBlobManager::ReadBlob(int32_t Session, const TVEVBlobReference& Reference, TVEVBlobValue& Value) {
  if (IsLarge(Session, Reference)) {
    TVEVLargeBlobPages(PageManager, Session).Read(Reference.PageNo, Value);
  } else {
    ReadSmallBlob(Session, Reference, Value);
  }
}

void TVEVDiskBlobManager::DeleteBlob(int32_t Session, TVEVBlobReference& Reference) {
  if (IsLarge(Session, Reference)) {
    TVEVLargeBlobPages(PageManager, Session).Delete(Reference.PageNo);
  } else {
    DeleteSmallBlob(Session, Reference);
  }
  // The caller's reference is reset to empty after either kind is deleted.
  Reference = {};
}

// Checks.

std::string TVEVDiskBlobManager::CheckBlobValue(int32_t Session, const TVEVBlobReference& Reference,
                                                const TVEVFieldDef& Field, std::vector<int32_t>& Pages) {
  try {
    TVEVBlobValue Value;
    // Pages are added to the list before the value is read, so the report owns them even when a
    // later read fails.
    if (IsLarge(Session, Reference)) {
      TVEVLargeBlobPages Large(PageManager, Session);
      TVEVLargeBlobLayout Layout = Large.ReadLayout(Reference.PageNo);
      Pages.insert(Pages.end(), Layout.DataPages.begin(), Layout.DataPages.end());
      Pages.insert(Pages.end(), Layout.ListPages.begin(), Layout.ListPages.end());
      Large.Read(Reference.PageNo, Value);
    } else {
      Pages.push_back(Reference.PageNo);
      ReadSmallBlob(Session, Reference, Value);
    }
    TVEVCompressedStreamHeader Header;
    // The stream header is rebuilt from the field definition and the value's stored counts.
    Header.BlockSize = Field.BlobBlockSize;
    Header.BlockCount = Value.BlockCount;
    Header.UncompressedSize = Value.UncompressedSize;
    Header.CompressionAlgorithm = Field.BlobCompressionAlgorithm;
    Header.CompressionMode = Field.BlobCompressionMode;
    // The memory stream takes over the value's bytes.
    TVEVMemoryStream Stored(Value.Bytes.Release());
    TVEVCompressedBLOBStream Stream(Stored, false, false, Header);
    if (Stream.GetSize() != Value.UncompressedSize)
      return "the blocks hold " + std::to_string(Stream.GetSize()) + " bytes, the header says " +
             std::to_string(Value.UncompressedSize);
    // Reading every byte decompresses every block and checks its CRC.
    TVEVMemBlock Chunk(std::max<int64_t>(Stream.BlockSize, 1));
    for (int64_t Done = 0; Done < Value.UncompressedSize;) {
      int64_t Got = Stream.Read(Chunk.Data(), std::min<int64_t>(Stream.BlockSize, Value.UncompressedSize - Done));
      // A read that returns nothing before the uncompressed size is reached is reported with the
      // byte count read so far.
      if (Got <= 0) return "the value ends after " + std::to_string(Done) + " bytes";
      Done += Got;
    }
    return {};
  } catch (const std::exception& E) {
    // Any error becomes the damage text; an empty string means no damage was found.
    return E.what();
  }
}

TVEVBlobCheckReport TVEVDiskBlobManager::CheckBlobs(TVEVBaseSession& Session) {
  TVEVBlobCheckReport Report;
  const TVEVFieldDefs& Fields = FieldManager.FieldDefs;
  if (FieldManager.HasBlobFields()) {
    ForEachRecord(Session, [&](uint8_t* Record, const TVEVRecordID& RecordID) {
      for (int32_t i = 0; i < Fields.Count(); ++i) {
        if (!IsBlobBaseType(Fields.Item(i).BaseDataType) || IsFieldNull(Record, i)) continue;
        TVEVBlobReference Reference = ReadBlobReference(Record + Fields.Item(i).MemoryOffset);
        // A non-null field without a stored value is reported as damage too; OwnedPages collects
        // the pages of every value checked.
        std::string Text = Reference.PointsToValue()
                               ? CheckBlobValue(Session.SessionID, Reference, Fields.Item(i), Report.OwnedPages)
                               : "the field is not null but has no stored value";
        if (!Text.empty()) Report.Damages.push_back({RecordID, i, Reference, std::move(Text)});
      }
    });
  }
  if (BlobPageIndex.RootPageNo >= 0) {
    TVEVKeyPath Path;
    int32_t PageNo = -1;
    uint16_t Used = 0;
    // Pages listed in the index and the index's own B-tree pages are owned as well.
    for (bool Found = BlobPageIndex.FirstPage(Session.SessionID, Path, PageNo, Used); Found;
         Found = BlobPageIndex.NextPage(Session.SessionID, Path, PageNo, Used))
      Report.OwnedPages.push_back(PageNo);
    BlobPageIndex.Tree(Session.SessionID).ForEachPage([&](TVEVBTreePage& Page, int32_t) {
      Report.OwnedPages.push_back(Page.GetPageNo());
    });
  }
  // Sorting and removing duplicates leave each owned page once, even when it was found through
  // both a record and the index.
  std::sort(Report.OwnedPages.begin(), Report.OwnedPages.end());
  Report.OwnedPages.erase(std::unique(Report.OwnedPages.begin(), Report.OwnedPages.end()), Report.OwnedPages.end());
  return Report;
}

}  // namespace vev
