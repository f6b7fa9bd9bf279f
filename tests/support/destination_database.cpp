// The tests' view of the transfer tool's destination database: its table shapes and the file itself.
#include "support/destination_database.h"

#include "app/destination_database.h"
#include "app/destination_tables.h"

namespace vev::test {

std::vector<TTableShape> DestinationTables() {
  std::vector<TTableShape> Shapes;
  for (const TDestinationTableDefinition& Definition : DestinationTableDefinitions())
    Shapes.push_back(
        {Definition.ComponentName, Definition.TableName, DestinationTableFields(Definition), Definition.Indexes});
  return Shapes;
}

void CreateDestinationDatabase(const std::string& FileName) { vev::CreateDestinationDatabase(FileName); }

}  // namespace vev::test
