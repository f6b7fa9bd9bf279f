// Copies a dBase table into a new table of an engine database: its structure through the field mapping, then every live record.
#include "app/legacy/dbase_import.h"

#include <cstdio>
#include <vector>

#include "app/legacy/dbase_field_mapping.h"
#include "app/legacy/legacy_errors.h"
#include "engine/base/memory_manager.h"
#include "engine/base/vev_exception.h"
#include "engine/meta/def_lists.h"
#include "engine/session/local_cursor.h"
#include "engine/session/local_session.h"
#include "engine/table/table_blob_stream.h"
#include "engine/value/variant.h"

namespace vev {

namespace {

void AddFieldDefs(const std::vector<TDbfEngineField>& Fields, TVEVFieldDefs& Defs) {
  for (const TDbfEngineField& Field : Fields) {
    TVEVFieldDef& Def = Defs.InternalAddCreated();
    Def.SetName(Field.Name);
    Def.SetDataType(Field.DataType, Field.Size);
  }
}

// Fills the cursor's current record from one dBase record: plain values into
// the buffer, memos through a BLOB stream.
class TRecordFiller {
 public:
  TRecordFiller(const TDbfFile& Source, std::vector<TDbfEngineField> Targets)
      : File(Source), Fields(std::move(Targets)), Values(Fields.size()) {}

  void Fill(TVEVLocalCursor& Cursor, uint32_t Record) {
    for (size_t F = 0; F < Fields.size(); ++F) {
      TVEVVariant& Value = Values[F];
      SetEngineValue(File, Record, F, Fields[F], File.Value(Record, F), Value);
      if (Value.IsNull()) continue;  // ClearRecord left every field null
      const auto FieldNo = static_cast<int32_t>(F);
      if (IsBlobDataType(Fields[F].DataType))
        Cursor.OpenBlobStream(FieldNo, bmWrite).Write(Value.Data(), Value.DataSize());
      else
        Cursor.WriteField(Cursor.CurrentRecord, FieldNo, Value.Data(), Value.DataSize());
    }
  }

  const std::vector<TDbfEngineField>& EngineFields() const { return Fields; }

 private:
  const TDbfFile& File;
  const std::vector<TDbfEngineField> Fields;
  // One per field, reused from record to record.
  std::vector<TVEVVariant> Values;
};

uint64_t CopyRecords(TVEVLocalCursor& Cursor, const TDbfFile& File, TRecordFiller& Filler,
                     const TDbfImportOptions& Options) {
  TVEVMemBlock Buffer(Cursor.RecordBufferSize, true);
  uint8_t* const Record = Buffer.Data();
  Cursor.CurrentRecord = Record;
  const std::vector<uint32_t> Live = File.LiveRecords();
  const uint32_t BatchSize = Options.BatchSize == 0 ? 1 : Options.BatchSize;
  const uint32_t Step = Options.ProgressStep == 0 ? 1 : Options.ProgressStep;
  uint64_t Copied = 0;
  try {
    for (uint32_t Number : Live) {
      if (Copied % BatchSize == 0) Cursor.BeginBatch();
      Cursor.ClearRecord(Record, true);
      Filler.Fill(Cursor, Number);
      Cursor.PostRecord(true);
      // The memo values written for this record go before the next one.
      Cursor.Table()->ReleaseRecord(Record);
      if (Cursor.LastErrorCode != 0)
        throw EVEVException(legacy_error::ImportRecordRefused, "Record %d of file '%s' was refused: %s",
                            {Number + 1, File.FileName(), Cursor.LastErrorText});
      ++Copied;
      if (Copied % BatchSize == 0) Cursor.EndBatch();
      if (Options.Progress && Copied % Step == 0) Options.Progress(Copied, Live.size());
    }
    Cursor.EndBatch();
  } catch (...) {
    // The buffer goes with this function; the error that stopped the copy is the one to pass on.
    try {
      Cursor.FreeBlobStreams(false);
      Cursor.Table()->ReleaseRecord(Record);
    } catch (...) {
    }
    Cursor.CurrentRecord = nullptr;
    throw;
  }
  Cursor.CurrentRecord = nullptr;
  if (Options.Progress) Options.Progress(Copied, Live.size());
  return Copied;
}

// Takes back what a failed import made: the open batch and the table. The
// import's own error is the one to report, so a failure here is only noted.
// OwnsBatches: the session was outside a transaction, so any transaction
// still open is a batch of the import whose commit failed.
void RemoveHalfMadeTable(TVEVLocalCursor& Cursor, bool OwnsBatches) noexcept {
  try {
    Cursor.CancelBatch();
    if (OwnsBatches && Cursor.LocalSession().InTransaction) Cursor.LocalSession().RollbackTransaction();
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "vev: cancelling the import of table %s failed: %s\n", Cursor.TableName.c_str(),
                 Error.what());
  }
  try {
    Cursor.CloseTable();
    Cursor.DeleteTable();
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "vev: removing the half-imported table %s failed: %s\n", Cursor.TableName.c_str(),
                 Error.what());
  }
}

}  // namespace

uint64_t ImportDbfTable(TVEVLocalSession& Session, const TDbfFile& File, const std::string& TableName,
                        const TDbfImportOptions& Options) {
  TRecordFiller Filler(File, MapDbfFields(File));
  TVEVFieldDefs Defs;
  AddFieldDefs(Filler.EngineFields(), Defs);
  // Creating a table replaces one of the same name: it must not exist.
  if (Session.TableExists(TableName))
    throw EVEVException(legacy_error::ImportTableExists, "Table '%s' exists already in database '%s'",
                        {TableName, Session.DatabaseFileName});
  const bool OwnsBatches = !Session.InTransaction;
  TVEVLocalCursor Cursor(&Session, TableName);
  Cursor.Exclusive = true;
  Cursor.CreateTable(Defs, {}, {});
  try {
    Cursor.OpenTable();
    const uint64_t Copied = CopyRecords(Cursor, File, Filler, Options);
    Cursor.CloseTable();
    return Copied;
  } catch (...) {
    RemoveHalfMadeTable(Cursor, OwnsBatches);
    throw;
  }
}

}  // namespace vev
