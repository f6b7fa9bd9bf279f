// Reading, rewriting and writing back the first record of "logonaam.dat".
#include "app/logo_name_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "app/file_replacement.h"
#include "engine/base/vev_exception.h"

namespace vev {

namespace {

struct TFolderRewrite {
  std::string_view OldFolder;
  std::string_view NewFolder;
};

// In the order they apply. The kept tail starts right after the old folder
// text's length, wherever in the path the text was found.
constexpr TFolderRewrite FolderRewrites[] = {
    {"c:\\quil+\\", "c:\\reruvovi\\"},     {"c:\\quil+01\\", "c:\\reruvovi01\\"},
    {"c:\\quil+02\\", "c:\\reruvovi02\\"}, {"c:\\quil+03\\", "c:\\reruvovi03\\"},
    {"c:\\quil+04\\", "c:\\reruvovi04\\"},
};

std::string CutToMaxLength(std::string Path) {
  if (Path.size() > LogoPathMaxLength) Path.resize(LogoPathMaxLength);
  return Path;
}

// Reads the first record, or throws naming the file.
TLogoNameRecord ReadFirstRecord(const std::filesystem::path& HostFile, const std::string& ShownName) {
  const int Fd = ::open(HostFile.c_str(), O_RDWR | O_CLOEXEC);
  int OpenError = Fd < 0 ? errno : 0;
  // A file without any write permission stands for a read-only file, also for root.
  struct stat Status {};
  if (Fd >= 0 && ::fstat(Fd, &Status) == 0 && (Status.st_mode & 0222) == 0) OpenError = EACCES;
  if (OpenError != 0) {
    if (Fd >= 0) ::close(Fd);
    throw EVEVException(side_file_error::LogoNameFileOpen, "Cannot open file '%s' for reading and writing: %s",
                        {ShownName, std::string(std::strerror(OpenError))});
  }
  TLogoNameRecord Record{};
  size_t Have = 0;
  int Error = 0;
  while (Have < Record.size()) {
    const ssize_t Read = ::pread(Fd, Record.data() + Have, Record.size() - Have, static_cast<off_t>(Have));
    if (Read < 0 && errno == EINTR) continue;
    if (Read < 0) Error = errno;
    if (Read <= 0) break;
    Have += static_cast<size_t>(Read);
  }
  ::close(Fd);
  if (Error != 0)
    throw EVEVException(side_file_error::LogoNameFileOpen, "Cannot read file '%s': %s",
                        {ShownName, std::string(std::strerror(Error))});
  if (Have < Record.size())
    throw EVEVException(side_file_error::LogoNameFileShort, "Read beyond end of file '%s'", {ShownName});
  return Record;
}

}  // namespace

std::string DecodeLogoNameRecord(const TLogoNameRecord& Record) {
  const size_t Length = std::min<size_t>(Record[0], LogoPathMaxLength);
  return std::string(reinterpret_cast<const char*>(Record.data() + 1), Length);
}

TLogoNameRecord EncodeLogoNameRecord(const std::string& Path) {
  TLogoNameRecord Record{};
  const size_t Length = std::min(Path.size(), LogoPathMaxLength);
  Record[0] = static_cast<uint8_t>(Length);
  std::copy_n(Path.begin(), Length, Record.begin() + 1);
  return Record;
}

std::string RewriteLogoPath(std::string LogoPath) {
  LogoPath = CutToMaxLength(std::move(LogoPath));
  for (const TFolderRewrite& Rewrite : FolderRewrites) {
    if (LogoPath.find(Rewrite.OldFolder) == std::string::npos) continue;
    // The path holds the old folder text, so it is at least that long.
    LogoPath = CutToMaxLength(std::string(Rewrite.NewFolder) + LogoPath.substr(Rewrite.OldFolder.size()));
  }
  return LogoPath;
}

void RewriteLogoNameFile(const std::filesystem::path& HostFile, const std::string& ShownName) {
  const std::string LogoPath = RewriteLogoPath(DecodeLogoNameRecord(ReadFirstRecord(HostFile, ShownName)));
  const TLogoNameRecord Record = EncodeLogoNameRecord(LogoPath);
  WriteFileReplacing(HostFile, Record, side_file_error::LogoNameFileWrite, ShownName);
}

}  // namespace vev
