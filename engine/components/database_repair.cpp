// Repair by copy: every table of a database, read through its record pages, copied with its records into a new file.
#include "engine/components/database_repair.h"

#include <sys/statvfs.h>

#include <filesystem>
#include <system_error>

#include "engine/base/vev_exception.h"
#include "engine/components/database_error.h"
#include "engine/components/session_list.h"
#include "engine/components/user_interaction.h"
#include "engine/components/vev_database.h"
#include "engine/components/vev_session.h"
#include "engine/base/lock_order.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/disk_table_data.h"
#include "engine/session/local_cursor.h"

namespace vev {

namespace {

// The before-event and the wait window at the start, the after-event and the
// window's end on every way out.
class TRepairFrame {
 public:
  explicit TRepairFrame(TVEVDatabase& Source) : Source(Source) {
    if (Source.BeforeRepair) Source.BeforeRepair(&Source);
    if (!Source.SilentMode()) {
      UserInteraction().ShowWait(RepairingDatabaseText);
      WaitShown = true;
      UserInteraction().WaitProgress(0);
    }
  }
  ~TRepairFrame() {
    if (WaitShown) UserInteraction().HideWait();
    try {
      if (Source.AfterRepair) Source.AfterRepair(&Source);
    } catch (...) {
      // The repair's own outcome (or error) is what the caller gets.
    }
  }
  TRepairFrame(const TRepairFrame&) = delete;
  TRepairFrame& operator=(const TRepairFrame&) = delete;

  bool WaitShown = false;

 private:
  TVEVDatabase& Source;
};

// The source connected exclusively and silently for the copy; disconnected
// and given back its settings afterwards.
class TExclusiveConnection {
 public:
  explicit TExclusiveConnection(TVEVDatabase& Source)
      : Source(Source), WasExclusive(Source.Exclusive()), WasSilent(Source.SilentMode()) {
    Source.SetExclusive(true);
    Source.SetSilentMode(true);
    try {
      Source.SetConnected(true);
    } catch (...) {
      Restore();
      throw;
    }
  }
  ~TExclusiveConnection() {
    Source.SetConnected(false);
    Restore();
  }
  TExclusiveConnection(const TExclusiveConnection&) = delete;
  TExclusiveConnection& operator=(const TExclusiveConnection&) = delete;

 private:
  void Restore() {
    Source.SetExclusive(WasExclusive);
    Source.SetSilentMode(WasSilent);
  }

