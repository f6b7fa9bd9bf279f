// TVEVTableReference: one table named by a statement, as written.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vev {

struct TVEVTableReference {
  // The file name of another database, written before a "." ("" : the query's own).
  std::string DatabaseName;
  std::string TableName;
  std::string Alias;
  bool InMemory = false;
  bool HasPassword = false;
  std::string Password;

  // The name that qualifies the table's columns.
  const std::string& Qualifier() const { return Alias.empty() ? TableName : Alias; }
};

}  // namespace vev
