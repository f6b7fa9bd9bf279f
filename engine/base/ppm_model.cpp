// The PPM context model: symbol coding with escapes, model update and rescaling.
#include "engine/base/ppm_model.h"

#include <cstring>
#include <utility>

namespace vev::ppm {
namespace {

// Binary contexts use 14-bit probabilities: BinScale 16384 is the total, and Interval 128 is what
// a hit adds before the mean comes off.
constexpr int IntBits = 7;
constexpr int PeriodBits = 7;
constexpr int TotBits = IntBits + PeriodBits;
constexpr uint32_t Interval = 1u << IntBits;
constexpr uint32_t BinScale = 1u << TotBits;
// A count above MaxFreq triggers Rescale; a count below MaxFreq / 4 (31) is also raised in the
// shorter context.
constexpr unsigned MaxFreq = 124;

// Initial escape probabilities of binary contexts, by the neighbourhood of the symbol.
constexpr uint16_t InitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};
// Initial escape count of a context that grows from one symbol, by the binary escape probability.
constexpr uint8_t ExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// Prob / 128, rounded: Prob 16000 gives (16000 + 32) >> 7 = 125.
uint32_t GetMean(uint32_t Prob) { return (Prob + (1u << (PeriodBits - 2))) >> PeriodBits; }

}  // namespace

TPpmModel::TPpmModel(uint8_t* Heap, uint32_t Size, int Order)
    : Alloc(Heap, Size), MaxOrder(static_cast<unsigned>(Order)) {
  // Symbols below 0x40 give 0 and the rest give 8, used as a column offset in BinSumm and See.
  for (int i = 0; i < 256; ++i) HB2Flag[i] = i < 0x40 ? 0 : 8;
  // By symbol count: 1 symbol gives 0, 2 give 2, 3 to 11 give 4, and 12 or more give 6.
  NS2BSIndx[0] = 0 << 1;
  NS2BSIndx[1] = 1 << 1;
  std::memset(NS2BSIndx + 2, 2 << 1, 9);
  std::memset(NS2BSIndx + 11, 3 << 1, 256 - 11);
  // 0 to 2 map to themselves, then each group is one longer than the last: 3 → 3, 4-5 → 4, 6-8 →
  // 5, 9-12 → 6.
  unsigned i = 0;
  for (; i < 3; ++i) NS2Indx[i] = static_cast<uint8_t>(i);
  for (unsigned m = i, k = 1; i < 256; ++i) {
    NS2Indx[i] = static_cast<uint8_t>(m);
    if (--k == 0) k = (++m) - 2;
  }
  // Its Shift equals PeriodBits, so UpdateSee never changes it.
  DummySee = {0, PeriodBits, 64};
  Restart();
}

uint32_t TPpmModel::Successor(const TState* S) {
  return S->Successor[0] | S->Successor[1] << 8 | S->Successor[2] << 16 | static_cast<uint32_t>(S->Successor[3]) << 24;
}

void TPpmModel::SetSuccessor(TState* S, uint32_t Ref) {
  for (int i = 0; i < 4; ++i) S->Successor[i] = static_cast<uint8_t>(Ref >> (8 * i));
}

