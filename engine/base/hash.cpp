// THash family over the Crypto++ digests.
#include "engine/base/hash.h"

// Crypto++ places MD4 in its Weak namespace, and that namespace is only available with this macro
// defined.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/md4.h>
#include <crypto++/misc.h>
#include <crypto++/ripemd.h>

#include <cassert>

namespace vev {

// The parameter shadows the member and has already been moved from, so DigestSize has to read
// this->Primitive. The assert keeps the digest within the 32-byte array.
THash::THash(std::unique_ptr<CryptoPP::HashTransformation> Primitive)
    : Primitive(std::move(Primitive)), DigestSize(this->Primitive->DigestSize()) {
  assert(DigestSize <= MaxDigestSize);
}

// Wipes the digest bytes before they are freed.
THash::~THash() { CryptoPP::SecureWipeBuffer(Digest.data(), Digest.size()); }

void THash::Init() { Primitive->Restart(); }

void THash::Calc(const void* Data, size_t Size) {
  Primitive->Update(static_cast<const CryptoPP::byte*>(Data), Size);
}

void THash::Done() { Primitive->Final(Digest.data()); }

// The three TProtection hooks act only for the Calc action, and the buffer is only read. Any other
// action leaves the digest unchanged.
void THash::CodeInit(TPAction Action) {
  if (Action == TPAction::Calc) Init();
}

void THash::CodeDone(TPAction Action) {
  if (Action == TPAction::Calc) Done();
}

void THash::CodeBuf(void* Buffer, size_t Size, TPAction Action) {
  if (Action == TPAction::Calc) Calc(Buffer, Size);
}

// Init comes first, so any digest already in progress is discarded.
void THash::CalcBuffer(const void* Data, size_t Size) {
  Init();
  Calc(Data, Size);
  Done();
}

THash_MD4::THash_MD4() : THash(std::make_unique<CryptoPP::Weak::MD4>()) {}
std::unique_ptr<THash> THash_MD4::Create() { return std::make_unique<THash_MD4>(); }

// The RIPEMD classes reach the inherited protected THash constructor through THash_MD4, each with
// its own primitive.
THash_RipeMD128::THash_RipeMD128() : THash_MD4(std::make_unique<CryptoPP::RIPEMD128>()) {}
std::unique_ptr<THash> THash_RipeMD128::Create() { return std::make_unique<THash_RipeMD128>(); }

THash_RipeMD256::THash_RipeMD256() : THash_MD4(std::make_unique<CryptoPP::RIPEMD256>()) {}
std::unique_ptr<THash> THash_RipeMD256::Create() { return std::make_unique<THash_RipeMD256>(); }

}  // namespace vev
