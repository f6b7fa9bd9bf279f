// TProtection: one coding run over a buffer.
#include "engine/base/protection.h"

#include <cstring>

namespace vev {

void TProtection::CodeBuffer(const void* Source, void* Dest, size_t Size, TPAction Action) {
  if (Size > 0 && Source != Dest) std::memmove(Dest, Source, Size);
  CodeInit(Action);
  CodeBuf(Dest, Size, Action);
  CodeDone(Action);
}

}  // namespace vev
