// TVEVAOCorrelatedFilter: the WHERE of a subquery that may read the current row of the enclosing query.
#pragma once

#include <memory>

#include "engine/sql/relational_operator.h"

namespace vev {

// The enclosing query's row as a subquery sees it. Source changes when the
// enclosing expression is bound again; Used tells the subquery that its
// rows depend on that row, so that it runs again for each one.
struct TVEVOuterRow {
  TVEVRowSource* Source = nullptr;
  bool Used = false;
};

class TVEVAOCorrelatedFilter : public TVEVAO {
 public:
  TVEVAOCorrelatedFilter(TVEVAOContext& Context, std::unique_ptr<TVEVAO> Input,
                         std::unique_ptr<TVEVExpression> Condition, TVEVOuterRow& Outer);
  void GetColumnValue(int32_t Column, TVEVVariant& Value) override { Source->GetColumnValue(Column, Value); }

 protected:
  void DoOpen() override;
  void DoClose() override { Source->Close(); }
  bool DoFirst() override { return Skip(Source->First()); }
  bool DoNext() override { return Skip(Source->Next()); }

 private:
  // Column references bind to the input where it has the column (inner
  // names win, as in SQL), else to the outer row.
  void BindNode(TVEVExprNode& Node);
  bool Skip(bool Found);

  std::unique_ptr<TVEVAO> Source;
  std::unique_ptr<TVEVExpression> Condition;
  TVEVOuterRow& Outer;
};

}  // namespace vev
