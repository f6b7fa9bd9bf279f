/*
 * Parses a query expression into a tree of terms, then runs it as an operator tree or as a direct
 * read of one table. ParseQueryExpression reads operands on two levels, INTERSECT below UNION and
 * EXCEPT, each folding from the left, then the trailing ORDER BY; Parse adds the end check for a
 * whole statement. Execute takes one of three paths: a lone block with INTO copies its rows into
 * the target, a lone block that may read its table directly becomes the result cursor, and
 * anything else is built by BuildTree and materialised. Parenthesised operands become nested
 * TVEVSQLUnion objects on the same lexer, query and outer row.
 */
#include "engine/sql/sql_union.h"

#include "engine/base/vev_exception.h"
#include "engine/expr/expr_errors.h"
#include "engine/sql/ao_union.h"
#include "engine/sql/sql_errors.h"
#include "engine/sql/sql_select.h"
#include "engine/sql/sql_select_into.h"

namespace vev {

TVEVSQLUnion::TVEVSQLUnion(TVEVLexer& Lexer, TVEVSQLQuery& Query, bool Statement)
    : TVEVSQLCursorCommand(Lexer, Query), Statement(Statement) {}

// ReleaseExecution runs in the body, so it comes before Expression, its blocks and the other
// members are destroyed.
TVEVSQLUnion::~TVEVSQLUnion() { ReleaseExecution(); }

void TVEVSQLUnion::Parse() {
  ParseQueryExpression();
  ExpectEnd();
}

void TVEVSQLUnion::ParseQueryExpression() {
  Expression = ParseUnionLevel();
  OrderBy = ParseOrderBy();
  // INTO is allowed only when Expression is one bare block; with two or more operands any block's
  // INTO is refused here.
  if (!SingleBlock() && HasInto(*Expression))
    throw EVEVException(SQLError::IntoInUnion,
                        "UNION subselect cannot contain INTO caluse. Use SELECT * INTO table FROM (select ... union "
                        "select ...) instead");
}

// Folds from the left: A UNION B EXCEPT C becomes Except(Union(A, B), C), and each right side is a
// whole INTERSECT chain, so A UNION B INTERSECT C becomes Union(A, Intersect(B, C)). The node made
// for a missing operator is dropped.
std::unique_ptr<TVEVSQLUnion::TTerm> TVEVSQLUnion::ParseUnionLevel() {
  std::unique_ptr<TTerm> Left = ParseIntersectLevel();
  for (;;) {
    auto Operation = std::make_unique<TTerm>();
    if (!ParseOperator(*Operation, false)) return Left;
    Operation->Left = std::move(Left);
    Operation->Right = ParseIntersectLevel();
    Left = std::move(Operation);
  }
}

// The same fold one level down: A INTERSECT B INTERSECT C becomes Intersect(Intersect(A, B), C),
// with operands as leaves.
std::unique_ptr<TVEVSQLUnion::TTerm> TVEVSQLUnion::ParseIntersectLevel() {
  std::unique_ptr<TTerm> Left = ParseOperand();
  for (;;) {
    auto Operation = std::make_unique<TTerm>();
    if (!ParseOperator(*Operation, true)) return Left;
    Operation->Left = std::move(Left);
    Operation->Right = ParseOperand();
    Left = std::move(Operation);
  }
}

// At the intersect level only INTERSECT is taken, so UNION, EXCEPT and MINUS stay for the level
// above; MINUS is read as EXCEPT.
bool TVEVSQLUnion::ParseOperator(TTerm& Operation, bool IntersectLevel) {
  if (IntersectLevel) {
    if (!TakeWord(RW("INTERSECT"))) return false;
    Operation.Kind = utIntersect;
  } else if (TakeWord(RW("UNION"))) {
    Operation.Kind = utUnion;
  } else if (TakeWord(RW("EXCEPT")) || TakeWord(RW("MINUS"))) {
    Operation.Kind = utExcept;
  } else {
    return false;
  }
  // DISTINCT is accepted and changes nothing, because All already starts false.
  if (TakeWord(RW("ALL")))
    Operation.All = true;
  else
    TakeWord(RW("DISTINCT"));
  // CORRESPONDING without BY sets the flag and leaves CorrespondingBy empty.
  if (!TakeWord(RW("CORRESPONDING"))) return true;
  Operation.Corresponding = true;
  if (!TakeWord(RW("BY"))) return true;
  ExpectSymbol("(");
  // One or more names; the comma is skipped inside the loop condition, so BY (a, b) gives {a, b}.
  do {
    Operation.CorrespondingBy.push_back(
        ParseName(SQLError::NameListExpected, "Field name expected, but '%s' found at line %d, column %d"));
  } while (IsType(tktComma) && (Skip(), true));
  ExpectSymbol(")");
  return true;
}

std::unique_ptr<TVEVSQLUnion::TTerm> TVEVSQLUnion::ParseOperand() {
  auto Term = std::make_unique<TTerm>();
  if (IsType(tktLeftParenthesis)) {
    Skip();
    // A parenthesised operand is a whole query expression with its own ORDER BY, made with
    // Statement false.
    Term->Nested = std::make_unique<TVEVSQLUnion>(Lexer(), Query(), false);
    Term->Nested->SetOuterRow(OuterRow());
    Term->Nested->ParseQueryExpression();
    ExpectSymbol(")");
    return Term;
  }
  // Anything but "(" or SELECT is a syntax error that names SELECT as expected.
  if (!IsWord(RW("SELECT"))) RaiseTokenExpected("SELECT", Current());
  Term->Block = std::make_unique<TVEVSQLSelect>(Lexer(), Query(), Statement);
  Term->Block->SetOuterRow(OuterRow());
  Term->Block->Parse();
  return Term;
}

bool TVEVSQLUnion::HasInto(const TTerm& Term) {
  if (Term.Block) return Term.Block->HasInto();
  if (Term.Nested) return false;  // its blocks refuse INTO while parsing
  // An operation has INTO when either side does.
  return HasInto(*Term.Left) || HasInto(*Term.Right);
}

TVEVSQLSelect* TVEVSQLUnion::SingleBlock() const { return Expression ? Expression->Block.get() : nullptr; }

int64_t TVEVSQLUnion::Execute() {
  TVEVSQLSelect* Block = SingleBlock();
  // An in-memory target takes the session that the context gives for the table name; any other
  // target takes the session of its own database. The result is the number of rows copied.
  if (Block && Block->HasInto()) {
    const TVEVTableReference& Target = Block->IntoTable();
    TVEVLocalSession& Session =
        Target.InMemory ? ContextFor(nullptr).SessionFor(true, Target.TableName) : SessionFor(Target);
    Tree = BuildTree(*this);
    return CopyQueryIntoTable(*Tree, Session, Target.TableName);
  }
  // A direct read skips BuildTree, so it needs no ORDER BY; DirectResult then makes ResultIsLive
  // report true.
  if (Block && OrderBy.empty() && Query().AllowsDirectRead() && Block->ReadsTableDirectly()) {
    SetResultCursor(Block->OpenTableDirectly(*this));
    DirectResult = true;
    return 0;
  }
  Tree = BuildTree(*this);
  MaterialiseResult(*Tree);
  return 0;
}

std::unique_ptr<TVEVAO> TVEVSQLUnion::BuildTree(TVEVSQLCursorCommand& Root) {
  if (TVEVSQLSelect* Block = SingleBlock()) {
    // OrderBy is moved into the block, which sorts before its TOP takes rows; it is empty here
    // afterwards.
    Block->SetOrderBy(std::move(OrderBy));
    return Block->BuildTree(Root);
  }
  std::unique_ptr<TVEVAO> Top = BuildTerm(*Expression, Root);
  if (OrderBy.empty()) return Top;
  // ORDER BY names are resolved against the expression's result names, and a sort node is put on
  // top of the combined rows.
  ResolveOrderBy(OrderBy, NamesOf(*Expression));
  auto Sorted = std::make_unique<TVEVAOTableExpr>(Root.ContextFor(nullptr), std::move(Top));
  Sorted->SortItems = std::move(OrderBy);
  return Sorted;
}

// Leaves hand over to their block or nested expression; an operation builds both sides first, left
// then right, and joins them with its kind, ALL and CORRESPONDING settings.
std::unique_ptr<TVEVAO> TVEVSQLUnion::BuildTerm(TTerm& Term, TVEVSQLCursorCommand& Root) {
  if (Term.Block) return Term.Block->BuildTree(Root);
  if (Term.Nested) return Term.Nested->BuildTree(Root);
  std::unique_ptr<TVEVAO> Left = BuildTerm(*Term.Left, Root);
  std::unique_ptr<TVEVAO> Right = BuildTerm(*Term.Right, Root);
  return std::make_unique<TVEVAOUnion>(Root.ContextFor(nullptr), std::move(Left), std::move(Right), Term.Kind,
                                       Term.All, Term.Corresponding, Term.CorrespondingBy);
}

// Result names come from the leftmost operand: Union(A(x, y), B(p, q)) gives {x, y}. A
// CORRESPONDING operation met on the way down gives an empty list.
std::vector<std::string> TVEVSQLUnion::NamesOf(const TTerm& Term) {
  if (Term.Block) return Term.Block->ResultNames();
  if (Term.Nested) return Term.Nested->ResultNames();
  // Corresponding columns are only known to the operator.
  if (Term.Corresponding) return {};
  return NamesOf(*Term.Left);
}

std::vector<std::string> TVEVSQLUnion::ResultNames() const {
  return Expression ? NamesOf(*Expression) : std::vector<std::string>();
}

}  // namespace vev
