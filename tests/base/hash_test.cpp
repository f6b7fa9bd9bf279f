// The message digests through THash against their published test vectors.
#include <gtest/gtest.h>

#include <string>

#include "engine/base/hash.h"
#include "support/hex_bytes.h"

namespace vev {
namespace {

struct THashVector {
  THashClass HashClass;
  std::string Message;
  const char* Digest;
};

// MD4: RFC 1320, appendix A.5. RIPEMD-128 and RIPEMD-256: the test vectors
// published with the algorithms by Dobbertin, Bosselaers and Preneel.
const THashVector HashVectors[] = {
    {&THash_MD4::Create, "", "31D6CFE0D16AE931B73C59D7E0C089C0"},
    {&THash_MD4::Create, "abc", "A448017AAF21D8525FC10AE87AA6729D"},
    {&THash_MD4::Create, "message digest", "D9130A8164549FE818874806E1C7014B"},
    {&THash_RipeMD128::Create, "", "CDF26213A150DC3ECB610F18F6B38B46"},
    {&THash_RipeMD128::Create, "abc", "C14A12199C66E4BA84636B0F69144C77"},
    {&THash_RipeMD128::Create, "message digest", "9E327B3D6E523062AFC1132D7DF9D1B8"},
    {&THash_RipeMD256::Create, "", "02BA4C4E5F8ECD1877FC52D64D30E37A2D9774FB1E5D026380AE0168E3C5522D"},
    {&THash_RipeMD256::Create, "abc", "AFBD6E228B9D8CBBCEF5CA2D03E6DBA10AC0BC7DCBE4680E1E42D2E975459B65"},
    {&THash_RipeMD256::Create, std::string(1000000, 'a'),
     "AC953744E10E31514C150D4D8D7B677342E33399788296E43AE4850CE4F97978"},
};

TEST(THash, PublishedVectors) {
  for (const THashVector& V : HashVectors) {
    std::unique_ptr<THash> Hash = V.HashClass();
    Hash->CalcBuffer(V.Message.data(), V.Message.size());
    EXPECT_EQ(test::ToHex(Hash->DigestKey(), Hash->DigestKeySize()), V.Digest) << V.Message.substr(0, 20);
  }
}

TEST(THash, CodeBufferStartsAFreshDigest) {
  THash_RipeMD256 Hash;
  Hash.CalcBuffer("xyz", 3);
  Hash.Init();
  Hash.Calc("unfinished", 10);  // neither an old digest nor unfinished input may leak in
  std::string Message = "message digest";
  Hash.CodeBuffer(Message.data(), Message.data(), Message.size(), TPAction::Calc);
  EXPECT_EQ(test::ToHex(Hash.DigestKey(), Hash.DigestKeySize()),
            "87E971759A1CE47A514D5C914C392C9018C7C46BC14465554AFCDF54A5070C0E");
}

}  // namespace
}  // namespace vev
