// BLOB storage of disk tables: small and large values on BLOB pages, their references, the cache, damage and checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "disk/disk_test_support.h"
#include "engine/base/byte_coding.h"
#include "engine/disk/disk_blob_manager.h"
#include "engine/disk/free_space_manager.h"
#include "engine/disk/large_blob.h"
#include "engine/disk/small_blob_page.h"
#include "engine/table/base_session.h"
#include "engine/table/field_manager.h"
#include "engine/table/record_layout.h"
#include "engine/table/record_manager.h"
#include "support/error_code.h"

namespace vev {
namespace {

constexpr int32_t IdField = 0;
constexpr int32_t NotesField = 1;  // MEMO, compressed
constexpr int32_t DataField = 2;   // BLOB, stored as it is
// Payload of one 4096-byte page after its header; sizes in whole pages are built from it.
constexpr int32_t DataSize = 4096 - PageHeaderSize;

// Keeps the records in stored form, in insertion order, as a record manager does.
class TListRecordManager : public TVEVBaseRecordManager {
 public:
  // Record IDs use PageNo as the index into Stored, with 0 as the second part, so a record's ID is
  // its insertion position.
  explicit TListRecordManager(const TVEVFieldDefs& Fields)
      : TVEVBaseRecordManager(Fields.MemoryRecordSize()), Fields(Fields) {}

  void EmptyAllRecords(TVEVBaseSession*) override { Stored.clear(); }
  bool InsertRecord(TVEVBaseSession*, const uint8_t* Record, TVEVRecordID& RecordID) override {
    Stored.emplace_back(Fields.StoredRecordSize());
    MemoryToStored(Fields, Record, Stored.back().data());
    RecordID = {static_cast<int32_t>(Stored.size() - 1), 0};
    return true;
  }
  bool UpdateRecord(TVEVBaseSession*, const uint8_t* Record, const TVEVRecordID& RecordID) override {
    MemoryToStored(Fields, Record, Stored.at(RecordID.PageNo).data());
    return true;
  }
  // Deletion is not supported; the tests remove entries from Stored directly.
  bool DeleteRecord(TVEVBaseSession*, const TVEVRecordID&) override { return false; }
  void GetRecord(TVEVBaseSession*, TVEVNavigationRequest& Request) override {
    // A fresh request starts at index 0, grmNext moves one on, and any other mode reads the index
    // it was given again.
    int32_t Next = Request.BeforeFirst ? 0 : Request.RecordID.PageNo + (Request.GetRecordMode == grmNext ? 1 : 0);
    if (Next >= static_cast<int32_t>(Stored.size())) {
      Request.ResultCode = grAfterLast;
      return;
    }
    Request.RecordID = {Next, 0};
    StoredToMemory(Fields, Stored[Next].data(), Request.RecordBuffer);
    Request.BeforeFirst = 0;
    Request.ResultCode = grOk;
  }
  int32_t CompareRecordIDs(const TVEVRecordID& Left, const TVEVRecordID& Right) override {
    return Left.PageNo == Right.PageNo ? 0 : (Left.PageNo > Right.PageNo ? 1 : -1);
  }
  int64_t GetApproxRecordNo(TVEVBaseSession*, const TVEVRecordID& RecordID) override { return RecordID.PageNo + 1; }

  const TVEVFieldDefs& Fields;
  std::vector<std::vector<uint8_t>> Stored;
};

// Text with repeats, so that every coder has something to do.
std::string SampleBytes(int64_t Size, uint32_t Seed = 1) {
  std::string Text;
  Text.reserve(static_cast<size_t>(Size));
  uint32_t X = Seed;
  while (static_cast<int64_t>(Text.size()) < Size) {
    X = X * 1103515245 + 12345;
    Text += "lid " + std::to_string((X >> 8) % 5000) + (X % 3 ? " betaald; " : " open; ");
  }
  // The last phrase usually overshoots, so the text is cut to exactly Size bytes.
  Text.resize(static_cast<size_t>(Size));
  return Text;
}

class DiskBlobs : public test::DiskFile {
 protected:
  DiskBlobs() {
    AddField("Id", dtInteger);
    TVEVFieldDef& Notes = AddField("Notes", dtMemo);
    // Notes is compressed with algorithm 1 at mode 5; Data gets no compression settings.
    Notes.BlobCompressionAlgorithm = 1;
    Notes.BlobCompressionMode = 5;
    AddField("Data", dtBlob);
    Fields.CalculateOffsets();
    Records = std::make_unique<TListRecordManager>(Fields.FieldDefs);
    // Session 0 is used throughout, so Commit(Session.SessionID) and the Commit(0) calls below act
    // on the same changes.
    Session.SessionID = 0;
  }
  void SetUp() override { Recreate(); }
  // A new database file with the table's BLOB storage, and no records.
  void Recreate() {
    // The BLOB manager goes first, because it was built over the page manager whose file is closed
    // next.
    Blobs.reset();
    if (Pages) Pages->CloseDatabaseFile();
    Records->Stored.clear();
    Create();
    OpenManagers();
    // The empty BLOB storage is committed, so every test starts from committed state with no
    // pending changes.
    Blobs->CreateBlobStorage();
    Pages->Commit(SystemSessionID);
  }
  void TearDown() override {
    if (Blobs) {
      // Every test must release each value it read or wrote, or the cache still holds an entry
      // here.
      EXPECT_EQ(Blobs->CacheEntryCount(), 0u);
    }
  }

