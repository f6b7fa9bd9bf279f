// Choosing the statement class by the first words of a command.
#include <memory>

#include "engine/expr/expr_errors.h"
#include "engine/sql/ddl_alter_table.h"
#include "engine/sql/ddl_create_table.h"
#include "engine/sql/ddl_index.h"
#include "engine/sql/ddl_table_maintenance.h"
#include "engine/sql/sql_delete.h"
#include "engine/sql/sql_errors.h"
#include "engine/sql/sql_insert.h"
#include "engine/sql/sql_processor.h"
#include "engine/sql/sql_transaction.h"
#include "engine/sql/sql_union.h"
#include "engine/sql/sql_update.h"

namespace vev {

namespace {

constexpr std::string_view ObjectTypeExpected = "Object type keyword expected, but '%s' found at line %d, column %d";
constexpr std::string_view UnexpectedEnd = "Unexpected end of SQL command found at line %d, column %d";

// The word after CREATE, DROP, ALTER, RENAME or TRUNCATE; EndCode when the
// command ends before it.
const TToken& WordAfterFirst(TVEVTokenCursor& Tokens, int32_t EndCode) {
  // Ahead(1) is the token after the first word. When there is none, the cursor is moved on so the
  // error names the position where the command stops.
  const TToken* Word = Tokens.Ahead(1);
  if (!Word) {
    Tokens.Skip();
    RaiseAtToken(EndCode, UnexpectedEnd, Tokens.Current());
  }
  return *Word;
}

// Each statement class gets the same lexer and query; its own Parse reads the words again, as the
// transaction statements do from their first word.
template <typename T>
std::unique_ptr<TVEVSQLCommand> Make(TVEVLexer& Lexer, TVEVSQLQuery& Query) {
  return std::make_unique<T>(Lexer, Query);
}

}  // namespace

std::unique_ptr<TVEVSQLCommand> MakeSQLStatement(TVEVLexer& Lexer, TVEVSQLQuery& Query) {
  TVEVTokenCursor Tokens(Lexer);
  // An empty command is refused before any word is compared.
  if (Tokens.AtEnd()) RaiseAtToken(SQLError::BlankCommandToken, "Blank SQL command", Tokens.Current());
  const TToken& First = Tokens.Current();
  // A leading parenthesis also means a query expression, e.g. "(SELECT ...) UNION ...".
  if (Tokens.IsType(tktLeftParenthesis) || Tokens.IsWord(RW("SELECT"))) return Make<TVEVSQLUnion>(Lexer, Query);
  if (Tokens.IsWord(RW("INSERT"))) return Make<TVEVSQLInsert>(Lexer, Query);
  if (Tokens.IsWord(RW("UPDATE"))) return Make<TVEVSQLUpdate>(Lexer, Query);
  if (Tokens.IsWord(RW("DELETE"))) return Make<TVEVSQLDelete>(Lexer, Query);
  if (Tokens.IsWord(RW("RENAME"))) {
    // This only checks that some word follows; which word it is, the statement class parses.
    WordAfterFirst(Tokens, SQLError::EndAfterRename);
    return Make<TVEVDDLRenameTable>(Lexer, Query);
  }
  if (Tokens.IsWord(RW("TRUNCATE"))) {
    WordAfterFirst(Tokens, SQLError::EndAfterRename);
    return Make<TVEVDDLTruncateTable>(Lexer, Query);
  }
  if (Tokens.IsWord(RW("START"))) {
    // TVEVSQLStartTransaction::Parse checks that the word is TRANSACTION.
    WordAfterFirst(Tokens, SQLError::EndAfterRename);
    return Make<TVEVSQLStartTransaction>(Lexer, Query);
  }
  // COMMIT and ROLLBACK may stand alone, so no following word is required here.
  if (Tokens.IsWord(RW("COMMIT"))) return Make<TVEVSQLCommit>(Lexer, Query);
  if (Tokens.IsWord(RW("ROLLBACK"))) return Make<TVEVSQLRollback>(Lexer, Query);
  if (Tokens.IsWord(RW("CREATE"))) {
    const TToken& Word = WordAfterFirst(Tokens, SQLError::EndAfterCreate);
    // IsWord with an offset looks past the first word: 1 is the word after it and 2 the one after
    // that, so both CREATE INDEX and CREATE UNIQUE INDEX reach the index class.
    if (Tokens.IsWord(RW("TABLE"), 1)) return Make<TVEVDDLCreateTable>(Lexer, Query);
    if (Tokens.IsWord(RW("INDEX"), 1) || (Tokens.IsWord(RW("UNIQUE"), 1) && Tokens.IsWord(RW("INDEX"), 2)))
      return Make<TVEVDDLCreateIndex>(Lexer, Query);
    // Any other word, e.g. CREATE VIEW, raises at that word's position.
    RaiseAtToken(SQLError::ObjectTypeAfterCreate, ObjectTypeExpected, Word);
  }
  if (Tokens.IsWord(RW("DROP"))) {
    const TToken& Word = WordAfterFirst(Tokens, SQLError::EndAfterDrop);
    if (Tokens.IsWord(RW("TABLE"), 1)) return Make<TVEVDDLDropTable>(Lexer, Query);
    if (Tokens.IsWord(RW("INDEX"), 1)) return Make<TVEVDDLDropIndex>(Lexer, Query);
    RaiseAtToken(SQLError::ObjectTypeAfterDrop, ObjectTypeExpected, Word);
  }
  if (Tokens.IsWord(RW("ALTER"))) {
    const TToken& Word = WordAfterFirst(Tokens, SQLError::EndAfterAlter);
    if (Tokens.IsWord(RW("TABLE"), 1)) return Make<TVEVDDLAlterTable>(Lexer, Query);
    RaiseAtToken(SQLError::ObjectTypeAfterAlter, ObjectTypeExpected, Word);
  }
  // No first word matched: reserved words and strings get one error code and every other token
  // type another, and the message shows the first token.
  RaiseAtToken(First.TokenType == tktReservedWord || First.TokenType == tktString ? SQLError::SQLTokenExpected
                                                                                   : SQLError::SQLTokenExpectedOther,
               "SQL token expected, but '%s' found at line %d, column %d", First);
}

}  // namespace vev
