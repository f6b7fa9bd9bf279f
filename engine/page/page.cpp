// Page objects: buffer handling and header field access.
#include "engine/page/page.h"

#include <cstdio>
#include <cstring>

#include "engine/base/byte_coding.h"
#include "engine/base/memory_manager.h"
#include "engine/base/vev_exception.h"
#include "engine/page/page_manager.h"

namespace vev {
namespace {

// Indexed directly by type number 0..12, so the order must match the enum in page.h.
const char* const PageTypeNames[] = {"Unknown Page",
                                     "Empty Page",
                                     "EAM Page",
                                     "PFS Page",
                                     "FileSystemDirectory Page",
                                     "ActiveSessionList Page",
                                     "TableList Page",
                                     "TableLocks Page",
                                     "TableMetaData Page",
                                     "TableMostUpdated Page",
                                     "TableRecord Page",
                                     "TableBlob Page",
                                     "TableIndex Page"};

// A damaged page may carry any type number: named without raising 30382.
std::string FoundTypeName(uint16_t PageType) {
  // A type beyond the table is shown as its number, e.g. 40 becomes "(40)".
  return PageType > LastPageType ? FormatText("(%d)", {PageType}) : PageTypeName(PageType);
}

}  // namespace

// The range test precedes the index, so the array is never read past its 13 names.
std::string PageTypeName(uint16_t PageType) {
  if (PageType > LastPageType) throw EVEVException(30382, "Unknown Page Type: (%d)", {PageType});
  return PageTypeNames[PageType];
}

// The found type is named tolerantly, so a damaged type value still yields ErrorCode rather than
// 30382.
void CheckPageType(uint16_t Found, uint16_t Expected, int32_t ErrorCode) {
  if (Found == Expected) return;
  throw EVEVException(ErrorCode, "Wrong page type. Found '%s', but expecting: '%s'",
                      {FoundTypeName(Found), PageTypeName(Expected)});
}

// Always throws 30490. The type is named tolerantly, because a corrupt page may carry a nonsense
// type.
void RaiseCorruptPage(int32_t PageNo, uint16_t PageType, const char* Field, int64_t Value) {
  throw EVEVException(CorruptPageErrorCode, "Corrupt page. PageNo: %d, type '%s', %s = %d. The database needs repair",
                      {PageNo, FoundTypeName(PageType), Field, Value});
}

TVEVPage::TVEVPage(TVEVPageManager* Owner, int32_t PageNo, int32_t SessionID)
    : Owner(Owner), PageNo(PageNo), SessionID(SessionID) {}

// Only std::exception is caught and reported on stderr with the page number.
TVEVPage::~TVEVPage() {
  try {
    FreeBuffer();
  } catch (const std::exception& E) {
    std::fprintf(stderr, "Page %d: %s\n", PageNo, E.what());
  }
}

// Both sizes come from the owner, so Owner must be set before either is called.
int32_t TVEVPage::PageSize() const { return Owner->PageSize; }
int32_t TVEVPage::DataSize() const { return Owner->PageSize - PageHeaderSize; }

// Any earlier buffer, owned or borrowed, is released first. The new buffer is owned and zeroed,
// and it carries the default header.
void TVEVPage::AllocateBuffer() {
  FreeBuffer();
  Buffer = static_cast<uint8_t*>(MemoryManager().AllocZeroMem(PageSize()));
  OwnsBuffer = true;
  InitHeader();
}

// Only the 40 header bytes are touched. Fields that InitHeader does not set stay zero from the
// memset, while the reserved field at 26 gets -1.
void TVEVPage::InitHeader() {
  std::memset(Buffer, 0, PageHeaderSize);
  std::memcpy(Buffer + PageHeaderOffset::Signature, PageSignature, 4);
  SetPageVersion(0);
  SetPageType(ptUnknown);
  SetNextPageNo(-1);
  SetObjectID(-1);
  EncodeI32(Buffer + PageHeaderOffset::Reserved26, -1);
}

// A borrowed buffer is only forgotten, never freed. OwnsBuffer goes back to true, so the next
// buffer counts as owned unless a caller changes it.
void TVEVPage::FreeBuffer() {
  if (OwnsBuffer)
    MemoryManager().FreeAndNillMem(Buffer);
  else
    Buffer = nullptr;
  OwnsBuffer = true;
}

// An owned buffer is reallocated through the memory manager. A borrowed one is copied into a new
// zeroed block, which leaves the lender's bytes untouched. For example, growing 4136 bytes to 8272
// copies the first 4136 bytes and leaves the rest zero.
void TVEVPage::GrowBuffer(int32_t NewSize) {
  if (!Buffer) throw EVEVException(20038, "Invalid page buffer. Buffer is Nil");
  if (NewSize < PageSize()) throw EVEVException(20039, "Invalid page modification");
  if (OwnsBuffer) {
    MemoryManager().ReallocMem(Buffer, true, NewSize);
    return;
  }
  auto* Copy = static_cast<uint8_t*>(MemoryManager().AllocZeroMem(NewSize));
  std::memcpy(Copy, Buffer, static_cast<size_t>(PageSize()));
  Buffer = Copy;
  OwnsBuffer = true;
}

// Session -2 maps to index 0. Sessions past the vector's end read as {0, false}, just like unset
// ones.
TVEVPage::TSessionEpoch TVEVPage::GetSessionEpoch(int32_t Session) const {
  size_t Index = static_cast<size_t>(Session + 2);
  return Index < SessionEpochs.size() ? SessionEpochs[Index] : TSessionEpoch{};
}

// The vector grows to fit the session; the new entries in between default to {0, false}.
void TVEVPage::SetSessionEpoch(int32_t Session, int32_t Epoch) {
  size_t Index = static_cast<size_t>(Session + 2);
  if (Index >= SessionEpochs.size()) SessionEpochs.resize(Index + 1);
  SessionEpochs[Index] = {Epoch, true};
}

// Each accessor decodes at a fixed header offset, so Buffer must already be allocated.
int32_t TVEVPage::PageVersion() const { return DecodeI32(Buffer + PageHeaderOffset::PageVersion); }
void TVEVPage::SetPageVersion(int32_t Value) { EncodeI32(Buffer + PageHeaderOffset::PageVersion, Value); }
uint16_t TVEVPage::PageType() const { return DecodeU16(Buffer + PageHeaderOffset::PageType); }
void TVEVPage::SetPageType(uint16_t Value) { EncodeU16(Buffer + PageHeaderOffset::PageType, Value); }
int32_t TVEVPage::NextPageNo() const { return DecodeI32(Buffer + PageHeaderOffset::NextPageNo); }
void TVEVPage::SetNextPageNo(int32_t Value) { EncodeI32(Buffer + PageHeaderOffset::NextPageNo, Value); }
uint32_t TVEVPage::DataCRC() const { return DecodeU32(Buffer + PageHeaderOffset::DataCRC); }
void TVEVPage::SetDataCRC(uint32_t Value) { EncodeU32(Buffer + PageHeaderOffset::DataCRC, Value); }
// Single-byte fields are read and written directly, without byte coding.
uint8_t TVEVPage::CipherId() const { return Buffer[PageHeaderOffset::CipherId]; }
void TVEVPage::SetCipherId(uint8_t Value) { Buffer[PageHeaderOffset::CipherId] = Value; }
// Any nonzero byte reads as true, and the setter stores only 0 or 1.
bool TVEVPage::StoredPlain() const { return Buffer[PageHeaderOffset::StoredPlain] != 0; }
void TVEVPage::SetStoredPlain(bool Value) { Buffer[PageHeaderOffset::StoredPlain] = Value ? 1 : 0; }
int32_t TVEVPage::ObjectID() const { return DecodeI32(Buffer + PageHeaderOffset::ObjectID); }
void TVEVPage::SetObjectID(int32_t Value) { EncodeI32(Buffer + PageHeaderOffset::ObjectID, Value); }

}  // namespace vev
