// A page of small BLOBs: several short values share one page of type 11.
//
// Data area of a small BLOB page:
//
//   offset  size  field
//   0       2     BlobCount   u16, BLOBs on the page
//   2       ...   the BLOBs one after the other, each a 22-byte value header
//                 (blob_value.h, BlobSubID = its id in the page) followed by
//                 its StoredSize bytes; the space after the last one is unused
//
// The position of a BLOB is found by walking the headers from the start.
// Every walk checks each header and size against the data area first, so a
// damaged count or size raises 30490 naming the page instead of reading past it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/disk/blob_value.h"
#include "engine/page/page_controller.h"

namespace vev {

constexpr int32_t SmallBlobPageCountSize = 2;

class TVEVSmallBlobPage : public TVEVPageController {
 public:
  // Page stays pinned by the caller while this object is used.
  explicit TVEVSmallBlobPage(TVEVPage* Page) : TVEVPageController(Page) {}

  uint16_t BlobCount() const;
  void SetBlobCount(uint16_t Value);
  // The header position of the Index-th BLOB (0-based) in the data area.
  // Throws 20171 for an index beyond BlobCount.
  int32_t EntryAt(int32_t Index) const;
  // Where the next BLOB goes: the end of the last one.
  int32_t EndOffset() const;
  // Bytes taken by the BLOBs, headers included (what the BLOB page index keeps).
  int32_t UsedBytes() const { return EndOffset() - SmallBlobPageCountSize; }
  // Starting at BlobCount, the first id no BLOB of the page has; -2 is
  // followed by 0 (-1 names a large BLOB). Throws 20172 when -1 is reached.
  int16_t NewSubID() const;
  // Appends the value with NewSubID and returns its reference. Throws 20290
  // when it does not fit behind the last BLOB (SizeInBlobPageIndex: what the
  // index claimed is used, for the message).
  TVEVBlobReference AddBlob(const TVEVBlobValue& Value, int32_t SizeInBlobPageIndex);
  // Removes the BLOB and moves the later ones down; returns the bytes freed,
  // header included. Throws 20171 when the page has no such BLOB.
  int32_t DeleteBlob(const TVEVBlobReference& Reference);
  // Copies the BLOB's counts and bytes into Value. Throws 20171 when missing.
  void ReadBlob(const TVEVBlobReference& Reference, TVEVBlobValue& Value) const;
  // The header position of the BLOB with SubID, -1 when there is none.
  int32_t FindBlob(int16_t SubID) const;

 private:
  struct TLayout {
    std::vector<int32_t> Entries;
    int32_t End = SmallBlobPageCountSize;
  };
  // Every header position, each header and size checked against the data area.
  TLayout Walk() const;
  int32_t FindOrRaise(int16_t SubID) const;
  [[noreturn]] void RaiseCorrupt(const char* Field, int64_t Value) const;
};

}  // namespace vev
