/*
 * Turns a list of column names into the positions of those columns in an operator's output, or
 * into one ";"-joined string.
 */
#include "engine/sql/vev_fields.h"

#include "engine/base/vev_exception.h"
#include "engine/sql/ao_errors.h"
#include "engine/sql/relational_operator.h"

namespace vev {

std::string TVEVFields::JoinedNames() const {
  std::string Joined;
  // For {"a", "b"} this gives "a;b"; an empty list gives "".
  for (const std::string& Name : Names) Joined += (Joined.empty() ? "" : ";") + Name;
  return Joined;
}

std::vector<int32_t> TVEVFields::ResolveGroupFields(const TVEVAO& Input) const {
  std::vector<int32_t> Columns;
  for (size_t i = 0; i < Names.size(); ++i) {
    // Splits at the last dot: "t.x" gives qualifier "t" and name "x", "s.t.x" gives "s.t" and "x",
    // and "x" gives an empty qualifier.
    const size_t Dot = Names[i].rfind('.');
    const std::string Qualifier = Dot == std::string::npos ? std::string() : Names[i].substr(0, Dot);
    const std::string Name = Dot == std::string::npos ? Names[i] : Names[i].substr(Dot + 1);
    int32_t Column = -1;
    // An EVEVException from the lookup is treated like a name not found, so it ends in the same
    // GROUP BY error.
    try {
      Column = Input.FindField(Name, Qualifier);
    } catch (const EVEVException&) {
      Column = -1;
    }
    if (Column < 0) {
      // The message takes the first column's table name, or "" when Input has no columns.
      const std::string Table = Input.Columns().empty() ? std::string() : Input.Columns().front().TableName;
      throw EVEVException(AOError::InvalidGroupField,
                          "Invalid field for 'GROUP BY.' Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d",
                          {Table, Names[i], static_cast<int32_t>(i), 0});
    }
    Columns.push_back(Column);
  }
  return Columns;
}

}  // namespace vev
