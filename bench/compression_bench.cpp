// Compression ratio and speed of the ZLIB, BZIP and PPM coders at levels 1, 5 and 9.
//
// Input: 10 MB of generated Dutch-like text and 10 MB of random bytes, cut into
// the blocks a compressed BLOB stream of each level uses. Prints one table row
// per input, algorithm and level: compressed size as a percentage of the input,
// and compression and decompression speed in MB/s (1 MB = 10^6 bytes).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/base/compressed_stream_header.h"
#include "engine/base/compression.h"
#include "engine/base/memory_manager.h"

using namespace vev;

namespace {

// Each input is exactly this many bytes, which Measure reports as 10 MB since it divides by 10^6.
constexpr size_t CorpusSize = 10'000'000;

// A vocabulary of Dutch-looking words drawn with Zipf-like frequencies, in
// sentences with capitals, commas, numbers and line breaks.
std::vector<uint8_t> DutchLikeText(size_t Size) {
  // Three empty onsets make 3 of the 26 draws start a syllable with a vowel.
  const char* Onsets[] = {"v", "b", "d", "g", "h", "k", "l", "m", "n", "p", "r", "s", "t", "w", "z",
                          "st", "sch", "br", "gr", "kl", "tr", "vr", "sp", "", "", ""};
  const char* Nuclei[] = {"e", "a", "o", "i", "u", "ee", "aa", "oo", "ij", "ui", "oe", "ie", "eu", "ei", "ou"};
  const char* Codas[] = {"", "", "n", "r", "t", "k", "l", "s", "nd", "ng", "cht", "rd", "lt", "st", "m"};
  const char* Suffixes[] = {"", "", "", "en", "heid", "lijk", "ing", "tje", "er", "de", "te", "isch"};
  // A fixed seed gives the same text on every run, so ratios can be compared across runs.
  std::mt19937 Random(20261212);
  std::vector<std::string> Words;
  // 6000 distinct draws, each word of 1 to 3 syllables and an optional suffix, so repeats also
  // occur inside the vocabulary.
  for (int i = 0; i < 6000; ++i) {
    std::string W;
    int Syllables = 1 + static_cast<int>(Random() % 3);
    for (int s = 0; s < Syllables; ++s)
      W += std::string(Onsets[Random() % std::size(Onsets)]) + Nuclei[Random() % std::size(Nuclei)] +
           Codas[Random() % std::size(Codas)];
    W += Suffixes[Random() % std::size(Suffixes)];
    Words.push_back(W);
  }
  const char* Common[] = {"de", "het", "een", "en", "van", "in", "is", "dat", "op", "te", "voor", "met", "niet", "zijn"};
  std::string Text;
  bool SentenceStart = true;
  std::uniform_real_distribution<double> Unit(0.0, 1.0);
  while (Text.size() < Size) {
    std::string W;
    // About one word in three comes from the common list, and of the rest one in 40 is a number
    // below 10000. The others index Words with the cube of a uniform value in [0, 1), which
    // favours the first entries: u = 0.5 gives index 750, so half these draws fall in the first
    // eighth of the list.
    if (Random() % 3 == 0)
      W = Common[Random() % std::size(Common)];
    else if (Random() % 40 == 0)
      W = std::to_string(Random() % 10000);
    else
      W = Words[static_cast<size_t>(std::pow(Unit(Random), 3.0) * static_cast<double>(Words.size()))];
    if (SentenceStart && !W.empty()) W[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(W[0])));
    Text += W;
    // R below 2 ends a sentence with a line break, 2 to 7 with ". ", 8 to 13 gives a comma, and
    // the rest a blank.
    unsigned R = Random() % 100;
    SentenceStart = R < 8;
    Text += R < 8 ? (R < 2 ? ".\n" : ". ") : R < 14 ? ", " : " ";
  }
  // The loop overshoots by up to one word and its separator, so the text is cut back to exactly
  // Size.
  Text.resize(Size);
  return {Text.begin(), Text.end()};
}

