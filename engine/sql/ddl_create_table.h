// CREATE TABLE [IF NOT EXISTS] table ( column or key, ... ).
#pragma once

#include <string>
#include <vector>

#include "engine/sql/ddl_table_manipulation.h"

namespace vev {

class TVEVDDLCreateTable : public TVEVDDLTableManipulation {
 public:
  using TVEVDDLTableManipulation::TVEVDDLTableManipulation;
  void Parse() override;
  int64_t Execute() override;

 private:
  // PRIMARY KEY (columns) or [UNIQUE] INDEX name (columns).
  struct TDeclaredIndex {
    std::string Name;
    std::vector<TVEVIndexColumn> Columns;
    bool Unique = false;
    bool Primary = false;
  };

  void ParseElement();
  void ParseIndexElement();
  void CreateTable();

  bool IfNotExists = false;
  std::vector<TDeclaredIndex> DeclaredIndexes;
};

}  // namespace vev
