// Writing the demo drive C: into a hidden folder, moving it into place, and telling the user what to run.
#include "app/make_demo.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "app/administration.h"
#include "app/demo_side_files.h"
#include "app/demo_tables.h"
#include "app/destination_database.h"
#include "app/legacy/windows_path.h"
#include "engine/base/vev_exception.h"

namespace vev {
namespace {

namespace fs = std::filesystem;

// The first component of a Windows folder on drive C: ("c:\quil+01" gives "quil+01").
std::string TopFolderName(std::string_view WindowsFolder) {
  // The drive letter and leading backslashes are stripped first, so "c:\quil+01" and "\quil+01"
  // both give "quil+01".
  if (WindowsFolder.size() >= 2 && WindowsFolder[1] == ':') WindowsFolder.remove_prefix(2);
  while (!WindowsFolder.empty() && WindowsFolder.front() == '\\') WindowsFolder.remove_prefix(1);
  // When no further backslash follows, find gives npos and substr keeps the rest; "c:\quil+01\sub"
  // gives "quil+01".
  return std::string(WindowsFolder.substr(0, WindowsFolder.find('\\')));
}

// The top folder names of one association's old and new folder, as TopFolderName derives them.
struct TDemoFolders {
  std::string Old;  // "quil+"
  std::string New;  // "reruvovi"
};

TDemoFolders FoldersOf(const TDemoAssociation& Association) {
  const TAdministration& Administration = AdministrationByIndex(Association.Administration);
  return {TopFolderName(Administration.SourceFolder), TopFolderName(Administration.DestFolder)};
}

// Two names per association, old before new, in the order DemoAssociations gives them. Both the
// pre-check and MoveIntoPlace use this list, so they test and move the same folders.
std::vector<std::string> TopFolderNames() {
  std::vector<std::string> Names;
  for (const TDemoAssociation& Association : DemoAssociations()) {
    const TDemoFolders Folders = FoldersOf(Association);
    Names.push_back(Folders.Old);
    Names.push_back(Folders.New);
  }
  return Names;
}

// The first of the demo's folders that Folder already holds, as it is spelled there.
std::optional<std::string> ExistingDemoFolder(const fs::path& Folder) {
  // The name is answered as found on disk, so the message shows the existing folder's own
  // spelling.
  for (const std::string& Name : TopFolderNames())
    if (const std::optional<fs::path> Found = FindEntryIgnoringCase(Folder, Name)) return Found->filename().string();
  return std::nullopt;
}

// A word the shell takes as it is, quoted when it needs to be.
std::string ShellWord(const std::string& Word) {
  // An empty word is not plain and comes out as ''.
  const bool Plain = !Word.empty() && std::all_of(Word.begin(), Word.end(), [](char C) {
    return std::isalnum(static_cast<unsigned char>(C)) || std::strchr("/._-+=:,@%", C) != nullptr;
  });
  if (Plain) return Word;
  std::string Quoted = "'";
  // Each single quote becomes '\'' (close the quote, an escaped quote, reopen the quote), so
  // "it's" gives 'it'\''s'.
  for (const char C : Word) Quoted += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Quoted + "'";
}

// A fresh hidden folder inside Folder; removed with what it holds when it goes.
class TStagingFolder {
 public:
  // The hidden folder is made inside Folder, so the later renames stay within Folder's file
  // system; mkdtemp replaces the XXXXXX in Template in place.
  explicit TStagingFolder(const fs::path& Folder) {
    std::string Template = (Folder / ".overzetten-demo-XXXXXX").string();
    if (mkdtemp(Template.data()) == nullptr)
      throw EVEVException(demo_error::FileWrite, "Cannot create a folder in '%s': %s",
                          {Folder.string(), std::string(std::strerror(errno))});
    Path = Template;
  }
  // After a successful move only the emptied staging folder is left to remove; after a failure
  // everything written goes. Errors are ignored so that the destructor never throws.
  ~TStagingFolder() {
    std::error_code Ignored;
    fs::remove_all(Path, Ignored);
  }
  // Copying is deleted so that no two objects remove the same folder.
  TStagingFolder(const TStagingFolder&) = delete;
  TStagingFolder& operator=(const TStagingFolder&) = delete;
  const fs::path& operator()() const { return Path; }

