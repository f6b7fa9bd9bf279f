// Random words and text for the benchmarks' old tables, with accented letters (Windows-1252).
#pragma once

#include <random>
#include <string>

namespace vev_bench {

// A capital and Size - 1 small letters, some of them accented.
inline std::string RandomWord(std::mt19937& Random, size_t Size) {
  static const char Capitals[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static const char Letters[] = "abcdefghijklmnopqrstuvwxyz\xe9\xeb";
  std::string Word(1, Capitals[Random() % (sizeof Capitals - 1)]);
  while (Word.size() < Size) Word += Letters[Random() % (sizeof Letters - 1)];
  return Word;
}

// Words of 3 to 11 letters up to at least Length characters.
inline std::string RandomText(std::mt19937& Random, size_t Length) {
  std::string Text;
  while (Text.size() < Length) Text += RandomWord(Random, 3 + Random() % 9) + ' ';
  return Text;
}

}  // namespace vev_bench