void TPpmModel::Restart() {
  Alloc.Restart();
  OrderFall = MaxOrder;
  // Minus the order capped at 12, minus 1 (order 7 gives -8); BinSummFor picks other columns while
  // RunLength stays negative.
  RunLength = InitRL = -static_cast<int32_t>(MaxOrder < 12 ? MaxOrder : 12) - 1;
  PrevSuccess = 0;
  HiBitsFlag = 0;
  InitEsc = ExpEscape[15];

  // The root context knows every byte value once.
  MinContext = MaxContext = static_cast<TContext*>(Alloc.AllocContext());
  MinContext->Suffix = 0;
  MinContext->NumStats = 256;
  MinContext->SummFreq = 256 + 1;
  // Two states fit in each unit, so the root's 256 states take 128 units.
  FoundState = static_cast<TState*>(Alloc.AllocUnits(Alloc.U2I(256 / 2)));
  MinContext->Stats = Alloc.Ref(FoundState);
  for (unsigned i = 0; i < 256; ++i) {
    TState* S = &FoundState[i];
    S->Symbol = static_cast<uint8_t>(i);
    S->Freq = 1;
    SetSuccessor(S, 0);
  }

  for (unsigned i = 0; i < 128; ++i)
    for (unsigned k = 0; k < 8; ++k) {
      // Row i serves count i + 1; each value fills the 8 columns that share k modulo 8.
      uint16_t Value = static_cast<uint16_t>(BinScale - InitBinEsc[k] / (i + 2));
      for (unsigned m = 0; m < 64; m += 8) BinSumm[i][k + m] = Value;
    }
  for (unsigned i = 0; i < 25; ++i)
    for (unsigned k = 0; k < 16; ++k) See[i][k] = {static_cast<uint16_t>((5 * i + 10) << (PeriodBits - 4)), PeriodBits - 4, 4};
}

uint16_t* TPpmModel::BinSummFor(TState* Only) {
  // Column = PrevSuccess (0/1) + NS2BSIndx (0-6) + HiBitsFlag of the previous symbol (0/8) + 2 ×
  // HB2Flag of the only symbol (0/16) + 32 while RunLength is negative, so at most 63.
  HiBitsFlag = HB2Flag[FoundState->Symbol];
  return &BinSumm[Only->Freq - 1][PrevSuccess + NS2BSIndx[Suffix(MinContext)->NumStats - 1] + HiBitsFlag +
                                  2 * HB2Flag[Only->Symbol] + ((RunLength >> 26) & 0x20)];
}

TSee* TPpmModel::MakeEscFreq(unsigned NumMasked, uint32_t& EscFreq) {
  unsigned NumStats = MinContext->NumStats;
  // A context that knows all 256 values escapes with frequency 1.
  if (NumStats == 256) {
    EscFreq = 1;
    return &DummySee;
  }
  unsigned NonMasked = NumStats - NumMasked;
  // The column adds 1 when NonMasked is below the suffix's count less this context's count, 2 for
  // a low total per symbol, 4 when more symbols are masked than not, and HiBitsFlag. Example: Summ
  // 80 with Shift 3 gives EscFreq 10 and leaves Summ at 70.
  TSee* S = See[NS2Indx[NonMasked - 1]] + (NonMasked < static_cast<unsigned>(Suffix(MinContext)->NumStats) - NumStats) +
            2 * (MinContext->SummFreq < 11 * NumStats) + 4 * (NumMasked > NonMasked) + HiBitsFlag;
  unsigned R = S->Summ >> S->Shift;
  S->Summ = static_cast<uint16_t>(S->Summ - R);
  EscFreq = R + (R == 0);
  return S;
}

void TPpmModel::UpdateSee(TSee* S) {
  // After every 3 << Shift uses, Summ doubles as Shift rises, so Summ >> Shift keeps its scale: 70
  // at Shift 3 becomes 140 at Shift 4, both giving 8. This stops at Shift 7.
  if (S->Shift < PeriodBits && --S->Count == 0) {
    S->Summ = static_cast<uint16_t>(S->Summ << 1);
    S->Count = static_cast<uint8_t>(3 << S->Shift++);
  }
}

