/*
 * Token-level helpers shared by SQL statement parsers, plus the table access used when the
 * statements execute. The parsing helpers peek with IsWord, IsSymbol and IsType, consume with
 * Skip, and raise errors that quote the current token and its position; names, integers and
 * passwords may also come from bound parameters. At execution, DatabaseFor resolves a table
 * reference either to the query's own database or to a database file opened for this statement.
 * Those temporary databases stay in TemporaryDatabases until the destructor disconnects them.
 */
#include "engine/sql/sql_command.h"

#include <cctype>

#include "engine/base/vev_exception.h"
#include "engine/components/vev_database.h"
#include "engine/components/vev_session.h"
#include "engine/components/vev_table.h"
#include "engine/expr/expr_errors.h"
#include "engine/session/local_cursor.h"
#include "engine/sql/sql_errors.h"

namespace vev {

TVEVSQLCommand::TVEVSQLCommand(TVEVLexer& Lexer, TVEVSQLQuery& Query)
    : LexerRef(Lexer), QueryRef(Query), Tokens(Lexer) {}

TVEVSQLCommand::~TVEVSQLCommand() {
  // Each temporary database is disconnected on its own, so that one failure does not stop the
  // others.
  for (auto& Database : TemporaryDatabases) {
    try {
      Database->SetConnected(false);
    } catch (...) {
      // Disconnecting a database the statement only read from; nothing to keep.
    }
  }
}

// Yields no cursor at this level.
std::unique_ptr<TVEVLocalCursor> TVEVSQLCommand::TakeResultCursor() { return nullptr; }

bool TVEVSQLCommand::TakeWord(uint16_t Word) {
  if (!IsWord(Word)) return false;
  Skip();
  return true;
}

bool TVEVSQLCommand::TakeSymbol(std::string_view Text) {
  if (!IsSymbol(Text)) return false;
  Skip();
  return true;
}

void TVEVSQLCommand::ExpectWord(uint16_t Word) {
  // The error names the expected word from ReservedWords and quotes the token actually found.
  if (!TakeWord(Word)) RaiseTokenExpected(ReservedWords[Word], Current());
}

void TVEVSQLCommand::ExpectSymbol(std::string_view Text) {
  // Punctuation has its own token types, so (, ), comma and dot are matched by type; any other
  // text goes to IsSymbol.
  const bool Found = Text == "(" ? IsType(tktLeftParenthesis)
                     : Text == ")" ? IsType(tktRightParenthesis)
                     : Text == "," ? IsType(tktComma)
                     : Text == "." ? IsType(tktDot)
                                   : IsSymbol(Text);
  if (!Found) RaiseTokenExpected(Text, Current());
  Skip();
}

void TVEVSQLCommand::RaiseAtCurrent(int32_t Code, std::string_view Format) const {
  RaiseAtToken(Code, Format, Current());
}

// Quoted and bracketed strings, reserved words and parameters can always serve as names.
bool TVEVSQLCommand::IsNameToken(const TToken& Token) {
  switch (Token.TokenType) {
    case tktQuotedString:
    case tktBracketedString:
    case tktReservedWord:
    case tktParameter:
      return true;
    case tktString: {
      // Operators are strings too; a name starts with a letter, "_" or a
      // byte of a multi-byte character (back-quoted names may hold anything
      // but are never empty).
      if (Token.Text.empty()) return false;
      const auto First = static_cast<unsigned char>(Token.Text[0]);
      // A plain string passes if it starts like an identifier or contains no operator character:
      // 'abc' and '_x' pass, while '+' and '<=' fail.
      return std::isalpha(First) || First == '_' || First >= 0x80 ||
             Token.Text.find_first_of("=<>+-*/|!%^&~") == std::string::npos;
    }
    default:
      return false;
  }
}

bool TVEVSQLCommand::IsAliasToken(const TToken& Token) {
  // Reserved words and parameters never serve as bare aliases, so a reserved word after a table
  // name is left for the grammar.
  return Token.TokenType != tktReservedWord && Token.TokenType != tktParameter && IsNameToken(Token);
}

std::string TVEVSQLCommand::ParseName(int32_t Code, std::string_view Format) {
  const TToken& Token = Current();
  if (AtEnd() || !IsNameToken(Token)) RaiseAtCurrent(Code, Format);
  std::string Name = Token.Text;
  // A parameter supplies the name through its value; a missing or null value raises the same
  // error.
  if (Token.TokenType == tktParameter) {
    if (!Token.Value || Token.Value->IsNull()) RaiseAtCurrent(Code, Format);
    Name = Token.Value->AsString();
  }
  Skip();
  return Name;
}

int64_t TVEVSQLCommand::ParseInteger(int32_t Code, std::string_view Format) {
  const TToken& Token = Current();
  int64_t Value = 0;
  // Text that stoll cannot read, such as a literal beyond the int64 range, raises the caller's
  // error instead of escaping as a std::exception.
  if (Token.TokenType == tktInt) {
    try {
      Value = std::stoll(Token.Text);
    } catch (const std::exception&) {
      RaiseAtCurrent(Code, Format);
    }
  } else if (Token.TokenType == tktParameter && Token.Value && !Token.Value->IsNull() &&
             (IsIntegerBaseType(Token.Value->BaseType()) || Token.Value->BaseType() == bdtLargeInt)) {
    Value = Token.Value->AsLargeInt();
  } else {
    RaiseAtCurrent(Code, Format);
  }
  Skip();
  return Value;
}

void TVEVSQLCommand::ParseTableReference(TVEVTableReference& Reference, bool AllowAlias) {
  constexpr std::string_view NameExpected = "Table name expected, but '%s' found at line %d, column %d";
  // MEMORY is a prefix only when a name follows it.
  if (IsWord(RW("MEMORY")) && Ahead(1) && IsNameToken(*Ahead(1))) {
    Reference.InMemory = true;
    Skip();
  }
  Reference.TableName = ParseName(SQLError::TableNameExpected, NameExpected);
  // In a.b, a becomes the database and b the table; for an in-memory table the dot is not
  // consumed.
  if (IsType(tktDot) && Ahead(1) && IsNameToken(*Ahead(1)) && !Reference.InMemory) {
    Skip();
    Reference.DatabaseName = std::move(Reference.TableName);
    Reference.TableName = ParseName(SQLError::TableNameExpected, NameExpected);
  }
  // An alias comes either after AS or as a bare alias token.
  if (AllowAlias) {
    if (TakeWord(RW("AS")))
      Reference.Alias = ParseName(SQLError::TableNameExpected, NameExpected);
    else if (!AtEnd() && IsAliasToken(Current()))
      Reference.Alias = ParseName(SQLError::TableNameExpected, NameExpected);
  }
  if (TakeWord(RW("PASSWORD"))) {
    const TToken& Token = Current();
    if (Token.TokenType != tktQuotedString && Token.TokenType != tktParameter)
      RaiseAtCurrent(SQLError::QuotedPasswordExpected,
                     "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d");
    Reference.HasPassword = true;
    // A parameter password uses its value, and a null parameter falls back to the token text.
    Reference.Password = Token.TokenType == tktParameter && Token.Value && !Token.Value->IsNull()
                             ? Token.Value->AsString()
                             : Token.Text;
    Skip();
  }
}

void TVEVSQLCommand::ExpectMore() const {
  if (AtEnd())
    RaiseAtToken(ExprError::UnexpectedEnd, "Unexpected end of SQL command found at line %d, column %d", Current());
}

std::unique_ptr<TVEVExpression> TVEVSQLCommand::ParseCondition() {
  ExpectMore();
  auto Expression = std::make_unique<TVEVExpression>();
  Expression->ParseCondition(this, LexerRef);
  return Expression;
}

std::unique_ptr<TVEVExpression> TVEVSQLCommand::ParseValue() {
  ExpectMore();
  auto Expression = std::make_unique<TVEVExpression>();
  Expression->ParseValue(this, LexerRef);
  return Expression;
}

void TVEVSQLCommand::ExpectEnd() const {
  if (!AtEnd())
    RaiseAtToken(SQLError::EndExpected, "End of SQL command expected, but '%s' found at line %d, column %d",
                 Current());
}

TVEVDatabase& TVEVSQLCommand::DatabaseFor(const TVEVTableReference& Reference) {
  TVEVDatabase& Own = QueryRef.Database();
  // A reference without a database name uses the query's own database.
  if (Reference.DatabaseName.empty()) return Own;
  // Each file is opened once per statement, however often it is named.
  for (const auto& Open : TemporaryDatabases)
    if (Open->DatabaseFileName() == Reference.DatabaseName &&
        (!Reference.HasPassword || Open->Password() == Reference.Password))
      return *Open;
  auto Database = std::make_unique<TVEVDatabase>();
  // The name only has to be unique within the session while the statement lives.
  const std::string Name = "TEMP_DB" + std::to_string(reinterpret_cast<uintptr_t>(Database.get()));
  // Settings are copied from the query's database before connecting, so the temporary one joins
  // the same session and behaves alike.
  Database->SetSessionName(Own.SessionName());
  Database->SetDatabaseName(Name);
  Database->SetDatabaseFileName(Reference.DatabaseName);
  Database->SetMultiUser(Own.MultiUser());
  Database->SetDisableTempFiles(Own.DisableTempFiles());
  Database->SetSilentMode(true);
  if (Reference.HasPassword) Database->SetPassword(Reference.Password);
  Database->SetConnected(true);
  TemporaryDatabases.push_back(std::move(Database));
  return *TemporaryDatabases.back();
}

TVEVLocalSession& TVEVSQLCommand::SessionFor(const TVEVTableReference& Reference) {
  TVEVDatabase& Database = DatabaseFor(Reference);
  // A database without an engine session is treated as closed.
  if (!Database.EngineSession())
    throw EVEVException(SQLError::ClosedDatabase, "Cannot perform this operation on a closed database");
  return *Database.EngineSession();
}

std::unique_ptr<TVEVTable> TVEVSQLCommand::MakeTable(const TVEVTableReference& Reference) {
  auto Table = std::make_unique<TVEVTable>();
  // An in-memory table gets no session or database name; only its table name is set.
  if (Reference.InMemory) {
    Table->SetInMemory(true);
  } else {
    TVEVDatabase& Database = DatabaseFor(Reference);
    Table->SetSessionName(Database.SessionName());
    Table->SetDatabaseName(Database.DatabaseName());
  }
  Table->SetTableName(Reference.TableName);
  return Table;
}

}  // namespace vev