  TVEVFieldDef& AddField(const std::string& FieldName, TDataType Type) {
    TVEVFieldDef& Field = Fields.FieldDefs.InternalAddCreated();
    Field.SetName(FieldName);
    Field.SetDataType(Type, 0);
    return Field;
  }
  void OpenManagers() {
    Pages = std::make_unique<TVEVDiskPageManager>();
    Open(*Pages);
    // Rebuilt whenever Pages is, since it is constructed over the current page manager.
    Blobs = std::make_unique<TVEVDiskBlobManager>(*Pages, Fields, *Records);
  }
  // Closes the file and opens it again, the BLOB manager's state kept as a
  // table's metadata keeps it.
  void Reopen() {
    TVEVMemoryStream State;
    Blobs->SaveState(State);
    Blobs.reset();
    Pages->CloseDatabaseFile();
    OpenManagers();
    // The state stream is rewound so LoadState reads from the first byte SaveState wrote.
    State.Seek(0, TSeekOrigin::Beginning);
    Blobs->LoadState(State);
  }

  TVEVMemBlock NewRecord() const {
    TVEVMemBlock Record(Fields.FieldDefs.MemoryRecordSize(), true);
    // Every field starts out null in a fresh buffer.
    ClearRecordBuffer(Fields.FieldDefs, Record.Data());
    return Record;
  }
  TVEVMemBlock Fetch(const TVEVRecordID& RecordID) {
    TVEVMemBlock Record = NewRecord();
    TVEVNavigationRequest Request;
    Request.RecordID = RecordID;
    Request.RecordBuffer = Record.Data();
    Records->GetRecord(&Session, Request);
    EXPECT_EQ(Request.ResultCode, grOk);
    return Record;
  }
  // Writes Bytes through a BLOB stream, as a dataset does.
  void WriteValue(uint8_t* Record, int32_t FieldNo, const std::string& Bytes) {
    std::unique_ptr<TVEVBlobValueStream> Stream = Blobs->OpenBlobStream(Session, Record, FieldNo, true, false);
    // An empty value writes nothing, so taking the stream leaves the field empty.
    if (!Bytes.empty()) WriteStreamBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()), *Stream, 1);
    // The bytes become the field's pending value only when the stream is taken back into the
    // record.
    Blobs->TakeBlobStream(Record, FieldNo, *Stream);
  }
  // A value of exactly StoredSize stored bytes in the uncompressed field.
  void SetStored(uint8_t* Record, int64_t StoredSize, uint32_t Seed = 1) {
    std::string Bytes = SampleBytes(StoredSize, Seed);
    // Stored and uncompressed sizes are both StoredSize, so the value is kept as it is.
    Blobs->SetBlobData(Record, DataField, Bytes.data(), StoredSize, 0, StoredSize);
  }
  std::string ReadValue(uint8_t* Record, int32_t FieldNo) {
    std::unique_ptr<TVEVBlobValueStream> Stream = Blobs->OpenBlobStream(Session, Record, FieldNo, false, false);
    std::string Bytes(static_cast<size_t>(Stream->GetSize()), '\0');
    if (!Bytes.empty()) ReadStreamBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()), *Stream, 1);
    // An ordinary release, which drops the cache entry for a value that was only read.
    Blobs->FreeBlob(Record, FieldNo, false);
    return Bytes;
  }
  // Stores the record's BLOBs and the record, and commits.
  TVEVRecordID Post(uint8_t* Record) {
    // The BLOBs are stored first, so the references written into the buffer are what the inserted
    // record keeps.
    Blobs->StoreRecordBlobs(Session, Record);
    TVEVRecordID RecordID;
    Records->InsertRecord(&Session, Record, RecordID);
    Pages->Commit(Session.SessionID);
    return RecordID;
  }
  TVEVRecordID PostStored(int64_t StoredSize, uint32_t Seed = 1) {
    TVEVMemBlock Record = NewRecord();
    SetStored(Record.Data(), StoredSize, Seed);
    return Post(Record.Data());
  }
  TVEVBlobReference Reference(const TVEVRecordID& RecordID, int32_t FieldNo = DataField) {
    return ReadBlobReference(Fetch(RecordID).Data() + Fields.FieldDefs.Item(FieldNo).MemoryOffset);
  }
  void SetReference(const TVEVRecordID& RecordID, const TVEVBlobReference& Value) {
    TVEVMemBlock Record = Fetch(RecordID);
    WriteBlobReference(Record.Data() + Fields.FieldDefs.Item(DataField).MemoryOffset, Value);
    Records->UpdateRecord(&Session, Record.Data(), RecordID);
  }
  void DeleteAndCommit(const TVEVRecordID& RecordID) {
    TVEVMemBlock Record = Fetch(RecordID);
    Blobs->DeleteRecordBlobs(Session, Record.Data());
    Pages->Commit(Session.SessionID);
  }
  // Used pages of the file whose header says Type.
  int32_t UsedPages(uint16_t Type) {
    int32_t Count = 0;
    // Page 0 is skipped, and pages the free space manager marks free are not counted even when
    // their header still names a BLOB page.
    for (int32_t PageNo = 1; PageNo < Pages->GetTotalPageCount(); ++PageNo) {
      if (!Pages->FreeSpaceManager()->IsPageUsed(PageNo)) continue;
      uint8_t Header[PageHeaderSize];
      Pages->ReadPagePart(Header, PageNo, PageHeaderSize, 0);
      if (DecodeU16(Header + PageHeaderOffset::PageType) == Type) ++Count;
    }
    return Count;
  }
  int32_t IndexedPages() {
    TVEVKeyPath Path;
    int32_t PageNo = -1;
    uint16_t Used = 0;
    int32_t Count = 0;
    // Walks every entry of the BLOB page index from the first page on, for session 0.
    for (bool Found = Blobs->BlobPageIndex.FirstPage(0, Path, PageNo, Used); Found;
         Found = Blobs->BlobPageIndex.NextPage(0, Path, PageNo, Used))
      ++Count;
    return Count;
  }
  // Changes a committed page through a session, as damage on disk would show.
  void ChangePage(int32_t PageNo, const std::function<void(TVEVPage&)>& Change) {
    {
      // Pinned for writing under session 0; the guard's scope ends before the commit, so the page
      // is released first.
      TVEVPageGuard Page = Pages->PinPage(0, PageNo, true, AnyPageType);
      Change(*Page.Get());
      Page->IsDirty = true;
    }
    Pages->Commit(0);
  }
  void PatchData(int32_t PageNo, int32_t Offset, const std::vector<uint8_t>& Bytes) {
    ChangePage(PageNo, [&](TVEVPage& Page) { std::memcpy(Page.GetData() + Offset, Bytes.data(), Bytes.size()); });
  }
  // Reads the chain of a large value from its first page: its data pages, its list pages and the
  // list's location.
  TVEVLargeBlobLayout Layout(int32_t FirstPageNo) { return TVEVLargeBlobPages(*Pages, 0).ReadLayout(FirstPageNo); }

  TVEVBaseFieldManager Fields{nullptr};
  std::unique_ptr<TListRecordManager> Records;
  TVEVBaseSession Session;
  std::unique_ptr<TVEVDiskPageManager> Pages;
  std::unique_ptr<TVEVDiskBlobManager> Blobs;
};