void TPpmModel::Rescale() {
  TState* First = Stats(MinContext);
  TState* S = FoundState;
  // The found symbol moves to the front.
  for (TState Found = *S; S != First; --S) S[0] = S[-1], S[-1] = Found;
  // EscFreq ends as SummFreq minus all old counts. Counts are halved, rounded up while OrderFall
  // is nonzero, and any count that passes its neighbour moves up past the smaller ones, keeping
  // the array in falling order.
  unsigned EscFreq = MinContext->SummFreq - S->Freq;
  S->Freq = static_cast<uint8_t>(S->Freq + 4);
  unsigned Adder = OrderFall != 0;
  S->Freq = static_cast<uint8_t>((S->Freq + Adder) >> 1);
  unsigned SumFreq = S->Freq;
  unsigned i = MinContext->NumStats - 1;
  do {
    EscFreq -= (++S)->Freq;
    S->Freq = static_cast<uint8_t>((S->Freq + Adder) >> 1);
    SumFreq += S->Freq;
    if (S[0].Freq > S[-1].Freq) {
      TState* S1 = S;
      TState Moving = *S1;
      do S1[0] = S1[-1];
      while (--S1 != First && Moving.Freq > S1[-1].Freq);
      *S1 = Moving;
    }
  } while (--i);

  // A count of 1 halves to 0 when Adder is 0. Falling order puts such states last, and each one
  // adds 1 to the escape share.
  if (S->Freq == 0) {
    // Symbols whose count fell to zero are dropped.
    unsigned NumStats = MinContext->NumStats;
    do ++i;
    while ((--S)->Freq == 0);
    EscFreq += i;
    MinContext->NumStats = static_cast<uint16_t>(MinContext->NumStats - i);
    // With one symbol left, its count and the escape share halve together until the share is at
    // most 1. The stats block is then returned and the state is stored inline.
    if (MinContext->NumStats == 1) {
      TState Only = *First;
      do {
        Only.Freq = static_cast<uint8_t>(Only.Freq - (Only.Freq >> 1));
        EscFreq >>= 1;
      } while (EscFreq > 1);
      Alloc.InsertNode(First, Alloc.U2I((NumStats + 1) >> 1));
      *(FoundState = OneState(MinContext)) = Only;
      return;
    }
    unsigned N0 = (NumStats + 1) >> 1;
    unsigned N1 = (MinContext->NumStats + 1) >> 1;
    if (N0 != N1) MinContext->Stats = Alloc.Ref(Alloc.ShrinkUnits(First, N0, N1));
  }
  // Half the escape share, rounded up, stays in the total: EscFreq 9 adds 5.
  MinContext->SummFreq = static_cast<uint16_t>(SumFreq + EscFreq - (EscFreq >> 1));
  FoundState = Stats(MinContext);
}

TState* TPpmModel::FindSymbol(TContext* C, uint8_t Symbol) {
  if (C->NumStats == 1) return OneState(C)->Symbol == Symbol ? OneState(C) : nullptr;
  TState* S = Stats(C);
  for (unsigned i = 0; i < C->NumStats; ++i)
    if (S[i].Symbol == Symbol) return &S[i];
  return nullptr;
}

// Collects the suffix states whose successor for the symbol is still FoundState's raw text
// position, up to the first state that leads to a context. It then builds one single-symbol
// context per collected state, shortest first. It returns nullptr when a suffix lacks the symbol
// or memory runs out, and callers then Restart.
TContext* TPpmModel::CreateSuccessors(bool Skip) {
  TContext* C = MinContext;
  uint32_t UpBranch = Successor(FoundState);
  TState* Path[MaxOrderLimit];
  unsigned NumPath = 0;
  if (!Skip) Path[NumPath++] = FoundState;
  while (C->Suffix) {
    C = Suffix(C);
    TState* S = FindSymbol(C, FoundState->Symbol);
    if (!S) return nullptr;
    uint32_t Next = Successor(S);
    if (Next != UpBranch) {
      C = Ctx(Next);
      if (NumPath == 0) return C;
      break;
    }
    Path[NumPath++] = S;
  }

  // The symbol that followed in the text becomes the new contexts' only symbol.
  TState Up;
  Up.Symbol = *Alloc.Ptr(UpBranch);
  SetSuccessor(&Up, UpBranch + 1);
  if (C->NumStats == 1) {
    Up.Freq = OneState(C)->Freq;
  } else {
    TState* S = FindSymbol(C, Up.Symbol);
    if (!S) return nullptr;
    uint32_t Cf = S->Freq - 1u;
    uint32_t S0 = C->SummFreq - C->NumStats - Cf;
    // SummFreq 20, 5 symbols and count 4 give Cf 3 and S0 12; since 2·3 ≤ 12, Up.Freq is 1 + (15 >
    // 12) = 2.
    Up.Freq = static_cast<uint8_t>(1 + ((2 * Cf <= S0) ? (5 * Cf > S0) : ((2 * Cf + 3 * S0 - 1) / (2 * S0))));
  }
  do {
    auto* C1 = static_cast<TContext*>(Alloc.AllocContext());
    if (!C1) return nullptr;
    C1->NumStats = 1;
    *OneState(C1) = Up;
    C1->Suffix = Alloc.Ref(C);
    SetSuccessor(Path[--NumPath], Alloc.Ref(C1));
    C = C1;
  } while (NumPath != 0);
  return C;
}