 private:
  fs::path Path;
};

// What PrintWritten reports for one administration.
struct TWrittenAdministration {
  const TDemoAssociation* Association;
  TDemoFolders Folders;
  TDemoTableCounts Counts;
  std::vector<std::string> SideFiles;
};

// The resolver is rooted at Staging, so the administration's Windows folders resolve inside the
// hidden folder rather than into the demo drive.
TWrittenAdministration WriteAdministration(const fs::path& Staging, const TDemoAssociation& Association) {
  const TAdministration& Administration = AdministrationByIndex(Association.Administration);
  const TWindowsPathResolver Resolver(Staging);
  const fs::path OldFolder = Resolver.Resolve(Administration.SourceFolder);
  fs::create_directories(OldFolder);
  // Counts and SideFiles start empty and are filled by the two writes below.
  TWrittenAdministration Written{&Association, FoldersOf(Association), {}, {}};
  Written.Counts = WriteDemoTables(OldFolder, Association);
  Written.SideFiles = WriteDemoSideFiles(OldFolder, Association, Administration.SourceFolder);
  CreateDestinationDatabase(Resolver.Resolve(DestinationDatabaseFileName(Administration.DestFolder)));
  return Written;
}

// Moves the written folders from Staging into Folder; on a failure the ones
// already moved are taken out again, so that Folder stays as it was.
void MoveIntoPlace(const fs::path& Staging, const fs::path& Folder) {
  // The folders moved so far, so that a failure can take them back out.
  std::vector<fs::path> Moved;
  try {
    for (const std::string& Name : TopFolderNames()) {
      // Made by someone else meanwhile: leave theirs alone.
      if (FindEntryIgnoringCase(Folder, Name))
        throw EVEVException(demo_error::FileWrite, "'%s' appeared in '%s' while the demo was written",
                            {Name, Folder.string()});
      fs::rename(Staging / Name, Folder / Name);
      Moved.push_back(Folder / Name);
    }
  } catch (...) {
    for (const fs::path& Path : Moved) {
      std::error_code Ignored;
      // Moving them back into Staging lets the staging folder's destructor delete them. A failed
      // move-back is ignored so that the original error is the one rethrown.
      fs::rename(Path, Staging / Path.filename(), Ignored);
    }
    throw;
  }
}

std::string Padded(const std::string& Text, size_t Width) {
  // A text at or over Width still gets one space. "quil+/" (6 characters) gets 20 spaces to reach
  // 26.
  return Text.size() >= Width ? Text + " " : Text + std::string(Width - Text.size(), ' ');
}

std::string Listed(const std::vector<std::string>& Names) {
  std::string Text;
  // Joined with ", "; an empty list gives an empty text.
  for (const std::string& Name : Names) Text += (Text.empty() ? "" : ", ") + Name;
  return Text;
}

void PrintWritten(std::ostream& Out, const fs::path& Folder, const std::vector<TWrittenAdministration>& Written,
                  const std::string& ProgramName) {
  // Wide enough for "reruvovi01/reruvovi.vev", which is 23 characters.
  constexpr size_t Width = 26;
  Out << "Demo drive C: written in " << Folder.string() << "\n";
  for (const TWrittenAdministration& W : Written) {
    const TAdministration& Administration = AdministrationByIndex(W.Association->Administration);
    Out << "  " << Padded(W.Folders.Old + "/", Width) << Administration.RadioItem << ", " << W.Association->Name
        << ": old dBase tables with " << W.Counts.Members << " members (and " << W.Counts.DeletedMembers
        << " deleted), " << W.Counts.Accounts << " accounts, " << W.Counts.JournalRows << " journal rows, "
        << W.Counts.Mails << " mails; " << Listed(W.SideFiles) << "\n";
  }
  // All old folders are listed before any new one.
  for (const TWrittenAdministration& W : Written)
    Out << "  " << Padded(W.Folders.New + "/reruvovi.vev", Width)
        << "new database file with the eight destination tables, no records\n";
  // Quoted so that the printed commands can be pasted into a shell even when the path holds
  // spaces.
  const std::string DriveC = ShellWord(Folder.string());
  const std::string Program = ShellWord(ProgramName);
  Out << "Next, transfer the standard administration in the window:\n"
      << "  " << Program << " --drive-c " << DriveC << "\n"
      << "or without a window (0 is the standard administration, 1 is Quil+01):\n"
      << "  " << Program << " --batch 0 --drive-c " << DriveC << "\n";
}

}  // namespace

int MakeDemoDriveC(const fs::path& Folder, const std::string& ProgramName, std::ostream& Out, std::ostream& Err) {
  try {
    std::error_code Error;
    // When exists fails it answers false, and the later create_directories reports the problem
    // through the catch.
    if (fs::exists(Folder, Error) && !fs::is_directory(Folder, Error)) {
      Err << "overzetten: " << Folder.string() << " is not a folder\n";
      return ExitDemoNotMade;
    }
    // Checked before anything is created, so a refusal leaves Folder exactly as it was.
    if (const std::optional<std::string> Existing = ExistingDemoFolder(Folder)) {
      Err << "overzetten: " << Folder.string() << " already holds \"" << *Existing
          << "\"; nothing was written, so that no administration is overwritten. Choose another folder.\n";
      return ExitDemoNotMade;
    }
    fs::create_directories(Folder);
    // Declared inside the try, so its destructor removes the staging folder before the catch
    // prints the error.
    const TStagingFolder Staging(Folder);
    std::vector<TWrittenAdministration> Written;
    // Every administration is written into staging before anything moves, so a failed write never
    // reaches Folder.
    for (const TDemoAssociation& Association : DemoAssociations())
      Written.push_back(WriteAdministration(Staging(), Association));
    MoveIntoPlace(Staging(), Folder);
    PrintWritten(Out, Folder, Written, ProgramName);
    return ExitDemoMade;
  } catch (const std::exception& Failure) {
    Err << "overzetten: the demo was not written: " << Failure.what() << "\n";
    return ExitDemoNotMade;
  }
}

}  // namespace vev
