// TVEVAOGroupBy: groups the input's rows on the GROUP BY columns and evaluates the select list and HAVING per group.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/sql/aggregate_accumulator.h"
#include "engine/sql/ao_ordered_input.h"
#include "engine/sql/ao_row.h"
#include "engine/sql/relational_operator.h"
#include "engine/sql/vev_fields.h"

namespace vev {

class TVEVAOGroupBy : public TVEVAO, private TVEVAggregateSource {
 public:
  // Without GroupFields the whole input is one group, which gives one row
  // even when the input is empty.
  TVEVAOGroupBy(TVEVAOContext& Context, std::unique_ptr<TVEVAO> Input, TVEVFields GroupFields);
  ~TVEVAOGroupBy() override;

  // A select-list entry: a grouped column, or an expression over grouped
  // columns and aggregates. 10310, 10311, 10312 when it is neither.
  void AddColumn(std::unique_ptr<TVEVExpression> Expression, std::string Name = "");
  // Groups for which the condition is not true are left out.
  void SetHaving(std::unique_ptr<TVEVExpression> Condition) { Having = std::move(Condition); }

  void GetColumnValue(int32_t Column, TVEVVariant& Value) override;

 protected:
  void DoOpen() override;
  void DoClose() override;
  bool DoFirst() override;
  bool DoNext() override;

 private:
  // The input's columns with the values of the current group's first row:
  // what the select list and HAVING read outside the aggregates.
  class TGroupRow : public TVEVRowSource {
   public:
    explicit TGroupRow(TVEVAOGroupBy& Owner) : Owner(Owner) {}
    int32_t ColumnCount() const override { return Owner.Source->ColumnCount(); }
    std::string_view ColumnName(int32_t Column) const override { return Owner.Source->ColumnName(Column); }
    std::string_view ColumnQualifier(int32_t Column) const override { return Owner.Source->ColumnQualifier(Column); }
    TBaseDataType ColumnType(int32_t Column) const override { return Owner.Source->ColumnType(Column); }
    void GetColumnValue(int32_t Column, TVEVVariant& Value) override;

   private:
    TVEVAOGroupBy& Owner;
  };
  struct TItem {
    std::unique_ptr<TVEVExpression> Expression;
    std::string Name;
  };

  void GetAggregateValue(const TVEVExprNodeAggregated& Node, TVEVVariant& Value) override;
  void Prepare(TVEVExpression& Expression, const TItem* Item);
  // Checks that every column outside an aggregate is grouped.
  void CheckGrouped(TVEVExprNode& Node, const TItem* Item, bool InsideAggregate);
  void CollectAggregates(TVEVExprNode& Node);
  // The input columns that the expression's column references read.
  static void CollectColumns(TVEVExprNode& Node, std::vector<int32_t>& Columns);
  bool SameGroup();
  // Reads the rows of the next group (true) or finds the input at its end.
  bool ReadGroup();
  bool NextGroup();

  std::unique_ptr<TVEVAO> Source;
  TVEVFields GroupFields;
  std::vector<int32_t> GroupColumns;
  std::vector<TItem> Items;
  std::unique_ptr<TVEVExpression> Having;
  TGroupRow GroupRow{*this};
  TVEVAORow GroupValues;
  // The sort key of the group's first row, when the input was sorted by keys.
  std::string GroupKey;
  std::vector<std::unique_ptr<TVEVAggregateAccumulator>> Accumulators;
  std::unordered_map<const TVEVExprNodeAggregated*, size_t> AccumulatorOf;
  std::unique_ptr<TVEVAOOrderedInput> Ordered;
  TVEVAORow Output;
  bool InputEof = true;
  bool SingleGroupDone = false;
  TVEVColumnReader Reader;
};

}  // namespace vev
