// Subqueries inside expressions: a query expression of their own, run for the current row of the enclosing query.
#include "engine/sql/sql_union.h"

namespace vev {

namespace {

class TVEVSQLSubquery : public TVEVSubquery {
 public:
  TVEVSQLSubquery(TVEVLexer& Lexer, TVEVSQLQuery& Query) : Statement(Lexer, Query, false) {
    Statement.SetOuterRow(&Outer);
    Statement.ParseQueryExpression();
  }

  int32_t FieldCount() const override {
    auto& Self = const_cast<TVEVSQLSubquery&>(*this);
    Self.Prepare();
    int32_t Count = 0;
    for (const TVEVAOColumn& Column : Top->Columns()) Count += Column.Hidden ? 0 : 1;
    return Count;
  }

  bool First() override {
    Prepare();
    // A query that reads the enclosing row has other rows for each of its rows.
    if (Outer.Used) Top->Open();
    return Top->First();
  }

  bool Next() override { return Top->Next(); }

  void GetValue(TVEVVariant& Value) override {
    for (int32_t i = 0; i < Top->ColumnCount(); ++i) {
      if (Top->Columns()[static_cast<size_t>(i)].Hidden) continue;
      // A copy: the row's bytes change as the caller reads on (a scalar
      // subquery reads past its row to see that it is the only one).
      Top->GetFieldValue(i, Column);
      Value.Assign(Column, true);
      return;
    }
    Value.Clear(bdtNone);
  }

  void BindOuter(TVEVRowSource* Source) override { Outer.Source = Source; }

  TBaseDataType ResultType() override {
    Prepare();
    for (const TVEVAOColumn& Column : Top->Columns())
      if (!Column.Hidden) return Column.BaseType;
    return bdtNone;
  }

 private:
  void Prepare() {
    if (!Top) Top = Statement.BuildTree(Statement);
    if (!Top->Active()) Top->Open();
  }

  TVEVOuterRow Outer;
  TVEVVariant Column;
  // The tree goes before the statement whose contexts it uses.
  TVEVSQLUnion Statement;
  std::unique_ptr<TVEVAO> Top;
};

}  // namespace

std::unique_ptr<TVEVSubquery> TVEVSQLCommand::ParseSubquery(TVEVLexer& SubLexer) {
  return std::make_unique<TVEVSQLSubquery>(SubLexer, Query());
}

}  // namespace vev
