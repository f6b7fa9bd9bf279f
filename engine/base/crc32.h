// CRC-32 of the reflected polynomial 0xEDB88320, without initial or final complement.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vev {

// Continues the running value C over Length bytes. Page checksums, compressed
// blocks and the password check block all start from 0. "abc" gives 0xCA6598D0.
uint32_t CalcCRC32(uint32_t C, const void* Buffer, size_t Length);

}  // namespace vev
