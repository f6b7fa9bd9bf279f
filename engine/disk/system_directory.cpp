// The system directory's entries and their place at page 2.
#include "engine/disk/system_directory.h"

#include "engine/base/byte_coding.h"
#include "engine/base/vev_exception.h"
#include "engine/disk/disk_page_manager.h"

namespace vev {

// Writes the packed 5-byte form: Kind at offset 0 and StartPageNo at offset 1, with no padding
// between them.
void TVEVSystemDirectoryEntry::Encode(uint8_t* Dest) const {
  EncodeU8(Dest, Kind);
  EncodeI32(Dest + 1, StartPageNo);
}

TVEVSystemDirectoryEntry TVEVSystemDirectoryEntry::Decode(const uint8_t* Src) {
  return {DecodeU8(Src), DecodeI32(Src + 1)};
}

TVEVSystemDirectory::TVEVSystemDirectory(TVEVDiskPageManager& Manager)
    : Manager(Manager), File(Manager, ptFileSystemDirectory) {}

void TVEVSystemDirectory::CreateDirectory() {
  File.CreateFile(SystemSessionID);
  // OpenDirectory opens the file at page 2 without any lookup, so a directory created anywhere
  // else could never be found again; creation fails with 30392 instead.
  if (File.StartPageNo() != SystemDirectoryPageNo)
    throw EVEVException(30392, "Error Creating SystemDirectory. SystemDirectoryPageNo=%d. Real PageNo=%d.",
                        {File.StartPageNo(), SystemDirectoryPageNo});
  // A new directory starts empty; entries added with AddEntry reach the file only when
  // SaveDirectory runs.
  List.clear();
}

void TVEVSystemDirectory::OpenDirectory() {
  File.OpenFile(SystemDirectoryPageNo);
  List = DecodeEntries(File.ReadWholeFile(SystemSessionID, true).View());
}

std::vector<TVEVSystemDirectoryEntry> TVEVSystemDirectory::DecodeEntries(std::span<const uint8_t> Content) {
  return DecodeRecords<TVEVSystemDirectoryEntry>(Content);
}

void TVEVSystemDirectory::AddEntry(uint8_t Kind, int32_t StartPageNo) { List.push_back({Kind, StartPageNo}); }

void TVEVSystemDirectory::SaveDirectory() {
  WriteRecords(File, SystemSessionID, List);
}

// The first match wins, so a later entry of the same Kind is never returned; an empty list gives
// -1.
int32_t TVEVSystemDirectory::FindEntry(uint8_t Kind) const {
  for (const TVEVSystemDirectoryEntry& Entry : List)
    if (Entry.Kind == Kind) return Entry.StartPageNo;
  return -1;
}

}  // namespace vev
