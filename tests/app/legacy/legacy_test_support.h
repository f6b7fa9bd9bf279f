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

#include "support/temp_file.h"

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
