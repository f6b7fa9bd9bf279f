/*
 * Builds the TOP operator as a pass-through whose row window is set once, in the constructor, from
 * Start and Count.
 */
#include "engine/sql/ao_top_row_count.h"

namespace vev {

TVEVAOSQLTopRowCount::TVEVAOSQLTopRowCount(TVEVAOContext& Context, std::unique_ptr<TVEVAO> Input, int64_t Count,
                                           int64_t Start)
    : TVEVAOPassThrough(Context, std::move(Input)) {
  SetTopRowCount(Start, Count);
}

}  // namespace vev
