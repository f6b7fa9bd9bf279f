// Fuzz target: decoding arbitrary bytes from the code pages of legacy tables.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/base/code_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  for (int32_t CodePage : {437, 850, 852, 1250, 1252}) vev::EncodeCodePage(CodePage, vev::DecodeCodePage(CodePage, Bytes));
  return 0;
}
