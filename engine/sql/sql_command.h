// TVEVSQLCommand: one SQL statement, read from the lexer's current command and then run.
//
// Every statement class reads its tokens in Parse and does its work in
// Execute. The helpers here read what all statements share: words and
// symbols, names, table references and expressions, and raise the parse
// errors naming the offending token with its line and column.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/expr_sources.h"
#include "engine/expr/expression.h"
#include "engine/expr/lexer.h"
#include "engine/expr/token_cursor.h"
#include "engine/sql/sql_query.h"
#include "engine/sql/sql_table_reference.h"

namespace vev {

class TVEVDatabase;
class TVEVLocalCursor;
class TVEVLocalSession;
class TVEVTable;

class TVEVSQLCommand : public TVEVQueryServices {
 public:
  TVEVSQLCommand(TVEVLexer& Lexer, TVEVSQLQuery& Query);
  // Frees the temporary database components the statement opened; never throws.
  ~TVEVSQLCommand() override;
  TVEVSQLCommand(const TVEVSQLCommand&) = delete;
  TVEVSQLCommand& operator=(const TVEVSQLCommand&) = delete;

  // Reads the statement from the lexer's current token on.
  virtual void Parse() = 0;
  // Performs the statement; returns the number of rows it affected.
  virtual int64_t Execute() = 0;
  // Statements with a result set answer true after Execute.
  virtual bool HasResultSet() const { return false; }
  // Hands the result over: a cursor on the result's first row (before the
  // first row when it is empty). Whatever the cursor reads stays owned by
  // this statement, so the caller frees the cursor before the statement.
  virtual std::unique_ptr<TVEVLocalCursor> TakeResultCursor();
  // Whether changes through the result cursor reach the table it reads.
  virtual bool ResultIsLive() const { return false; }

  // TVEVQueryServices: a subquery is a query expression of its own.
  std::unique_ptr<TVEVSubquery> ParseSubquery(TVEVLexer& SubLexer) override;
  int64_t LastAutoIncValue(const std::string& TableName, bool InMemory) override;

  TVEVSQLQuery& Query() const { return QueryRef; }
  TVEVLexer& Lexer() const { return LexerRef; }

 protected:
  // The token cursor (see TVEVTokenCursor).
  const TToken& Current() const { return Tokens.Current(); }
  const TToken* Ahead(int32_t Count) const { return Tokens.Ahead(Count); }
  bool AtEnd() const { return Tokens.AtEnd(); }
  void Skip() { Tokens.Skip(); }
  bool IsWord(uint16_t Word, int32_t Count = 0) const { return Tokens.IsWord(Word, Count); }
  bool IsSymbol(std::string_view Text, int32_t Count = 0) const { return Tokens.IsSymbol(Text, Count); }
  bool IsType(TTokenType Type, int32_t Count = 0) const { return Tokens.IsType(Type, Count); }
  // Skips the token when it is that word or symbol.
  bool TakeWord(uint16_t Word);
  bool TakeSymbol(std::string_view Text);
  // "Token '%s' expected, but '%s' found at line %d, column %d" otherwise.
  void ExpectWord(uint16_t Word);  // names the word as the reserved-word list spells it
  void ExpectSymbol(std::string_view Text);
  // Format ends with "'%s' found at line %d, column %d" or "at line %d, column %d".
  [[noreturn]] void RaiseAtCurrent(int32_t Code, std::string_view Format) const;

  // Whether the token can name a table, a column or an index: a word, a
  // quoted, bracketed or back-quoted name, a reserved word, or a parameter.
  static bool IsNameToken(const TToken& Token);
  // A word that may follow a name as its alias: no reserved word, no symbol.
  static bool IsAliasToken(const TToken& Token);
  // Reads a name (a parameter gives its value); raises Code with Format otherwise.
  std::string ParseName(int32_t Code, std::string_view Format);
  // An integer constant or an integer parameter; raises Code with Format otherwise.
  int64_t ParseInteger(int32_t Code, std::string_view Format);

  // [MEMORY] [database "."] table [[AS] alias] [PASSWORD password].
  void ParseTableReference(TVEVTableReference& Reference, bool AllowAlias = true);
  // "Unexpected end of SQL command found at line %d, column %d" when no token is left.
  void ExpectMore() const;
  // An expression from the current token, with this statement answering its
  // subqueries; the command may not end before it.
  std::unique_ptr<TVEVExpression> ParseCondition();
  std::unique_ptr<TVEVExpression> ParseValue();
  // "End of SQL command expected, but '%s' found at line %d, column %d" when a token is left.
  void ExpectEnd() const;

  // The database component a reference reads through: the query's own, or a
  // temporary one ("TEMP_DB" and a number) opened on the named file.
  TVEVDatabase& DatabaseFor(const TVEVTableReference& Reference);
  // The engine session of that database ("MEMORY" for in-memory tables is
  // the caller's to choose through the operator context).
  TVEVLocalSession& SessionFor(const TVEVTableReference& Reference);
  // A closed table component on the referenced table, owned by the caller.
  std::unique_ptr<TVEVTable> MakeTable(const TVEVTableReference& Reference);

 private:
  TVEVLexer& LexerRef;
  TVEVSQLQuery& QueryRef;
  TVEVTokenCursor Tokens;
  std::vector<std::unique_ptr<TVEVDatabase>> TemporaryDatabases;
};

}  // namespace vev