void TPpmModel::UpdateModel() {
  uint32_t FSuccessor = Successor(FoundState);
  // In the suffix, the symbol moves ahead of a neighbour it equals or passes, and its count rises
  // by 2 while below 115; a binary suffix's count rises by 1 while below 32.
  if (FoundState->Freq < MaxFreq / 4 && MinContext->Suffix != 0) {
    // The shorter context learns the symbol too.
    TContext* C = Suffix(MinContext);
    if (C->NumStats == 1) {
      TState* S = OneState(C);
      if (S->Freq < 32) S->Freq++;
    } else {
      TState* S = FindSymbol(C, FoundState->Symbol);
      if (S && S != Stats(C) && S[0].Freq >= S[-1].Freq) {
        std::swap(S[0], S[-1]);
        --S;
      }
      if (S && S->Freq < MaxFreq - 9) {
        S->Freq = static_cast<uint8_t>(S->Freq + 2);
        C->SummFreq = static_cast<uint16_t>(C->SummFreq + 2);
      }
    }
  }

  if (OrderFall == 0) {
    MinContext = MaxContext = CreateSuccessors(true);
    if (!MinContext) return Restart();
    SetSuccessor(FoundState, Alloc.Ref(MinContext));
    return;
  }

  *Alloc.Text++ = FoundState->Symbol;
  uint32_t TextSuccessor = Alloc.Ref(Alloc.Text);
  if (Alloc.Text >= Alloc.UnitsStart) return Restart();

  if (FSuccessor) {
    if (FSuccessor <= TextSuccessor) {
      // A raw successor: the deeper context is made now that it is needed.
      TContext* Made = CreateSuccessors(false);
      if (!Made) return Restart();
      FSuccessor = Alloc.Ref(Made);
    }
    if (--OrderFall == 0) {
      TextSuccessor = FSuccessor;
      Alloc.Text -= (MaxContext != MinContext);
    }
  } else {
    SetSuccessor(FoundState, TextSuccessor);
    FSuccessor = Alloc.Ref(MinContext);
  }

  // The context's total, less one per symbol and less FoundState's extra count; each new count is
  // weighed against it.
  unsigned NS = MinContext->NumStats;
  uint32_t S0 = MinContext->SummFreq - NS - (FoundState->Freq - 1u);
  // Each context from MaxContext down to MinContext escaped, so each one learns the symbol.
  for (TContext* C = MaxContext; C != MinContext; C = Suffix(C)) {
    unsigned NS1 = C->NumStats;
    if (NS1 != 1) {
      // An even count means the stats units are full, so the block grows by one unit first.
      if ((NS1 & 1) == 0) {
        void* Grown = Alloc.ExpandUnits(Stats(C), NS1 >> 1);
        if (!Grown) return Restart();
        C->Stats = Alloc.Ref(Grown);
      }
      C->SummFreq = static_cast<uint16_t>(C->SummFreq + (2 * NS1 < NS) +
                                          2 * ((4 * NS1 <= NS) & (C->SummFreq <= 8 * NS1)));
    } else {
      // The inline state moves to a one-unit block. Its count doubles if below 30 and otherwise
      // becomes 120, and the total adds InitEsc, plus 1 when MinContext has more than 3 symbols.
      auto* S = static_cast<TState*>(Alloc.AllocUnits(0));
      if (!S) return Restart();
      *S = *OneState(C);
      C->Stats = Alloc.Ref(S);
      S->Freq = static_cast<uint8_t>(S->Freq < MaxFreq / 4 - 1 ? S->Freq << 1 : MaxFreq - 4);
      C->SummFreq = static_cast<uint16_t>(S->Freq + InitEsc + (NS > 3));
    }
    uint32_t Cf = 2u * FoundState->Freq * (C->SummFreq + 6u);
    uint32_t Sf = S0 + C->SummFreq;
    // A symbol that is rare against Sf gets a count of 1 to 3 and the total rises by 3; otherwise
    // it gets 4 to 7, which is added to the total.
    if (Cf < 6 * Sf) {
      Cf = 1 + (Cf > Sf) + (Cf >= 4 * Sf);
      C->SummFreq = static_cast<uint16_t>(C->SummFreq + 3);
    } else {
      Cf = 4 + (Cf >= 9 * Sf) + (Cf >= 12 * Sf) + (Cf >= 15 * Sf);
      C->SummFreq = static_cast<uint16_t>(C->SummFreq + Cf);
    }
    TState* New = Stats(C) + NS1;
    SetSuccessor(New, TextSuccessor);
    New->Symbol = FoundState->Symbol;
    New->Freq = static_cast<uint8_t>(Cf);
    C->NumStats = static_cast<uint16_t>(NS1 + 1);
  }
  MaxContext = MinContext = Ctx(FSuccessor);
}

