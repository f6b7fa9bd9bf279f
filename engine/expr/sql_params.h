// The parameters of an SQL text: values bound by name (":name") or by position ("?").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/value/variant.h"

namespace vev {

// One parameter value; unnamed when it is only reached by position.
class TVEVSQLParam : public TVEVVariant {
 public:
  TVEVSQLParam() = default;
  std::string Name;
};

// The owned parameter list of one statement.
class TVEVSQLParams {
 public:
  int32_t Count() const { return static_cast<int32_t>(Params.size()); }
  // Throws EVEVException 30600 for an index outside the list.
  TVEVSQLParam& Items(int32_t Index) const;
  // A new unnamed, null parameter at the end of the list.
  TVEVSQLParam& Add();
  void Clear() { Params.clear(); }
  // The first parameter named Name without regard to letter case; nullptr when none.
  TVEVSQLParam* FindParam(std::string_view Name) const;

 private:
  std::vector<std::unique_ptr<TVEVSQLParam>> Params;
};

}  // namespace vev
