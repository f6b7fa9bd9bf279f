// An internal file read and written whole through the page cache, on behalf of a session.
//
// Its changes are private to the session until the session commits (the page
// manager's dirty pages) and vanish with a rollback. The content may be stored
// compressed; the header (internal_file_header.h) keeps the stored and the
// uncompressed size and the algorithm. The system directory, the table list
// and the tables' metadata and counters files are files of this kind.
//
// A shrinking file releases the pages that drop out of its chain (freed when
// the session commits), so that no page stays marked used without an owner.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/disk/internal_file_header.h"

namespace vev {

class TVEVDiskPageManager;
class TVEVPageGuard;

class TVEVInternalDBTransactedAccessFile {
 public:
  struct TSizeInfo {
    int32_t StoredSize;
    int32_t UncompressedSize;
    uint8_t CompressionAlgorithm;
    // The first page was read from the file for this call (not taken from the cache).
    bool JustRead;
  };

  // A whole content in a block of the memory manager (no block when empty).
  struct TContent {
    TVEVMemBlock Bytes;
    int32_t Size = 0;

    explicit TContent(int32_t Size);
    uint8_t* Data() const { return Bytes.Data(); }
    std::span<const uint8_t> View() const { return {Bytes.Data(), static_cast<size_t>(Size)}; }
  };

  TVEVInternalDBTransactedAccessFile(TVEVDiskPageManager& Manager, uint16_t PageType);

  // Allocates the first page and writes an empty header. Throws 30383 when a file is open.
  void CreateFile(int32_t Session);
  // Names an existing file; no disk access. -1 is ignored.
  void OpenFile(int32_t StartPageNo);
  // Passes every page of the chain to RemovePage; the object is closed afterwards.
  void DeleteFile(int32_t Session, int32_t StartPageNo);
  TSizeInfo GetSize(int32_t Session, bool Validate);
  int32_t GetUncompressedSize(int32_t Session);
  // Makes the chain just long enough for StoredSize bytes and writes the header.
  void SetSize(int32_t Session, int32_t StoredSize, uint8_t Algorithm, int32_t UncompressedSize);
  // Copies the first Count bytes of the uncompressed content into Buffer.
  // Throws 30387 when the file is shorter, 30388 for a short chain, 20189 when
  // the content does not decompress.
  void ReadFile(int32_t Session, void* Buffer, bool Validate, int32_t Count);
  // The whole uncompressed content. Throws as ReadFile; a size that the chain
  // cannot hold raises 30388 before any memory is taken for it.
  TContent ReadWholeFile(int32_t Session, bool Validate);
  // Replaces the content with Count bytes, compressed with Algorithm at Level
  // unless Algorithm is 0. Throws 20187 when compression fails.
  void WriteFile(int32_t Session, const void* Buffer, int32_t Level, uint8_t Algorithm, int32_t Count);
  // Gives the first page a fresh page header and an empty file header, also
  // when it was damaged. Throws 20301 when no file is open.
  void ResetFile(int32_t Session);
  // The page number of chain page N (0 is the first). Throws 20300 when the chain is shorter.
  int32_t GetChainPageNo(int32_t Session, int32_t N);

  int32_t StartPageNo() const { return Start; }
  uint16_t PageType() const { return Type; }
  bool IsOpen() const { return Start != -1; }

 private:
  void CheckOpen(const char* Operation) const;
  int64_t PagesFor(int64_t Size) const;
  TVEVPageGuard PinChainPage(int32_t Session, int32_t PageNo, bool Validate);
  void AppendPages(int32_t Session, int32_t LastPageNo, int64_t Count);
  void CutChainAfter(int32_t Session, int32_t PageNo, int64_t DroppedCount);
  // Copies Count stored bytes between Bytes and the chain; returns the bytes moved.
  int64_t TransferContent(int32_t Session, uint8_t* Bytes, int64_t Count, bool Write, bool Validate);
  // Reads Count stored bytes; throws 30388 when the chain ends first.
  void ReadStored(int32_t Session, uint8_t* Bytes, int64_t Count, bool Validate);
  // The decompressed content of a compressed file. Throws 20189, 30388.
  TVEVMemBlock ReadUnpacked(int32_t Session, const TSizeInfo& Info, bool Validate);
  // Throws 30388 naming the pages when the chain is too short (or loops) for
  // Size content bytes.
  void CheckChainHolds(int32_t Session, int64_t Size, bool Validate);

  TVEVDiskPageManager& Manager;
  int32_t Start = -1;
  uint16_t Type;
};

// A content made of fixed-size records (TRecord::Size bytes each, with Encode
// and Decode); a partial record at the end is ignored.
template <typename TRecord>
std::vector<TRecord> DecodeRecords(std::span<const uint8_t> Content) {
  std::vector<TRecord> Records;
  for (size_t At = 0; At + TRecord::Size <= Content.size(); At += TRecord::Size)
    Records.push_back(TRecord::Decode(Content.data() + At));
  return Records;
}

// Replaces the file's content with the records, uncompressed.
template <typename TRecord>
void WriteRecords(TVEVInternalDBTransactedAccessFile& File, int32_t Session, const std::vector<TRecord>& Records) {
  TVEVInternalDBTransactedAccessFile::TContent Content(static_cast<int32_t>(Records.size()) * TRecord::Size);
  for (size_t i = 0; i < Records.size(); ++i) Records[i].Encode(Content.Data() + i * TRecord::Size);
  File.WriteFile(Session, Content.Data(), 0, 0, Content.Size);
}

}  // namespace vev
