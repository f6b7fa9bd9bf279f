// Copies a dBase table into a new table of an engine database: its structure through the field mapping, then every live record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/legacy/dbase_file.h"

namespace vev {

class TVEVLocalSession;

struct TDbfImportOptions {
  // Records committed together; the work of a failed import is removed anyway.
  uint32_t BatchSize = 4096;
  // Called with the records copied so far and the number to copy, after each
  // ProgressStep records and once at the end.
  std::function<void(uint64_t Done, uint64_t Total)> Progress;
  uint32_t ProgressStep = 1024;
};

// Creates TableName in the database of Session (open, single-user) with the
// fields of File (dbase_field_mapping.h) and copies every record that is not
// deleted, in file order; answers the number copied. A table of that name
// must not exist (EVEVException 40041). When anything fails, the table is
// removed again and the error passed on: a refused record as 40042 naming the
// record, a value that does not fit as 40040, a damaged record as the reader
// reports it.
uint64_t ImportDbfTable(TVEVLocalSession& Session, const TDbfFile& File, const std::string& TableName,
                        const TDbfImportOptions& Options = {});

}  // namespace vev
