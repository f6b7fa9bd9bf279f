// The alias store of the legacy tables and the session operations over it.
#include "app/legacy/legacy_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/legacy/dbase_memo.h"
#include "app/legacy/legacy_errors.h"
#include "engine/base/vev_exception.h"

namespace vev {
namespace fs = std::filesystem;

namespace {

// An alias read from the store gets this type until a TYPE line sets it. AddStandardAlias also
// gives it to each new alias.
constexpr const char* StandardType = "STANDARD";
// Written as the first line of each saved store; Load skips it like any line that starts with '#'.
constexpr const char* StoreHeading = "# Aliases of the old edition's dBase tables, kept by Reruvovi.\n";

// Only ASCII letters change, regardless of locale, so other bytes of UTF-8 names compare as they
// are.
char AsciiUpper(char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C; }

// A trailing '\r' is also dropped, so stores with CRLF line ends parse the same.
std::string_view TrimBlanks(std::string_view Text) {
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
  while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t' || Text.back() == '\r')) Text.remove_suffix(1);
  return Text;
}

// Splits "NAME=VALUE"; nothing when there is no '=' or no name.
std::optional<std::pair<std::string, std::string>> SplitParam(std::string_view Line) {
  // The split is at the first '=', so a value may hold more: "PATH = c:\a=b" gives PATH and
  // "c:\a=b".
  size_t Equals = Line.find('=');
  if (Equals == std::string_view::npos) return std::nullopt;
  std::string_view Name = TrimBlanks(Line.substr(0, Equals));
  if (Name.empty()) return std::nullopt;
  return std::make_pair(std::string(Name), std::string(TrimBlanks(Line.substr(Equals + 1))));
}

[[noreturn]] void ThrowUnreadable(const fs::path& Store, int32_t Line, std::string_view Problem) {
  throw EVEVException(legacy_error::AliasStoreUnreadable, "Alias store '%s', line %d: %s",
                      {Store.string(), Line, Problem});
}

[[noreturn]] void ThrowUnwritable(const fs::path& Store, std::string_view Reason) {
  throw EVEVException(legacy_error::AliasStoreUnwritable, "Cannot save the alias store '%s': %s",
                      {Store.string(), Reason});
}

// Aliases with Persistent false are left out. TYPE is written first, then the parameters in stored
// order.
std::string StoreText(const std::vector<TLegacyAlias>& Aliases) {
  std::string Text = StoreHeading;
  for (const TLegacyAlias& A : Aliases) {
    if (!A.Persistent) continue;
    Text += "[" + A.Name + "]\nTYPE=" + A.Type + "\n";
    for (const auto& [Name, Value] : A.Params) Text += Name + "=" + Value + "\n";
  }
  return Text;
}

// Writes Text to a new file beside Store and renames it over Store, so that a
// failure leaves the old store whole.
void ReplaceFile(const fs::path& Store, const std::string& Text) {
  std::error_code Error;
  if (Store.has_parent_path()) {
    fs::create_directories(Store.parent_path(), Error);
    if (Error) ThrowUnwritable(Store, Error.message());
  }
  fs::path Temporary = Store;
  Temporary += ".new";
  // O_TRUNC discards a .new file left by an earlier failed save.
  int Fd = ::open(Temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Fd < 0) ThrowUnwritable(Store, std::strerror(errno));
  size_t Done = 0;
  int Failure = 0;
  // write may store fewer bytes than asked or be interrupted. The loop continues from Done and
  // retries after EINTR.
  while (Done < Text.size() && Failure == 0) {
    ssize_t Written = ::write(Fd, Text.data() + Done, Text.size() - Done);
    if (Written < 0 && errno != EINTR) Failure = errno;
    if (Written > 0) Done += static_cast<size_t>(Written);
  }
  // fsync runs before rename so the data is on disk before the store's name points at it. Only the
  // first error is kept.
  if (Failure == 0 && ::fsync(Fd) != 0) Failure = errno;
  if (::close(Fd) != 0 && Failure == 0) Failure = errno;
  if (Failure == 0 && ::rename(Temporary.c_str(), Store.c_str()) != 0) Failure = errno;
  // On any failure the temporary file is removed, and the old store is left as it was.
  if (Failure != 0) {
    ::unlink(Temporary.c_str());
    ThrowUnwritable(Store, std::strerror(Failure));
  }
}

}  // namespace

bool SameLegacyName(std::string_view A, std::string_view B) {
  // Lengths are compared first, then each character after AsciiUpper, so "Path" equals "PATH".
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) { return AsciiUpper(X) == AsciiUpper(Y); });
}

std::string TLegacyAlias::Param(std::string_view ParamName) const {
  // The first parameter with a matching name wins.
  for (const auto& [Name, Value] : Params)
    if (SameLegacyName(Name, ParamName)) return Value;
  return {};
}

TLegacySession::TLegacySession(fs::path StoreFile, TWindowsPathResolver Resolver)
    : Store(std::move(StoreFile)), Resolver(std::move(Resolver)) {}

fs::path TLegacySession::DefaultStoreFile() {
  // An unset or empty XDG_CONFIG_HOME falls back to $HOME/.config. When HOME is also unset or
  // empty, it falls back to ./.config.
  const char* Config = std::getenv("XDG_CONFIG_HOME");
  fs::path Base;
  if (Config && *Config) {
    Base = Config;
  } else {
    const char* Home = std::getenv("HOME");
    Base = fs::path((Home && *Home) ? Home : ".") / ".config";
  }
  return Base / "reruvovi" / "legacy-aliases.conf";
}

