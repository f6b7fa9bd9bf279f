// Names in SQL texts: compared and upper-cased without regard to letter case (ASCII letters).
#include "engine/expr/sql_names.h"

#include <algorithm>

namespace vev {

namespace {
char UpperAscii(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }
}  // namespace

bool SameSQLName(std::string_view A, std::string_view B) {
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) { return UpperAscii(X) == UpperAscii(Y); });
}

std::string UpperSQLName(std::string_view Name) {
  std::string Result(Name);
  for (char& C : Result) C = UpperAscii(C);
  return Result;
}

}  // namespace vev
