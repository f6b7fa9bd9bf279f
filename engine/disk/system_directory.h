// The system directory: page 2 of every database, telling where the other system files start.
//
// A transacted internal file of page type 4, uncompressed, whose content is an
// array of 5-byte entries, packed:
//   offset  size  field
//   0       1     Kind         u8, 1 table list, 2 active sessions
//   1       4     StartPageNo  i32, first page of that system file
// The number of entries is the content size div 5. A new database has two
// entries, kind 2 then kind 1. The directory never changes after creation.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/disk/transacted_internal_file.h"

namespace vev {

constexpr int32_t SystemDirectoryPageNo = 2;
enum : uint8_t {
  sfTableList = 1,
  sfActiveSessions = 2,
};

struct TVEVSystemDirectoryEntry {
  static constexpr int32_t Size = 5;

  uint8_t Kind = 0;
  int32_t StartPageNo = -1;

  void Encode(uint8_t* Dest) const;
  static TVEVSystemDirectoryEntry Decode(const uint8_t* Src);
};

class TVEVSystemDirectory {
 public:
  explicit TVEVSystemDirectory(TVEVDiskPageManager& Manager);

  // Creates the file in the system session. Throws 30392 when its first page is not page 2.
  void CreateDirectory();
  // Opens the file at page 2 and reads every entry.
  void OpenDirectory();
  void AddEntry(uint8_t Kind, int32_t StartPageNo);
  // Writes the whole array in the system session.
  void SaveDirectory();
  // The StartPageNo of the first entry of Kind, -1 when there is none.
  int32_t FindEntry(uint8_t Kind) const;

  const std::vector<TVEVSystemDirectoryEntry>& Entries() const { return List; }
  static std::vector<TVEVSystemDirectoryEntry> DecodeEntries(std::span<const uint8_t> Content);

 private:
  TVEVDiskPageManager& Manager;
  TVEVInternalDBTransactedAccessFile File;
  std::vector<TVEVSystemDirectoryEntry> List;
};

}  // namespace vev
