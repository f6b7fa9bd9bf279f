// The user's locale from the environment.
#include "engine/base/user_locale.h"

#include <cstdlib>

namespace vev {
namespace {

std::string LocaleFromEnvironment() {
  for (const char* Name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* Value = std::getenv(Name);
    if (!Value || !*Value) continue;
    std::string Id = Value;
    // Drop the encoding and modifier: "nl_NL.UTF-8@euro" -> "nl_NL".
    Id = Id.substr(0, Id.find_first_of(".@"));
    if (Id == "C" || Id == "POSIX") return "";
    return Id;
  }
  return "";
}

}  // namespace

const std::string& UserLocaleName() {
  static const std::string Name = LocaleFromEnvironment();
  return Name;
}

}  // namespace vev
