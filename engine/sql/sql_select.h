// TVEVSQLSelect: one SELECT block, parsed clause by clause and turned into an operator tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/ao_join.h"
#include "engine/sql/ao_table.h"
#include "engine/sql/sql_cursor_command.h"

namespace vev {

class TVEVSQLUnion;

// One entry of a select list: *, table.*, or an expression with its output name.
struct TVEVSelectListItem {
  std::unique_ptr<TVEVExpression> Expression;  // none for * and table.*
  std::string FieldName;  // a plain column reference: the column
  std::string TableName;  // its qualifier, or the table of table.*
  std::string Pseudonym;  // [AS] name
  bool IsStar = false;
};

// A table of a FROM list: a table reference or "(query) alias".
struct TVEVFromSource {
  TVEVTableReference Reference;
  std::unique_ptr<TVEVSQLUnion> Query;
};

// [NATURAL] kind JOIN source [ON condition | USING (columns)].
struct TVEVJoinClause {
  TVEVJoinKind Kind = TVEVJoinKind::Inner;
  bool Natural = false;
  TVEVFromSource Source;
  std::unique_ptr<TVEVExpression> On;
  std::vector<std::string> Using;
};

// One comma-separated entry of a FROM list with the joins that follow it.
struct TVEVFromEntry {
  TVEVFromSource Source;
  std::vector<TVEVJoinClause> Joins;
};

class TVEVSQLSelect : public TVEVSQLCursorCommand {
 public:
  // AllowInto: the block may write its result into a table.
  TVEVSQLSelect(TVEVLexer& Lexer, TVEVSQLQuery& Query, bool AllowInto);
  ~TVEVSQLSelect() override;

  // From SELECT up to the first token after the block (ORDER BY, UNION, ...
  // and ")" are left for the query expression).
  void Parse() override;
  int64_t Execute() override;
  std::unique_ptr<TVEVAO> BuildTree(TVEVSQLCursorCommand& Root) override;
  std::vector<std::string> ResultNames() const override { return OutputNames; }

  // The ORDER BY of a query expression that is this block alone: sorted
  // before TOP takes its rows.
  void SetOrderBy(std::vector<TVEVSortItem> Items) { OrderBy = std::move(Items); }
  bool HasInto() const { return Into; }
  const TVEVTableReference& IntoTable() const { return IntoReference; }

  // Whether the result can be the one table itself, narrowed by the WHERE
  // as a filter: one table, plain columns, nothing to group, sort or count.
  bool ReadsTableDirectly() const;
  // That cursor, before its first row.
  std::unique_ptr<TVEVLocalCursor> OpenTableDirectly(TVEVSQLCursorCommand& Root);

 private:
  // What the WHERE and ON conditions are distributed by: a table of the FROM
  // list, its name or alias, its columns, and whether an outer join may give
  // it nulls (a WHERE part must then stay above the join).
  struct TLeaf {
    TVEVAOTable* Table = nullptr;
    std::string Qualifier;
    std::vector<std::string> Columns;
    bool Nullable = false;
  };

  void ParseTop();
  void ParseSelectList();
  void ParseSelectItem();
  void ParseInto();
  void ParseFrom();
  void ParseFromSource(TVEVFromSource& Source);
  bool ParseJoin(TVEVFromEntry& Entry);
  std::vector<std::string> ParseNameList();
  void ParseGroupBy();

  std::unique_ptr<TVEVAO> BuildFrom(TVEVSQLCursorCommand& Root, std::vector<TLeaf>& Leaves);
  std::unique_ptr<TVEVAO> BuildSource(TVEVFromSource& Source, TVEVSQLCursorCommand& Root, std::vector<TLeaf>& Leaves);
  // The equalities of ON between a column of each side become the join's
  // column pairs (a merge join); the rest stays a condition of the join.
  void ApplyOn(TVEVAOJoin& Join, std::unique_ptr<TVEVExpression> On, const std::vector<TLeaf>& Leaves,
               size_t LeftStart, size_t FirstRight);
  // The leaf whose column the reference names; -1 when none or several do.
  static int32_t LeafOfField(const TVEVExprNodeField& Field, const std::vector<TLeaf>& Leaves);
  // The one leaf whose columns the part reads; -1 for none (a constant
  // part), -2 when it reads several, a column of no leaf, or a subquery.
  static int32_t LeafOfPart(const TVEVExprNode& Part, const std::vector<TLeaf>& Leaves);
  std::unique_ptr<TVEVAO> ApplyWhere(std::unique_ptr<TVEVAO> Input, TVEVSQLCursorCommand& Root,
                                     std::vector<TLeaf>& Leaves);
  // * and table.* as the columns they stand for.
  void ExpandStars(const std::vector<TLeaf>& Leaves);
  bool NeedsGrouping() const;
  std::unique_ptr<TVEVAO> BuildGrouping(std::unique_ptr<TVEVAO> Input, TVEVAOContext& Context);
  std::unique_ptr<TVEVAO> BuildProjection(std::unique_ptr<TVEVAO> Input, TVEVAOContext& Context, bool Grouped);
  // The output name of an item: its pseudonym, its column, or one made up.
  std::string OutputName(const TVEVSelectListItem& Item, size_t Position) const;

  const bool AllowInto;
  bool Distinct = false;
  bool HasTop = false;
  int64_t TopCount = -1;
  int64_t TopStart = 1;
  std::vector<TVEVSelectListItem> Items;
  bool Into = false;
  TVEVTableReference IntoReference;
  std::vector<TVEVFromEntry> From;
  std::unique_ptr<TVEVExpression> Where;
  std::vector<std::string> GroupBy;
  std::unique_ptr<TVEVExpression> Having;
  std::vector<TVEVSortItem> OrderBy;
  std::vector<std::string> OutputNames;
};

}  // namespace vev
