// TVEVAOPassThrough: an operator that shows its one input's rows as they come.
//
// What such an operator adds (a row limit, another table name on the
// columns) happens when it opens; the rows themselves pass unchanged.
#pragma once

#include <memory>

#include "engine/sql/relational_operator.h"

namespace vev {

class TVEVAOPassThrough : public TVEVAO {
 public:
  TVEVAOPassThrough(TVEVAOContext& Context, std::unique_ptr<TVEVAO> Input)
      : TVEVAO(Context), Source(std::move(Input)) {}
  void GetColumnValue(int32_t Column, TVEVVariant& Value) override { Source->GetColumnValue(Column, Value); }

 protected:
  // Opens the input and shows its columns.
  void DoOpen() override {
    Source->Open();
    OutputColumns = PassThroughColumns(*Source);
  }
  void DoClose() override { Source->Close(); }
  bool DoFirst() override { return Source->First(); }
  bool DoNext() override { return Source->Next(); }

  std::unique_ptr<TVEVAO> Source;
};

}  // namespace vev