void TPpmModel::NextContext() {
  uint32_t Next = Successor(FoundState);
  // At full order, a successor above the text is a context and is entered without updating.
  if (OrderFall == 0 && Alloc.Ptr(Next) > Alloc.Text)
    MinContext = MaxContext = Ctx(Next);
  else
    UpdateModel();
}

void TPpmModel::Update1() {
  TState* S = FoundState;
  S->Freq = static_cast<uint8_t>(S->Freq + 4);
  MinContext->SummFreq = static_cast<uint16_t>(MinContext->SummFreq + 4);
  // Swapping with a smaller predecessor keeps the counts roughly in falling order.
  if (S[0].Freq > S[-1].Freq) {
    std::swap(S[0], S[-1]);
    FoundState = --S;
    if (S->Freq > MaxFreq) Rescale();
  }
  NextContext();
}

void TPpmModel::Update1First() {
  // Set when the symbol holds more than half the total; BinSummFor and RunLength use it.
  PrevSuccess = 2u * FoundState->Freq > MinContext->SummFreq;
  RunLength += static_cast<int32_t>(PrevSuccess);
  MinContext->SummFreq = static_cast<uint16_t>(MinContext->SummFreq + 4);
  FoundState->Freq = static_cast<uint8_t>(FoundState->Freq + 4);
  if (FoundState->Freq > MaxFreq) Rescale();
  NextContext();
}

void TPpmModel::Update2() {
  MinContext->SummFreq = static_cast<uint16_t>(MinContext->SummFreq + 4);
  FoundState->Freq = static_cast<uint8_t>(FoundState->Freq + 4);
  if (FoundState->Freq > MaxFreq) Rescale();
  // The escape broke the run, and the contexts escaped from need the symbol, so UpdateModel always
  // runs here.
  RunLength = InitRL;
  UpdateModel();
}

void TPpmModel::UpdateBin() {
  // Capped at 128, the count for the last BinSumm row.
  FoundState->Freq = static_cast<uint8_t>(FoundState->Freq + (FoundState->Freq < 128 ? 1 : 0));
  PrevSuccess = 1;
  RunLength++;
  NextContext();
}

