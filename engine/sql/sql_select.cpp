/*
 * Parses a SELECT block into its clauses and turns it into a tree of operators, or, for a plain
 * one-table query, into a cursor on the table itself. BuildTree makes the FROM sources, stored or
 * derived tables, and their joins, with comma-separated entries cross-joined. Each source adds a
 * leaf naming its qualifier, its columns and whether an outer join may pad it with nulls.
 * ApplyWhere uses those leaves to push each WHERE conjunct down to the one table it reads; star
 * expansion, grouping, projection and TOP follow. The builders move parsed expressions out as they
 * use them.
 */
#include "engine/sql/sql_select.h"

#include "engine/base/vev_exception.h"
#include "engine/expr/expr_errors.h"
#include "engine/expr/expr_logic.h"
#include "engine/expr/sql_names.h"
#include "engine/session/local_cursor.h"
#include "engine/sql/ao_derived_table.h"
#include "engine/sql/ao_errors.h"
#include "engine/sql/ao_group_by.h"
#include "engine/sql/ao_single_row.h"
#include "engine/sql/ao_top_row_count.h"
#include "engine/sql/sql_conjuncts.h"
#include "engine/sql/sql_errors.h"
#include "engine/sql/sql_union.h"

namespace vev {

namespace {

constexpr std::string_view TableNameExpected = "Table name expected, but '%s' found at line %d, column %d";
constexpr std::string_view UnexpectedToken = "Unexpected token '%s' found at line %d, column %d";

bool HasColumn(const std::vector<std::string>& Columns, std::string_view Name) {
  for (const std::string& Column : Columns)
    if (SameSQLName(Column, Name)) return true;
  return false;
}

}  // namespace

TVEVSQLSelect::TVEVSQLSelect(TVEVLexer& Lexer, TVEVSQLQuery& Query, bool AllowInto)
    : TVEVSQLCursorCommand(Lexer, Query), AllowInto(AllowInto) {}

TVEVSQLSelect::~TVEVSQLSelect() { ReleaseExecution(); }

// Parsing.

void TVEVSQLSelect::Parse() {
  // Clauses are read in a fixed order: TOP, the list, INTO, FROM, WHERE, GROUP BY, HAVING. ALL is
  // accepted and means the same as no word.
  ExpectWord(RW("SELECT"));
  if (TakeWord(RW("DISTINCT")))
    Distinct = true;
  else
    TakeWord(RW("ALL"));
  ParseTop();
  ParseSelectList();
  ParseInto();
  ParseFrom();
  if (TakeWord(RW("WHERE"))) {
    Where = ParseCondition();
    // WHERE filters rows before any grouping, so an aggregate in it is rejected; HAVING may hold
    // one.
    if (Where->HasAggregates())
      throw EVEVException(SQLError::NotApplicableCondition, "Search condition is not applicable");
  }
  ParseGroupBy();
  if (TakeWord(RW("HAVING"))) Having = ParseCondition();
}

// Reads TOP count[, start], e.g. TOP 10, 21. The count must be 0 or more and the start 1 or more,
// so TOP 5, 0 raises with the text 0.
void TVEVSQLSelect::ParseTop() {
  if (!TakeWord(RW("TOP"))) return;
  constexpr std::string_view IntegerExpected = "Integer expected, but '%s' found at line %d, column %d";
  HasTop = true;
  TopCount = ParseInteger(SQLError::TopCountExpected, IntegerExpected);
  if (IsType(tktComma)) {
    Skip();
    TopStart = ParseInteger(SQLError::TopStartExpected, IntegerExpected);
  }
  if (TopCount < 0 || TopStart < 1) {
    // Skip moved past the number; name it all the same.
    throw EVEVException(TopCount < 0 ? SQLError::TopCountExpected : SQLError::TopStartExpected,
                        "Integer expected, but '%s' found at line %d, column %d",
                        {std::to_string(TopCount < 0 ? TopCount : TopStart), Current().Line, Current().Column});
  }
}

void TVEVSQLSelect::ParseSelectList() {
  // An empty list, or FROM straight after SELECT, is rejected.
  if (AtEnd() || IsWord(RW("FROM")))
    RaiseAtCurrent(SQLError::FieldListExpected, "Field list expected, but '%s' found at line %d, column %d");
  ParseSelectItem();
  while (IsType(tktComma)) {
    Skip();
    ParseSelectItem();
  }
}

void TVEVSQLSelect::ParseSelectItem() {
  TVEVSelectListItem Item;
  // A bare * keeps no table name; ExpandStars later replaces it with every leaf's columns.
  if (IsSymbol("*")) {
    Skip();
    Item.IsStar = true;
    Items.push_back(std::move(Item));
    return;
  }
  // t.* is three tokens (a name, a dot and *), and the name is kept as the star's table.
  if (!AtEnd() && IsNameToken(Current()) && IsType(tktDot, 1) && IsSymbol("*", 2)) {
    Item.TableName = Current().Text;
    Skip();
    Skip();
    Skip();
    Item.IsStar = true;
    Items.push_back(std::move(Item));
    return;
  }
  if (AtEnd() || IsType(tktComma) || IsType(tktRightParenthesis) || IsWord(RW("FROM")))
    RaiseAtCurrent(SQLError::SelectExpressionExpected, "Expression expected, but '%s' found at line %d, column %d");
  Item.Expression = ParseValue();
  // A plain column reference keeps its name and qualifier; they become the default output name and
  // let the direct path find the field.
  if (Item.Expression->IsFieldReference()) {
    Item.FieldName = Item.Expression->FieldNode().Name;
    Item.TableName = Item.Expression->FieldNode().Qualifier;
  }
  constexpr std::string_view PseudonymExpected = "Field pseudonym expected, but '%s' found at line %d, column %d";
  if (TakeWord(RW("AS"))) {
    // Reserved words may name a column, but not the words that open the next clause.
    for (uint16_t Clause : {RW("FROM"), RW("INTO"), RW("WHERE"), RW("GROUP"), RW("HAVING"), RW("ORDER"),
                            RW("UNION"), RW("EXCEPT"), RW("MINUS"), RW("INTERSECT")})
      if (IsWord(Clause))
        RaiseAtCurrent(SQLError::PseudonymExpected, PseudonymExpected);
    Item.Pseudonym = ParseName(SQLError::PseudonymExpected, PseudonymExpected);
  } else if (!AtEnd() && IsAliasToken(Current())) {
    Item.Pseudonym = ParseName(SQLError::PseudonymExpected, PseudonymExpected);
  }
  Items.push_back(std::move(Item));
}

void TVEVSQLSelect::ParseInto() {
  if (!IsWord(RW("INTO"))) return;
  // INTO is refused when the block was built with AllowInto false, and it is reported as an
  // unexpected token.
  if (!AllowInto) RaiseAtCurrent(SQLError::FromUnexpectedToken, UnexpectedToken);
  Skip();
  Into = true;
  if (IsWord(RW("MEMORY")) && IsWord(RW("IMMEDIATE"), 1)) {
    Skip();
    Skip();
    IntoReference.InMemory = true;
  }
  // ParseTableReference may set InMemory itself, so the prefix's flag is saved and joined back
  // with OR; either form makes the target in-memory.
  const bool InMemory = IntoReference.InMemory;
  ParseTableReference(IntoReference, false);
  IntoReference.InMemory = IntoReference.InMemory || InMemory;
}

void TVEVSQLSelect::ParseFrom() {
  if (!TakeWord(RW("FROM"))) return;
  do {
    TVEVFromEntry Entry;
    ParseFromSource(Entry.Source);
    // Joins are read until ParseJoin finds no join word.
    while (ParseJoin(Entry)) {
    }
    From.push_back(std::move(Entry));
  } while (IsType(tktComma) && (Skip(), true));
}

void TVEVSQLSelect::ParseFromSource(TVEVFromSource& Source) {
  // A parenthesised source is a query expression and needs an alias, optionally after AS. The
  // alias also serves as its table name, so the qualifier resolves to it.
  if (IsType(tktLeftParenthesis)) {
    Skip();
    Source.Query = std::make_unique<TVEVSQLUnion>(Lexer(), Query(), false);
    Source.Query->SetOuterRow(OuterRow());
    Source.Query->ParseQueryExpression();
    ExpectSymbol(")");
    TakeWord(RW("AS"));
    if (AtEnd() || !IsAliasToken(Current())) RaiseAtCurrent(SQLError::TableNameExpected, TableNameExpected);
    Source.Reference.Alias = ParseName(SQLError::TableNameExpected, TableNameExpected);
    Source.Reference.TableName = Source.Reference.Alias;
    return;
  }
  if (AtEnd() || !IsNameToken(Current())) RaiseAtCurrent(SQLError::FromUnexpectedToken, UnexpectedToken);
  ParseTableReference(Source.Reference);
}

bool TVEVSQLSelect::ParseJoin(TVEVFromEntry& Entry) {
  TVEVJoinClause Join;
  Join.Natural = TakeWord(RW("NATURAL"));
  if (TakeWord(RW("INNER"))) {
    Join.Kind = TVEVJoinKind::Inner;
  } else if (TakeWord(RW("LEFT"))) {
    TakeWord(RW("OUTER"));
    Join.Kind = TVEVJoinKind::LeftOuter;
  } else if (TakeWord(RW("RIGHT"))) {
    TakeWord(RW("OUTER"));
    Join.Kind = TVEVJoinKind::RightOuter;
  } else if (TakeWord(RW("FULL"))) {
    TakeWord(RW("OUTER"));
    Join.Kind = TVEVJoinKind::FullOuter;
  } else if (TakeWord(RW("CROSS"))) {
    Join.Kind = TVEVJoinKind::Cross;
  } else if (!IsWord(RW("JOIN")) && !Join.Natural) {
    return false;
  }
  ExpectWord(RW("JOIN"));
  ParseFromSource(Join.Source);
  // NATURAL and CROSS joins take no ON or USING; for the others both are optional, so a JOIN b
  // with neither is accepted here.
  if (!Join.Natural && Join.Kind != TVEVJoinKind::Cross) {
    if (TakeWord(RW("ON"))) {
      Join.On = ParseCondition();
      if (Join.On->HasAggregates())
        throw EVEVException(SQLError::JoinOnNotApplicable, "ON condition for JOIN is not applicable");
    } else if (TakeWord(RW("USING"))) {
      Join.Using = ParseNameList();
    }
  }
  Entry.Joins.push_back(std::move(Join));
  return true;
}

std::vector<std::string> TVEVSQLSelect::ParseNameList() {
  std::vector<std::string> Names;
  ExpectSymbol("(");
  do {
    Names.push_back(
        ParseName(SQLError::NameListExpected, "Field name expected, but '%s' found at line %d, column %d"));
  } while (IsType(tktComma) && (Skip(), true));
  ExpectSymbol(")");
  return Names;
}

void TVEVSQLSelect::ParseGroupBy() {
  if (!TakeWord(RW("GROUP"))) return;
  ExpectWord(RW("BY"));
  constexpr std::string_view NameExpected = "Field name expected, but '%s' found at line %d, column %d";
  do {
    std::string Name = ParseName(SQLError::NameListExpected, NameExpected);
    // A qualified name such as t.c is kept as one string with its dot.
    if (IsType(tktDot)) {
      Skip();
      Name += "." + ParseName(SQLError::NameListExpected, NameExpected);
    }
    GroupBy.push_back(std::move(Name));
  } while (IsType(tktComma) && (Skip(), true));
}

// Running alone (a query expression of this block runs it instead).

int64_t TVEVSQLSelect::Execute() {
  // A SELECT reports 0 affected rows; its result comes from MaterialiseResult.
  Tree = BuildTree(*this);
  MaterialiseResult(*Tree);
  return 0;
}

// The direct path.

bool TVEVSQLSelect::ReadsTableDirectly() const {
  // The direct path is taken only for one stored table without joins, grouping, ordering,
  // DISTINCT, TOP, INTO or an outer row, with a list of plain fields or stars of that table.
  if (Distinct || HasTop || Into || !OrderBy.empty() || !GroupBy.empty() || Having || OuterRow()) return false;
  if (From.size() != 1 || !From[0].Joins.empty() || From[0].Source.Query) return false;
  const std::string& Qualifier = From[0].Source.Reference.Qualifier();
  for (const TVEVSelectListItem& Item : Items) {
    // An item qualified by another name, such as x.a when the table's qualifier is y, rules the
    // path out.
    if (!Item.TableName.empty() && !SameSQLName(Item.TableName, Qualifier)) return false;
    if (!Item.IsStar && !Item.Expression->IsFieldReference()) return false;
  }
  return true;
}

std::unique_ptr<TVEVLocalCursor> TVEVSQLSelect::OpenTableDirectly(TVEVSQLCursorCommand& Root) {
  const TVEVTableReference& Reference = From[0].Source.Reference;
  TVEVLocalSession& Session =
      Reference.InMemory ? Root.ContextFor(nullptr).SessionFor(true, Reference.TableName) : SessionFor(Reference);
  auto Cursor = std::make_unique<TVEVLocalCursor>(&Session, Reference.TableName);
  try {
    Cursor->OpenTable();
  } catch (const EVEVException&) {
    throw EVEVException(AOError::CannotOpenTable, "Cannot open table %s, InMemory = %d",
                        {Reference.TableName, static_cast<int32_t>(Reference.InMemory)});
  }
  // WHERE becomes the cursor's filter; Where is moved out and is empty afterwards.
  if (Where) Cursor->ApplyFilter(std::move(Where), Reference.Qualifier());
  std::vector<std::string> Fields, Names;
  for (const TVEVSelectListItem& Item : Items) {
    if (Item.IsStar) {
      for (int32_t i = 0; i < Cursor->PhysicalFieldDefs.Count(); ++i) {
        Fields.push_back(Cursor->PhysicalFieldDefs.Item(i).Name());
        Names.emplace_back();
      }
      continue;
    }
    // Fields are looked up by FieldName, which the parser took from the reference. An unknown
    // field is reported with its qualifier when it had one.
    const TVEVFieldDef* Field = Cursor->PhysicalFieldDefs.FindByName(Item.FieldName);
    if (!Field) {
      const std::string Shown = Item.TableName.empty() ? Item.FieldName : Item.TableName + "." + Item.FieldName;
      throw EVEVException(ExprError::FieldNotFound, "Field '%s' not found", {Shown});
    }
    Fields.push_back(Field->Name());
    Names.push_back(Item.Pseudonym);
  }
  if (!Fields.empty()) Cursor->SetProjection(Fields, Names);
  Cursor->GoBeforeFirst();
  return Cursor;
}

// The operator tree.

std::unique_ptr<TVEVAO> TVEVSQLSelect::BuildTree(TVEVSQLCursorCommand& Root) {
  // The steps run in this order because each needs the one before: leaves come from the FROM
  // sources, WHERE is placed by them, stars expand over them, and grouping, projection and TOP
  // then wrap the result in turn.
  TVEVAOContext& Context = Root.ContextFor(nullptr);
  std::vector<TLeaf> Leaves;
  std::unique_ptr<TVEVAO> Top =
      From.empty() ? std::make_unique<TVEVAOSingleRow>(Context) : BuildFrom(Root, Leaves);
  Top = ApplyWhere(std::move(Top), Root, Leaves);
  ExpandStars(Leaves);
  const bool Grouped = NeedsGrouping();
  if (Grouped) Top = BuildGrouping(std::move(Top), Context);
  Top = BuildProjection(std::move(Top), Context, Grouped);
  if (HasTop) Top = std::make_unique<TVEVAOSQLTopRowCount>(Context, std::move(Top), TopCount, TopStart);
  return Top;
}

// A stored table's leaf points at its operator, so WHERE parts can be handed to it; a derived
// table's leaf has no Table and takes none.
std::unique_ptr<TVEVAO> TVEVSQLSelect::BuildSource(TVEVFromSource& Source, TVEVSQLCursorCommand& Root,
                                                   std::vector<TLeaf>& Leaves) {
  TVEVAOContext& Main = Root.ContextFor(nullptr);
  const TVEVTableReference& Reference = Source.Reference;
  TLeaf Leaf;
  Leaf.Qualifier = Reference.Qualifier();
  std::unique_ptr<TVEVAO> Operator;
  if (Source.Query) {
    Operator = std::make_unique<TVEVAODerivedTable>(Main, Source.Query->BuildTree(Root), Reference.Alias);
  } else {
    TVEVAOContext& Context =
        Reference.InMemory || Reference.DatabaseName.empty() ? Main : Root.ContextFor(&SessionFor(Reference));
    auto Table = std::make_unique<TVEVAOTable>(Context, Reference.TableName, Reference.Alias, Reference.InMemory);
    Leaf.Table = Table.get();
    Operator = std::move(Table);
  }
  // Opened now for its columns, which decide where the conditions go; the
  // tree opens it again when it runs.
  Operator->Open();
  for (const TVEVAOColumn& Column : Operator->Columns()) Leaf.Columns.push_back(Column.Name);
  Leaves.push_back(std::move(Leaf));
  return Operator;
}

// Leaves are appended in FROM order. Within one entry, EntryStart marks its first leaf and
// FirstRight the first leaf of the join being built.
std::unique_ptr<TVEVAO> TVEVSQLSelect::BuildFrom(TVEVSQLCursorCommand& Root, std::vector<TLeaf>& Leaves) {
  TVEVAOContext& Context = Root.ContextFor(nullptr);
  std::unique_ptr<TVEVAO> Top;
  for (TVEVFromEntry& Entry : From) {
    const size_t EntryStart = Leaves.size();
    std::unique_ptr<TVEVAO> Left = BuildSource(Entry.Source, Root, Leaves);
    for (TVEVJoinClause& Clause : Entry.Joins) {
      const size_t FirstRight = Leaves.size();
      std::unique_ptr<TVEVAO> Right = BuildSource(Clause.Source, Root, Leaves);
      // Outer joins mark the side that may be padded with nulls. In a LEFT JOIN b, that is b's
      // leaf; in a LEFT JOIN b RIGHT JOIN c, the second join marks both a and b. ApplyWhere keeps
      // conditions off such leaves, since a condition below the join would not see padded rows.
      const bool NullLeft = Clause.Kind == TVEVJoinKind::RightOuter || Clause.Kind == TVEVJoinKind::FullOuter;
      const bool NullRight = Clause.Kind == TVEVJoinKind::LeftOuter || Clause.Kind == TVEVJoinKind::FullOuter;
      for (size_t i = EntryStart; i < Leaves.size(); ++i)
        if (i < FirstRight ? NullLeft : NullRight) Leaves[i].Nullable = true;
      auto Join = std::make_unique<TVEVAOJoin>(Context, std::move(Left), std::move(Right), Clause.Kind);
      if (Clause.Natural) Join->SetNatural();
      if (!Clause.Using.empty()) Join->SetUsing(std::move(Clause.Using));
      if (Clause.On) ApplyOn(*Join, std::move(Clause.On), Leaves, EntryStart, FirstRight);
      Left = std::move(Join);
    }
    // Each further comma entry is cross-joined onto what came before.
    Top = Top ? std::make_unique<TVEVAOJoin>(Context, std::move(Top), std::move(Left), TVEVJoinKind::Cross)
              : std::move(Left);
  }
  return Top;
}

// Returns the only leaf whose qualifier fits (when one is given) and that has the column. It
// returns -1 for none or for more than one, e.g. an unqualified id when two tables both have id.
int32_t TVEVSQLSelect::LeafOfField(const TVEVExprNodeField& Field, const std::vector<TLeaf>& Leaves) {
  int32_t Found = -1;
  for (size_t i = 0; i < Leaves.size(); ++i) {
    if (!Field.Qualifier.empty() && !SameSQLName(Field.Qualifier, Leaves[i].Qualifier)) continue;
    if (!HasColumn(Leaves[i].Columns, Field.Name)) continue;
    if (Found >= 0) return -1;
    Found = static_cast<int32_t>(i);
  }
  return Found;
}

// -2 means the part cannot go to one table: it holds a subquery, an unresolved field, or fields of
// two leaves. -1 means it reads no field, as in 1 = 1; otherwise the result is the one leaf it
// reads.
int32_t TVEVSQLSelect::LeafOfPart(const TVEVExprNode& Part, const std::vector<TLeaf>& Leaves) {
  if (Part.Operator == TExprOperator::opSubquery) return -2;
  int32_t Found = -1;
  if (Part.Operator == TExprOperator::opField) {
    Found = LeafOfField(static_cast<const TVEVExprNodeField&>(Part), Leaves);
    return Found < 0 ? -2 : Found;
  }
  for (const auto& Child : Part.Children) {
    const int32_t Leaf = LeafOfPart(*Child, Leaves);
    if (Leaf == -2 || (Leaf >= 0 && Found >= 0 && Leaf != Found)) return -2;
    if (Leaf >= 0) Found = Leaf;
  }
  return Found;
}

void TVEVSQLSelect::ApplyOn(TVEVAOJoin& Join, std::unique_ptr<TVEVExpression> On, const std::vector<TLeaf>& Leaves,
                            size_t LeftStart, size_t FirstRight) {
  // Side is 0 for a leaf that is unresolved or outside this entry, 1 for the left side and 2 for
  // the right.
  auto Side = [&](int32_t Leaf) {
    if (Leaf < 0 || static_cast<size_t>(Leaf) < LeftStart) return 0;
    return static_cast<size_t>(Leaf) < FirstRight ? 1 : 2;
  };
  auto FullName = [&](const TVEVExprNodeField& Field, int32_t Leaf) {
    return (Field.Qualifier.empty() ? Leaves[static_cast<size_t>(Leaf)].Qualifier : Field.Qualifier) + "." +
           Field.Name;
  };
  std::vector<std::string> LeftFields, RightFields;
  TVEVConjuncts Rest;
  for (auto& Part : SplitConjuncts(*On)) {
    const auto* Comparison = dynamic_cast<const TVEVExprNodeComparison*>(Part.get());
    // Only plain equalities of two fields from opposite sides become join fields, stored in
    // left-right order whatever the written order: b.id = a.id with a on the left gives a.id and
    // b.id. Everything else stays in the ON condition.
    if (Comparison && Comparison->Operator == TExprOperator::opEqual &&
        Comparison->Quantifier == TComparisonQuantifier::None &&
        Comparison->Children[0]->Operator == TExprOperator::opField &&
        Comparison->Children[1]->Operator == TExprOperator::opField) {
      const auto& A = static_cast<const TVEVExprNodeField&>(*Comparison->Children[0]);
      const auto& B = static_cast<const TVEVExprNodeField&>(*Comparison->Children[1]);
      const int32_t LeafA = LeafOfField(A, Leaves), LeafB = LeafOfField(B, Leaves);
      const int SideA = Side(LeafA), SideB = Side(LeafB);
      if (SideA != 0 && SideB != 0 && SideA != SideB) {
        LeftFields.push_back(SideA == 1 ? FullName(A, LeafA) : FullName(B, LeafB));
        RightFields.push_back(SideA == 1 ? FullName(B, LeafB) : FullName(A, LeafA));
        continue;
      }
    }
    Rest.push_back(std::move(Part));
  }
  if (!LeftFields.empty()) Join.SetJoinFields(std::move(LeftFields), std::move(RightFields));
  if (!Rest.empty()) Join.SetOnCondition(CombineConjuncts(std::move(Rest)));
}

std::unique_ptr<TVEVAO> TVEVSQLSelect::ApplyWhere(std::unique_ptr<TVEVAO> Input, TVEVSQLCursorCommand& Root,
                                                  std::vector<TLeaf>& Leaves) {
  if (!Where) return Input;
  std::vector<TVEVConjuncts> Pushed(Leaves.size());
  TVEVConjuncts Rest;
  for (auto& Part : SplitConjuncts(*Where)) {
    const int32_t Leaf = LeafOfPart(*Part, Leaves);
    // A part goes to a leaf only when it reads just that leaf, the leaf is a stored table, and no
    // outer join can pad it with nulls.
    if (Leaf >= 0 && Leaves[static_cast<size_t>(Leaf)].Table && !Leaves[static_cast<size_t>(Leaf)].Nullable)
      Pushed[static_cast<size_t>(Leaf)].push_back(std::move(Part));
    else
      Rest.push_back(std::move(Part));
  }
  Where.reset();
  TVEVOuterRow* Outer = Root.OuterRow();
  // A single table answers the whole condition, unless a part may read the enclosing query's row.
  if (!Outer && Leaves.size() == 1 && Leaves[0].Table == Input.get()) {
    for (auto& Part : Rest) Pushed[0].push_back(std::move(Part));
    Rest.clear();
  }
  for (size_t i = 0; i < Leaves.size(); ++i)
    if (!Pushed[i].empty()) Leaves[i].Table->SetCondition(CombineConjuncts(std::move(Pushed[i])));
  if (Rest.empty()) return Input;
  // With an outer row, the rest is checked by a correlated filter over that row; otherwise the top
  // operator takes it as its condition.
  if (Outer)
    return std::make_unique<TVEVAOCorrelatedFilter>(Root.ContextFor(nullptr), std::move(Input),
                                                    CombineConjuncts(std::move(Rest)), *Outer);
  Input->SetCondition(CombineConjuncts(std::move(Rest)));
  return Input;
}

void TVEVSQLSelect::ExpandStars(const std::vector<TLeaf>& Leaves) {
  // Stars are replaced by one field reference per leaf column; t.* takes only leaves qualified t
  // and raises when there is none. OutputNames follow the expanded list, so SELECT * FROM a JOIN b
  // names a's columns then b's, even where Items keeps the lone star.
  const bool LoneStar = Items.size() == 1 && Items[0].IsStar && Items[0].TableName.empty() && !NeedsGrouping();
  std::vector<TVEVSelectListItem> Expanded;
  for (TVEVSelectListItem& Item : Items) {
    if (!Item.IsStar) {
      Expanded.push_back(std::move(Item));
      continue;
    }
    bool Matched = false;
    for (const TLeaf& Leaf : Leaves) {
      if (!Item.TableName.empty() && !SameSQLName(Item.TableName, Leaf.Qualifier)) continue;
      Matched = true;
      for (const std::string& Column : Leaf.Columns) {
        TVEVSelectListItem Field;
        Field.Expression =
            std::make_unique<TVEVExpression>(std::make_unique<TVEVExprNodeField>(Leaf.Qualifier, Column));
        Field.FieldName = Column;
        Field.TableName = Leaf.Qualifier;
        Expanded.push_back(std::move(Field));
      }
    }
    if (!Matched && !Item.TableName.empty())
      throw EVEVException(ExprError::FieldNotFound, "Field '%s' not found", {Item.TableName + ".*"});
  }
  OutputNames.clear();
  for (size_t i = 0; i < Expanded.size(); ++i) OutputNames.push_back(OutputName(Expanded[i], i));
  // A lone * stays: the projection then shows its input as it is.
  if (!LoneStar) Items = std::move(Expanded);
}

// The alias comes first, then the field name, then a position name: an unnamed third item such as
// a + 1 becomes EXPR_3.
std::string TVEVSQLSelect::OutputName(const TVEVSelectListItem& Item, size_t Position) const {
  if (!Item.Pseudonym.empty()) return Item.Pseudonym;
  if (!Item.FieldName.empty()) return Item.FieldName;
  return "EXPR_" + std::to_string(Position + 1);
}

bool TVEVSQLSelect::NeedsGrouping() const {
  if (!GroupBy.empty() || Having) return true;
  for (const TVEVSelectListItem& Item : Items)
    if (Item.Expression && Item.Expression->HasAggregates()) return true;
  return false;
}

std::unique_ptr<TVEVAO> TVEVSQLSelect::BuildGrouping(std::unique_ptr<TVEVAO> Input, TVEVAOContext& Context) {
  // HAVING without GROUP BY needs an aggregate in HAVING or in the list: SELECT x FROM t HAVING x
  // > 1 raises, while SELECT COUNT(*) FROM t HAVING COUNT(*) > 1 does not.
  bool Aggregates = Having && Having->HasAggregates();
  for (const TVEVSelectListItem& Item : Items) Aggregates = Aggregates || Item.Expression->HasAggregates();
  if (Having && GroupBy.empty() && !Aggregates)
    throw EVEVException(SQLError::HavingNotApplicable, "'Having' condition is not applicable");
  auto Group = std::make_unique<TVEVAOGroupBy>(Context, std::move(Input), TVEVFields(GroupBy));
  for (size_t i = 0; i < Items.size(); ++i) {
    TVEVSelectListItem& Item = Items[i];
    // A plain field passes only its alias, which may be empty; computed items get their output
    // name.
    Group->AddColumn(std::move(Item.Expression), Item.FieldName.empty() ? OutputName(Item, i) : Item.Pseudonym);
  }
  if (Having) Group->SetHaving(std::move(Having));
  return Group;
}

std::unique_ptr<TVEVAO> TVEVSQLSelect::BuildProjection(std::unique_ptr<TVEVAO> Input, TVEVAOContext& Context,
                                                       bool Grouped) {
  // ORDER BY is resolved against the output names before the items' expressions are moved out.
  ResolveOrderBy(OrderBy, OutputNames);
  // The group already made the output columns, so a projection is needed only to apply DISTINCT or
  // ORDER BY.
  if (Grouped && !Distinct && OrderBy.empty()) return Input;
  auto Projection = std::make_unique<TVEVAOTableExpr>(Context, std::move(Input));
  const bool LoneStar = Items.size() == 1 && Items[0].IsStar;
  // When the block is grouped, or for a lone *, no columns are added and the projection passes its
  // input's columns through.
  if (!Grouped && !LoneStar) {
    for (size_t i = 0; i < Items.size(); ++i) {
      TVEVSelectListItem& Item = Items[i];
      Projection->AddColumn(std::move(Item.Expression),
                            Item.FieldName.empty() ? OutputName(Item, i) : Item.Pseudonym);
    }
  }
  Projection->Distinct = Distinct;
  Projection->SortItems = std::move(OrderBy);
  return Projection;
}

}  // namespace vev
