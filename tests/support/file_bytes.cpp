// Whole-file access for tests.
#include "support/file_bytes.h"

#include <fstream>
#include <iterator>

namespace vev::test {

std::vector<uint8_t> ReadBytes(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  // The iterators read raw bytes up to the end; a stream that failed to open yields an empty range
  // and so an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(In), {});
}

void WriteBytes(const std::filesystem::path& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
}

// VEV_FIXTURES_DIR must be defined when this file is compiled; Name is joined below its dbase
// folder without checking that the file exists.
std::filesystem::path DbaseFixture(const std::string& Name) {
  return std::filesystem::path(VEV_FIXTURES_DIR) / "dbase" / Name;
}

}  // namespace vev::test
