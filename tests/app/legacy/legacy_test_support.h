// Helpers of the legacy table tests: fixture paths, temporary folders and whole-file access.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace vev::test {

inline std::filesystem::path DbaseFixture(const std::string& Name) {
  return std::filesystem::path(VEV_FIXTURES_DIR) / "dbase" / Name;
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(In), {});
}

inline void WriteBytes(const std::filesystem::path& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

// A fresh folder under $TMPDIR, removed with its contents at the end of the test.
// Named apart from the shared tests/support TTempFolder, which every test
// program links: two classes of one name would break the one-definition rule.
class TLegacyTempFolder {
 public:
  TLegacyTempFolder() {
    std::string Pattern = (std::filesystem::temp_directory_path() / "vev-legacy-XXXXXX").string();
    if (!::mkdtemp(Pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    Folder = Pattern;
  }
  ~TLegacyTempFolder() {
    std::error_code Ignored;
    std::filesystem::permissions(Folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, Ignored);
    std::filesystem::remove_all(Folder, Ignored);
  }
  TLegacyTempFolder(const TLegacyTempFolder&) = delete;
  TLegacyTempFolder& operator=(const TLegacyTempFolder&) = delete;

  const std::filesystem::path& Path() const { return Folder; }
  std::filesystem::path operator/(const std::string& Name) const { return Folder / Name; }

 private:
  std::filesystem::path Folder;
};
using TTempFolder = TLegacyTempFolder;

// Sets an environment variable for the life of the object, then restores it.
class TScopedEnvironment {
 public:
  TScopedEnvironment(const char* Name, const std::string& Value) : VarName(Name) {
    if (const char* Old = ::getenv(Name)) Previous = Old;
    ::setenv(Name, Value.c_str(), 1);
  }
  ~TScopedEnvironment() {
    if (Previous) ::setenv(VarName, Previous->c_str(), 1);
    else ::unsetenv(VarName);
  }
  TScopedEnvironment(const TScopedEnvironment&) = delete;
  TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

 private:
  const char* VarName;
  std::optional<std::string> Previous;
};

}  // namespace vev::test
