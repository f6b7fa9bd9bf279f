// TVEVQuery: the dataset that runs SQL text against a database component.
//
// The text goes to a statement processor; a statement with a result set
// gives the cursor the dataset shows, any other statement only its rows
// affected. Parameters are values, never text: they reach the statements
// through the processor's parameter list.
//
// States: unprepared --Prepare--> prepared (the processor exists and holds
// the database component) --Open--> open --Close--> unprepared. ExecSQL
// prepares when needed and leaves the query prepared.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/params.h"
#include "engine/components/vev_dataset.h"
#include "engine/sql/sql_processor.h"
#include "engine/sql/sql_query.h"

namespace vev {

class TDataSource;

using TVEVSQLCommandDone = TVEVSQLProcessor::TCommandDone;

// The usage bit a prepared query holds its database component with.
constexpr int32_t ubPrepared = 1;

class TVEVQuery : public TVEVDataSet {
 public:
  TVEVQuery();
  ~TVEVQuery() override;

  // Published properties.

  // The master whose current record gives values to unbound parameters.
  TDataSource* DataSource() const { return Master; }
  // "Circular datalinks are not allowed" when the chain of masters leads back here.
  void SetDataSource(TDataSource* Value);
  bool ParamCheck = true;
  // Called after each statement of a run with its rows affected; it may take
  // the statement's result cursor (to read every statement's result).
  TVEVSQLCommandDone OnCommandDone;
  bool RequestLive() const { return RequestLiveFlag; }
  void SetRequestLive(bool Value);
  const std::vector<std::string>& SQL() const { return SQLLines; }
  // Another text closes and unprepares the query and rebuilds Params.
  void SetSQL(const std::vector<std::string>& Lines);
  // The lines of Text (split at line breaks) as SQL.
  void SetSQLText(const std::string& Text);
  TParams& Params() { return ParamList; }
  // Copies the values of Value's parameters by name.
  void SetParams(const TParams& Value) { ParamList.AssignValues(Value); }

  TParam& ParamByName(const std::string& Name) { return ParamList.ParamByName(Name); }
  int32_t ParamCount() const { return ParamList.Count(); }
  // The text the processor runs.
  const std::string& Text() const { return ProcessedText; }

  bool Prepared() const { return Processor != nullptr; }
  void SetPrepared(bool Value);
  void Prepare() { SetPrepared(true); }
  void UnPrepare() { SetPrepared(false); }
  // Runs the text as statements without a result set.
  void ExecSQL();
  // The rows the last run affected; -1 when unknown.
  int64_t RowsAffected() const;
  // Whether the last run gave a result set.
  bool HasResultSet() const { return ResultSetCame; }
  // The stored binary block of the form resource ("Data").
  const std::string& StoredData() const { return Stored; }

  // A read-only result is closed and run again; a live one re-reads its rows.
  void Refresh();

  bool IsQuery() const override { return true; }
  void Loaded() override;

 protected:
  std::unique_ptr<TVEVLocalCursor> MakeTableCursor() override;
  void CloseCursor() override;
  bool KeepsCursorFilter() const override { return DirectRead; }
  void Notification(TComponent* Component, TOperation Operation) override;

 private:
  // What the statements see of the query.
  class TLink : public TVEVSQLQuery {
   public:
    explicit TLink(TVEVQuery& Owner) : Owner(Owner) {}
    TVEVDatabase& Database() override;
    bool RequestLive() const override { return Owner.RequestLiveFlag; }
    // Only a live result reads its table directly: a copy can be filtered
    // and stays as it was read.
    bool AllowsDirectRead() const override { return Owner.RequestLiveFlag && !Owner.Filtered(); }

   private:
    TVEVQuery& Owner;
  };

  void QueryChanged();
  void PrepareProcessor();
  void FreeProcessor();
  // The values of unbound parameters from the master's fields of the same name.
  void TakeMasterValues();
  void CopyParamsToProcessor();
  // Prepares and runs; returns the result cursor (null without a result set).
  std::unique_ptr<TVEVLocalCursor> Run(bool WithResult);
  void MasterChanged();

  std::vector<std::string> SQLLines;
  TParams ParamList;
  std::string ProcessedText;
  bool RequestLiveFlag = false;
  TDataSource* Master = nullptr;
  int32_t MasterListener = 0;
  TLink Link{*this};
  std::unique_ptr<TVEVSQLProcessor> Processor;
  int64_t KeptRowsAffected = -1;
  bool ResultSetCame = false;
  bool DirectRead = false;
  bool Running = false;
  std::string Stored;
};

}  // namespace vev
