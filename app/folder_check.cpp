// Opening the legacy table files of an old edition folder one by one.
#include "app/folder_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vev {

bool OpenAndCloseForReading(const std::filesystem::path& File) {
  const int Descriptor = ::open(File.c_str(), O_RDONLY | O_CLOEXEC);
  if (Descriptor < 0) return false;
  struct stat Status {};
  const bool IsRegularFile = ::fstat(Descriptor, &Status) == 0 && S_ISREG(Status.st_mode);
  ::close(Descriptor);
  return IsRegularFile;
}

bool LegacyTablesPresent(const TWindowsPathResolver& Resolver, const std::string& CheckedFolder,
                         const TFileProbe& Probe) {
  for (const char* FileName : CheckedLegacyTableFiles)
    if (!Probe(Resolver.Resolve(CheckedFolder + FileName))) return false;
  return true;
}

}  // namespace vev
