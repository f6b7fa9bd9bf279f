// SELECT ... INTO table: a new table with the query's columns, filled with its rows.
#pragma once

#include <cstdint>
#include <string>

namespace vev {

class TVEVAO;
class TVEVLocalSession;

// Creates TableName in Session with the shown columns of Top (their names
// made unique) and copies Top's rows into it; answers the number copied. An
// existing table is refused, not replaced; a table the copy fails in is
// deleted again.
int64_t CopyQueryIntoTable(TVEVAO& Top, TVEVLocalSession& Session, const std::string& TableName);

}  // namespace vev
