#include "engine/sql/ao_derived_table.h"

namespace vev {

TVEVAODerivedTable::TVEVAODerivedTable(TVEVAOContext& Context, std::unique_ptr<TVEVAO> Query, std::string Alias)
    : TVEVAOPassThrough(Context, std::move(Query)), Alias(std::move(Alias)) {}

void TVEVAODerivedTable::DoOpen() {
  TVEVAOPassThrough::DoOpen();
  // Outside, the query's columns belong to the alias, whatever tables they came from.
  for (TVEVAOColumn& Column : OutputColumns) Column.TableName = Alias;
}

}  // namespace vev
