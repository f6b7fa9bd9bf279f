// The parameters of an SQL text: values bound by name (":name") or by position ("?").
#include "engine/expr/sql_params.h"

#include <algorithm>

#include "engine/base/vev_exception.h"
#include "engine/expr/sql_names.h"

namespace vev {

TVEVSQLParam& TVEVSQLParams::Items(int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw EVEVException(30600, "List index out of bounds (%d)", {Index});
  return *Params[Index];
}

TVEVSQLParam& TVEVSQLParams::Add() {
  Params.push_back(std::make_unique<TVEVSQLParam>());
  return *Params.back();
}

TVEVSQLParam* TVEVSQLParams::FindParam(std::string_view Name) const {
  auto Found = std::find_if(Params.begin(), Params.end(),
                            [Name](const auto& Param) { return SameSQLName(Param->Name, Name); });
  return Found == Params.end() ? nullptr : Found->get();
}

}  // namespace vev