void TPpmModel::MaskContextSymbols() {
  // 0xFF marks a symbol that is still codable, and 0 marks one a longer context already offered.
  std::memset(CharMask, 0xFF, sizeof CharMask);
  TState* S = Stats(MinContext);
  for (unsigned i = 0; i < MinContext->NumStats; ++i) CharMask[S[i].Symbol] = 0;
}

bool TPpmModel::StepToMaskedSuffix(unsigned NumMasked) {
  // A shorter context normally knows every symbol of a longer one; one that
  // knows no more than the masked count has nothing new to offer.
  do {
    // Rises by one per step down; false once the root has been passed.
    OrderFall++;
    if (!MinContext->Suffix) return false;
    MinContext = Suffix(MinContext);
  } while (MinContext->NumStats <= NumMasked);
  return true;
}

bool TPpmModel::EncodeSymbol(TPpmRangeEncoder& Coder, int Symbol) {
  if (MinContext->NumStats != 1) {
    TState* S = Stats(MinContext);
    // The end marker -1 matches no state, so it escapes every context down to the root.
    if (S->Symbol == Symbol) {
      if (!Coder.Encode(0, S->Freq, MinContext->SummFreq)) return false;
      FoundState = S;
      Update1First();
      return true;
    }
    PrevSuccess = 0;
    uint32_t Sum = S->Freq;
    // The symbol's range is [Sum, Sum + Freq) out of SummFreq; the escape takes [Sum, SummFreq).
    for (unsigned i = MinContext->NumStats - 1; i > 0; --i) {
      if ((++S)->Symbol == Symbol) {
        if (!Coder.Encode(Sum, S->Freq, MinContext->SummFreq)) return false;
        FoundState = S;
        Update1();
        return true;
      }
      Sum += S->Freq;
    }
    HiBitsFlag = HB2Flag[FoundState->Symbol];
    MaskContextSymbols();
    if (!Coder.Encode(Sum, MinContext->SummFreq - Sum, MinContext->SummFreq)) return false;
  } else {
    TState* Only = OneState(MinContext);
    // [0, Prob) of BinScale codes a hit and the rest codes an escape. A hit adds 128 minus the
    // mean and a miss takes the mean off, so 16000 becomes 16003 after a hit.
    uint16_t* Prob = BinSummFor(Only);
    if (Only->Symbol == Symbol) {
      if (!Coder.EncodeShift(0, *Prob, TotBits)) return false;
      *Prob = static_cast<uint16_t>(*Prob + Interval - GetMean(*Prob));
      FoundState = Only;
      UpdateBin();
      return true;
    }
    if (!Coder.EncodeShift(*Prob, BinScale - *Prob, TotBits)) return false;
    *Prob = static_cast<uint16_t>(*Prob - GetMean(*Prob));
    InitEsc = ExpEscape[*Prob >> 10];
    std::memset(CharMask, 0xFF, sizeof CharMask);
    CharMask[Only->Symbol] = 0;
    PrevSuccess = 0;
  }

  for (;;) {
    unsigned NumMasked = MinContext->NumStats;
    // Escaping from the root codes the end marker; any other symbol is lost.
    if (!StepToMaskedSuffix(NumMasked)) return Symbol < 0;
    uint32_t EscFreq;
    TSee* See = MakeEscFreq(NumMasked, EscFreq);
    TState* S = Stats(MinContext);
    uint32_t Sum = 0;
    TState* Found = nullptr;
    uint32_t Low = 0;
    // Each unmasked state is masked as it is passed, so shorter contexts leave it out.
    for (unsigned i = 0; i < MinContext->NumStats; ++i, ++S) {
      if (!CharMask[S->Symbol]) continue;
      if (S->Symbol == Symbol) {
        Found = S;
        Low = Sum;
      }
      Sum += S->Freq;
      CharMask[S->Symbol] = 0;
    }
    if (Found) {
      if (!Coder.Encode(Low, Found->Freq, Sum + EscFreq)) return false;
      UpdateSee(See);
      FoundState = Found;
      Update2();
      return true;
    }
    if (!Coder.Encode(Sum, EscFreq, Sum + EscFreq)) return false;
    // A miss adds the whole total to Summ, which raises later escape estimates from this entry.
    See->Summ = static_cast<uint16_t>(See->Summ + Sum + EscFreq);
  }
}

