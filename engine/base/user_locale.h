// The user's locale, as the platform's locale-dependent services see it.
#pragma once

#include <string>

namespace vev {

// The ICU locale id of the user's locale: from LC_ALL, else LC_COLLATE, else
// LANG ("nl_NL.UTF-8" gives "nl_NL"); the root locale ("") when none is set or
// the locale is C or POSIX. Read once, at first use.
const std::string& UserLocaleName();

}  // namespace vev
