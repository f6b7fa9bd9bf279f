// Page enciphering speed of the eight algorithms: cached key set-up versus keying a new cipher for every page.
//
// Prints MB/s of EncryptBuffer and DecryptBuffer on 4056-byte page data areas
// (the engine's path, which keeps the keyed cipher per thread), and of the
// same work when every page builds a new cipher and keys it twice, first with
// the default hash and then with the algorithm's, as a cipher made with a
// password and then re-keyed does. The last column is the share of that
// per-page time spent on the key set-up.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "engine/base/cipher.h"
#include "engine/base/db_encryption.h"

namespace {

using namespace vev;

constexpr size_t PageDataSize = 4056;
constexpr std::string_view Password = "Een redelijk lang wachtwoord";

// The page as a new cipher per call codes it.
void CodeWithNewCipher(uint8_t Algorithm, uint8_t* Page, bool Encode) {
  std::unique_ptr<TCipher> Cipher = NewAlgorithmCipher(Algorithm);
  Cipher->InitKey(Password, nullptr);
  Cipher->SetHashClass(AlgorithmKeyHash(Algorithm));
  Cipher->InitKey(Password, Cipher->InitVector());
  if (Encode)
    Cipher->EncodeBuffer(Page, Page, PageDataSize);
  else
    Cipher->DecodeBuffer(Page, Page, PageDataSize);
}

double CpuSeconds() {
  timespec Now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
  return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) / 1e9;
}

// Timed in CPU time, which other work on the machine disturbs less than wall time.
template <class TWork>
double MegabytesPerSecond(int Pages, TWork&& Work) {
  const double Start = CpuSeconds();
  for (int i = 0; i < Pages; ++i) Work();
  return static_cast<double>(Pages) * PageDataSize / 1e6 / (CpuSeconds() - Start);
}

void Check(bool Ok) {
  if (!Ok) {
    std::fprintf(stderr, "a buffer could not be coded\n");
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int Pages = argc > 1 ? std::atoi(argv[1]) : 2000;
  std::vector<uint8_t> Page(PageDataSize);
  for (size_t i = 0; i < Page.size(); ++i) Page[i] = static_cast<uint8_t>(i * 7 + 1);

  std::printf("%d pages of %zu bytes per figure, MB/s (1 MB = 10^6 bytes)\n", Pages, PageDataSize);
  std::printf("%-13s %10s %10s %12s %12s %11s\n", "algorithm", "encrypt", "decrypt", "enc new/pg", "dec new/pg",
              "key set-up");
  for (uint8_t Algorithm = 0; Algorithm < CryptoAlgorithmCount; ++Algorithm) {
    uint8_t* Data = Page.data();
    // The best of five interleaved rounds, as the machine is shared.
    double Encrypt = 0, Decrypt = 0, EncryptNew = 0, DecryptNew = 0;
    for (int Round = 0; Round < 5; ++Round) {
      Encrypt = std::max(Encrypt, MegabytesPerSecond(Pages, [&] {
        Check(EncryptBuffer(Algorithm, Data, PageDataSize, Password));
      }));
      Decrypt = std::max(Decrypt, MegabytesPerSecond(Pages, [&] {
        Check(DecryptBuffer(Algorithm, Data, PageDataSize, Password));
      }));
      EncryptNew = std::max(EncryptNew, MegabytesPerSecond(Pages, [&] { CodeWithNewCipher(Algorithm, Data, true); }));
      DecryptNew = std::max(DecryptNew, MegabytesPerSecond(Pages, [&] { CodeWithNewCipher(Algorithm, Data, false); }));
    }
    // Time per page is 1 / speed; what the new cipher adds is the key set-up.
    const double KeyShare = 1.0 - ((1 / Encrypt + 1 / Decrypt) / (1 / EncryptNew + 1 / DecryptNew));
    std::printf("%-13.*s %10.1f %10.1f %12.1f %12.1f %10.0f%%\n",
                static_cast<int>(CryptoAlgorithmName(Algorithm).size()), CryptoAlgorithmName(Algorithm).data(),
                Encrypt, Decrypt, EncryptNew, DecryptNew, 100 * KeyShare);
  }
  return 0;
}
