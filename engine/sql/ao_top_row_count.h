// TVEVAOSQLTopRowCount: TOP count [, start] over an input.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/sql/ao_pass_through.h"

namespace vev {

class TVEVAOSQLTopRowCount : public TVEVAOPassThrough {
 public:
  // Count rows from the 1-based row Start (default 1).
  TVEVAOSQLTopRowCount(TVEVAOContext& Context, std::unique_ptr<TVEVAO> Input, int64_t Count, int64_t Start = 1);
};

}  // namespace vev
