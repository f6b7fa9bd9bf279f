/*
 * Parses an INSERT statement into a table reference, an optional column list, and either rows of
 * value expressions or a nested query statement. It then appends the rows between one Begin and
 * Commit of a DML target. Parse notes where each VALUES row and the query start, so a count error
 * can name that place. Execute first runs the nested query to its end and copies its rows into a
 * temporary table, dropping the query before the target table is made. TargetFields maps each
 * row's values to fields, and each row is then Insert, SetValue per field, Post.
 */
#include "engine/sql/sql_insert.h"

#include "engine/base/vev_exception.h"
#include "engine/components/field.h"
#include "engine/components/vev_table.h"
#include "engine/expr/expr_errors.h"
#include "engine/session/local_cursor.h"
#include "engine/sql/ao_context.h"
#include "engine/sql/sql_dml_target.h"
#include "engine/sql/sql_errors.h"
#include "engine/sql/sql_insert_query_rows.h"
#include "engine/sql/sql_processor.h"

namespace vev {

namespace {

// Message formats shared by the column list and the VALUES rows; the placeholders take the found
// token's text, line and column.
constexpr std::string_view FieldNameExpected = "Field name expected, but '%s' found at line %d, column %d";
constexpr std::string_view SeparatorExpected = "')' or ',' symbol expected, but '%s' found at line %d, column %d";

// Names is the count expected and Values the count given: a column list of three names and a row
// of two values reads 3 <> 2.
[[noreturn]] void RaiseCountMismatch(int32_t Names, int32_t Values, int32_t Line, int32_t Column) {
  throw EVEVException(SQLError::FieldValueCount,
                      "Number of field names does not equal the number of field values: %d <> %d. "
                      "Found at line %d, column %d",
                      {Names, Values, Line, Column});
}

// The engine's name of the type of a field of Target's table.
std::string FieldTypeName(TVEVDMLTarget& Target, const TField& Field) {
  return std::string(GetDataTypeName(Target.Cursor().PhysicalField(Field.FieldNo() - 1).DataType));
}

}  // namespace

TVEVSQLInsert::~TVEVSQLInsert() = default;

void TVEVSQLInsert::Parse() {
  ExpectWord(RW("INSERT"));
  ExpectWord(RW("INTO"));
  ParseTableReference(Reference);
  // "(" opens the column list unless a query follows it.
  if (IsType(tktLeftParenthesis) && !IsWord(RW("SELECT"), 1) && !IsType(tktLeftParenthesis, 1)) ParseColumnList();
  // After the optional column list comes VALUES, or a query that starts with SELECT or '(';
  // anything else is reported as a missing VALUES.
  if (TakeWord(RW("VALUES")))
    ParseValueRows();
  else if (IsWord(RW("SELECT")) || IsType(tktLeftParenthesis))
    ParseQuery();
  else
    RaiseTokenExpected("VALUES", Current());
  ExpectEnd();
}

void TVEVSQLInsert::ParseColumnList() {
  // Skips the opening '('. A name is read before the first ')' check, so an empty list meets
  // ParseName with ')'.
  Skip();
  for (;;) {
    ColumnNames.push_back(ParseName(SQLError::InsertFieldNameExpected, FieldNameExpected));
    if (IsType(tktRightParenthesis)) break;
    if (!IsType(tktComma)) RaiseAtCurrent(SQLError::ColumnListSeparator, SeparatorExpected);
    Skip();
  }
  Skip();
}

void TVEVSQLInsert::ParseValueRows() {
  for (;;) {
    if (!IsType(tktLeftParenthesis))
      RaiseAtCurrent(SQLError::ValuesParenthesis, "'(' symbol expected, but '%s' found at line %d, column %d");
    TValueRow Row;
    // The position of the row's '(' is taken before Skip moves past it; a count error for this row
    // points there.
    Row.Line = Current().Line;
    Row.Column = Current().Column;
    Skip();
    for (;;) {
      Row.Values.push_back(ParseOneValue());
      if (IsType(tktRightParenthesis)) break;
      if (!IsType(tktComma)) RaiseAtCurrent(SQLError::ValueListSeparator, SeparatorExpected);
      Skip();
    }
    Skip();
    const auto Count = static_cast<int32_t>(Row.Values.size());
    // Only a column list can be checked while parsing. Rows without one are checked against the
    // table's field count in TargetFields when the statement runs.
    if (!ColumnNames.empty() && Count != static_cast<int32_t>(ColumnNames.size()))
      RaiseCountMismatch(static_cast<int32_t>(ColumnNames.size()), Count, Row.Line, Row.Column);
    Rows.push_back(std::move(Row));
    if (!IsType(tktComma)) break;
    Skip();
  }
}

TVEVSQLInsert::TValue TVEVSQLInsert::ParseOneValue() {
  TValue Value;
  // For '(:a, 1)' with :a unset the flag is set. For '(:a + 1, 1)' the token after :a is '+', so
  // the flag stays false and the expression is parsed and evaluated as usual.
  const TToken& Start = Current();
  // A lone parameter that nobody gave a value is an error of the caller's,
  // not a null: it is reported when the row is inserted, naming the column.
  Value.UndefinedParameter = Start.TokenType == tktParameter && (!Start.Value || Start.Value->BaseType() == bdtNone) &&
                             (IsType(tktComma, 1) || IsType(tktRightParenthesis, 1));
  // Any engine error while parsing the value is reported instead as a value parse error at the
  // token where parsing stopped.
  try {
    Value.Expression = ParseValue();
  } catch (const EVEVException&) {
    RaiseAtCurrent(SQLError::ValueParseError, "Error parsing parameter '%s' at line %d, column %d");
  }
  // A value reads no row: a column named here is unknown.
  Value.Expression->Bind(nullptr);
  return Value;
}

void TVEVSQLInsert::ParseQuery() {
  // The query's start is kept for a count error found only after it has run. The statement shares
  // this lexer and goes on from the current token.
  QueryLine = Current().Line;
  QueryColumn = Current().Column;
  QueryStatement = MakeSQLStatement(Lexer(), Query());
  QueryStatement->Parse();
}

std::vector<TField*> TVEVSQLInsert::TargetFields(TVEVDMLTarget& Target, int32_t Count, int32_t Line,
                                                 int32_t Column) const {
  std::vector<TField*> Fields;
  if (!ColumnNames.empty()) {
    // Value rows were already checked while parsing; this check matters for the query, whose
    // column count is known only once it has run.
    if (Count != static_cast<int32_t>(ColumnNames.size()))
      RaiseCountMismatch(static_cast<int32_t>(ColumnNames.size()), Count, Line, Column);
    for (const std::string& Name : ColumnNames) Fields.push_back(&Target.Field(Name));
    return Fields;
  }
  // Without a column list, fewer values than fields are allowed. A row of 3 values into a table of
  // 5 fields fills its first 3 fields; a row of 6 values raises 5 <> 6.
  if (Count > Target.FieldCount()) RaiseCountMismatch(Target.FieldCount(), Count, Line, Column);
  for (int32_t i = 0; i < Count; ++i) Fields.push_back(&Target.Field(i));
  return Fields;
}

int64_t TVEVSQLInsert::Execute() {
  // The query runs to its end, and lets go of the tables it read, before
  // the first row goes in.
  TVEVAOContext Context(nullptr);
  // Declared after Context, so the kept table is deleted while the temporary session it lives in
  // still exists.
  std::unique_ptr<TVEVInsertQueryRows> Kept;
  if (QueryStatement) {
    QueryStatement->Execute();
    std::unique_ptr<TVEVLocalCursor> Result;
    if (QueryStatement->HasResultSet()) Result = QueryStatement->TakeResultCursor();
    if (!Result) throw EVEVException(SQLError::InsertQueryNoResult, "The query of INSERT gave no rows to insert");
    Kept = std::make_unique<TVEVInsertQueryRows>(*Result, Context.TemporarySession());
    // The result cursor and the query statement go before MakeTable, so no cursor of the query is
    // open while the target changes.
    Result.reset();
    QueryStatement.reset();
  }
  TVEVDMLTarget Target(MakeTable(Reference), Reference.Qualifier());
  // All rows go in between Begin and Commit; an exception from any row leaves Commit unreached.
  Target.Begin();
  const int64_t Count = Kept ? InsertQueryRows(Target, *Kept) : InsertValueRows(Target);
  Target.Commit();
  return Count;
}

int64_t TVEVSQLInsert::InsertValueRows(TVEVDMLTarget& Target) {
  int64_t Count = 0;
  for (TValueRow& Row : Rows) {
    // Fields are looked up for each row because, without a column list, rows may differ in length:
    // (1, 2), (3) fill two fields, then one.
    const std::vector<TField*> Fields =
        TargetFields(Target, static_cast<int32_t>(Row.Values.size()), Row.Line, Row.Column);
    Target.Table().Insert();
    for (size_t i = 0; i < Fields.size(); ++i) {
      // Raised here rather than while parsing, so the error can name the column and its engine
      // type.
      if (Row.Values[i].UndefinedParameter)
        throw EVEVException(SQLError::ParameterUndefined, "Parameter Value undefined (FieldName='%s', Type='%s')",
                            {Fields[i]->FieldName(), FieldTypeName(Target, *Fields[i])});
      Fields[i]->SetValue(Row.Values[i].Expression->Evaluate());
    }
    Target.Table().Post();
    ++Count;
  }
  return Count;
}

int64_t TVEVSQLInsert::InsertQueryRows(TVEVDMLTarget& Target, TVEVInsertQueryRows& Kept) {
  // Every kept row has the query's column count, so the fields are resolved once, with the query's
  // position for a mismatch.
  const std::vector<TField*> Fields = TargetFields(Target, Kept.ColumnCount(), QueryLine, QueryColumn);
  TVEVVariant Value;
  int64_t Count = 0;
  while (Kept.Next()) {
    Target.Table().Insert();
    for (size_t i = 0; i < Fields.size(); ++i) {
      Kept.GetValue(static_cast<int32_t>(i), Value);
      Fields[i]->SetValue(Value);
    }
    Target.Table().Post();
    ++Count;
  }
  return Count;
}

}  // namespace vev
