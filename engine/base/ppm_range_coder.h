// The carry-less range coder (Subbotin) under the PPM model.
//
// Low and Range are 32 bits. A top byte is shifted out as soon as it can no
// longer change; when the range gets too small while the top byte is still
// open, the range is cut to the distance to the next 2^15 boundary, so no
// carry ever has to travel into bytes already written.
#pragma once

#include <cstdint>

namespace vev::ppm {

constexpr uint32_t RangeTop = 1u << 24;
constexpr uint32_t RangeBottom = 1u << 15;

class TPpmRangeEncoder {
 public:
  TPpmRangeEncoder(uint8_t* Out, uint32_t Capacity) : Out(Out), Capacity(Capacity) {}

  // Codes the interval [Start, Start + Size) of Total; false when the interval is empty.
  bool Encode(uint32_t Start, uint32_t Size, uint32_t Total) {
    if (Size == 0 || Start >= Total || Size > Total - Start || Total > Range) return Fail();
    Range /= Total;
    Low += Start * Range;
    Range *= Size;
    Normalize();
    return true;
  }
  // As Encode with a total of 2^Shift.
  bool EncodeShift(uint32_t Start, uint32_t Size, int Shift) {
    if (Size == 0 || Start >= (1u << Shift) || Size > (1u << Shift) - Start) return Fail();
    Range >>= Shift;
    Low += Start * Range;
    Range *= Size;
    Normalize();
    return true;
  }
  // The last four bytes of Low.
  void Flush() {
    for (int i = 0; i < 4; ++i) {
      Put(static_cast<uint8_t>(Low >> 24));
      Low <<= 8;
    }
  }
  // False when the output did not fit or a symbol could not be coded.
  bool Ok() const { return !Failed; }
  uint32_t Written() const { return Pos; }

 private:
  bool Fail() {
    Failed = true;
    return false;
  }
  void Put(uint8_t Byte) {
    if (Pos < Capacity)
      Out[Pos++] = Byte;
    else
      Failed = true;
  }
  void Normalize() {
    for (;;) {
      if ((Low ^ (Low + Range)) >= RangeTop) {
        if (Range >= RangeBottom) break;
        Range = (0u - Low) & (RangeBottom - 1);
      }
      Put(static_cast<uint8_t>(Low >> 24));
      Low <<= 8;
      Range <<= 8;
    }
  }

  uint8_t* Out;
  uint32_t Capacity;
  uint32_t Pos = 0;
  uint32_t Low = 0;
  uint32_t Range = 0xFFFFFFFFu;
  bool Failed = false;
};

class TPpmRangeDecoder {
 public:
  // Bytes past the end of the input read as 0, so a short input decodes to garbage, never beyond.
  TPpmRangeDecoder(const uint8_t* In, uint32_t Size) : In(In), Size(Size) {
    for (int i = 0; i < 4; ++i) Code = (Code << 8) | Next();
  }

  // The count within Total the next symbol lies at; false when it lies outside (corrupt input).
  bool GetThreshold(uint32_t Total, uint32_t& Count) {
    if (Total == 0 || Total > Range) return false;
    Range /= Total;
    Count = (Code - Low) / Range;
    return Count < Total;
  }
  uint32_t GetThresholdShift(int Shift) {
    Range >>= Shift;
    return (Code - Low) / Range;
  }
  void Decode(uint32_t Start, uint32_t SymbolSize) {
    // An empty interval would stall the coder for good; the model never asks for one.
    if (SymbolSize == 0) SymbolSize = 1;
    Low += Start * Range;
    Range *= SymbolSize;
    for (;;) {
      if ((Low ^ (Low + Range)) >= RangeTop) {
        if (Range >= RangeBottom) break;
        Range = (0u - Low) & (RangeBottom - 1);
      }
      Code = (Code << 8) | Next();
      Low <<= 8;
      Range <<= 8;
    }
  }

 private:
  uint8_t Next() { return Pos < Size ? In[Pos++] : 0; }

  const uint8_t* In;
  uint32_t Size;
  uint32_t Pos = 0;
  uint32_t Low = 0;
  uint32_t Code = 0;
  uint32_t Range = 0xFFFFFFFFu;
};

}  // namespace vev::ppm
