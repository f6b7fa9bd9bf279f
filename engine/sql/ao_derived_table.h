// TVEVAODerivedTable: a query in a FROM list, "(query) alias": its rows under the alias as table name.
#pragma once

#include <memory>
#include <string>

#include "engine/sql/ao_pass_through.h"

namespace vev {

class TVEVAODerivedTable : public TVEVAOPassThrough {
 public:
  TVEVAODerivedTable(TVEVAOContext& Context, std::unique_ptr<TVEVAO> Query, std::string Alias);

 protected:
  void DoOpen() override;

 private:
  const std::string Alias;
};

}  // namespace vev
