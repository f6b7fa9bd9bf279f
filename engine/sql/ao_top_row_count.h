// TVEVAOSQLTopRowCount: TOP count [, start] over an input.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/sql/relational_operator.h"

namespace vev {

class TVEVAOSQLTopRowCount : public TVEVAO {
 public:
  // Count rows from the 1-based row Start (default 1).
  TVEVAOSQLTopRowCount(TVEVAOContext& Context, std::unique_ptr<TVEVAO> Input, int64_t Count, int64_t Start = 1);
  void GetColumnValue(int32_t Column, TVEVVariant& Value) override { Source->GetColumnValue(Column, Value); }

 protected:
  void DoOpen() override;
  void DoClose() override { Source->Close(); }
  bool DoFirst() override { return Source->First(); }
  bool DoNext() override { return Source->Next(); }

 private:
  std::unique_ptr<TVEVAO> Source;
};

}  // namespace vev
