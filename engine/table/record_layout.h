// The record buffer layout: the null bitmap, the fields in memory and in stored form, and the conversions.
//
// A record buffer in memory is the null bitmap, ceil(N / 8) bytes for N
// fields (field i owns bit i mod 8 of byte i div 8, least significant bit
// first; a set bit means null), followed by the fields in definition order,
// each at its MemoryOffset and MemorySize bytes long, without padding. A
// stored record has the same bitmap followed by the fields at their
// DataOffset, DataSize bytes long: the same as in memory except that a BLOB
// field keeps only the first 6 bytes of its 10-byte reference.
//
// Example: INTEGER, STRING(10), MEMO
//   memory: bitmap 0..0, INTEGER 1..4, STRING 5..15, MEMO 16..25  (26 bytes)
//   stored: bitmap 0..0, INTEGER 1..4, STRING 5..15, MEMO 16..21  (22 bytes)
#pragma once

#include <cstdint>

#include "engine/meta/def_lists.h"

namespace vev {

bool IsFieldNull(const uint8_t* Record, int32_t FieldNo);
void SetFieldNull(uint8_t* Record, int32_t FieldNo, bool Null);

// A new record buffer: every null bit set, every data byte 0.
void ClearRecordBuffer(const TVEVFieldDefs& Fields, uint8_t* Record);

// Copies the bitmap, then the first DataSize bytes of each field. Stored must
// hold StoredRecordSize bytes, Memory MemoryRecordSize bytes.
void MemoryToStored(const TVEVFieldDefs& Fields, const uint8_t* Memory, uint8_t* Stored);
// The other way; the memory buffer is cleared to zeros first, so the last 4
// bytes of a BLOB reference read 0.
void StoredToMemory(const TVEVFieldDefs& Fields, const uint8_t* Stored, uint8_t* Memory);

// Whether two memory record buffers hold the same record, as far as a stored
// record can tell: equal bitmaps, and for each field that is not null equal
// bytes over its DataSize (a BLOB field: the 6 bytes of its reference kept in
// storage). Text fields compare up to their terminator only, since the bytes
// after it are not part of the value. Used to tell whether another session
// changed a record since it was read.
bool RecordsEqual(const TVEVFieldDefs& Fields, const uint8_t* Left, const uint8_t* Right);

}  // namespace vev
