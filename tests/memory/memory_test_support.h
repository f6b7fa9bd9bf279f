// Helpers of the memory layer tests: a private temporary folder as $TMPDIR, and the files still open in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_file.h"

namespace vev::test {

// Points $TMPDIR at a fresh folder for the life of the scope.
class TTempDirScope {
 public:
  TTempDirScope() {
    if (const char* Old = std::getenv("TMPDIR")) Previous = Old;
    ::setenv("TMPDIR", Folder.Path().c_str(), 1);
  }
  ~TTempDirScope() {
    if (Previous)
      ::setenv("TMPDIR", Previous->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  TTempDirScope(const TTempDirScope&) = delete;
  TTempDirScope& operator=(const TTempDirScope&) = delete;

  // Names left in the folder (a temporary file leaves none).
  int32_t NamesInFolder() const {
    int32_t Count = 0;
    for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(Folder.Path())) ++Count;
    return Count;
  }
  // Descriptors of this process open on files that were made in the folder.
  int32_t OpenFiles() const {
    int32_t Count = 0;
    for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code Error;
      const std::string Target = std::filesystem::read_symlink(Entry.path(), Error).string();
      if (!Error && Target.rfind(Folder.Path() + "/", 0) == 0) ++Count;
    }
    return Count;
  }

 private:
  TTempFolder Folder;
  std::optional<std::string> Previous;
};

}  // namespace vev::test
