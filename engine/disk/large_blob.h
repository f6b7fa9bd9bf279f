// Large BLOBs: a value on pages of its own, with the list of those pages stored behind it.
//
// First page (type 11), data area:
//
//   offset  size  field
//   0       22    value header (blob_value.h), BlobSubID 0
//   22      4     ListStartPageNo  i32, page in which the page list starts
//   26      2     ListOffset       u16, where in that page's data area
//   28      4     ListEntries      i32, entries of the list: the data pages
//   32      ...   the first stored bytes
//
// Further data pages (type 11) take the next stored bytes from offset 0 of
// their data area, in order; they are not linked by NextPageNo.
//
// Page list: ListEntries page numbers (i32), every data page in order, the
// first page included. It is one run of bytes that starts in the last data
// page right behind the stored bytes, or at offset 0 of a new page when the
// stored bytes end exactly at a page end, and goes on at offset 0 of further
// pages (type 11), each linked from the one before by NextPageNo; a page
// number may be split over two of them. Both the number of data pages and the
// place of the list follow from StoredSize alone:
//   ListEntries = ceil((32 + StoredSize) / PageDataSize)
//   ListOffset  = (32 + StoredSize) mod PageDataSize
// which a read checks before it trusts either.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/disk/blob_value.h"
#include "engine/page/page_manager.h"

namespace vev {

namespace LargeBlobOffset {
constexpr int32_t ListStartPageNo = 22;
constexpr int32_t ListOffset = 26;
constexpr int32_t ListEntries = 28;
constexpr int32_t Data = 32;
}  // namespace LargeBlobOffset

// The first page's header and list location as stored.
struct TVEVLargeBlobFirstPage {
  TVEVBlobHeader Header;
  int32_t ListStartPageNo = -1;
  uint16_t ListOffset = 0;
  int32_t ListEntries = 0;

  void Encode(uint8_t* Data) const;
  static TVEVLargeBlobFirstPage Decode(const uint8_t* Data);
};

// Where a large BLOB lives, every page number checked against the file.
struct TVEVLargeBlobLayout {
  TVEVLargeBlobFirstPage First;
  std::vector<int32_t> DataPages;
  // The pages the list runs through, the list start page first.
  std::vector<int32_t> ListPages;
};

// Large BLOB operations of one session. Reads check every count, offset and
// page number against the page size and the file's page count (asked once per
// object) before using it, and raise 30490 naming the page that holds the
// wrong value.
class TVEVLargeBlobPages {
 public:
  TVEVLargeBlobPages(TVEVPageManager& Manager, int32_t Session);

  // Writes the value on new pages and returns the first one.
  int32_t Write(const TVEVBlobValue& Value);
  TVEVLargeBlobLayout ReadLayout(int32_t FirstPageNo);
  void Read(int32_t FirstPageNo, TVEVBlobValue& Value);
  // Marks every data page and list page to be freed at the session's commit.
  void Delete(int32_t FirstPageNo);
  // The stored header and list location of the page, unchecked.
  TVEVLargeBlobFirstPage PeekFirstPage(int32_t PageNo);

  // Pages of data a value of StoredSize bytes takes.
  static int64_t DataPagesFor(int64_t StoredSize, int32_t PageDataSize);

 private:
  TVEVPageGuard Pin(int32_t PageNo);
  // Raises 30490 naming HolderPageNo unless PageNo can be a page of the file.
  void CheckPageNo(int32_t PageNo, int32_t HolderPageNo, const char* Field);
  void CheckFirstPage(int32_t FirstPageNo, const TVEVLargeBlobFirstPage& First);
  int32_t TotalPages();
  std::vector<uint8_t> ReadListBytes(TVEVLargeBlobLayout& Layout);

  TVEVPageManager& Manager;
  const int32_t Session;
  const int32_t DataSize;
  int32_t TotalPageCount = -1;
};

}  // namespace vev
