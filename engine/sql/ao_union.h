// TVEVAOUnion: UNION, EXCEPT (MINUS) and INTERSECT of two inputs, with or without ALL, by position or by corresponding columns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/ao_ordered_input.h"
#include "engine/sql/ao_row.h"
#include "engine/sql/relational_operator.h"

namespace vev {

constexpr int32_t utUnion = 0;
constexpr int32_t utExcept = 1;
constexpr int32_t utIntersect = 2;

class TVEVAOUnion : public TVEVAO {
 public:
  // Kind: utUnion, utExcept or utIntersect; any other raises 10336.
  // Corresponding: the columns of equal names (ignoring case), in the left
  // input's order, or only those of CorrespondingBy when it is not empty.
  TVEVAOUnion(TVEVAOContext& Context, std::unique_ptr<TVEVAO> Left, std::unique_ptr<TVEVAO> Right, int32_t Kind,
              bool All, bool Corresponding = false, std::vector<std::string> CorrespondingBy = {});
  ~TVEVAOUnion() override;

  void GetColumnValue(int32_t Column, TVEVVariant& Value) override;

 protected:
  void DoOpen() override;
  void DoClose() override;
  bool DoFirst() override;
  bool DoNext() override;

 private:
  void ResolveColumns();
  // Both inputs copied, in the output's types, into ordered temporary tables.
  void Materialise();
  // Equal rows of both sides are counted as runs; the kind decides how many
  // copies of the run's row are output.
  bool MergeStep();
  // The same on the rows' sort keys, when both sides were sorted by them.
  bool KeyMergeStep();
  int32_t CompareWithCurrent(TVEVRowSource& Row);
  int64_t CopiesOf(int64_t LeftRun, int64_t RightRun) const;
  bool StreamStep(bool Restart);

  std::unique_ptr<TVEVAO> Left, Right;
  const int32_t Kind;
  const bool All;
  const bool Corresponding;
  std::vector<std::string> CorrespondingBy;
  std::vector<int32_t> LeftColumns, RightColumns;

  // UNION ALL streams: first the left input, then the right.
  bool OnRight = false;
  TVEVVariant Converted;

  std::unique_ptr<TVEVAOResultTable> LeftTable, RightTable;
  bool LeftEof = true, RightEof = true;
  TVEVAORow Current;
  int64_t Copies = 0;
  std::string RunKey;
  TVEVColumnReader Reader;
};

}  // namespace vev