TEST(BlobFormats, StoredFieldByFieldLittleEndian) {
  // Each multi-byte field is written low byte first: 0x0102030405 becomes 05 04 03 02 01 followed
  // by zero bytes up to eight.
  TVEVLargeBlobFirstPage First{{0, 3, 0x0102030405LL, 0x0A0B0C0D0ELL}, 77, 0x0102, 4};
  uint8_t Bytes[LargeBlobOffset::Data];
  First.Encode(Bytes);
  const uint8_t Expected[LargeBlobOffset::Data] = {
      0, 0,  3, 0, 0, 0,  5, 4, 3, 2, 1, 0, 0, 0,  0x0E, 0x0D, 0x0C, 0x0B, 0x0A, 0, 0, 0,  // value header
      77, 0, 0, 0,  0x02, 0x01,  4, 0, 0, 0};                                               // list location
  EXPECT_EQ(std::vector<uint8_t>(Bytes, Bytes + sizeof Bytes), std::vector<uint8_t>(Expected, Expected + sizeof Expected));
  TVEVLargeBlobFirstPage Back = TVEVLargeBlobFirstPage::Decode(Bytes);
  EXPECT_EQ(Back.Header.StoredSize, First.Header.StoredSize);
  EXPECT_EQ(Back.Header.UncompressedSize, First.Header.UncompressedSize);
  EXPECT_EQ(Back.ListOffset, First.ListOffset);

  // The 10-byte reference holds the page number, then the sub ID in two bytes, then the cache
  // handle in four.
  uint8_t Field[BlobReferenceSize] = {};
  WriteBlobReference(Field, {0x01020304, 255});
  WriteBlobCacheHandle(Field, 9);
  const uint8_t Reference[BlobReferenceSize] = {4, 3, 2, 1, 255, 0, 9, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(Field, Field + BlobReferenceSize), std::vector<uint8_t>(Reference, Reference + BlobReferenceSize));
}

