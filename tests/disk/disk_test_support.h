// Shared fixture of the disk tests: a database file in a private folder and helpers to open, patch and inspect it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/base/byte_coding.h"
#include "engine/disk/disk_page_manager.h"
#include "support/temp_file.h"

namespace vev::test {

class DiskFile : public ::testing::Test {
 protected:
  struct TOpenResult {
    bool MultiUser;
    bool NeedRepair;
    bool ReadOnly;
  };

  void Create(const TVEVPassword& Password = {}, uint16_t ExtentSize = 8, uint16_t PageSize = 4096) {
    TVEVDiskPageManager Manager;
    Manager.CreateDatabaseFile(Name, Password, ExtentSize, PageSize);
    Manager.CloseDatabaseFile();
  }

  TOpenResult Open(TVEVDiskPageManager& Manager, const TVEVPassword& Password = {}, bool MultiUser = false,
                   bool ReadOnly = false, bool Exclusive = false) {
    TOpenResult Result{MultiUser, false, ReadOnly};
    Manager.OpenDatabaseFile(Name, Password, Result.MultiUser, Exclusive, Result.NeedRepair, Result.ReadOnly);
    return Result;
  }

  std::vector<uint8_t> FileBytes() const {
    std::ifstream In(Name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(In), {});
  }

  void SetFileBytes(const std::vector<uint8_t>& Bytes) const {
    std::ofstream Out(Name, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  }

  void Patch(int64_t Offset, const std::vector<uint8_t>& Bytes) const {
    std::fstream Out(Name, std::ios::binary | std::ios::in | std::ios::out);
    Out.seekp(Offset);
    Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  }

  static std::vector<uint8_t> I32Bytes(int32_t Value) {
    std::vector<uint8_t> Bytes(4);
    EncodeI32(Bytes.data(), Value);
    return Bytes;
  }

  // Adds a page of Type in Session whose data starts with Text, commits, returns its number.
  static int32_t AddCommittedPage(TVEVDiskPageManager& Manager, const std::string& Text,
                                  uint16_t Type = ptTableRecord, int32_t Session = 0) {
    int32_t PageNo;
    {
      TVEVPageGuard Page = Manager.PinNewPage(Session, Type);
      std::copy(Text.begin(), Text.end(), Page->GetData());
      PageNo = Page->PageNo;
    }
    Manager.Commit(Session);
    return PageNo;
  }

  static std::string PageText(TVEVDiskPageManager& Manager, int32_t PageNo, size_t Length, int32_t Session = 0) {
    TVEVPageGuard Page = Manager.PinPage(Session, PageNo, true, AnyPageType);
    return std::string(reinterpret_cast<const char*>(Page->GetData()), Length);
  }

  TTempFolder Folder;
  std::string Name = Folder.File("reruvovi.vev");
};

}  // namespace vev::test