// Mirrors EncodeSymbol step for step, so the model evolves the same way on both sides. Returns a
// byte, -1 on escaping the root (the end marker), or -2 when the coder gives no threshold.
int TPpmModel::DecodeSymbol(TPpmRangeDecoder& Coder) {
  uint32_t Count;
  if (MinContext->NumStats != 1) {
    TState* S = Stats(MinContext);
    if (!Coder.GetThreshold(MinContext->SummFreq, Count)) return -2;
    uint32_t HiCnt = S->Freq;
    if (Count < HiCnt) {
      Coder.Decode(0, S->Freq);
      FoundState = S;
      int Symbol = S->Symbol;
      Update1First();
      return Symbol;
    }
    PrevSuccess = 0;
    for (unsigned i = MinContext->NumStats - 1; i > 0; --i) {
      // HiCnt is the running total; the first state that takes it past Count is decoded.
      if ((HiCnt += (++S)->Freq) > Count) {
        Coder.Decode(HiCnt - S->Freq, S->Freq);
        FoundState = S;
        int Symbol = S->Symbol;
        Update1();
        return Symbol;
      }
    }
    HiBitsFlag = HB2Flag[FoundState->Symbol];
    Coder.Decode(HiCnt, MinContext->SummFreq - HiCnt);
    MaskContextSymbols();
  } else {
    TState* Only = OneState(MinContext);
    uint16_t* Prob = BinSummFor(Only);
    if (Coder.GetThresholdShift(TotBits) < *Prob) {
      Coder.Decode(0, *Prob);
      *Prob = static_cast<uint16_t>(*Prob + Interval - GetMean(*Prob));
      FoundState = Only;
      int Symbol = Only->Symbol;
      UpdateBin();
      return Symbol;
    }
    Coder.Decode(*Prob, BinScale - *Prob);
    *Prob = static_cast<uint16_t>(*Prob - GetMean(*Prob));
    InitEsc = ExpEscape[*Prob >> 10];
    std::memset(CharMask, 0xFF, sizeof CharMask);
    CharMask[Only->Symbol] = 0;
    PrevSuccess = 0;
  }

  // One context holds at most 256 states.
  TState* Candidates[256];
  for (;;) {
    unsigned NumMasked = MinContext->NumStats;
    if (!StepToMaskedSuffix(NumMasked)) return -1;
    uint32_t EscFreq;
    TSee* See = MakeEscFreq(NumMasked, EscFreq);
    TState* S = Stats(MinContext);
    uint32_t HiCnt = 0;
    unsigned NumCandidates = 0;
    for (unsigned i = 0; i < MinContext->NumStats; ++i, ++S) {
      if (!CharMask[S->Symbol]) continue;
      HiCnt += S->Freq;
      Candidates[NumCandidates++] = S;
    }
    uint32_t Total = HiCnt + EscFreq;
    if (!Coder.GetThreshold(Total, Count)) return -2;
    if (Count < HiCnt) {
      unsigned k = 0;
      uint32_t Cum = Candidates[0]->Freq;
      while (Cum <= Count) Cum += Candidates[++k]->Freq;
      S = Candidates[k];
      Coder.Decode(Cum - S->Freq, S->Freq);
      UpdateSee(See);
      FoundState = S;
      int Symbol = S->Symbol;
      Update2();
      return Symbol;
    }
    Coder.Decode(HiCnt, EscFreq);
    See->Summ = static_cast<uint16_t>(See->Summ + Total);
    // The encoder masks these states while summing; masking them here after the escape keeps the
    // two sides in step.
    for (unsigned k = 0; k < NumCandidates; ++k) CharMask[Candidates[k]->Symbol] = 0;
  }
}

}  // namespace vev::ppm
