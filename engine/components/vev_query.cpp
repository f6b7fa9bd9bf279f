/*
 * Runs SQL text through an engine SQL processor and shows its result cursor as the dataset.
 * Setting the SQL stores the lines and, through QueryChanged, parses out the parameters and keeps
 * the processed text. Preparing sets the ubPrepared usage bit, so the database component is held,
 * then builds the processor. Run fills unbound parameters from the master's fields, converts every
 * parameter for the processor and executes. MakeTableCursor calls Run when the dataset opens, and
 * ExecSQL calls it with no result. A master data source's change, scroll or record-change event
 * closes and reopens an active query.
 */
#include "engine/components/vev_query.h"

#include <sstream>

#include "engine/components/data_source.h"
#include "engine/components/database_error.h"
#include "engine/components/field.h"
#include "engine/components/vev_database.h"
#include "engine/session/local_cursor.h"
#include "engine/sql/sql_processor.h"
#include "engine/value/data_types.h"
#include "engine/value/variant.h"

namespace vev {

using enum TFieldType;

namespace {

// Codes given to DatabaseError: no SQL lines at a run, processed text too short at prepare, and
// preparing while a cursor exists.
constexpr int32_t NoSQLCode = 20034;
constexpr int32_t NoSQLPreparedCode = 30142;
constexpr int32_t OpenDatasetCode = 30141;
constexpr char NoSQLMessage[] = "No SQL statement available";

// Lines are joined with a newline between them and none at the end, so {"a","b"} gives "a\nb" and
// an empty list gives "".
std::string JoinLines(const std::vector<std::string>& Lines) {
  std::string Text;
  for (size_t i = 0; i < Lines.size(); ++i) Text += (i ? "\n" : "") + Lines[i];
  return Text;
}

// A parameter's value as the statements read it.
void ConvertParam(const TParam& From, TVEVSQLParam& To) {
  To.Name = From.Name;
  // ftUnknown maps to bdtNone, so Clear leaves the parameter without a type.
  const TBaseDataType Base =
      From.DataType == ftUnknown ? bdtNone : GetBaseDataType(GetDataTypeOfFieldType(From.DataType));
  To.Clear(Base);
  // A null parameter keeps only the type that Clear gave it.
  if (From.IsNull()) return;
  switch (From.DataType) {
    case ftDate:
      To.SetAsDate(From.Value().Float);
      return;
    case ftTime:
      To.SetAsTime(From.Value().Float);
      return;
    case ftDateTime:
      To.SetAsDateTime(From.Value().Float);
      return;
    case ftBlob:
    case ftGraphic: {
      const std::string& Bytes = From.Value().Text;
      To.SetValue(Bytes.data(), bdtBlob, static_cast<int32_t>(Bytes.size()));
      return;
    }
    case ftMemo:
    case ftFmtMemo: {
      const std::string& Text = From.Value().Text;
      To.SetValue(Text.data(), bdtMemo, static_cast<int32_t>(Text.size()));
      return;
    }
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
      // Integer kinds take Int directly unless the variant holds a string; that case, and the
      // mismatched boolean and string cases below, reach SetAsVariant.
      if (From.Value().VarType() != TVarType::varString) return To.SetAsLargeInt(From.Value().Int);
      break;
    case ftBoolean:
      if (From.Value().VarType() == TVarType::varBoolean) return To.SetAsLogical(From.Value().Int != 0);
      break;
    case ftString:
    case ftFixedChar:
      if (From.Value().VarType() == TVarType::varString) return To.SetAsString(From.Value().Text);
      break;
    default:
      break;
  }
  To.SetAsVariant(From.Value());
}

}  // namespace

TVEVDatabase& TVEVQuery::TLink::Database() {
  // This is the base accessor, which is null while no usage bit holds the database component.
  TVEVDatabase* Db = Owner.TVEVDataSet::Database();
  if (Db == nullptr) DatabaseError("Cannot perform this operation on a closed database", &Owner);
  return *Db;
}

TVEVQuery::TVEVQuery() = default;

TVEVQuery::~TVEVQuery() {
  // Closing comes first; FreeProcessor then keeps the rows-affected count, and detaching the
  // master removes the listener and the free notification.
  CloseForDestruction();
  FreeProcessor();
  SetDataSource(nullptr);
}

void TVEVQuery::SetDataSource(TDataSource* Value) {
  if (Value == Master) return;
  // Walks the master chain starting at Value and stops at a master that is not a query. If A
  // already takes B as its master, giving B the master A meets B itself and raises.
  for (TDataSource* Link = Value; Link != nullptr;) {
    auto* Query = dynamic_cast<TVEVQuery*>(Link->DataSet());
    if (Query == this) DatabaseError("Circular datalinks are not allowed", this);
    Link = Query ? Query->Master : nullptr;
  }
  if (Master != nullptr) {
    Master->RemoveListener(MasterListener);
    RemoveFreeNotification(Master);
  }
  Master = Value;
  MasterListener = 0;
  if (Master != nullptr) {
    FreeNotification(Master);
    MasterListener = Master->AddListener([this](TDataEvent Event, TField*) {
      // Only these three events rerun the query; any other event is ignored.
      if (Event == deDataSetChange || Event == deDataSetScroll || Event == deRecordChange) MasterChanged();
    });
  }
}

void TVEVQuery::Notification(TComponent* Component, TOperation Operation) {
  TVEVDataSet::Notification(Component, Operation);
  if (Operation == TOperation::opRemove && Component == Master) {
    // The master is being destroyed, so the pointer is dropped without calling RemoveListener.
    Master = nullptr;
    MasterListener = 0;
  }
}

void TVEVQuery::SetRequestLive(bool Value) {
  if (Value == RequestLiveFlag) return;
  // The next open runs again and recomputes ReadOnly with the new flag.
  Close();
  UnPrepare();
  RequestLiveFlag = Value;
}

void TVEVQuery::SetSQL(const std::vector<std::string>& Lines) {
  if (Lines == SQLLines) return;
  if (!IsLoading()) {
    Close();
    UnPrepare();
  }
  SQLLines = Lines;
  QueryChanged();
}

void TVEVQuery::SetSQLText(const std::string& Text) {
  std::vector<std::string> Lines;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) Lines.push_back(Line);
  SetSQL(Lines);
}

