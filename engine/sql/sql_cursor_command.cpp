/*
 * Holds what statements with a result set need at run time. Operator contexts are found per
 * session in a short list. ORDER BY items are read, then turned into column positions. The final
 * result is copied row by row from the top operator into a result table, which a new cursor then
 * reads. ReleaseExecution frees this state in an order that keeps each part alive while something
 * still uses it.
 */
#include "engine/sql/sql_cursor_command.h"

#include "engine/base/vev_exception.h"
#include "engine/components/vev_database.h"
#include "engine/expr/expr_errors.h"
#include "engine/expr/sql_names.h"
#include "engine/session/local_cursor.h"
#include "engine/sql/sql_errors.h"

namespace vev {

TVEVSQLCursorCommand::~TVEVSQLCursorCommand() { ReleaseExecution(); }

// The cursor goes before the result table it reads, and the operator tree before the contexts its
// operators were built with.
void TVEVSQLCursorCommand::ReleaseExecution() noexcept {
  ResultCursor.reset();
  ResultTable.reset();
  Tree.reset();
  Contexts.clear();
}

// Entries are keyed by the pointer as passed, so nullptr gets its own entry, opened on the query
// database's engine session.
TVEVAOContext& TVEVSQLCursorCommand::ContextFor(TVEVLocalSession* Session) {
  for (auto& [Of, Context] : Contexts)
    if (Of == Session) return *Context;
  TVEVLocalSession* Database = Session ? Session : Query().Database().EngineSession();
  Contexts.emplace_back(Session, std::make_unique<TVEVAOContext>(Database));
  return *Contexts.back().second;
}

std::unique_ptr<TVEVLocalCursor> TVEVSQLCursorCommand::TakeResultCursor() { return std::move(ResultCursor); }

std::vector<TVEVSortItem> TVEVSQLCursorCommand::ParseOrderBy() {
  std::vector<TVEVSortItem> Items;
  if (!IsWord(RW("ORDER"))) return Items;
  Skip();
  ExpectWord(RW("BY"));
  do {
    TVEVSortItem Item;
    if (IsType(tktInt)) {
      Item.ColumnNo = static_cast<int32_t>(
          ParseInteger(SQLError::SortItemExpected,
                       "Sort specification expected, but '%s' found at line %d, column %d"));
    } else if (!AtEnd() && IsNameToken(Current())) {
      Item.Name = Current().Text;
      Skip();
      // "T.Col" becomes one qualified name only when a name token follows the dot; otherwise the
      // dot is left for whatever comes next.
      if (IsType(tktDot) && Ahead(1) && IsNameToken(*Ahead(1))) {
        Skip();
        Item.Name += "." + Current().Text;
        Skip();
      }
    } else {
      RaiseAtCurrent(SQLError::SortItemExpected,
                     "Sort specification expected, but '%s' found at line %d, column %d");
    }
    if (TakeWord(RW("DESC")))
      Item.Descending = true;
    else
      TakeWord(RW("ASC"));
    Item.NoCase = TakeWord(RW("NOCASE"));
    Items.push_back(std::move(Item));
  } while (IsType(tktComma) && (Skip(), true));
  return Items;
}

void TVEVSQLCursorCommand::ResolveOrderBy(std::vector<TVEVSortItem>& Items, const std::vector<std::string>& Names) {
  if (Names.empty()) return;
  for (TVEVSortItem& Item : Items) {
    if (Item.Name.empty()) continue;
    // Only the part after the last dot is matched, and the first equal name wins, 1-based: with
    // Names {"ID", "Name"}, "c.Name" gets ColumnNo 2. Positional items keep their numbers.
    const size_t Dot = Item.Name.rfind('.');
    const std::string Column = Dot == std::string::npos ? Item.Name : Item.Name.substr(Dot + 1);
    int32_t Found = 0;
    for (size_t i = 0; i < Names.size() && Found == 0; ++i)
      if (SameSQLName(Names[i], Column)) Found = static_cast<int32_t>(i) + 1;
    if (Found == 0)
      throw EVEVException(SQLError::OrderByColumnNotFound, "Column '%s' from ORDER BY clause not found", {Item.Name});
    Item.ColumnNo = Found;
    Item.Name.clear();
  }
}

void TVEVSQLCursorCommand::MaterialiseResult(TVEVAO& Top) {
  Top.Open();
  std::vector<TVEVAOColumn> Shown;
  std::vector<int32_t> ShownNumbers;
  std::vector<std::string> Stored, Names;
  for (int32_t i = 0; i < Top.ColumnCount(); ++i) {
    const TVEVAOColumn& Column = Top.Columns()[static_cast<size_t>(i)];
    if (Column.Hidden) continue;
    Shown.push_back(Column);
    ShownNumbers.push_back(i);
    // Visible columns are stored as F1, F2, … in their order, and ShownNumbers maps them back to
    // Top's indexes. With columns A, hidden H and B, this gives F1 and F2 with numbers 0 and 2.
    // The projection then shows them as A and B.
    Stored.push_back("F" + std::to_string(Shown.size()));
    Names.push_back(Column.Name);
  }
  TVEVAOContext& Context = ContextFor(nullptr);
  ResultTable = std::make_unique<TVEVAOResultTable>(Context, Shown);
  for (bool Found = Top.First(); Found; Found = Top.Next()) ResultTable->Append(Top, ShownNumbers);
  // What the operators materialised on the way is not needed any more.
  Top.Close();
  auto Cursor = std::make_unique<TVEVLocalCursor>(&Context.TemporarySession(), ResultTable->Name());
  Cursor->OpenTable();
  if (!Stored.empty()) Cursor->SetProjection(Stored, Names);
  Cursor->GoBeforeFirst();
  ResultCursor = std::move(Cursor);
}

}  // namespace vev
