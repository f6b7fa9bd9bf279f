// Whole files as bytes, and the committed fixture files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vev::test {

// The whole file; empty when it cannot be read.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& Path);
// Replaces the file's content with Bytes.
void WriteBytes(const std::filesystem::path& Path, const std::vector<uint8_t>& Bytes);

// A dBase table of tests/fixtures/dbase.
std::filesystem::path DbaseFixture(const std::string& Name);

}  // namespace vev::test
