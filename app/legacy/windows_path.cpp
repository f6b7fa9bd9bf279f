// Windows path resolution with case-insensitive component matching.
#include "app/legacy/windows_path.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

#include "app/legacy/legacy_errors.h"
#include "engine/base/vev_exception.h"

namespace vev {
namespace fs = std::filesystem;

namespace {

bool SameNameIgnoringCase(std::string_view A, std::string_view B) {
  // Both names are converted from UTF-8 and compared with ICU's default case folding, so non-ASCII
  // letters such as "É" and "é" also match.
  icu::UnicodeString UA = icu::UnicodeString::fromUTF8(icu::StringPiece(A.data(), static_cast<int32_t>(A.size())));
  icu::UnicodeString UB = icu::UnicodeString::fromUTF8(icu::StringPiece(B.data(), static_cast<int32_t>(B.size())));
  return UA.caseCompare(UB, U_FOLD_CASE_DEFAULT) == 0;
}

// The components of a path, with "." and ".." resolved by name as Windows does
// (".." at the top stays at the top).
std::vector<std::string> SplitComponents(std::string_view Path) {
  std::vector<std::string> Parts;
  auto Add = [&](std::string Part) {
    // Empty parts from doubled or leading separators are dropped, as is ".".
    if (Part.empty() || Part == ".") return;
    // "a\.\b\..\c" gives ["a", "c"], and "..\x" gives ["x"].
    if (Part != "..") Parts.push_back(std::move(Part));
    else if (!Parts.empty()) Parts.pop_back();
  };
  std::string Current;
  for (char C : Path) {
    if (C == '\\' || C == '/') Add(std::exchange(Current, {}));
    else Current += C;
  }
  // The last part has no separator after it, so it is added here.
  Add(std::move(Current));
  return Parts;
}

bool HasDriveLetter(std::string_view Path) {
  // Only the letter and the colon are checked, so "c:leden.dbf" counts, and its rest is resolved
  // from the root.
  return Path.size() >= 2 && Path[1] == ':' && std::isalpha(static_cast<unsigned char>(Path[0]));
}

}  // namespace

TWindowsPathResolver::TWindowsPathResolver(fs::path DriveCFolder) : Root(std::move(DriveCFolder)) {}

fs::path TWindowsPathResolver::DefaultDriveC(const std::optional<std::string>& OptionValue) {
  // An empty option counts as not given.
  if (OptionValue && !OptionValue->empty()) return fs::path(*OptionValue);
  const char* FromEnvironment = std::getenv(DriveCEnvironmentVariable);
  if (FromEnvironment && *FromEnvironment) return fs::path(FromEnvironment);
  const char* Home = std::getenv("HOME");
  fs::path Base = (Home && *Home) ? fs::path(Home) : fs::current_path();
  return Base / ".wine" / "drive_c";
}

fs::path TWindowsPathResolver::Resolve(std::string_view WindowsPath) const {
  // A single leading '/' marks a host path. "//" is left for the UNC check below.
  if (!WindowsPath.empty() && WindowsPath[0] == '/' && !(WindowsPath.size() > 1 && WindowsPath[1] == '/'))
    return fs::path(std::string(WindowsPath));
  if (WindowsPath.starts_with("\\\\") || WindowsPath.starts_with("//"))
    throw EVEVException(legacy_error::BadWindowsPath, "Network path '%s' is not supported", {WindowsPath});
  std::string_view Rest = WindowsPath;
  if (HasDriveLetter(Rest)) {
    if (std::toupper(static_cast<unsigned char>(Rest[0])) != 'C')
      throw EVEVException(legacy_error::BadWindowsPath, "Path '%s' is on a drive other than C:", {WindowsPath});
    // Once "c:" is dropped, the rest is resolved from Root whether or not it starts with a
    // separator.
    Rest.remove_prefix(2);
  }
  fs::path Result = Root;
  bool Existing = true;  // while true, Result names something that exists
  for (const std::string& Part : SplitComponents(Rest)) {
    std::optional<fs::path> Found;
    // After one part is missing, later parts are not looked up. With only "reruvovi" present,
    // "C:\RERUVOVI\new\x.dbf" gives Root/reruvovi/new/x.dbf.
    if (Existing) Found = FindEntryIgnoringCase(Result, Part);
    if (Found) {
      Result = *Found;
    } else {
      Existing = false;
      Result /= Part;
    }
  }
  return Result;
}

std::optional<fs::path> FindEntryIgnoringCase(const fs::path& Folder, std::string_view Name) {
  std::error_code Error;
  fs::path Exact = Folder / std::string(Name);
  // symlink_status makes a broken symbolic link still count as present. Errors go to Error instead
  // of throwing.
  if (fs::exists(fs::symlink_status(Exact, Error))) return Exact;
  std::vector<std::string> Matches;
  // A folder that cannot be listed, or an error partway through, ends the scan with whatever
  // matched so far.
  for (fs::directory_iterator It(Folder, Error), End; !Error && It != End; It.increment(Error)) {
    std::string Entry = It->path().filename().string();
    if (SameNameIgnoringCase(Entry, Name)) Matches.push_back(std::move(Entry));
  }
  if (Matches.empty()) return std::nullopt;
  // Several spellings of one name can exist on Linux: take the same one every time.
  return Folder / *std::min_element(Matches.begin(), Matches.end());
}

}  // namespace vev
