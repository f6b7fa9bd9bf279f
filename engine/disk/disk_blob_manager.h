// The BLOB storage of a disk table: small and large BLOB values on pages of type 11, and the cache of values attached to record buffers.
//
// Design note
// ===========
// A value is kept in its stored form, the bytes of its compressed stream
// (engine/base/compressed_blob_stream.h) with the stream's BlockCount and
// UncompressedSize; this layer never compresses or decompresses.
//
// Small values (IsSmallBlob: StoredSize + 24 < PageDataSize) share pages
// (small_blob_page.h); the BLOB page index, a B-tree of those pages with the
// bytes each one uses, finds a page with room. Large values take pages of
// their own with a page list behind the data (large_blob.h). A record keeps a
// reference: (page, sub-id) for a small value, (first page, -1) for a large
// one, (-1, -1) for none.
//
// Finding room for a small value: the first listed page, in page order,
// with room for it. Each session keeps hints, each a scan start below which
// every listed page lacked room for ScanNeed bytes when it last looked, one
// per band of RoomHintBand bytes of need (the latest search in the band); a
// value is searched for from the highest scan start among the hints whose
// ScanNeed it needs at least, from the first page when there is none. A new
// page below a scan start and a value deleted there lower it (the latter for
// every session). So writing N values of one size, or of sizes that vary,
// costs O(N log N) index work instead of a walk over the whole index per
// value, and each lands where a walk from the first page would put it.
// Hints are only a shortcut: a page that another connection
// adds below the scan start is at worst passed over (the value goes to a
// later or a new page), and ForgetRoomHints drops them (after a rollback).
//
// Sub-id 255 is ambiguous: files may name a large value with it as well as the
// small value 255. Such a reference is read the way the first page's header
// suggests and, when that fails, the other way; a delete resolves it the same
// way before it changes anything.
//
// Cache entries. While a record buffer's BLOB value is loaded or being
// changed, the manager keeps it in a cache entry attached to the buffer: the
// 4 in-memory bytes at offset 6 of the field's reference hold the entry's
// handle, a number the manager maps to the entry (a pointer does not fit in 4
// bytes on 64-bit Linux). Handles are never 0 and are not reused while the
// entry lives; a handle the manager no longer knows (the entry was freed
// through another copy of the buffer) reads as no entry. Entries live from
// loading or writing a value until the record is stored, or the value is
// freed; the manager must be destroyed with an empty cache
// (CheckCacheReleased raises 20150 "Blob cache not released"; the destructor
// cannot raise, so it reports a non-empty cache on stderr and frees it).
//
// Every change is made in the calling session's pages and follows its commit
// or rollback. Reads check every count, size, offset and page number taken
// from a page against the page size and the file before using it; damage
// raises 30490 naming the page.
//
// Threads: the owning table data's lock serialises every call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/blob_value_stream.h"
#include "engine/base/compressed_stream_header.h"
#include "engine/base/stream.h"
#include "engine/disk/blob_value.h"
#include "engine/index/btree_page_index.h"
#include "engine/meta/record_id.h"
#include "engine/page/page_manager.h"

namespace vev {

class TVEVBaseFieldManager;
class TVEVBaseRecordManager;
class TVEVBaseSession;
class TVEVFieldDef;

// A field's value in its stored form, as GetBlobData hands it out. Bytes
// belong to the field's cache entry and stay valid until the entry is freed.
struct TVEVBlobData {
  const uint8_t* Bytes = nullptr;
  int64_t StoredSize = 0;
  int32_t BlockCount = 0;
  int64_t UncompressedSize = 0;
};

// What CheckBlobs found wrong with one record's value.
struct TVEVBlobDamage {
  TVEVRecordID RecordID;
  int32_t FieldNo = -1;
  TVEVBlobReference Reference;
  std::string Text;
};

struct TVEVBlobCheckReport {
  std::vector<TVEVBlobDamage> Damages;
  // Every page the table's BLOBs use (values, the pages the BLOB page index
  // lists, the index's own pages), ascending, each once.
  std::vector<int32_t> OwnedPages;
};

class TVEVDiskBlobManager {
 public:
  // The three managers belong to the same table and outlive this one.
  TVEVDiskBlobManager(TVEVPageManager& PageManager, TVEVBaseFieldManager& FieldManager,
                      TVEVBaseRecordManager& RecordManager);
  TVEVDiskBlobManager(const TVEVDiskBlobManager&) = delete;
  TVEVDiskBlobManager& operator=(const TVEVDiskBlobManager&) = delete;
  // Never throws (see the design note).
  ~TVEVDiskBlobManager();

  // Table operations. Records are memory record buffers; a field number that
  // is not a BLOB field raises 20530.

