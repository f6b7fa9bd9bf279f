// The SQL dialect's reserved words and their fixed indexes.
#include "engine/expr/reserved_words.h"

#include <algorithm>

#include "engine/expr/sql_names.h"

namespace vev {

int32_t ReservedWordIndex(std::string_view Text) {
  if (Text.empty() || Text.size() > 32) return -1;
  const std::string Upper = UpperSQLName(Text);
  const auto Found = std::find(ReservedWords.begin(), ReservedWords.end(), std::string_view(Upper));
  return Found == ReservedWords.end() ? -1 : static_cast<int32_t>(Found - ReservedWords.begin());
}

}  // namespace vev
