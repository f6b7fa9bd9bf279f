// Private temporary folders for tests that need real files.
#include "support/temp_file.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vev::test {

TTempFolder::TTempFolder() {
  const char* Base = std::getenv("TMPDIR");
  std::string Template = std::string(Base && *Base ? Base : "/tmp") + "/vevtest-XXXXXX";
  // mkdtemp fills in the six X's in place and creates the folder; without a folder no test can
  // run, so the program aborts.
  if (!mkdtemp(Template.data())) std::abort();
  Folder = Template;
}

TTempFolder::~TTempFolder() {
  std::error_code Ignored;
  // Owner access is restored first so that remove_all can enter the folder even if a test took
  // that access away.
  std::filesystem::permissions(Folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, Ignored);
  std::filesystem::remove_all(Folder, Ignored);
}

}  // namespace vev::test