TEST_F(DiskBlobs, ValueSizeDecidesSmallOrLargeAndWhereTheListGoes) {
  struct TCase {
    int64_t StoredSize;
    bool Small;
    size_t DataPages;
    size_t ListPages;
    bool ListOnOwnPage;
  };
  // 4031 is the largest value kept small and 4032 the smallest kept large; the used-page check
  // counts data plus list pages, less one when the list shares the last data page, so 4032 uses 2
  // + 1 - 1 = 2 pages.
  const TCase Cases[] = {
      {4031, true, 0, 0, false},
      {4032, false, 2, 1, false},
      // Ends exactly at the end of the second page: the list starts a page of its own.
      {2 * DataSize - 32, false, 2, 1, true},
      // One byte short of that: the list starts in the last byte and goes on in a new page.
      {2 * DataSize - 33, false, 2, 2, false},
      {5 * DataSize, false, 6, 1, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.StoredSize);
    // The size doubles as the seed so each case stores different bytes; the reopen makes the read
    // come from disk and not from the cache.
    TVEVRecordID RecordID = PostStored(Case.StoredSize, static_cast<uint32_t>(Case.StoredSize));
    Reopen();
    TVEVBlobReference Stored = Reference(RecordID);
    // A small value's reference has a sub ID of 0 or more.
    EXPECT_EQ(Stored.SubID >= 0, Case.Small);
    if (!Case.Small) {
      TVEVLargeBlobLayout Found = Layout(Stored.PageNo);
      EXPECT_EQ(Found.DataPages.size(), Case.DataPages);
      EXPECT_EQ(Found.ListPages.size(), Case.ListPages);
      EXPECT_EQ(Found.First.ListStartPageNo != Found.DataPages.back(), Case.ListOnOwnPage);
      EXPECT_EQ(UsedPages(ptTableBlob), static_cast<int32_t>(Case.DataPages + Case.ListPages) - !Case.ListOnOwnPage);
    }
    TVEVMemBlock Record = Fetch(RecordID);
    TVEVBlobData Data = Blobs->GetBlobData(Session, Record.Data(), DataField);
    ASSERT_EQ(Data.StoredSize, Case.StoredSize);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Data.Bytes), static_cast<size_t>(Data.StoredSize)),
              SampleBytes(Case.StoredSize, static_cast<uint32_t>(Case.StoredSize)));
    Blobs->FreeBlob(Record.Data(), DataField, false);
    DeleteAndCommit(RecordID);
    // Deleting the value frees all its pages, so the next case starts with none.
    EXPECT_EQ(UsedPages(ptTableBlob), 0);
  }
}

TEST_F(DiskBlobs, LastSmallBlobOfAPageRemovesThePageAndItsIndexEntry) {
  TVEVRecordID First = PostStored(100, 1);
  TVEVRecordID Second = PostStored(200, 2);
  ASSERT_EQ(Reference(First).PageNo, Reference(Second).PageNo);
  // A page's index value is the bytes it uses: both values plus one BLOB header each.
  EXPECT_EQ(Blobs->BlobPageIndex.GetPageValue(0, Reference(First).PageNo), 100 + 200 + 2 * BlobHeaderSize);

  DeleteAndCommit(First);
  EXPECT_EQ(Blobs->BlobPageIndex.GetPageValue(0, Reference(Second).PageNo), 200 + BlobHeaderSize);
  EXPECT_EQ(UsedPages(ptTableBlob), 1);
  TVEVMemBlock Record = Fetch(Second);
  EXPECT_EQ(Blobs->GetBlobData(Session, Record.Data(), DataField).StoredSize, 200);
  Blobs->FreeBlob(Record.Data(), DataField, false);

  DeleteAndCommit(Second);
  // Deleting the last value frees the page and removes its entry from the index.
  EXPECT_EQ(IndexedPages(), 0);
  EXPECT_EQ(UsedPages(ptTableBlob), 0);
}

TEST_F(DiskBlobs, NewSubIdStartsAtTheCountAndSkipsTakenIds) {
  // The small-page class is used directly on a new page, without the BLOB manager.
  TVEVPageGuard Page = Pages->PinNewPage(0, ptTableBlob);
  TVEVSmallBlobPage SmallPage(Page.Get());
  SmallPage.SetBlobCount(0);
  TVEVBlobValue Value;
  Value.Allocate(10);
  std::memset(Value.Bytes.Data(), 'x', 10);
  EXPECT_EQ(SmallPage.AddBlob(Value, 0).SubID, 0);
  EXPECT_EQ(SmallPage.AddBlob(Value, 0).SubID, 1);
  EXPECT_EQ(SmallPage.NewSubID(), 2);
  EXPECT_EQ(SmallPage.DeleteBlob({Page->PageNo, 0}), 10 + BlobHeaderSize);
  EXPECT_EQ(SmallPage.BlobCount(), 1);
  EXPECT_EQ(SmallPage.EntryAt(0), SmallBlobPageCountSize);
  // One value is left, so the search starts at the count, 1, finds ID 1 taken and returns 2.
  EXPECT_EQ(SmallPage.NewSubID(), 2);
  // The ID was freed above, so a second delete finds nothing.
  test::ExpectError(20171, "Cannot find blob field", [&] { SmallPage.DeleteBlob({Page->PageNo, 0}); });
  Page.Release();
  // The page was never committed, so rolling back discards it.
  Pages->Rollback(0);
}

