// TVEVAOSingleRow: one row without columns, what a SELECT without FROM computes its list over.
#pragma once

#include "engine/sql/relational_operator.h"

namespace vev {

class TVEVAOSingleRow : public TVEVAO {
 public:
  using TVEVAO::TVEVAO;
  void GetColumnValue(int32_t Column, TVEVVariant&) override { CheckFieldNo(Column); }

 protected:
  void DoOpen() override { OutputColumns.clear(); }
  bool DoFirst() override { return true; }
  bool DoNext() override { return false; }
};

}  // namespace vev
