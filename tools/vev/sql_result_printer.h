// Printing what one SQL statement gave: a result set or its rows affected, as an aligned table or one JSON line.
#pragma once

#include <cstdint>
#include <string>

namespace vev {
class TVEVSQLResultRows;
}

namespace vevtool {

// Reads every row of Rows and returns the text to print: the aligned table
// with a header and a row count, or {"columns": [...], "rows": [[...], ...]}.
std::string ResultSetText(vev::TVEVSQLResultRows& Rows, bool Json);
// "3 rows affected", or {"rows_affected": 3}.
std::string RowsAffectedText(int64_t Count, bool Json);

}  // namespace vevtool
