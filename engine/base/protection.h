// TProtection: the common base of the engine's ciphers and hashes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vev {

// What a protection object does with the bytes it is given.
enum class TPAction : uint8_t { Encode, Decode, Calc };

// An object that codes data: a cipher enciphers or deciphers it, a hash takes
// it into its digest. The engine never chains protection objects, so each
// object codes alone and is owned by one caller.
class TProtection {
 public:
  TProtection() = default;
  TProtection(const TProtection&) = delete;
  TProtection& operator=(const TProtection&) = delete;
  virtual ~TProtection() = default;

  // Begin and end one coding run.
  virtual void CodeInit(TPAction Action) {}
  virtual void CodeDone(TPAction Action) {}
  // Codes Size bytes of Buffer in place.
  virtual void CodeBuf(void* Buffer, size_t Size, TPAction Action) = 0;

  // One whole run over Size bytes: Source is copied to Dest (they may be the
  // same), then Dest is coded in place.
  void CodeBuffer(const void* Source, void* Dest, size_t Size, TPAction Action);
};

}  // namespace vev