TEST_F(DiskBlobs, UnchangedBlobKeepsItsReferenceOnUpdate) {
  TVEVMemBlock Record = NewRecord();
  WriteValue(Record.Data(), NotesField, SampleBytes(3000));
  TVEVRecordID RecordID = Post(Record.Data());
  TVEVBlobReference Before = Reference(RecordID, NotesField);

  // Read (the value is loaded into the cache, not changed), then stored again.
  TVEVMemBlock Edited = Fetch(RecordID);
  EXPECT_EQ(ReadValue(Edited.Data(), NotesField), SampleBytes(3000));
  EXPECT_EQ(Blobs->GetBlobData(Session, Edited.Data(), NotesField).UncompressedSize, 3000);
  Blobs->StoreRecordBlobs(Session, Edited.Data());
  // No session changes means the value that was only read was not written again.
  EXPECT_FALSE(Pages->HasSessionChanges(0));
  EXPECT_EQ(ReadBlobReference(Edited.Data() + Fields.FieldDefs.Item(NotesField).MemoryOffset), Before);
  Blobs->FreeBlob(Edited.Data(), NotesField, false);
}

TEST_F(DiskBlobs, EmptyValueDeletesTheStoredValue) {
  // 500 bytes makes a small value and 9000 a large one, so both kinds are checked.
  for (int32_t Size : {500, 9000}) {
    SCOPED_TRACE(Size);
    TVEVMemBlock Record = NewRecord();
    SetStored(Record.Data(), Size);
    TVEVRecordID RecordID = Post(Record.Data());
    ASSERT_GT(UsedPages(ptTableBlob), 0);

    TVEVMemBlock Edited = Fetch(RecordID);
    WriteValue(Edited.Data(), DataField, "");
    Blobs->StoreRecordBlobs(Session, Edited.Data());
    Records->UpdateRecord(&Session, Edited.Data(), RecordID);
    Pages->Commit(0);
    // An empty value leaves no reference: both parts are -1 and the field is null.
    EXPECT_EQ(Reference(RecordID), (TVEVBlobReference{-1, -1}));
    EXPECT_TRUE(IsFieldNull(Fetch(RecordID).Data(), DataField));
    EXPECT_EQ(UsedPages(ptTableBlob), 0);
    EXPECT_EQ(IndexedPages(), 0);
  }
}

TEST_F(DiskBlobs, ValuesRoundTripThroughEveryCompressionAlgorithm) {
  // 1 KiB, 100 KiB and 3 MiB values, so compressed data spans one page, many pages, and many
  // blocks.
  const int64_t Sizes[] = {1024, 100 * 1024, 3 * 1024 * 1024};
  TVEVFieldDef& Notes = Fields.FieldDefs.Item(NotesField);
  for (uint8_t Algorithm = 0; Algorithm <= 3; ++Algorithm) {
    Notes.BlobCompressionAlgorithm = Algorithm;
    // Algorithm 0 takes mode 0; the coders use mode 6.
    Notes.BlobCompressionMode = Algorithm == 0 ? 0 : 6;
    std::vector<TVEVRecordID> Stored;
    for (int64_t Size : Sizes) {
      TVEVMemBlock Record = NewRecord();
      WriteValue(Record.Data(), NotesField, SampleBytes(Size, Algorithm));
      Stored.push_back(Post(Record.Data()));
    }
    // Reading only after a reopen makes every value come from disk, decoded.
    Reopen();
    for (size_t i = 0; i < Stored.size(); ++i) {
      SCOPED_TRACE("algorithm " + std::to_string(Algorithm) + ", " + std::to_string(Sizes[i]) + " bytes");
      TVEVMemBlock Record = Fetch(Stored[i]);
      EXPECT_EQ(ReadValue(Record.Data(), NotesField), SampleBytes(Sizes[i], Algorithm));
    }
  }
  // Every level of every coder, on a value of a few blocks.
  Notes.BlobBlockSize = 4096;
  for (uint8_t Algorithm = 1; Algorithm <= 3; ++Algorithm) {
    for (uint8_t Level = 1; Level <= 9; ++Level) {
      SCOPED_TRACE("algorithm " + std::to_string(Algorithm) + ", level " + std::to_string(Level));
      Notes.BlobCompressionAlgorithm = Algorithm;
      Notes.BlobCompressionMode = Level;
      TVEVMemBlock Record = NewRecord();
      WriteValue(Record.Data(), NotesField, SampleBytes(10000, Level));
      TVEVMemBlock Loaded = Fetch(Post(Record.Data()));
      EXPECT_EQ(ReadValue(Loaded.Data(), NotesField), SampleBytes(10000, Level));
    }
  }
}

