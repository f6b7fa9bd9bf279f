// The catalog's entries, their byte form and the name rules.
#include "engine/disk/table_list_file.h"

#include <algorithm>
#include <cstring>

#include "engine/base/byte_coding.h"
#include "engine/base/vev_exception.h"
#include "engine/disk/disk_page_manager.h"

namespace vev {
namespace {

// Only ASCII a to z are folded; every other byte is compared as it is, so non-ASCII letters in
// different cases count as different names.
char UpperAscii(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }

// 255 is the most the entry's one-byte length can hold.
std::string_view CutName(std::string_view Name) { return Name.substr(0, MaxTableNameLength); }

}  // namespace

// Sizes must match first; "Orders" and "ORDERS" are the same table, while "Orders" and "Order" are
// not.
bool SameTableName(std::string_view A, std::string_view B) {
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) { return UpperAscii(X) == UpperAscii(Y); });
}

void TVEVTableListEntry::Encode(uint8_t* Dest) const {
  std::string_view Text = CutName(Name);
  // The whole 256-byte name field is zeroed first, so the bytes after the name are always zero on
  // disk.
  std::memset(Dest, 0, NameFieldSize);
  EncodeU8(Dest, static_cast<uint8_t>(Text.size()));
  std::memcpy(Dest + 1, Text.data(), Text.size());
  EncodeI32(Dest + 256, TableID);
  EncodeI32(Dest + 260, MetadataStartPageNo);
  EncodeI32(Dest + 264, CountersStartPageNo);
  EncodeI32(Dest + 268, LockFileStartPageNo);
}

TVEVTableListEntry TVEVTableListEntry::Decode(const uint8_t* Src) {
  TVEVTableListEntry Entry;
  // The length byte caps the name at 255 bytes, so the read stays inside the 256-byte name field.
  Entry.Name.assign(reinterpret_cast<const char*>(Src + 1), DecodeU8(Src));
  Entry.TableID = DecodeI32(Src + 256);
  Entry.MetadataStartPageNo = DecodeI32(Src + 260);
  Entry.CountersStartPageNo = DecodeI32(Src + 264);
  Entry.LockFileStartPageNo = DecodeI32(Src + 268);
  return Entry;
}

TVEVTableListFile::TVEVTableListFile(TVEVDiskPageManager& Manager) : Manager(Manager), File(Manager, ptTableList) {}

int32_t TVEVTableListFile::CreateTableList() {
  File.CreateFile(SystemSessionID);
  List.clear();
  return File.StartPageNo();
}

void TVEVTableListFile::OpenTableList(int32_t StartPageNo) {
  if (File.IsOpen()) throw EVEVException(30393, "Table list file already opened.");
  File.OpenFile(StartPageNo);
}

// The loaded entries replace List entirely.
void TVEVTableListFile::LoadTableList() { List = DecodeEntries(File.ReadWholeFile(SystemSessionID, true).View()); }

std::vector<TVEVTableListEntry> TVEVTableListFile::DecodeEntries(std::span<const uint8_t> Content) {
  return DecodeRecords<TVEVTableListEntry>(Content);
}

int32_t TVEVTableListFile::IndexOf(std::string_view Name) const {
  // The name is cut before comparing, so a name longer than 255 bytes finds the entry stored under
  // its first 255 bytes.
  std::string_view Cut = CutName(Name);
  for (size_t i = 0; i < List.size(); ++i)
    if (SameTableName(List[i].Name, Cut)) return static_cast<int32_t>(i);
  return -1;
}

bool TVEVTableListFile::TableExists(std::string_view Name) const { return IndexOf(Name) >= 0; }

void TVEVTableListFile::AddTable(int32_t TableID, std::string_view Name, int32_t MetadataStartPageNo,
                                 int32_t CountersStartPageNo, int32_t LockFileStartPageNo) {
  // The duplicate check uses the cut name, so two names that agree in their first 255 bytes clash.
  if (TableExists(Name))
    throw EVEVException(30395, "Cannot create table. Table '%s' already exists", {std::string(Name)});
  List.push_back(
      {std::string(CutName(Name)), TableID, MetadataStartPageNo, CountersStartPageNo, LockFileStartPageNo});
}

const TVEVTableListEntry& TVEVTableListFile::GetTableInfo(std::string_view Name) const {
  int32_t Index = IndexOf(Name);
  if (Index < 0) throw EVEVException(30396, "Table '%s' not exists.", {std::string(Name)});
  return List[static_cast<size_t>(Index)];
}

void TVEVTableListFile::DeleteTable(std::string_view Name) {
  int32_t Index = IndexOf(Name);
  if (Index < 0) throw EVEVException(30405, "Table '%s' not exists.", {std::string(Name)});
  List.erase(List.begin() + Index);
}

void TVEVTableListFile::RenameTable(std::string_view Name, std::string_view NewName) {
  int32_t Index = IndexOf(Name);
  if (Index < 0) throw EVEVException(30397, "Table '%s' not exists.", {std::string(Name)});
  // Two entries of one name would make the second table unreachable.
  int32_t Other = IndexOf(NewName);
  // Other equal to Index lets a rename change only the case, as in "orders" to "Orders".
  if (Other >= 0 && Other != Index)
    throw EVEVException(30395, "Cannot create table. Table '%s' already exists", {std::string(NewName)});
  List[static_cast<size_t>(Index)].Name = std::string(CutName(NewName));
}

void TVEVTableListFile::SaveTableList() {
  WriteRecords(File, SystemSessionID, List);
}

void TVEVTableListFile::ListTables(std::vector<std::string>& Receiver) {
  // The entries are reloaded from the file first, so changes not yet saved with SaveTableList are
  // dropped from List and do not appear.
  LoadTableList();
  Receiver.clear();
  for (const TVEVTableListEntry& Entry : List) Receiver.push_back(Entry.Name);
}

}  // namespace vev