void TLegacySession::Open() {
  if (IsActive) return;
  // IsActive is set only after Load succeeds. A store that fails to parse leaves the session
  // closed, and the next operation tries again.
  Load();
  IsActive = true;
}

void TLegacySession::Close() {
  Aliases.clear();
  IsActive = false;
}

void TLegacySession::Load() {
  // The list is cleared first so that a partial or earlier load does not linger. A missing store
  // simply means no aliases.
  Aliases.clear();
  std::error_code Error;
  if (!fs::exists(Store, Error)) return;  // no aliases saved yet
  std::vector<uint8_t> Bytes;
  try {
    Bytes = ReadWholeFile(Store);
  } catch (const EVEVException& E) {
    throw EVEVException(legacy_error::AliasStoreUnreadable, "Cannot read the alias store: %s", {E.GetMessage()});
  }
  std::istringstream Text(std::string(Bytes.begin(), Bytes.end()));
  std::string Line;
  // Number counts every line from 1, including blank and comment lines, so messages match the file
  // as an editor shows it.
  for (int32_t Number = 1; std::getline(Text, Line); ++Number) {
    std::string_view Content = TrimBlanks(Line);
    if (Content.empty() || Content[0] == '#') continue;
    if (Content.front() == '[') {
      // A heading needs at least one character between the brackets. The name inside is trimmed,
      // and it must not repeat an earlier name in any letter case.
      if (Content.back() != ']' || Content.size() < 3) ThrowUnreadable(Store, Number, "invalid alias heading");
      std::string Name(TrimBlanks(Content.substr(1, Content.size() - 2)));
      if (Find(Name)) ThrowUnreadable(Store, Number, "alias '" + Name + "' appears twice");
      Aliases.push_back({Name, StandardType, {}, true});
      continue;
    }
    auto Param = SplitParam(Content);
    if (!Param) ThrowUnreadable(Store, Number, "expected NAME=VALUE");
    // Any NAME=VALUE before the first heading is refused.
    if (Aliases.empty()) ThrowUnreadable(Store, Number, "parameter outside an alias");
    // TYPE, in any case, sets the alias's type and is not kept in Params, so StoreText writes it
    // only once.
    if (SameLegacyName(Param->first, "TYPE")) Aliases.back().Type = Param->second;
    else Aliases.back().Params.push_back(std::move(*Param));
  }
}

TLegacyAlias* TLegacySession::Find(std::string_view Name) {
  auto It = std::find_if(Aliases.begin(), Aliases.end(), [&](const auto& A) { return SameLegacyName(A.Name, Name); });
  return It == Aliases.end() ? nullptr : &*It;
}

TLegacyAlias& TLegacySession::FindExisting(std::string_view Name) {
  // Every lookup first activates the session, loading the store if needed.
  Open();
  TLegacyAlias* Alias = Find(Name);
  if (!Alias) throw EVEVException(legacy_error::AliasUnknown, "Unknown alias '%s'", {Name});
  return *Alias;
}

bool TLegacySession::IsAlias(std::string_view Name) {
  Open();
  return Find(Name) != nullptr;
}

void TLegacySession::AddStandardAlias(std::string_view Name, std::string_view Path, std::string_view DefaultDriver) {
  Open();
  // These characters would break the store's heading or line syntax when saved.
  if (TrimBlanks(Name).empty() || Name.find_first_of("[]=\n\r") != std::string_view::npos)
    throw EVEVException(legacy_error::BadAliasText, "Invalid alias name '%s'", {Name});
  if (Find(Name)) throw EVEVException(legacy_error::AliasExists, "Alias '%s' already exists", {Name});
  // Persistent follows the mode at the time of adding. A later SetConfigMode does not move an
  // existing alias into or out of the saved store.
  Aliases.push_back({std::string(Name),
                     StandardType,
                     {{"PATH", std::string(Path)}, {"DEFAULT DRIVER", std::string(DefaultDriver)}},
                     Mode == TConfigMode::cmPersistent});
}

void TLegacySession::ModifyAlias(std::string_view Name, const std::vector<std::string>& Lines) {
  TLegacyAlias& Alias = FindExisting(Name);
  for (const std::string& Line : Lines) {
    // Lines are applied in order, so the lines before a refused one keep their effect.
    if (Line.find_first_of("\n\r") != std::string::npos)
      throw EVEVException(legacy_error::BadAliasText, "Invalid parameter line for alias '%s'", {Name});
    auto Param = SplitParam(Line);
    // A line without '=' or a name is skipped. Every parameter with that name takes the value, and
    // a name the alias lacks adds nothing.
    if (!Param) continue;
    for (auto& [ParamName, Value] : Alias.Params)
      if (SameLegacyName(ParamName, Param->first)) Value = Param->second;
  }
}

void TLegacySession::SaveConfigFile() {
  // On a closed session this loads the store first, so saving writes back what was loaded.
  Open();
  ReplaceFile(Store, StoreText(Aliases));
}

TLegacyAlias TLegacySession::GetAlias(std::string_view Name) { return FindExisting(Name); }

fs::path TLegacySession::AliasFolder(std::string_view Name) {
  const TLegacyAlias& Alias = FindExisting(Name);
  std::string Path = Alias.Param("PATH");
  // An empty PATH value is treated the same as a missing one.
  if (Path.empty()) throw EVEVException(legacy_error::AliasWithoutPath, "Alias '%s' has no PATH", {Name});
  return Resolver.Resolve(Path);
}

}  // namespace vev