void TVEVQuery::QueryChanged() {
  const std::string Text = JoinLines(SQLLines);
  if (IsLoading()) {
    // The stored parameters are read from the resource; only the text is taken.
    ProcessedText = ParamList.ParseSQL(Text, false);
    return;
  }
  Stored.clear();
  // Without ParamCheck, and outside design, the text is used as it is and no parameters are parsed
  // from it.
  if (!ParamCheck && !IsDesigning()) {
    ProcessedText = Text;
    return;
  }
  TParams Fresh;
  ProcessedText = Fresh.ParseSQL(Text, true);
  // The fresh list takes the values from the existing list and then replaces it.
  Fresh.AssignValues(ParamList);
  ParamList.Assign(Fresh);
}

void TVEVQuery::Loaded() {
  TVEVDataSet::Loaded();
  // Parses now if parsing did not happen during loading.
  if (ProcessedText.empty() && !SQLLines.empty()) QueryChanged();
}

void TVEVQuery::SetPrepared(bool Value) {
  // Only preparing is refused while a cursor exists; unpreparing is allowed.
  if (Value && Cursor() != nullptr)
    DatabaseError("Cannot perform this operation on an open dataset", this, OpenDatasetCode);
  if (Value == Prepared()) return;
  if (Value)
    PrepareProcessor();
  else
    FreeProcessor();
}

void TVEVQuery::PrepareProcessor() {
  // Stays -1 until a processor is freed.
  KeptRowsAffected = -1;
  // Text shorter than two characters, such as "" or "x", counts as no SQL.
  if (ProcessedText.size() < 2) DatabaseError(NoSQLMessage, this, NoSQLPreparedCode);
  if (DatabaseName().empty()) DatabaseError("DatabaseName property is blank", this);
  // Set before building the processor, because Link.Database raises while no usage bit holds the
  // database.
  SetUsageBit(ubPrepared, true);
  try {
    // Reading the text once finds the lexer's errors now, before any run.
    TVEVLexer Check(ProcessedText, true, nullptr);
    Processor = std::make_unique<TVEVSQLProcessor>(Link);
    Processor->SetSQLText(ProcessedText);
  } catch (...) {
    // Both steps are undone, so a failed prepare leaves no processor and releases the bit.
    Processor.reset();
    SetUsageBit(ubPrepared, false);
    throw;
  }
}

