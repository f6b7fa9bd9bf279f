// One page in memory: its buffer, pin count and dirty flag, and the page header format.
//
// Page header (PageHeaderSize = 40 bytes at the start of every page, the data
// area of PageSize - 40 bytes follows):
//
//   offset  size  field       initial  meaning
//   0       4     Signature   "VEVP"
//   4       4     PageVersion 0        i32, +1 at every write; 2147483647 marks a freed page
//   8       2     PageType    0        u16, 0..12 (PageTypeName)
//   10      4     NextPageNo  -1       i32, next page of a chain, -1 at the end
//   14      4     DataCRC     0        u32, CRC-32 of the plaintext data area of an encrypted page
//   18      1     reserved    0
//   19      1     StoredPlain 0        u8, 1 when the page was written unencrypted into an
//                                      encrypted database (pages of direct internal files)
//   20      1     CipherId    0        u8, cipher of the data area
//   21      1     reserved    0
//   22      4     ObjectID    -1       i32, table that owns the page
//   26      4     reserved    -1
//   30      2     reserved    0
//   32      8     reserved    zero
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vev {

class TVEVPageManager;
class TVEVSortedPageList;

constexpr int32_t PageHeaderSize = 40;
constexpr char PageSignature[] = "VEVP";
// PageVersion of a freed page, and of a page whose read failed.
constexpr int32_t FreedPageVersion = 2147483647;
// Written versions run 0 .. 2147483644 and wrap; 2147483645 and above are never stored.
constexpr int32_t PageVersionWrap = 2147483645;
// PageType values.
enum : uint16_t {
  ptUnknown = 0,
  ptEmpty = 1,
  ptEAM = 2,
  ptPFS = 3,
  ptFileSystemDirectory = 4,
  ptActiveSessionList = 5,
  ptTableList = 6,
  ptTableLocks = 7,
  ptTableMetaData = 8,
  ptTableMostUpdated = 9,
  ptTableRecord = 10,
  ptTableBlob = 11,
  ptTableIndex = 12,
};
constexpr uint16_t LastPageType = ptTableIndex;
// Expected type that accepts any page.
constexpr uint16_t AnyPageType = 255;

namespace PageHeaderOffset {
constexpr int32_t Signature = 0;
constexpr int32_t PageVersion = 4;
constexpr int32_t PageType = 8;
constexpr int32_t NextPageNo = 10;
constexpr int32_t DataCRC = 14;
constexpr int32_t StoredPlain = 19;
constexpr int32_t CipherId = 20;
constexpr int32_t ObjectID = 22;
constexpr int32_t Reserved26 = 26;
}  // namespace PageHeaderOffset

// The name of a page type for messages. Throws 30382 for a type above 12.
std::string PageTypeName(uint16_t PageType);
// Throws ErrorCode "Wrong page type. Found '%s', but expecting: '%s'" when they differ.
void CheckPageType(uint16_t Found, uint16_t Expected, int32_t ErrorCode);

// Native error of a page whose stored counts, sizes or offsets cannot be right.
constexpr int32_t CorruptPageErrorCode = 30490;
// Every decoder that finds a field read from the file out of its bounds raises
// through here, before the value indexes anything: "Corrupt page. PageNo: %d,
// type '%s', %s = %d. The database needs repair" (30490).
[[noreturn]] void RaiseCorruptPage(int32_t PageNo, uint16_t PageType, const char* Field, int64_t Value);

class TVEVPage {
 public:
  struct TSessionEpoch {
    int32_t Epoch = 0;
    bool Set = false;
  };

  // A page object without a buffer (AllocateBuffer gives it one).
  TVEVPage(TVEVPageManager* Owner, int32_t PageNo, int32_t SessionID);
  TVEVPage(const TVEVPage&) = delete;
  TVEVPage& operator=(const TVEVPage&) = delete;
  // Frees the buffer; never throws.
  ~TVEVPage();

  // A fresh buffer of PageSize bytes from the memory manager, zeroed, with InitHeader.
  void AllocateBuffer();
  void InitHeader();
  void FreeBuffer();
  uint8_t* GetData() const { return Buffer + PageHeaderSize; }
  int32_t DataSize() const;
  int32_t PageSize() const;
  // Enlarges the buffer to NewSize bytes. Throws 20038 without a buffer, 20039
  // for a size below PageSize.
  void GrowBuffer(int32_t NewSize);
  TSessionEpoch GetSessionEpoch(int32_t Session) const;
  void SetSessionEpoch(int32_t Session, int32_t Epoch);

  // Header fields of the buffer.
  int32_t PageVersion() const;
  void SetPageVersion(int32_t Value);
  uint16_t PageType() const;
  void SetPageType(uint16_t Value);
  int32_t NextPageNo() const;
  void SetNextPageNo(int32_t Value);
  uint32_t DataCRC() const;
  void SetDataCRC(uint32_t Value);
  uint8_t CipherId() const;
  void SetCipherId(uint8_t Value);
  bool StoredPlain() const;
  void SetStoredPlain(bool Value);
  int32_t ObjectID() const;
  void SetObjectID(int32_t Value);

  TVEVPageManager* Owner;
  int32_t PageNo;
  uint8_t* Buffer = nullptr;
  bool OwnsBuffer = true;
  bool IsDirty = false;
  int32_t UseCount = 0;
  TVEVSortedPageList* OwnerList = nullptr;
  // Neighbours in the OwnerList's order of use (older and newer stamps);
  // kept by the list.
  TVEVPage* OlderUse = nullptr;
  TVEVPage* NewerUse = nullptr;
  // The stamp of its last use in the OwnerList; kept by the list.
  int64_t UseStamp = 0;
  int32_t SessionID;
  // Read from the file during the current pin.
  bool JustRead = false;
  // A newer committed copy of the page exists: this copy is never served to
  // another session, and a commit of its changes is refused (page_manager.h).
  bool Stale = false;
  // False for the pages of direct internal files, which other processes read
  // directly and which are therefore never encrypted.
  bool Encryptable = true;
  // Indexed by SessionID + 2.
  std::vector<TSessionEpoch> SessionEpochs;
};

}  // namespace vev
