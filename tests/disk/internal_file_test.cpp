// Internal files: the header's bytes, transacted chains and their sizes, direct reads, writes and region locks.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disk/disk_test_support.h"
#include "engine/base/byte_coding.h"
#include "engine/base/vev_exception.h"
#include "engine/disk/direct_internal_file.h"
#include "engine/disk/free_space_manager.h"
#include "engine/disk/transacted_internal_file.h"
#include "support/error_code.h"
#include "support/hex_bytes.h"

namespace vev {
namespace {

constexpr uint16_t SmallPageSize = 512;
constexpr int32_t D = SmallPageSize - PageHeaderSize;  // PageDataSize
constexpr int32_t Session = 0;

std::vector<uint8_t> Pattern(int32_t Size, uint8_t Seed = 1) {
  std::vector<uint8_t> Bytes(static_cast<size_t>(Size));
  for (int32_t i = 0; i < Size; ++i) Bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(Seed + i * 7);
  return Bytes;
}

class InternalFile : public test::DiskFile {
 protected:
  void SetUp() override {
    Create({}, 8, SmallPageSize);
    Reopen();
  }
  void Reopen(const TVEVPassword& Password = {}) {
    Db.reset();
    Db = std::make_unique<TVEVDiskPageManager>();
    Open(*Db, Password);
  }
  // A committed transacted file holding Content; returns its start page.
  int32_t CommittedFile(const std::vector<uint8_t>& Content) {
    TVEVInternalDBTransactedAccessFile File(*Db, ptTableMostUpdated);
    File.CreateFile(Session);
    File.WriteFile(Session, Content.data(), 0, 0, static_cast<int32_t>(Content.size()));
    Db->Commit(Session);
    return File.StartPageNo();
  }
  std::vector<uint8_t> ReadAll(int32_t Start) {
    TVEVInternalDBTransactedAccessFile File(*Db, ptTableMostUpdated);
    File.OpenFile(Start);
    auto Content = File.ReadWholeFile(Session, true);
    return std::vector<uint8_t>(Content.View().begin(), Content.View().end());
  }
  int64_t ChainLength(int32_t Start) {
    TVEVInternalDBTransactedAccessFile File(*Db, ptTableMostUpdated);
    File.OpenFile(Start);
    int32_t N = 0;
    int32_t Code;
    while ((Code = test::ErrorCodeOf([&] { File.GetChainPageNo(Session, N + 1); })) == 0) ++N;
    EXPECT_EQ(Code, 20300);  // past the chain's end
    return N + 1;
  }
  int64_t PagePosition(int32_t PageNo) const { return Db->PageAreaOffset + int64_t{PageNo} * SmallPageSize; }