// Every value goes to the first page, in page order, with room for it,
// while the search remembers how far the pages were full: each step is a
// case where starting at the remembered place would be wrong.
TEST_F(DiskBlobs, SmallValuesGoToTheFirstPageWithRoom) {
  auto PageOf = [&](const TVEVRecordID& RecordID) { return Reference(RecordID).PageNo; };
  // Three values of 1000 bytes fill a page (3 x 1022 of 4054 bytes).
  std::vector<TVEVRecordID> Full;
  for (uint32_t Seed = 1; Seed <= 7; ++Seed) Full.push_back(PostStored(1000, Seed));
  // Values 0 to 2 fill page A, 3 to 5 fill page B, and value 6 starts page C.
  const int32_t A = PageOf(Full[0]), B = PageOf(Full[3]), C = PageOf(Full[6]);
  ASSERT_TRUE(PageOf(Full[2]) == A && PageOf(Full[5]) == B && A < B && B < C);

  // A has 4054 - 3066 = 988 bytes left, enough for 500 bytes plus its header, so it goes back to
  // the first page.
  const TVEVRecordID Small = PostStored(500);
  EXPECT_EQ(PageOf(Small), A) << "a smaller value fits a page the larger ones left";
  // A now has too little room and B is full, so the search must not stop at A.
  EXPECT_EQ(PageOf(PostStored(1000)), C) << "the next value of the usual size goes where the others stopped";
  DeleteAndCommit(Full[4]);
  // Deleting Full[4] frees room on B, which comes before C in page order.
  EXPECT_EQ(PageOf(PostStored(1000)), B) << "a deleted value makes room on a page passed before";

  // Deleting everything on A frees that page, leaving B and C in the index.
  for (const TVEVRecordID& OnA : {Full[0], Full[1], Full[2], Small}) DeleteAndCommit(OnA);
  ASSERT_EQ(IndexedPages(), 2);
  // B is full again, C holds two values and has room for a third.
  EXPECT_EQ(PageOf(PostStored(1000)), C);
  // Now no indexed page has room, so a new page is taken.
  const int32_t Fresh = PageOf(PostStored(1000));
  EXPECT_NE(Fresh, C);
  EXPECT_EQ(PageOf(PostStored(1000)), Fresh) << "a new page, whatever its number, is searched";
}

TEST_F(DiskBlobs, RollbackReturnsTheSessionsBlobPages) {
  // Kept is committed; the two values below are stored under the session but never committed.
  TVEVRecordID Kept = PostStored(300);
  std::vector<int32_t> Handed;
  for (int64_t Size : {int64_t{100}, int64_t{50000}}) {
    TVEVMemBlock Record = NewRecord();
    SetStored(Record.Data(), Size);
    Blobs->StoreRecordBlobs(Session, Record.Data());
    TVEVBlobReference Ref = ReadBlobReference(Record.Data() + Fields.FieldDefs.Item(DataField).MemoryOffset);
    // The large value's data pages are noted so the test can see they were given back.
    if (Ref.SubID == LargeBlobSubID) Handed = Layout(Ref.PageNo).DataPages;
  }
  ASSERT_FALSE(Handed.empty());
  Pages->Rollback(0);
  EXPECT_EQ(UsedPages(ptTableBlob), 1);
  EXPECT_EQ(IndexedPages(), 1);
  // Only Kept's page remains, with its used bytes back at 300 plus one header.
  EXPECT_EQ(Blobs->BlobPageIndex.GetPageValue(0, Reference(Kept).PageNo), 300 + BlobHeaderSize);
  for (int32_t PageNo : Handed)
    EXPECT_TRUE(PageNo >= Pages->GetTotalPageCount() || !Pages->FreeSpaceManager()->IsPageUsed(PageNo)) << PageNo;
  TVEVMemBlock Record = Fetch(Kept);
  EXPECT_EQ(Blobs->GetBlobData(Session, Record.Data(), DataField).StoredSize, 300);
  Blobs->FreeBlob(Record.Data(), DataField, false);
}

