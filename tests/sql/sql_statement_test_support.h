// What the statement tests share: a new database file behind a database component, and running SQL on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/vev_database.h"
#include "engine/components/vev_table.h"
#include "engine/session/local_cursor.h"
#include "engine/session/local_session.h"
#include "engine/sql/sql_processor.h"
#include "engine/sql/sql_query.h"
#include "engine/sql/sql_result_rows.h"
#include "support/temp_file.h"

namespace vev::test {

// A new, empty database file test.vev, connected through a database
// component of the default session.
class TSQLTestDatabase : public TVEVSQLQuery {
 public:
  TSQLTestDatabase() {
    FileName = Folder.File("test.vev");
    {
      TVEVLocalSession Session;
      Session.DatabaseFileName = FileName;
      Session.CreateDatabase();
    }
    Component.SetDatabaseName("SQLTEST" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    Component.SetDatabaseFileName(FileName);
    Component.SetSilentMode(true);
    Component.SetConnected(true);
  }

  TVEVDatabase& Database() override { return Component; }

  // Runs Text; returns the rows affected (the result cursor, if any, is freed).
  int64_t Exec(const std::string& Text) {
    TVEVSQLProcessor Processor(*this);
    Processor.SetSQLText(Text);
    Processor.Execute();
    return Processor.RowsAffected();
  }

  // The native error code Text raises, 0 when it runs.
  int32_t ErrorOf(const std::string& Text, std::string* Message = nullptr) {
    try {
      Exec(Text);
    } catch (const EVEVException& Error) {
      if (Message) *Message = Error.GetMessage();
      return Error.NativeError();
    }
    return 0;
  }

  // A result as text: the column names, then each row's values ("NULL" for a null).
  struct TResult {
    std::vector<std::string> Header;
    std::vector<std::vector<std::string>> Rows;
  };
  // Runs Text and reads the last command's result (empty without one).
  TResult Query(const std::string& Text) {
    TResult Result;
    TVEVSQLProcessor Processor(*this);
    Processor.SetSQLText(Text);
    std::unique_ptr<TVEVLocalCursor> Cursor = Processor.Execute();
    if (!Cursor) return Result;
    TVEVSQLResultRows Rows(*Cursor);
    for (int32_t C = 0; C < Rows.ColumnCount(); ++C) Result.Header.push_back(Rows.ColumnName(C));
    TVEVVariant Value;
    for (bool Found = Rows.First(); Found; Found = Rows.Next()) {
      std::vector<std::string> Row;
      for (int32_t C = 0; C < Rows.ColumnCount(); ++C) {
        Rows.GetValue(C, Value);
        Row.push_back(Value.IsNull() ? "NULL" : Value.AsString());
      }
      Result.Rows.push_back(std::move(Row));
    }
    return Result;
  }

  // Every record of a table, each value as text ("NULL" for a null), in the
  // table's natural order.
  std::vector<std::vector<std::string>> TableRows(const std::string& TableName) {
    TVEVTable Table;
    Table.SetDatabaseName(Component.DatabaseName());
    Table.SetTableName(TableName);
    Table.Open();
    std::vector<std::vector<std::string>> Rows;
    for (Table.First(); !Table.Eof(); Table.Next()) {
      std::vector<std::string> Row;
      for (int32_t F = 0; F < Table.FieldCount(); ++F)
        Row.push_back(Table.Fields(F).IsNull() ? "NULL" : Table.Fields(F).AsString());
      Rows.push_back(std::move(Row));
    }
    return Rows;
  }

  TTempFolder Folder;
  std::string FileName;
  TVEVDatabase Component;
};

}  // namespace vev::test
