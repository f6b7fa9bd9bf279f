// Shared fixture of the fault and crash tests: a database with its system files, pages of known text, and the checker's verdict.
#pragma once

#include <string>
#include <vector>

#include "disk/disk_test_support.h"
#include "engine/disk/database_checker.h"
#include "engine/disk/database_system_files.h"

namespace vev::test {

class CrashFile : public DiskFile {
 protected:
  static constexpr uint16_t SmallPages = 512;

  // A database as the engine makes one: header, maps and the system files.
  void CreateDatabase() {
    TVEVDiskPageManager Manager;
    Manager.CreateDatabaseFile(Name, {}, 8, SmallPages);
    TVEVDatabaseSystemFiles(Manager).CreateSystemFiles(4);
  }

  // Adds one committed page per text; returns their numbers.
  std::vector<int32_t> AddPages(const std::vector<std::string>& Texts) {
    TVEVDiskPageManager Manager;
    Open(Manager);
    std::vector<int32_t> PageNos;
    for (const std::string& Text : Texts) PageNos.push_back(AddCommittedPage(Manager, Text));
    return PageNos;
  }

  // Writes Text over the start of each page in Session (not committed).
  static void Change(TVEVDiskPageManager& Manager, const std::vector<int32_t>& PageNos, const std::string& Text,
                     int32_t Session = 0) {
    for (int32_t PageNo : PageNos) {
      TVEVPageGuard Page = Manager.PinPage(Session, PageNo, true, AnyPageType);
      std::copy(Text.begin(), Text.end(), Page->GetData());
      Page->IsDirty = true;
    }
  }

  // The checker's violations, one per line; empty for a sound file. The
  // pages these tests write belong to no table, so the check stays with the
  // file's own structures.
  std::string Violations() {
    TVEVDiskPageManager Manager;
    Open(Manager, {}, false, true);
    std::string Text;
    for (const TVEVCheckViolation& V : TVEVDatabaseChecker(Manager, TVEVCheckDepth::FileStructures).Run().Violations)
      Text += "page " + std::to_string(V.PageNo) + ": " + V.Text + "\n";
    return Text;
  }

  // The first Length bytes of each page, read by a fresh page manager.
  std::vector<std::string> Texts(const std::vector<int32_t>& PageNos, size_t Length) {
    TVEVDiskPageManager Manager;
    Open(Manager, {}, false, true);
    std::vector<std::string> Result;
    for (int32_t PageNo : PageNos) Result.push_back(PageText(Manager, PageNo, Length));
    return Result;
  }
};

}  // namespace vev::test