  // Insert and update: every BLOB field whose cache entry is Modified has its
  // old stored value deleted and the new one written (an empty value leaves
  // the reference (-1, -1) and the field null); the entry is freed. Fields
  // without a modified entry keep their reference.
  void StoreRecordBlobs(TVEVBaseSession& Session, uint8_t* Record);
  // Delete: the stored value of every BLOB field that is not null is deleted,
  // its reference becomes (-1, -1) and its cache entry is no longer Modified.
  void DeleteRecordBlobs(TVEVBaseSession& Session, uint8_t* Record);
  // Appends the field's stored bytes to Stream (loading them into the cache
  // first) and sets BlockCount and UncompressedSize of Header; a null field
  // gives zeros and no bytes. 20162 when a field that is not null has neither
  // a stored value nor an entry.
  void ReadBlobToStream(TVEVBaseSession& Session, uint8_t* Record, int32_t FieldNo, TVEVStream& Stream,
                        TVEVCompressedStreamHeader& Header);
  // The field's cache entry takes the stream's stored form, Modified; the
  // field is null when the value is empty. The stream's position is kept.
  void TakeBlobStream(uint8_t* Record, int32_t FieldNo, TVEVBlobValueStream& Stream);
  // Frees the field's cache entry unless it is Modified and Force is off.
  void FreeBlob(uint8_t* Record, int32_t FieldNo, bool Force);
  // The field's stored form, loaded first. 20291 as 20162 above.
  TVEVBlobData GetBlobData(TVEVBaseSession& Session, uint8_t* Record, int32_t FieldNo);
  // The field's cache entry takes a copy of the given stored form, Modified;
  // the field is null when there are no bytes.
  void SetBlobData(uint8_t* Record, int32_t FieldNo, const void* Bytes, int64_t StoredSize, int32_t BlockCount,
                   int64_t UncompressedSize);
  // Empty table: DeleteRecordBlobs for every record, then the BLOB page index is emptied.
  void DeleteAllBlobs(TVEVBaseSession& Session);
  // Delete table: DeleteAllBlobs, then the BLOB page index goes.
  void DropBlobStorage(TVEVBaseSession& Session);
  // Create table: the BLOB page index, in session -2.
  void CreateBlobStorage();

  // A stream on the field's value for the table's OpenBlobStream: empty for a
  // new value (WriteOnly, a null field, or neither a stored value nor an
  // entry), else holding the value. KeepInMemory: the work stream never goes
  // to a temporary file. Throws 20149 for a field whose BlobBlockSize is 0,
  // 20248 for a negative size; on failure the field's cache entry is freed.
  std::unique_ptr<TVEVBlobValueStream> OpenBlobStream(TVEVBaseSession& Session, uint8_t* Record, int32_t FieldNo,
                                                      bool WriteOnly, bool KeepInMemory);

  // The state kept in the table's metadata: 4 bytes, the BLOB page index's root page.
  void SaveState(TVEVStream& Stream) const;
  void LoadState(TVEVStream& Stream);

  // Drops the room hints (see the design note).
  void ForgetRoomHints(int32_t Session) { RoomHints.erase(Session); }

  // Raises 20150 "Blob cache not released" while cache entries live.
  void CheckCacheReleased() const;
  size_t CacheEntryCount() const { return Cache.size(); }

  // Stored values. WriteBlob returns the new reference; DeleteBlob sets the
  // reference to (-1, -1).
  TVEVBlobReference WriteBlob(int32_t Session, const TVEVBlobValue& Value);
  void ReadBlob(int32_t Session, const TVEVBlobReference& Reference, TVEVBlobValue& Value);
  void DeleteBlob(int32_t Session, TVEVBlobReference& Reference);

  // For the database checker; these report damage instead of raising it.
  //
  // Reads the value and decodes every block (checking its CRC); the empty
  // text when it is sound, else what is wrong. The value's pages are added to
  // Pages as far as they could be found.
  std::string CheckBlobValue(int32_t Session, const TVEVBlobReference& Reference, const TVEVFieldDef& Field,
                             std::vector<int32_t>& Pages);
  // CheckBlobValue for every BLOB field of every record.
  TVEVBlobCheckReport CheckBlobs(TVEVBaseSession& Session);

  TVEVBTreeBlobPageIndex BlobPageIndex;

 private:
  struct TCacheEntry {
    TVEVBlobValue Value;
    bool Modified = false;
  };
  // Every listed page numbered below ScanFrom lacked room for ScanNeed bytes at the last look.
  struct TRoomHint {
    int32_t ScanFrom = INT32_MIN;
    int32_t ScanNeed = 0;
  };
  // Needs that share a hint; a session keeps at most one hint per band.
  static constexpr int32_t RoomHintBand = 64;

  const TVEVFieldDef& BlobField(int32_t FieldNo) const;
  uint8_t* FieldBytes(uint8_t* Record, int32_t FieldNo) const;
  TCacheEntry* FindEntry(uint8_t* Record, int32_t FieldNo);
  // A new empty entry for the field, replacing the one it had.
  TCacheEntry& AttachEntry(uint8_t* Record, int32_t FieldNo);
  void ReleaseEntry(uint8_t* Record, int32_t FieldNo);
  // The field's entry, loaded from its stored value when it has none; nullptr
  // for a null field. NoValueCode: the code when there is nothing to load.
  TCacheEntry* LoadEntry(TVEVBaseSession& Session, uint8_t* Record, int32_t FieldNo, int32_t NoValueCode);
  void StoreBlob(int32_t Session, uint8_t* Record, int32_t FieldNo);
  void ForEachRecord(TVEVBaseSession& Session, const std::function<void(uint8_t*, const TVEVRecordID&)>& Visit);
  // Whether the reference names a large value; sub-id 255 is resolved by
  // reading the page (see the design note).
  bool IsLarge(int32_t Session, const TVEVBlobReference& Reference);
  void CheckBlobPageNo(int32_t PageNo);
  // The first listed page with room for Need bytes, -1 when none has it.
  int32_t FindPageWithRoom(int32_t Session, int32_t Need);
  TVEVBlobReference WriteSmallBlob(int32_t Session, const TVEVBlobValue& Value);
  void ReadSmallBlob(int32_t Session, const TVEVBlobReference& Reference, TVEVBlobValue& Value);
  void DeleteSmallBlob(int32_t Session, const TVEVBlobReference& Reference);

  TVEVPageManager& PageManager;
  TVEVBaseFieldManager& FieldManager;
  TVEVBaseRecordManager& RecordManager;
  std::unordered_map<uint32_t, std::unique_ptr<TCacheEntry>> Cache;
  uint32_t LastHandle = 0;
  // Per session, its hints by band (a band without a search has none).
  std::unordered_map<int32_t, std::unordered_map<int32_t, TRoomHint>> RoomHints;
};

}  // namespace vev