void TVEVQuery::FreeProcessor() {
  if (!Processor) return;
  // Kept so that RowsAffected still answers after the processor is gone.
  KeptRowsAffected = Processor->RowsAffected();
  Processor.reset();
  SetUsageBit(ubPrepared, false);
}

int64_t TVEVQuery::RowsAffected() const { return Processor ? Processor->RowsAffected() : KeptRowsAffected; }

void TVEVQuery::TakeMasterValues() {
  TDataSet* MasterData = Master ? Master->DataSet() : nullptr;
  if (MasterData == nullptr || !MasterData->Active()) return;
  for (int32_t i = 0; i < ParamList.Count(); ++i) {
    TParam& Param = ParamList[i];
    if (Param.Bound) continue;
    if (TField* Field = MasterData->FindField(Param.Name)) {
      Param.AssignField(*Field);
      Param.Bound = false;  // still taken from the master on the next run
    }
    // A parameter still null and untyped becomes ftInteger, so ConvertParam gives it a base type
    // instead of bdtNone.
    if (Param.IsNull() && Param.DataType == ftUnknown) Param.DataType = ftInteger;
  }
}

void TVEVQuery::CopyParamsToProcessor() {
  TVEVSQLParams& To = Processor->Params();
  // The processor's list is rebuilt on each run, in ParamList order.
  To.Clear();
  for (int32_t i = 0; i < ParamList.Count(); ++i) ConvertParam(ParamList[i], To.Add());
}

std::unique_ptr<TVEVLocalCursor> TVEVQuery::Run(bool WithResult) {
  if (SQLLines.empty()) DatabaseError(NoSQLMessage, this, NoSQLCode);
  Prepare();
  TakeMasterValues();
  CopyParamsToProcessor();
  Processor->SetCommandDone(OnCommandDone);
  TVEVDatabase& Db = Link.Database();
  std::unique_ptr<TVEVLocalCursor> Result;
  if (WithResult) {
    // Opening a result never asks the user anything.
    const bool WasSilent = Db.SilentMode();
    Db.SetSilentMode(true);
    // Silent mode is restored both on success and when Execute throws.
    try {
      Result = Processor->Execute();
    } catch (...) {
      Db.SetSilentMode(WasSilent);
      throw;
    }
    Db.SetSilentMode(WasSilent);
    TVEVSQLCommand* Last = Processor->LastCommand();
    DirectRead = Result && Last && Last->ResultIsLive();
    // The result is read-only unless RequestLive is set, the database is writable and the result
    // is live; for example, RequestLive with a result that is not live is still read-only.
    SetReadOnly(!RequestLiveFlag || Db.ReadOnly() || !DirectRead);
  } else {
    Processor->Execute();
  }
  ResultSetCame = Result != nullptr;
  return Result;
}

std::unique_ptr<TVEVLocalCursor> TVEVQuery::MakeTableCursor() {
  std::unique_ptr<TVEVLocalCursor> Result = Run(true);
  // A statement that yields no cursor cannot open the dataset.
  if (!Result) DatabaseError("The SQL statement gives no result set", this);
  return Result;
}

void TVEVQuery::ExecSQL() {
  CheckInactive();
  Run(false);
}

void TVEVQuery::CloseCursor() {
  TVEVDataSet::CloseCursor();
  // Closing also unprepares, so each open prepares again.
  UnPrepare();
}

void TVEVQuery::Refresh() {
  if (!ReadOnly()) {
    TDataSet::Refresh();
    return;
  }
  // A read-only result is refreshed by running the query again.
  Close();
  Open();
}

void TVEVQuery::MasterChanged() {
  // Running stops a nested call from rerunning while a rerun is under way; it is reset whether
  // Open succeeds or throws.
  if (!Active() || Running) return;
  Running = true;
  try {
    Close();
    Open();
  } catch (...) {
    Running = false;
    throw;
  }
  Running = false;
}

}  // namespace vev
