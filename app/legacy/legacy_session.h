// The legacy engine's default session: the aliases of the dBase tables, kept in a small text file.
//
// An alias names a folder of dBase tables ("reruvovi" -> PATH "c:\quil+").
// The store is a text file, UTF-8, one section per alias:
//   # comment
//   [reruvovi]
//   TYPE=STANDARD
//   PATH=c:\quil+
//   DEFAULT DRIVER=DBASE
// Alias and parameter names compare without regard to case.
//
// The session is active or closed. Every operation activates a closed session,
// which loads the store; closing drops what was not saved. In persistent
// configuration mode new aliases are saved by SaveConfigFile; in session mode
// they live only until the session closes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/legacy/windows_path.h"

namespace vev {

enum class TConfigMode { cmSession, cmPersistent };

struct TLegacyAlias {
  std::string Name;
  std::string Type;  // "STANDARD"
  std::vector<std::pair<std::string, std::string>> Params;  // in stored order
  bool Persistent = true;

  // The value of a parameter, empty when the alias lacks it.
  std::string Param(std::string_view ParamName) const;
};

class TLegacySession {
 public:
  // StoreFile holds the aliases; Resolver maps their Windows paths to host folders.
  TLegacySession(std::filesystem::path StoreFile, TWindowsPathResolver Resolver);

  // $XDG_CONFIG_HOME/reruvovi/legacy-aliases.conf, with ~/.config when
  // XDG_CONFIG_HOME is unset or empty.
  static std::filesystem::path DefaultStoreFile();

  TConfigMode ConfigMode() const { return Mode; }
  void SetConfigMode(TConfigMode Value) { Mode = Value; }

  bool Active() const { return IsActive; }
  // Loads the store. Opening an active session does nothing. Throws
  // EVEVException 40022 when the store exists but cannot be read or parsed.
  void Open();
  // Drops the loaded aliases, saved or not. Closing a closed session does nothing.
  void Close();

  bool IsAlias(std::string_view Name);
  // Adds an alias of type STANDARD with the parameters PATH and DEFAULT
  // DRIVER. Throws EVEVException 40021 when the name exists, 40025 for an
  // empty name or one with brackets, '=' or a line break.
  void AddStandardAlias(std::string_view Name, std::string_view Path, std::string_view DefaultDriver);
  // Lines of the form NAME=VALUE: each parameter the alias already has takes
  // the new value; the others are ignored. Throws 40020 for an unknown alias,
  // 40025 for a line that holds a line break.
  void ModifyAlias(std::string_view Name, const std::vector<std::string>& Lines);
  // Writes the persistent aliases to the store, replacing it as a whole.
  // Throws EVEVException 40023 naming the file and the reason when it cannot
  // be written; the previous store is then kept as it was.
  void SaveConfigFile();

  // A copy of the alias. Throws 40020 for an unknown alias.
  TLegacyAlias GetAlias(std::string_view Name);
  // The host folder of the alias's PATH. Throws 40020 for an unknown alias,
  // 40024 for one without a PATH.
  std::filesystem::path AliasFolder(std::string_view Name);

  const TWindowsPathResolver& PathResolver() const { return Resolver; }
  const std::filesystem::path& StoreFile() const { return Store; }

 private:
  TLegacyAlias* Find(std::string_view Name);
  TLegacyAlias& FindExisting(std::string_view Name);
  void Load();

  std::filesystem::path Store;
  TWindowsPathResolver Resolver;
  TConfigMode Mode = TConfigMode::cmPersistent;
  bool IsActive = false;
  std::vector<TLegacyAlias> Aliases;
};

// Names compare as the legacy engine compares them: ASCII letters without regard to case.
bool SameLegacyName(std::string_view A, std::string_view B);

}  // namespace vev
