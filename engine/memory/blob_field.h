// What the memory and temporary tables need to know of a BLOB field: its place and its stream descriptor.
#pragma once

#include <cstdint>

#include "engine/base/compressed_stream_header.h"
#include "engine/meta/def_lists.h"
#include "engine/meta/field_def.h"

namespace vev {

// Field FieldNo, which must be a BLOB field: 20161 otherwise.
const TVEVFieldDef& BlobField(const TVEVFieldDefs& Fields, int32_t FieldNo);

// The descriptor a new value of Field starts with: its block size,
// compression algorithm and level, the chain at position 0. 10420 for a
// block size of 0.
TVEVCompressedStreamHeader NewBlobHeader(const TVEVFieldDef& Field);

}  // namespace vev