TEST_F(DiskBlobs, DamagedBlobPagesRaiseTheCorruptionErrorNamingThePage) {
  struct TCase {
    const char* Name;
    int64_t StoredSize;
    // Damages the value's pages and returns the page the error must name.
    std::function<int32_t(const TVEVBlobReference&)> Damage;
  };
  // Each case damages the stored pages in its own way and names the page the error must report.
  const TCase Cases[] = {
      {"list cut short", 2 * DataSize - 33,
       [&](const TVEVBlobReference& Ref) {
         int32_t Start = Layout(Ref.PageNo).First.ListStartPageNo;
         // This size needs a list spread over two pages, so cutting the chain after the first
         // leaves the list short.
         ChangePage(Start, [](TVEVPage& Page) { Page.SetNextPageNo(-1); });
         return Start;
       }},
      {"list entry beyond the file", 3 * DataSize,
       [&](const TVEVBlobReference& Ref) {
         TVEVLargeBlobLayout Found = Layout(Ref.PageNo);
         // The first list entry after the count now names a page beyond the file.
         PatchData(Found.First.ListStartPageNo, Found.First.ListOffset + 4, I32Bytes(1000000));
         return Found.First.ListStartPageNo;
       }},
      {"entry count that does not fit the size", 3 * DataSize,
       [&](const TVEVBlobReference& Ref) {
         // The entry count no longer matches the pages the value's size needs.
         PatchData(Ref.PageNo, LargeBlobOffset::ListEntries, I32Bytes(2));
         return Ref.PageNo;
       }},
      {"stored size beyond the file", 3 * DataSize,
       [&](const TVEVBlobReference& Ref) {
         std::vector<uint8_t> Size(8);
         EncodeI64(Size.data(), int64_t{1} << 40);
         // Offset 6 on the first page is where the stored size sits, as the byte layout in
         // BlobFormats shows; 2^40 bytes is far beyond the file.
         PatchData(Ref.PageNo, 6, Size);
         return Ref.PageNo;
       }},
      {"BlobCount too big", 100,
       [&](const TVEVBlobReference& Ref) {
         // The page's leading count is set far above what a page can hold.
         PatchData(Ref.PageNo, 0, {0xF4, 0x01});
         return Ref.PageNo;
       }},
      {"small size beyond the page", 100,
       [&](const TVEVBlobReference& Ref) {
         // The first entry's size field is set to more than one page can hold.
         PatchData(Ref.PageNo, SmallBlobPageCountSize + 6, {0xFF, 0x7F});
         return Ref.PageNo;
       }},
      {"reference beyond the file", 100,
       [&](const TVEVBlobReference&) {
         // The last record's reference now names a page far beyond the file.
         SetReference(TVEVRecordID{static_cast<int32_t>(Records->Stored.size() - 1), 0}, {900000, 0});
         return 900000;
       }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TVEVRecordID RecordID = PostStored(Case.StoredSize);
    int32_t Named = Case.Damage(Reference(RecordID));
    std::string Fragment = "Corrupt page. PageNo: " + std::to_string(Named) + ",";
    TVEVMemBlock Record = Fetch(RecordID);
    // Both reading and deleting must raise the corruption error naming the damaged page.
    test::ExpectError(CorruptPageErrorCode, Fragment, [&] { Blobs->GetBlobData(Session, Record.Data(), DataField); });
    test::ExpectError(CorruptPageErrorCode, Fragment, [&] { Blobs->DeleteRecordBlobs(Session, Record.Data()); });
    // A delete that failed must leave no partial changes under the session.
    EXPECT_FALSE(Pages->HasSessionChanges(0));
    EXPECT_EQ(Blobs->CheckBlobs(Session).Damages.size(), 1u);
    // Each case damages its own value, so the file is made anew before the next.
    Recreate();
  }
}

TEST_F(DiskBlobs, SubId255IsReadAndDeletedAsWhatThePageHolds) {
  // A small value's bytes 4..7 land where a large first page keeps its list
  // entry count: 1616 entries make the page look like that of a large value
  // of the size its header bytes then spell, so the other reading is tried first.
  std::string LooksLarge(100, 'm');
  EncodeI32(reinterpret_cast<uint8_t*>(LooksLarge.data()) + 4, 1616);
  struct TCase {
    const char* Name;
    std::string Bytes;
  };
  // The three cases cover a small value, a small one built to look like a large first page, and a
  // real large one.
  const TCase Cases[] = {{"small", std::string(100, 's')}, {"small that looks large", LooksLarge},
                         {"large", SampleBytes(3 * DataSize)}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TVEVMemBlock Record = NewRecord();
    Blobs->SetBlobData(Record.Data(), DataField, Case.Bytes.data(), static_cast<int64_t>(Case.Bytes.size()), 0,
                       static_cast<int64_t>(Case.Bytes.size()));
    TVEVRecordID RecordID = Post(Record.Data());
    TVEVBlobReference Ref = Reference(RecordID);
    // For a small value, the first two bytes of its entry are set to 255, so the reference below
    // can name it.
    if (Ref.SubID == 0) PatchData(Ref.PageNo, SmallBlobPageCountSize, {255, 0});
    SetReference(RecordID, {Ref.PageNo, AmbiguousBlobSubID});

    TVEVMemBlock Loaded = Fetch(RecordID);
    TVEVBlobData Data = Blobs->GetBlobData(Session, Loaded.Data(), DataField);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Data.Bytes), static_cast<size_t>(Data.StoredSize)), Case.Bytes);
    Blobs->FreeBlob(Loaded.Data(), DataField, false);
    EXPECT_TRUE(Blobs->CheckBlobs(Session).Damages.empty());
    DeleteAndCommit(RecordID);
    EXPECT_EQ(UsedPages(ptTableBlob), 0);
    // The record is dropped from the list so the check in the next case sees only that case's
    // record.
    Records->Stored.pop_back();
  }
}

TEST_F(DiskBlobs, DeleteAllAndDropFreeEveryPage) {
  // The values cover small, large and several pages, and two of 3000 bytes that may share a page.
  for (int64_t Size : {int64_t{10}, int64_t{3000}, int64_t{20000}, int64_t{3000}, int64_t{90000}}) PostStored(Size);
  TVEVMemBlock Record = NewRecord();
  WriteValue(Record.Data(), NotesField, SampleBytes(200000));
  Post(Record.Data());
  ASSERT_GT(UsedPages(ptTableBlob), 10);
  // A small value that no record refers to any more goes with the rest.
  Records->Stored.erase(Records->Stored.begin());

  Blobs->DeleteAllBlobs(Session);
  Pages->Commit(0);
  EXPECT_EQ(UsedPages(ptTableBlob), 0);
  EXPECT_EQ(IndexedPages(), 0);
  // The index keeps its root page after DeleteAllBlobs; only DropBlobStorage removes it.
  EXPECT_EQ(UsedPages(ptTableIndex), 1);

  Records->Stored.clear();
  Blobs->DropBlobStorage(Session);
  Pages->Commit(0);
  EXPECT_EQ(Blobs->BlobPageIndex.RootPageNo, -1);
  EXPECT_EQ(UsedPages(ptTableIndex), 0);
}