  std::unique_ptr<TVEVDiskPageManager> Db;
};

TEST(InternalFileHeader, EncodesItsFieldsLittleEndian) {
  TVEVInternalFileHeader Header;
  Header.StoredSize = 0x01020304;
  Header.UncompressedSize = 0x0A0B0C0D;
  Header.CompressionAlgorithm = 1;
  uint8_t Bytes[TVEVInternalFileHeader::Size];
  Header.Encode(Bytes);
  EXPECT_EQ(test::ToHex(Bytes, sizeof Bytes), "0A040302010D0C0B0A01");
  TVEVInternalFileHeader Back = TVEVInternalFileHeader::Decode(Bytes);
  EXPECT_EQ(Back.StoredSize, Header.StoredSize);
  EXPECT_EQ(Back.UncompressedSize, Header.UncompressedSize);
  EXPECT_EQ(Back.CompressionAlgorithm, 1);
}

TEST(InternalFileHeader, PagesForCountsTheHeaderInTheFirstPage) {
  struct {
    int64_t Size;
    int64_t Pages;
  } Cases[] = {{0, 1}, {D - 10, 1}, {D - 9, 2}, {2 * D - 10, 2}, {2 * D - 9, 3}, {-5, 1}};
  for (auto C : Cases) EXPECT_EQ(InternalFilePagesFor(C.Size, D), C.Pages) << C.Size;
  EXPECT_EQ(InternalFilePlace(D - 10, D).ChainIndex, 1);
  EXPECT_EQ(InternalFilePlace(D - 10, D).DataOffset, 0);
}

TEST_F(InternalFile, ContentRoundTripsWithTheChainItsSizeNeeds) {
  for (int32_t Size : {0, D - 10, D - 9, 3 * D + 5}) {
    std::vector<uint8_t> Content = Pattern(Size);
    int32_t Start = CommittedFile(Content);
    Reopen();
    EXPECT_EQ(ReadAll(Start), Content) << Size;
    EXPECT_EQ(ChainLength(Start), InternalFilePagesFor(Size, D)) << Size;
  }
}

TEST_F(InternalFile, TheFirstPageHoldsTheHeaderThenTheContent) {
  int32_t Start = CommittedFile({'a', 'b', 'c'});
  std::vector<uint8_t> Bytes = FileBytes();
  int64_t Data = PagePosition(Start) + PageHeaderSize;
  EXPECT_EQ(test::ToHex(&Bytes[static_cast<size_t>(Data)], 13), "0A030000000300000000616263");
  EXPECT_EQ(DecodeU16(&Bytes[static_cast<size_t>(PagePosition(Start) + PageHeaderOffset::PageType)]),
            ptTableMostUpdated);
}

TEST_F(InternalFile, ContentByteDMinus10StartsTheSecondPage) {
  std::vector<uint8_t> Content = Pattern(D - 9);
  Content.back() = 0xAB;
  int32_t Start = CommittedFile(Content);
  TVEVInternalDBTransactedAccessFile File(*Db, ptTableMostUpdated);
  File.OpenFile(Start);
  int32_t Second = File.GetChainPageNo(Session, 1);
  EXPECT_EQ(FileBytes()[static_cast<size_t>(PagePosition(Second) + PageHeaderSize)], 0xAB);
}

TEST_F(InternalFile, ShrinkingReleasesDroppedPagesAndGrowingAgainStaysReadable) {
  int32_t Start = CommittedFile(Pattern(3 * D));
  TVEVInternalDBTransactedAccessFile File(*Db, ptTableMostUpdated);
  File.OpenFile(Start);
  std::vector<int32_t> Chain;
  for (int32_t n = 0; n < 4; ++n) Chain.push_back(File.GetChainPageNo(Session, n));
  std::vector<uint8_t> Small = Pattern(20, 9);
  File.WriteFile(Session, Small.data(), 0, 0, 20);
  Db->Commit(Session);
  for (int32_t n = 1; n < 4; ++n) EXPECT_FALSE(Db->FreeSpaceManager()->IsPageUsed(Chain[n])) << Chain[n];
  EXPECT_EQ(ReadAll(Start), Small);
  std::vector<uint8_t> Large = Pattern(5 * D, 3);
  File.WriteFile(Session, Large.data(), 0, 0, static_cast<int32_t>(Large.size()));
  Db->Commit(Session);
  Reopen();
  EXPECT_EQ(ReadAll(Start), Large);
}

TEST_F(InternalFile, RollbackKeepsTheCommittedContent) {
  std::vector<uint8_t> Content = Pattern(D);
  int32_t Start = CommittedFile(Content);
  TVEVInternalDBTransactedAccessFile File(*Db, ptTableMostUpdated);
  File.OpenFile(Start);
  std::vector<uint8_t> Other = Pattern(4 * D, 5);
  File.WriteFile(Session, Other.data(), 0, 0, static_cast<int32_t>(Other.size()));
  EXPECT_EQ(File.GetUncompressedSize(Session), 4 * D);
  Db->Rollback(Session);
  EXPECT_EQ(ReadAll(Start), Content);
}

TEST_F(InternalFile, TransactedErrors) {
  TVEVInternalDBTransactedAccessFile Closed(*Db, ptTableMostUpdated);
  uint8_t Byte = 0;
  EXPECT_EQ(test::ErrorMessageOf([&] { Closed.GetSize(Session, true); }),
            "Cannot perform this operation (GetSize) on closed internal file - Native error: 30389");
  EXPECT_EQ(test::ErrorCodeOf([&] { Closed.ReadFile(Session, &Byte, true, 1); }), 30389);
  EXPECT_EQ(test::ErrorCodeOf([&] { Closed.WriteFile(Session, &Byte, 0, 0, 1); }), 30389);
  EXPECT_EQ(test::ErrorCodeOf([&] { Closed.SetSize(Session, 1, 0, 1); }), 30389);
  EXPECT_EQ(test::ErrorCodeOf([&] { Closed.ResetFile(Session); }), 20301);

  int32_t Start = CommittedFile(Pattern(D));
  TVEVInternalDBTransactedAccessFile File(*Db, ptTableMostUpdated);
  File.OpenFile(Start);
  EXPECT_EQ(test::ErrorCodeOf([&] { File.CreateFile(Session); }), 30383);
  std::vector<uint8_t> Buffer(D + 1);
  EXPECT_EQ(test::ErrorMessageOf([&] { File.ReadFile(Session, Buffer.data(), true, D + 1); }),
            "Cannot Read internal file. FileSize=" + std::to_string(D) + ". ReadSize=" + std::to_string(D + 1) +
                " - Native error: 30387");
  EXPECT_EQ(test::ErrorCodeOf([&] { File.GetChainPageNo(Session, 2); }), 20300);
}

TEST_F(InternalFile, ABrokenChainIsReportedNotReadPastItsEnd) {
  int32_t Start = CommittedFile(Pattern(D));
  Db->CloseDatabaseFile();
  Patch(PagePosition(Start) + PageHeaderOffset::NextPageNo, I32Bytes(-1));
  Reopen();
  TVEVInternalDBTransactedAccessFile File(*Db, ptTableMostUpdated);
  File.OpenFile(Start);
  std::vector<uint8_t> Buffer(D);
  EXPECT_EQ(test::ErrorCodeOf([&] { File.ReadFile(Session, Buffer.data(), true, D); }), 30388);
}

// A damaged header may state any size: a whole-file read refuses one that its
// chain cannot hold before taking memory for it.
TEST_F(InternalFile, AStatedSizeTheChainCannotHoldIsRefusedBeforeItIsAllocated) {
  struct {
    const char* Name;
    int32_t StatedSize;
    bool LinkBack;
  } Cases[] = {{"two gigabytes", 2000000000, false}, {"a chain that links back", 10 * D, true}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    int32_t Start = CommittedFile(Pattern(2 * D));
    int32_t LastPage = -1;
    {
      TVEVInternalDBTransactedAccessFile File(*Db, ptTableMostUpdated);
      File.OpenFile(Start);
      LastPage = File.GetChainPageNo(Session, 2);
    }
    Db->CloseDatabaseFile();
    Patch(PagePosition(Start) + PageHeaderSize + 1, I32Bytes(Case.StatedSize));
    Patch(PagePosition(Start) + PageHeaderSize + 5, I32Bytes(Case.StatedSize));
    if (Case.LinkBack) Patch(PagePosition(LastPage) + PageHeaderOffset::NextPageNo, I32Bytes(Start));
    Reopen();
    test::ExpectError(30388,
                      "Page " + std::to_string(Start) + " states " + std::to_string(Case.StatedSize) +
                          " bytes, but its chain ends at page " + std::to_string(LastPage) + " after 3 pages",
                      [&] { ReadAll(Start); });
  }
}

TEST_F(InternalFile, ResetGivesADamagedFirstPageAnEmptyFile) {
  int32_t Start = CommittedFile(Pattern(2 * D));
  Db->CloseDatabaseFile();
  Patch(PagePosition(Start) + PageHeaderOffset::PageType, {0x0A, 0x00});
  Reopen();
  TVEVInternalDBTransactedAccessFile File(*Db, ptTableMostUpdated);
  File.OpenFile(Start);
  EXPECT_EQ(test::ErrorCodeOf([&] { File.GetSize(Session, true); }), 20153);
  File.ResetFile(Session);
  EXPECT_EQ(File.GetSize(Session, true).StoredSize, 0);
  std::vector<uint8_t> Content = Pattern(30);
  File.WriteFile(Session, Content.data(), 0, 0, 30);
  Db->Commit(Session);
  Reopen();
  EXPECT_EQ(ReadAll(Start), Content);
}

TEST_F(InternalFile, CompressedContentRoundTrips) {
  std::vector<uint8_t> Content(20000);
  for (size_t i = 0; i < Content.size(); ++i) Content[i] = static_cast<uint8_t>("metadata "[i % 9]);
  TVEVInternalDBTransactedAccessFile File(*Db, ptTableMetaData);
  File.CreateFile(Session);
  for (uint8_t Algorithm : {1, 2, 3}) {
    File.WriteFile(Session, Content.data(), 1, Algorithm, static_cast<int32_t>(Content.size()));
    Db->Commit(Session);
    auto Size = File.GetSize(Session, true);
    EXPECT_EQ(Size.CompressionAlgorithm, Algorithm);
    EXPECT_EQ(Size.UncompressedSize, 20000);
    EXPECT_LT(Size.StoredSize, 2000);
    std::vector<uint8_t> Back(100);
    File.ReadFile(Session, Back.data(), true, 100);
    EXPECT_TRUE(std::equal(Back.begin(), Back.end(), Content.begin())) << int(Algorithm);
  }
  // Damaged stored bytes do not decompress.
  {
    TVEVPageGuard First = Db->PinPage(Session, File.StartPageNo(), true, ptTableMetaData);
    First->GetData()[20] ^= 0xFF;
    First->IsDirty = true;
  }
  std::vector<uint8_t> Back(100);
  EXPECT_EQ(test::ErrorCodeOf([&] { File.ReadFile(Session, Back.data(), true, 100); }), 20189);
  Db->Rollback(Session);
}

class DirectFile : public InternalFile {
 protected:
  // A committed direct file of Size bytes, opened anew.
  TVEVInternalDBDirectAccessFile& Committed(int32_t Size) {
    TVEVInternalDBDirectAccessFile Created(*Db, ptTableLocks);
    Created.CreateFile(Size);
    Db->Commit(SystemSessionID);
    File.emplace(*Db, ptTableLocks);
    File->OpenFile(Created.StartPageNo());
    return *File;
  }
  std::optional<TVEVInternalDBDirectAccessFile> File;
};

TEST_F(DirectFile, AOnePageFileOffersTheWholePage) {
  Committed(5);
  EXPECT_EQ(File->OpenedSize(), D - 10);
  EXPECT_EQ(File->GetSize(), 5);
}

TEST_F(DirectFile, WritesGoStraightToTheFileAcrossPageBorders) {
  Committed(3 * D);
  ASSERT_EQ(File->ChainPages().size(), 4u);
  std::vector<uint8_t> Data = Pattern(D + 20);
  File->DirectWriteBuffer(Data.data(), static_cast<int32_t>(Data.size()), D - 20);
  // No commit: another reader of the file sees the bytes at once.
  TVEVDiskPageManager Other;
  Open(Other, {}, true, true);
  TVEVInternalDBDirectAccessFile Reader(Other, ptTableLocks);
  Reader.OpenFile(File->StartPageNo());
  std::vector<uint8_t> Back(Data.size());
  EXPECT_EQ(Reader.DirectReadBuffer(Back.data(), static_cast<int32_t>(Back.size()), D - 20), D + 20);
  EXPECT_EQ(Back, Data);
}

TEST_F(DirectFile, AWritePastTheEndRaisesAndWritesNothing) {
  Committed(2 * D);
  std::vector<uint8_t> Before = FileBytes();
  std::vector<uint8_t> Data = Pattern(11);
  EXPECT_EQ(test::ErrorMessageOf([&] { File->DirectWriteBuffer(Data.data(), 11, 2 * D - 10); }),
            "Cannot write after end of file. FileSize=" + std::to_string(2 * D) + ". Position=" +
                std::to_string(2 * D - 10) + ", Count=11 - Native error: 20158");
  EXPECT_EQ(FileBytes(), Before);
  EXPECT_EQ(test::ErrorCodeOf([&] { File->DirectReadBuffer(Data.data(), 1, 2 * D + 1); }), 20159);
}

TEST_F(DirectFile, RegionTestsFindALockOnAnyPageOfTheRange) {
  Committed(4 * D);
  // The range runs from the middle of chain page 0 to the middle of chain page 2.
  const int32_t From = D / 2, Count = 2 * D;
  const int32_t LastByte = From + Count - 1;
  struct {
    int32_t Locked;
    bool Expected;
  } Cases[] = {{From, true}, {D + 3, true}, {LastByte, true}, {LastByte + 1, false}, {From - 1, false}};
  for (auto C : Cases) {
    ASSERT_TRUE(File->LockByte(C.Locked));
    EXPECT_EQ(File->IsRegionLocked(From, Count), C.Expected) << C.Locked;
    EXPECT_TRUE(File->IsByteLocked(C.Locked));
    ASSERT_TRUE(File->UnlockByte(C.Locked));
  }
  EXPECT_FALSE(File->IsRegionLocked(From, 0));
  // The file lock is the page signature byte, apart from every content byte.
  ASSERT_TRUE(File->LockFile());
  EXPECT_FALSE(File->IsRegionLocked(0, 4 * D));
  EXPECT_TRUE(File->UnlockFile());
}

TEST_F(DirectFile, ARegionLockIsAllOrNothing) {
  Committed(3 * D);
  ASSERT_TRUE(File->LockByte(2 * D));
  EXPECT_FALSE(File->LockRegion(0, 3 * D));
  ASSERT_TRUE(File->UnlockByte(2 * D));
  EXPECT_FALSE(File->IsRegionLocked(0, 3 * D));
  ASSERT_TRUE(File->LockRegion(0, 3 * D));
  EXPECT_TRUE(File->IsByteLocked(D));
  EXPECT_TRUE(File->UnlockRegion(0, 3 * D));
  EXPECT_FALSE(File->IsRegionLocked(0, 3 * D));
}

TEST_F(DirectFile, ALoopingChainIsWalkedNoFurtherThanTheFileHasPages) {
  Committed(2 * D);
  const std::vector<int32_t> Chain = File->ChainPages();
  ASSERT_EQ(Chain.size(), 3u);
  // The last page links back to the first, and the size claims far more pages.
  uint8_t Bytes[4];
  EncodeI32(Bytes, Chain.front());
  Db->WritePagePart(Bytes, Chain.back(), 4, PageHeaderOffset::NextPageNo);
  EncodeI32(Bytes, 50000000);
  Db->WritePagePart(Bytes, Chain.front(), 4, PageHeaderSize + 1);
  TVEVInternalDBDirectAccessFile Looping(*Db, ptTableLocks);
  Looping.OpenFile(Chain.front());
  EXPECT_LE(static_cast<int64_t>(Looping.ChainPages().size()), int64_t{Db->Header.TotalPageCount});
}

TEST_F(DirectFile, DirectErrors) {
  uint8_t Byte = 0;
  TVEVInternalDBDirectAccessFile Closed(*Db, ptTableLocks);
  EXPECT_EQ(test::ErrorMessageOf([&] { Closed.LockByte(0); }),
            "Cannot perform this operation (LockByte) on closed internal file - Native error: 20156");
  EXPECT_EQ(test::ErrorCodeOf([&] { Closed.DirectReadBuffer(&Byte, 1, 0); }), 20156);
  EXPECT_EQ(test::ErrorCodeOf([&] { Closed.IsRegionLocked(0, 1); }), 20156);
  Committed(D);
  EXPECT_EQ(test::ErrorCodeOf([&] { File->CreateFile(1); }), 20157);
  TVEVInternalDBDirectAccessFile WrongType(*Db, ptActiveSessionList);
  EXPECT_EQ(test::ErrorMessageOf([&] { WrongType.OpenFile(File->StartPageNo()); }),
            "Invalid PageType found: 7 but expecting: 5 - Native error: 20155");
}

TEST_F(DirectFile, PagesArePlainInAnEncryptedDatabase) {
  TVEVPassword Password{"geheim", 0};
  Db.reset();
  Create(Password, 8, SmallPageSize);
  Reopen(Password);
  TVEVInternalDBDirectAccessFile& Direct = Committed(2 * D);
  const std::string Secret = "plain for every process";
  Direct.DirectWriteBuffer(Secret.data(), static_cast<int32_t>(Secret.size()), D - 5);
  std::vector<uint8_t> Bytes = FileBytes();
  EXPECT_NE(std::search(Bytes.begin(), Bytes.end(), Secret.begin(), Secret.end()), Bytes.end());
  int32_t Start = Direct.StartPageNo();
  File.reset();
  Reopen(Password);
  TVEVInternalDBDirectAccessFile Reader(*Db, ptTableLocks);
  Reader.OpenFile(Start);
  std::string Back(Secret.size(), ' ');
  Reader.DirectReadBuffer(Back.data(), static_cast<int32_t>(Back.size()), D - 5);
  EXPECT_EQ(Back, Secret);
}

}  // namespace
}  // namespace vev
