// Maps the Windows paths of the old and new editions ("c:\quil+\leden.dbf") onto host paths.
//
// Drive C: stands for one host folder. Each path component is matched against
// what exists without regard to letter case, as Windows does, so "C:\RERUVOVI"
// finds a folder named "reruvovi"; a component that does not exist (a file
// still to be made) keeps the spelling it was given.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vev {

// The environment variable that names the host folder of drive C:.
constexpr const char* DriveCEnvironmentVariable = "RERUVOVI_DRIVE_C";

class TWindowsPathResolver {
 public:
  explicit TWindowsPathResolver(std::filesystem::path DriveCFolder);

  // The host folder of drive C:: the command-line option when given, else the
  // environment variable RERUVOVI_DRIVE_C when set and not empty, else
  // ~/.wine/drive_c (HOME, else the current folder).
  static std::filesystem::path DefaultDriveC(const std::optional<std::string>& OptionValue = std::nullopt);

  // The host path of a Windows path (UTF-8). "c:\a\b", "C:/a/b" and "\a\b" are
  // all on drive C:; a host path that starts with '/' is returned as it is.
  // Throws EVEVException 40030 for another drive letter or a UNC path.
  std::filesystem::path Resolve(std::string_view WindowsPath) const;

  const std::filesystem::path& DriveC() const { return Root; }

 private:
  std::filesystem::path Root;
};

// The entry of Folder whose name equals Name without regard to case (an exact
// match first); nothing when there is none or Folder cannot be listed.
std::optional<std::filesystem::path> FindEntryIgnoringCase(const std::filesystem::path& Folder, std::string_view Name);

}  // namespace vev