TEST_F(DiskBlobs, CheckFindsALostBlockAndListsTheOwnedPages) {
  TVEVMemBlock Record = NewRecord();
  WriteValue(Record.Data(), NotesField, SampleBytes(5000));
  TVEVRecordID Compressed = Post(Record.Data());
  TVEVRecordID Large = PostStored(9000);
  TVEVRecordID Small = PostStored(40);

  TVEVBlobCheckReport Sound = Blobs->CheckBlobs(Session);
  EXPECT_TRUE(Sound.Damages.empty());
  std::vector<int32_t> Expected = Layout(Reference(Large).PageNo).DataPages;
  Expected.push_back(Reference(Small).PageNo);
  Expected.push_back(Reference(Compressed, NotesField).PageNo);
  Expected.push_back(Blobs->BlobPageIndex.RootPageNo);
  std::sort(Expected.begin(), Expected.end());
  // The small and the compressed value can share a page, so the list is sorted and duplicates
  // removed before comparing.
  Expected.erase(std::unique(Expected.begin(), Expected.end()), Expected.end());
  EXPECT_EQ(Sound.OwnedPages, Expected);

  // A flipped byte inside the compressed block fails its CRC or its coder.
  TVEVBlobReference Ref = Reference(Compressed, NotesField);
  ChangePage(Ref.PageNo, [&](TVEVPage& Page) {
    // The offset steps past the page's count, the BLOB header and the block header and 40 bytes
    // into the compressed data; XOR with 0x20 flips one bit.
    Page.GetData()[SmallBlobPageCountSize + BlobHeaderSize + TVEVCompressedStreamBlockHeader::StoredSize + 40] ^= 0x20;
  });
  TVEVBlobCheckReport Damaged = Blobs->CheckBlobs(Session);
  ASSERT_EQ(Damaged.Damages.size(), 1u);
  // The damage report names the record and field whose value failed to decode.
  EXPECT_EQ(Damaged.Damages[0].RecordID, Compressed);
  EXPECT_EQ(Damaged.Damages[0].FieldNo, NotesField);
  EXPECT_NE(Damaged.Damages[0].Text.find("Decompress buffer failed"), std::string::npos) << Damaged.Damages[0].Text;
}

TEST_F(DiskBlobs, CacheEntriesFollowTheirRecordBuffer) {
  TVEVMemBlock Record = NewRecord();
  WriteValue(Record.Data(), NotesField, "nieuw");
  EXPECT_FALSE(IsFieldNull(Record.Data(), NotesField));
  // A value still held in the cache makes this check raise.
  test::ExpectError(20150, "Blob cache not released", [&] { Blobs->CheckCacheReleased(); });
  // A changed value survives an ordinary release, not a forced one.
  Blobs->FreeBlob(Record.Data(), NotesField, false);
  EXPECT_EQ(Blobs->CacheEntryCount(), 1u);
  EXPECT_EQ(ReadValue(Record.Data(), NotesField), "nieuw");
  Blobs->FreeBlob(Record.Data(), NotesField, true);
  EXPECT_EQ(Blobs->CacheEntryCount(), 0u);
  // The forced release also clears the cache handle kept in the record.
  EXPECT_EQ(ReadBlobCacheHandle(Record.Data() + Fields.FieldDefs.Item(NotesField).MemoryOffset), 0u);

  // Nothing stored, nothing cached, yet not null: there is nothing to read.
  test::ExpectError(20291, "Cannot read BLOB field value",
                    [&] { Blobs->GetBlobData(Session, Record.Data(), NotesField); });
  TVEVCompressedStreamHeader Header;
  TVEVMemoryStream Sink;
  test::ExpectError(20162, "Cannot read BLOB field value",
                    [&] { Blobs->ReadBlobToStream(Session, Record.Data(), NotesField, Sink, Header); });

  // A block size of 0 is refused when a stream is opened for writing.
  Fields.FieldDefs.Item(NotesField).BlobBlockSize = 0;
  test::ExpectError(20149, "Stream block size = 0 is not allowed",
                    [&] { Blobs->OpenBlobStream(Session, Record.Data(), NotesField, true, false); });
  // FreeBlob checks the field type before anything else: Id is an integer.
  test::ExpectError(20530, "is not a BLOB field", [&] { Blobs->FreeBlob(Record.Data(), IdField, true); });
}

TEST_F(DiskBlobs, AFailedOpenLeavesNoCacheEntry) {
  TVEVMemBlock Record = NewRecord();
  WriteValue(Record.Data(), NotesField, SampleBytes(5000));
  TVEVRecordID RecordID = Post(Record.Data());
  TVEVBlobReference Ref = Reference(RecordID, NotesField);
  // The block header's compressed size no longer matches its chain.
  PatchData(Ref.PageNo, SmallBlobPageCountSize + BlobHeaderSize, I32Bytes(7));
  TVEVMemBlock Loaded = Fetch(RecordID);
  test::ExpectError(10084, "Invalid block header",
                    [&] { Blobs->OpenBlobStream(Session, Loaded.Data(), NotesField, false, false); });
  // The open failed, and the cache entry it began is not left behind.
  EXPECT_EQ(Blobs->CacheEntryCount(), 0u);
}

}  // namespace
}  // namespace vev
