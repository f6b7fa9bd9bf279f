// What an expression asks of the layers above it: the row it reads, groups, row numbers and subqueries.
//
// Cursors and relational operators implement these; the expression only calls
// them. An expression evaluated where one is missing raises an engine error
// naming what it needed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/value/data_types.h"

namespace vev {

class TVEVVariant;
class TVEVLexer;
class TVEVExprNodeAggregated;

// The columns an expression binds to, and their values in the current row.
class TVEVRowSource {
 public:
  virtual ~TVEVRowSource() = default;
  virtual int32_t ColumnCount() const = 0;
  virtual std::string_view ColumnName(int32_t Column) const = 0;
  // The table name or alias that may qualify the column ("" for none).
  virtual std::string_view ColumnQualifier(int32_t Column) const = 0;
  virtual TBaseDataType ColumnType(int32_t Column) const = 0;
  // Makes Value hold the column of the current row: a null, or (better) a
  // reference to the row's bytes, valid until the row changes.
  virtual void GetColumnValue(int32_t Column, TVEVVariant& Value) = 0;
};

// The value of an aggregate over the current group.
class TVEVAggregateSource {
 public:
  virtual ~TVEVAggregateSource() = default;
  virtual void GetAggregateValue(const TVEVExprNodeAggregated& Node, TVEVVariant& Value) = 0;
};

// The 1-based number of the current result row (ROWNUM).
class TVEVRowCounter {
 public:
  virtual ~TVEVRowCounter() = default;
  virtual int64_t CurrentRowNumber() const = 0;
};

// A query inside an expression, parsed and run by the statement processor.
class TVEVSubquery {
 public:
  virtual ~TVEVSubquery() = default;
  virtual int32_t FieldCount() const = 0;
  // Runs the query for the current outer row; false when it gives no row.
  virtual bool First() = 0;
  virtual bool Next() = 0;
  // The first column of the current row.
  virtual void GetValue(TVEVVariant& Value) = 0;
  // The row the enclosing expression is bound to: what the query's own
  // tables cannot answer may be read from its current row.
  virtual void BindOuter(TVEVRowSource*) {}
  // The type of the first column (bdtNone: not known).
  virtual TBaseDataType ResultType() { return bdtNone; }
};

// The statement an expression belongs to: it parses subqueries and reads table counters.
class TVEVQueryServices {
 public:
  virtual ~TVEVQueryServices() = default;
  // Parses the query starting at the lexer's current token (SELECT) and leaves
  // the lexer on the first token after it.
  virtual std::unique_ptr<TVEVSubquery> ParseSubquery(TVEVLexer& Lexer) = 0;
  // The last auto-increment value given out in the named table.
  virtual int64_t LastAutoIncValue(const std::string& TableName, bool InMemory) = 0;
};

}  // namespace vev
