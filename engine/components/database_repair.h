// Repair by copy: every table of a database, read through its record pages, copied with its records into a new file.
//
// The database component's RepairByCopy runs it; `vev repair` runs it too and
// reports per table what it kept. The source component is connected
// exclusively and silently for the copy and disconnected afterwards; the
// target file is made new and left closed. With Repair, each table is opened
// in repair mode (its record page index rebuilt from the pages that are
// still the table's) and a table that cannot be copied is left out, with its
// error in the message; without Repair the first error ends the copy.
//
// Putting the target in place of the old file is the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vev {

class TVEVDatabase;

// EVEVException 20303 when the file system that holds TargetFileName has
// fewer than NeededBytes free for it.
void CheckFreeSpace(const std::string& TargetFileName, int64_t NeededBytes);

class TVEVDatabaseRepair {
 public:
  // What became of one table.
  struct TTableResult {
    std::string Name;
    // Records in the copy (those on pages that could be read).
    int64_t RecordsKept = 0;
    // Why the table is not (completely) in the copy; empty when it is.
    std::string Error;
  };

  TVEVDatabaseRepair(TVEVDatabase& Source, bool Repair) : Source(Source), Repair(Repair) {}

  // Copies into the new file TargetFileName. True when every table was
  // copied, or with Repair when the copy ran to its end; Message holds one
  // line per table left out. A stop asked for through the progress event or
  // the wait window answers false.
  bool Run(const std::string& TargetFileName, std::string& Message);
  const std::vector<TTableResult>& Tables() const { return Results; }
  bool Stopped() const { return StopAsked; }

 private:
  // Copies the table Name with its definitions and records into Target.
  // This is the one place that knows how a table is copied.
  void CopyTable(TVEVDatabase& Target, const std::string& Name, TTableResult& Result);
  void CopyTables(TVEVDatabase& Target, std::string& Message);
  // Tells the progress event and the wait window; false when either asks to stop.
  bool Progress(int32_t PercentDone);
  std::string UniqueTargetName() const;
  // The password of the connected source file: empty for a plain file.
  std::string FilePassword() const;

  TVEVDatabase& Source;
  const bool Repair;
  bool WaitShown = false;
  bool StopAsked = false;
  std::vector<TTableResult> Results;
};

}  // namespace vev
