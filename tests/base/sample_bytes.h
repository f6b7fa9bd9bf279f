// Inputs for the compression tests: random bytes and Dutch-like text.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vev::test {

inline std::vector<uint8_t> RandomBytes(size_t Size, uint32_t Seed) {
  std::mt19937 Random(Seed);
  std::vector<uint8_t> Bytes(Size);
  for (auto& B : Bytes) B = static_cast<uint8_t>(Random());
  return Bytes;
}

// Sentences of common Dutch words, as memo fields of the administration hold.
inline std::vector<uint8_t> DutchText(size_t Size, uint32_t Seed) {
  static const char* const Words[] = {"de", "het", "een", "vereniging", "lid", "leden", "contributie", "betaald",
                                      "jaar", "van", "en", "is", "voor", "penningmeester", "secretaris", "adres",
                                      "straat", "Amsterdam", "Utrecht", "vergadering", "bestuur", "niet", "wordt",
                                      "met", "op", "te", "ook", "nog", "kas", "rekening", "datum", "geboren"};
  std::mt19937 Random(Seed);
  std::string Text;
  while (Text.size() < Size) {
    Text += Words[Random() % std::size(Words)];
    Text += Random() % 9 == 0 ? ". " : " ";
  }
  Text.resize(Size);
  return {Text.begin(), Text.end()};
}

}  // namespace vev::test
