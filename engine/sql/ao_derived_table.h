// TVEVAODerivedTable: a query in a FROM list, "(query) alias": its rows under the alias as table name.
#pragma once

#include <memory>
#include <string>

#include "engine/sql/relational_operator.h"

namespace vev {

class TVEVAODerivedTable : public TVEVAO {
 public:
  TVEVAODerivedTable(TVEVAOContext& Context, std::unique_ptr<TVEVAO> Query, std::string Alias);
  void GetColumnValue(int32_t Column, TVEVVariant& Value) override { Source->GetColumnValue(Column, Value); }

 protected:
  void DoOpen() override;
  void DoClose() override { Source->Close(); }
  bool DoFirst() override { return Source->First(); }
  bool DoNext() override { return Source->Next(); }

 private:
  std::unique_ptr<TVEVAO> Source;
  const std::string Alias;
};

}  // namespace vev
