// What the SQL statements of one run work on: the query's database component and its settings.
//
// The query component implements this; so does any caller that runs SQL
// text against a database component without a query (the command-line tool).
#pragma once

namespace vev {

class TVEVDatabase;

class TVEVSQLQuery {
 public:
  virtual ~TVEVSQLQuery() = default;
  // The connected database component the statements read and change.
  virtual TVEVDatabase& Database() = 0;
  // Whether the caller asked for a result it can change.
  virtual bool RequestLive() const { return false; }
  // Whether a query over one table may hand out a cursor on that table
  // itself (its WHERE as the cursor's filter) instead of a copy of the rows.
  virtual bool AllowsDirectRead() const { return true; }
};

}  // namespace vev