std::vector<uint8_t> RandomBytes(size_t Size) {
  std::mt19937 Random(7);
  std::vector<uint8_t> Bytes(Size);
  // Only the low byte of each 32-bit draw is kept.
  for (auto& B : Bytes) B = static_cast<uint8_t>(Random());
  return Bytes;
}

// Wall time on a steady clock, so both speeds include the memory manager's work as well as the
// coder's.
double Seconds(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Compresses and decompresses Input block by block; prints one row.
void Measure(const char* InputName, const std::vector<uint8_t>& Input, uint8_t Algorithm, uint8_t Level) {
  // The block size depends on the level, as in a compressed BLOB stream of that level.
  const size_t BlockSize = static_cast<size_t>(DefaultCompressedBlockSize(Level));
  std::vector<std::pair<void*, int32_t>> Blocks;
  auto Start = std::chrono::steady_clock::now();
  size_t Packed = 0;
  for (size_t At = 0; At < Input.size(); At += BlockSize) {
    // The last block is shorter when BlockSize does not divide the input.
    int32_t N = static_cast<int32_t>(std::min(BlockSize, Input.size() - At));
    void* Out = nullptr;
    int32_t OutSize = 0;
    if (!CompressBuffer(Algorithm, Level, Input.data() + At, N, Out, OutSize)) {
      std::printf("%-6s %-5s %d  compression failed at offset %zu\n", InputName,
                  Algorithm == caZLIB ? "ZLIB" : Algorithm == caBZIP ? "BZIP" : "PPM", Level, At);
      // Blocks already made are freed before the early return.
      for (auto& B : Blocks) MemoryManager().FreeAndNillMem(B.first);
      return;
    }
    Blocks.emplace_back(Out, OutSize);
    Packed += static_cast<size_t>(OutSize);
  }
  double CompressTime = Seconds(Start);

  Start = std::chrono::steady_clock::now();
  bool Same = true;
  size_t At = 0;
  for (auto& [Data, Size] : Blocks) {
    // Only the packed size is stored per block, so each block's original length is derived again
    // exactly as in the compression loop.
    int32_t N = static_cast<int32_t>(std::min(BlockSize, Input.size() - At));
    // OutSize goes in as the expected length and is checked against N afterwards.
    int32_t OutSize = N;
    void* Out = nullptr;
    Same = Same && DecompressBuffer(Algorithm, Data, Size, OutSize, Out) && OutSize == N &&
           std::equal(Input.begin() + static_cast<long>(At), Input.begin() + static_cast<long>(At) + N, static_cast<uint8_t*>(Out));
    MemoryManager().FreeAndNillMem(Out);
    MemoryManager().FreeAndNillMem(Data);
    At += static_cast<size_t>(N);
  }
  double DecompressTime = Seconds(Start);
  // Both speeds divide the uncompressed size, not the packed one.
  double MB = static_cast<double>(Input.size()) / 1e6;
  std::printf("%-6s %-5s %d  %7.2f %%  %8.2f MB/s  %8.2f MB/s%s\n", InputName,
              Algorithm == caZLIB ? "ZLIB" : Algorithm == caBZIP ? "BZIP" : "PPM", Level,
              100.0 * static_cast<double>(Packed) / static_cast<double>(Input.size()), MB / CompressTime,
              MB / DecompressTime, Same ? "" : "  MISMATCH");
  std::fflush(stdout);
}

}  // namespace

int main() {
  auto Text = DutchLikeText(CorpusSize);
  auto Noise = RandomBytes(CorpusSize);
  std::printf("input  coder lvl  size      compress       decompress\n");
  // The pair holds a reference, so neither 10 MB vector is copied. The nesting gives 2 inputs × 3
  // coders × 3 levels = 18 rows.
  for (const auto& [Name, Input] : {std::pair<const char*, const std::vector<uint8_t>&>{"text", Text}, {"random", Noise}})
    for (uint8_t Algorithm : {caZLIB, caBZIP, caPPM})
      for (uint8_t Level : {1, 5, 9}) Measure(Name, Input, Algorithm, Level);
  return 0;
}