  TVEVDatabase& Source;
  const bool WasExclusive;
  const bool WasSilent;
};

// Rebuilds the record page index of a disk table from the pages that are
// still its record pages. The open in repair mode rebuilds it only when the
// index or the counters are damaged; a record page overwritten by garbage
// leaves both sound and would end the copy where the index lists it. The
// rebuilt index stays in the copying session's own pages: nothing is
// committed to the damaged file.
void RebuildRecordPageIndex(TVEVLocalCursor& Cursor) {
  auto* Disk = dynamic_cast<TVEVDiskTableData*>(Cursor.Table());
  if (!Disk) return;
  TVEVLocalCursor::TTableGuard Guard(Cursor);
  Disk->RepairPageIndex(Cursor.Session);
}

}  // namespace

void CheckFreeSpace(const std::string& TargetFileName, int64_t NeededBytes) {
  std::error_code Error;
  std::filesystem::path Folder = std::filesystem::absolute(TargetFileName, Error).parent_path();
  struct statvfs Space {};
  // A file system that cannot tell leaves it to the copy to find out.
  if (Error || ::statvfs(Folder.c_str(), &Space) != 0) return;
  const long double Free = static_cast<long double>(Space.f_bavail) * static_cast<long double>(Space.f_frsize);
  if (NeededBytes > 0 && Free < static_cast<long double>(NeededBytes))
    throw EVEVException(20303,
                        "There is not enough free space on drive to perform required operation with the database "
                        "file.");
}

bool TVEVDatabaseRepair::Run(const std::string& TargetFileName, std::string& Message) {
  if (Source.Connected()) DatabaseError("Cannot perform this operation on an open database", &Source);
  if (Source.DatabaseName().empty()) DatabaseError("Database name missing", &Source);
  Results.clear();
  StopAsked = false;
  TRepairFrame Frame(Source);
  WaitShown = Frame.WaitShown;
  std::error_code SizeError;
  const auto SourceSize = std::filesystem::file_size(Source.DatabaseFileName(), SizeError);
  CheckFreeSpace(TargetFileName, SizeError ? 0 : static_cast<int64_t>(SourceSize));

  // The source first: the copy is made with the page size, extent size and
  // cipher of its file.
  TExclusiveConnection SourceConnection(Source);
  TVEVDatabase Target;
  Target.SetSessionName(Source.SessionName());
  Target.SetDatabaseName(UniqueTargetName());
  Target.SetDatabaseFileName(TargetFileName);
  Target.SetPassword(FilePassword());
  Target.SetCipherId(Source.CipherId());
  Target.SetPageSize(Source.PageSize());
  Target.SetExtentSize(Source.ExtentSize());
  Target.SetMaxConnections(Source.MaxConnections());
  Target.SetSilentMode(true);
  Target.CreateNewDatabase();
  Target.SetConnected(true);
  CopyTables(Target, Message);
  if (!StopAsked && !Progress(100)) StopAsked = true;
  if (StopAsked) Message += "The copy was stopped before every table was copied.\n";
  Target.SetConnected(false);
  return !StopAsked && (Repair || Message.empty());
}

void TVEVDatabaseRepair::CopyTables(TVEVDatabase& Target, std::string& Message) {
  // Not ListTables: a catalog that cannot be read must fail the repair, not
  // make an empty copy.
  std::vector<std::string> Names;
  Source.EngineSession()->GetTableNames(Names);
  const int64_t Count = static_cast<int64_t>(Names.size());
  for (int64_t I = 0; I < Count; ++I) {
    if (!Progress(static_cast<int32_t>(100 * I / Count))) {
      StopAsked = true;
      return;
    }
    TTableResult& Result = Results.emplace_back();
    Result.Name = Names[static_cast<size_t>(I)];
    try {
      CopyTable(Target, Result.Name, Result);
    } catch (const std::exception& Error) {
      if (!Repair) throw;
      Result.Error = Error.what();
      Message += "Table '" + Result.Name + "': " + Result.Error + "\n";
    }
    if (!Progress(static_cast<int32_t>(100 * (I + 1) / Count))) {
      StopAsked = true;
      return;
    }
  }
}

void TVEVDatabaseRepair::CopyTable(TVEVDatabase& Target, const std::string& Name, TTableResult& Result) {
  TVEVLocalCursor From(Source.EngineSession(), Name);
  From.RepairMode = Repair;
  From.Exclusive = true;
  From.OpenTable();
  if (Repair) RebuildRecordPageIndex(From);
  From.LoadFieldDefs();
  if (Target.TableExistsInDatabase(Name))
    throw EVEVException(30448, "Table '%s.%s' already exists", {Target.DatabaseName(), Name});
  try {
    TVEVLocalCursor Creator(Target.EngineSession(), Name);
    Creator.CreateTable(From.PhysicalFieldDefs, From.IndexDefs, From.ConstraintDefs);
  } catch (const std::exception& Error) {
    throw EVEVException(30450, "Create table '%s.%s' error: '%s'", {Target.DatabaseName(), Name, Error.what()});
  }
  TVEVLocalCursor To(Target.EngineSession(), Name);
  To.Exclusive = true;
  To.OpenTable();
  To.LoadFieldDefs();
  try {
    Result.RecordsKept = From.CopyRecordsTo(To);
  } catch (...) {
    // What was copied before the failure stays in the copy.
    try {
      Result.RecordsKept = To.CountRecords();
    } catch (const std::exception&) {
      Result.RecordsKept = 0;
    }
    throw;
  }
}

bool TVEVDatabaseRepair::Progress(int32_t PercentDone) {
  bool Continue = true;
  if (Source.OnRepairProgress) Source.OnRepairProgress(&Source, PercentDone, Continue);
  if (WaitShown && !UserInteraction().WaitProgress(PercentDone)) Continue = false;
  return Continue;
}

std::string TVEVDatabaseRepair::FilePassword() const {
  // A password given for a plain file opens it all the same; the copy of a
  // plain file stays plain.
  TVEVDiskDatabaseData* Disk = Source.EngineSession()->DiskData();
  if (!Disk) return Source.Password();
  TVEVOrderedLock<std::recursive_mutex> Guard(Disk->Lock, TVEVLockLevel::DatabaseData);
  return Disk->IsEncrypted() ? Source.Password() : std::string();
}

std::string TVEVDatabaseRepair::UniqueTargetName() const {
  TVEVSession& InSession = Sessions().SessionByName(Source.SessionName());
  std::string Name = "TempDatabase";
  for (int32_t Number = 1; InSession.FindDatabase(Name); ++Number) Name = "TempDatabase" + std::to_string(Number);
  return Name;
}

bool TVEVDatabase::RepairByCopy(const std::string& TargetFileName, std::string& Message, bool Repair) {
  return TVEVDatabaseRepair(*this, Repair).Run(TargetFileName, Message);
}

}  // namespace vev
