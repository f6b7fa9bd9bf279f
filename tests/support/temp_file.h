// A unique file name in a private temporary folder, removed with everything in it at the end of a test.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vev::test {

class TTempFolder {
 public:
  // Creates a fresh folder under $TMPDIR (default /tmp).
  TTempFolder();
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::string& Path() const { return Folder; }
  // Path of a file named Name inside the folder (the file is not created).
  std::string File(std::string_view Name) const { return Folder + "/" + std::string(Name); }
  std::filesystem::path operator/(std::string_view Name) const { return std::filesystem::path(Folder) / Name; }

 private:
  std::string Folder;
};

}  // namespace vev::test
