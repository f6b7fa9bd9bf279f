// THash and its classes: the message digests that turn a password into a cipher key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/base/protection.h"

namespace CryptoPP {
class HashTransformation;
}

namespace vev {

class THash;

// A hash class as a value: makes a new object of the class.
using THashClass = std::unique_ptr<THash> (*)();

// A message digest: Init, any number of Calc, Done, then DigestKey. The
// primitive is the published algorithm; its digest is wiped when the object
// is freed.
class THash : public TProtection {
 public:
  static constexpr size_t MaxDigestSize = 32;

  ~THash() override;

  // Starts a new digest.
  virtual void Init();
  // Takes Size bytes into the digest.
  virtual void Calc(const void* Data, size_t Size);
  // Finishes the digest; DigestKey then holds it.
  virtual void Done();
  // The digest of the last Done (zero bytes before any).
  const uint8_t* DigestKey() const { return Digest.data(); }
  // Writable, so that a key user can overwrite the plain digest in place.
  uint8_t* DigestKey() { return Digest.data(); }
  size_t DigestKeySize() const { return DigestSize; }

  // TProtection: Calc runs Init, the buffer through Calc, and Done.
  void CodeInit(TPAction Action) override;
  void CodeDone(TPAction Action) override;
  void CodeBuf(void* Buffer, size_t Size, TPAction Action) override;

  // The digest of Data in one call.
  void CalcBuffer(const void* Data, size_t Size);

 protected:
  explicit THash(std::unique_ptr<CryptoPP::HashTransformation> Primitive);

 private:
  std::unique_ptr<CryptoPP::HashTransformation> Primitive;
  std::array<uint8_t, MaxDigestSize> Digest{};
  size_t DigestSize;
};

// MD4 (RFC 1320), 16-byte digest; the base of the RIPEMD classes, which share
// its 64-byte block buffering and length padding.
class THash_MD4 : public THash {
 public:
  THash_MD4();
  static std::unique_ptr<THash> Create();

 protected:
  using THash::THash;
};

// RIPEMD-128, 16-byte digest.
class THash_RipeMD128 : public THash_MD4 {
 public:
  THash_RipeMD128();
  static std::unique_ptr<THash> Create();
};

// RIPEMD-256, 32-byte digest.
class THash_RipeMD256 : public THash_MD4 {
 public:
  THash_RipeMD256();
  static std::unique_ptr<THash> Create();
};

}  // namespace vev
