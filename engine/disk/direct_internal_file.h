// An internal file read and written directly in the database file, bypassing the page cache, with byte locks.
//
// Every process sees every change at once, so the files that processes share
// in multi-user mode use this kind: the active sessions file (one lock byte
// per connection slot) and the tables' lock files. Its pages are never
// encrypted. The chain itself is created in the system session and reaches
// the file when that session commits; the content is written through at once.
//
// The lock of the whole file (LockFile) is on byte 0 of the first page, the
// page signature, which no content byte shares. The lock of content byte p is
// on that byte's own place in the file.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/disk/internal_file_header.h"

namespace vev {

class TVEVDiskPageManager;

class TVEVInternalDBDirectAccessFile {
 public:
  TVEVInternalDBDirectAccessFile(TVEVDiskPageManager& Manager, uint16_t PageType);

  // Creates a chain for Size content bytes in the system session. Throws 20157 when a file is open.
  void CreateFile(int32_t Size);
  // Reads the size and walks the chain. Throws 20155 for a page of another type.
  void OpenFile(int32_t StartPageNo);
  // Passes every page of the chain to RemovePage in the system session; the object is closed afterwards.
  void DeleteFile(int32_t StartPageNo);
  // The FileSize stored in the first page on disk.
  int32_t GetSize();
  // Reads up to Count content bytes at Position; returns the bytes read (fewer
  // when the chain ends). Throws 20159 for a position beyond the size.
  int32_t DirectReadBuffer(void* Buffer, int32_t Count, int32_t Position);
  // Writes Count content bytes at Position, straight to the file and never
  // encrypted. Throws 20158, writing nothing, when they pass the end of the file.
  void DirectWriteBuffer(const void* Buffer, int32_t Count, int32_t Position);
  bool LockFile();
  bool UnlockFile();
  bool LockByte(int32_t Position);
  bool UnlockByte(int32_t Position);
  bool IsByteLocked(int32_t Position);
  // True when any content byte of [Position, Position + Count) is locked by anyone.
  bool IsRegionLocked(int32_t Position, int32_t Count);
  // Locks every content byte of [Position, Position + Count), one region per
  // page; all or nothing: false, holding none of them, when one is locked.
  bool LockRegion(int32_t Position, int32_t Count);
  // Releases a region locked with LockRegion with the same bounds.
  bool UnlockRegion(int32_t Position, int32_t Count);

  int32_t StartPageNo() const { return Start; }
  uint16_t PageType() const { return Type; }
  // The size found at opening: a one-page file offers the page's whole capacity.
  int32_t OpenedSize() const { return Size; }
  const std::vector<int32_t>& ChainPages() const { return Pages; }
  bool IsOpen() const { return Start != -1; }

 private:
  struct TBytePlace {
    int32_t PageNo;
    // Offset in the page, header included.
    int32_t PageOffset;
  };

  void CheckOpen(const char* Operation) const;
  int32_t DataSize() const;
  // The page and offset of content byte Position. Throws 20159 beyond the chain.
  TBytePlace PlaceOf(int64_t Position) const;
  // Moves Count bytes between Bytes and the content at Position, page by page; returns the bytes moved.
  int32_t Transfer(uint8_t* Bytes, int32_t Count, int32_t Position, bool Write);
  TVEVInternalFileHeader ReadHeaderOf(int32_t PageNo);
  // Calls Visit (page, offset in the page, length) for the part of the content
  // range in each page, in order, until Visit returns false; returns whether
  // every call returned true.
  template <typename TVisit>
  bool ForEachPageRegion(int32_t Position, int32_t Count, TVisit&& Visit);

  TVEVDiskPageManager& Manager;
  int32_t Start = -1;
  uint16_t Type;
  int32_t Size = 0;
  std::vector<int32_t> Pages;
};

}  // namespace vev
