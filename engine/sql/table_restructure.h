// TVEVTableRestructure: replaces a table by one of new definitions, carrying its records over field by field.
//
// The new table is made and filled under a free name first; only then does
// the old table step aside under another free name, the new one take its
// name, and the old one go. Whatever fails before the new table has the
// name leaves the old table as it was, under its own name.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vev {

class TVEVLocalCursor;
class TVEVDDLTableDefs;

class TVEVTableRestructure {
 public:
  // A closed engine cursor on a table of the database the table lives in.
  using TCursorMaker = std::function<std::unique_ptr<TVEVLocalCursor>(const std::string& TableName)>;
  // Whether a table of the name exists there.
  using TTableCheck = std::function<bool(const std::string& TableName)>;

  TVEVTableRestructure(TCursorMaker MakeCursor, TTableCheck Exists)
      : MakeCursor(std::move(MakeCursor)), Exists(std::move(Exists)) {}

  // Returns the number of records carried over.
  int64_t Run(const std::string& TableName, const TVEVDDLTableDefs& Defs);

 private:
  // Base, or Base followed by a number, that no table has.
  std::string FreeName(const std::string& Base) const;
  int64_t CopyRecords(const std::string& From, const std::string& To);
  void Rename(const std::string& From, const std::string& To);
  // Removes a table the restructure made; a failure there must not hide the
  // error that is being reported.
  void DropQuietly(const std::string& TableName) noexcept;

  TCursorMaker MakeCursor;
  TTableCheck Exists;
};

}  // namespace vev
