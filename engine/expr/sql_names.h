// Names in SQL texts: compared and upper-cased without regard to letter case (ASCII letters).
#pragma once

#include <string>
#include <string_view>

namespace vev {

// Names of tables, columns, parameters and keywords compare without regard to
// the case of the ASCII letters; other bytes compare exactly.
bool SameSQLName(std::string_view A, std::string_view B);
std::string UpperSQLName(std::string_view Name);

}  // namespace vev
