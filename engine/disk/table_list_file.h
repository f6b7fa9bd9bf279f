// The catalog: one entry per table with its object id and the start pages of its own internal files.
//
// A transacted internal file of page type 6, uncompressed, whose content is an
// array of 272-byte entries:
//   offset  size  field
//   0       256   Name                 u8 length (0..255), then the name's bytes; the rest is zero
//   256     4     TableID              i32, the table's object id
//   260     4     MetadataStartPageNo  i32, the table's metadata file
//   264     4     CountersStartPageNo  i32, the table's counters file
//   268     4     LockFileStartPageNo  i32, the table's lock file
// Names compare without regard to (ASCII) letter case; a lookup is a linear
// search in entry order. Everything runs in the system session; a change
// becomes durable when that session commits.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/disk/transacted_internal_file.h"

namespace vev {

constexpr size_t MaxTableNameLength = 255;

struct TVEVTableListEntry {
  static constexpr int32_t Size = 272;
  static constexpr int32_t NameFieldSize = 256;

  std::string Name;
  int32_t TableID = 0;
  int32_t MetadataStartPageNo = -1;
  int32_t CountersStartPageNo = -1;
  int32_t LockFileStartPageNo = -1;

  void Encode(uint8_t* Dest) const;
  static TVEVTableListEntry Decode(const uint8_t* Src);
};

// True when two table names are the same table.
bool SameTableName(std::string_view A, std::string_view B);

class TVEVTableListFile {
 public:
  explicit TVEVTableListFile(TVEVDiskPageManager& Manager);

  // Creates the file in the system session; returns its StartPageNo.
  int32_t CreateTableList();
  // Throws 30393 when a file is open already.
  void OpenTableList(int32_t StartPageNo);
  // Loads every entry from the file (validated read).
  void LoadTableList();
  // Throws 30395 when the name is taken. The name is cut to 255 bytes.
  void AddTable(int32_t TableID, std::string_view Name, int32_t MetadataStartPageNo, int32_t CountersStartPageNo,
                int32_t LockFileStartPageNo);
  // Throws 30396 for an unknown name.
  const TVEVTableListEntry& GetTableInfo(std::string_view Name) const;
  // Throws 30405 for an unknown name; later entries move down.
  void DeleteTable(std::string_view Name);
  // Throws 30397 for an unknown name, 30395 when the new name is another table's.
  void RenameTable(std::string_view Name, std::string_view NewName);
  bool TableExists(std::string_view Name) const;
  // Writes every entry in the system session.
  void SaveTableList();
  // Reloads the entries and replaces Receiver's content with the names.
  void ListTables(std::vector<std::string>& Receiver);

  const std::vector<TVEVTableListEntry>& Entries() const { return List; }
  int32_t StartPageNo() const { return File.StartPageNo(); }
  static std::vector<TVEVTableListEntry> DecodeEntries(std::span<const uint8_t> Content);

 private:
  // The index of the entry named Name, or -1.
  int32_t IndexOf(std::string_view Name) const;

  TVEVDiskPageManager& Manager;
  TVEVInternalDBTransactedAccessFile File;
  std::vector<TVEVTableListEntry> List;
};

}  // namespace vev
