// vev create: makes a new, empty database file.
#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

#include "engine/base/db_encryption.h"
#include "engine/disk/database_system_files.h"
#include "engine/disk/disk_page_manager.h"
#include "tools/vev/command.h"
#include "tools/vev/command_line.h"

namespace vevtool {
namespace {

// These limits feed the validators below; the 32768 maximum still fits the uint16_t page size
// field.
constexpr int64_t MinPageSize = 1024;
constexpr int64_t MaxPageSize = 32768;
constexpr int64_t MaxExtentSize = 65535;
constexpr int64_t MaxConnectionsLimit = 100000;

// A power of two has one bit set, and clearing its lowest bit leaves zero: 4096 & 4095 is 0, while
// 4097 & 4096 is not. Zero and negative values are excluded first.
bool IsPowerOfTwo(int64_t Value) { return Value > 0 && (Value & (Value - 1)) == 0; }

struct TCreateOptions {
  std::string FileName;
  uint16_t PageSize = 4096;
  uint16_t ExtentSize = 8;
  int32_t MaxConnections = vev::DefaultMaxConnections;
  vev::TVEVPassword Password;
  std::string Cipher;  // empty: the default cipher
};

// The cipher id of "0" to "7" or of a cipher name.
std::optional<uint8_t> CipherId(const std::string& Text) {
  // Numeric text is tried first, so "3" means id 3; anything else is looked up as a cipher name.
  if (auto Id = ParseInteger(Text, 0, vev::CryptoAlgorithmCount - 1)) return static_cast<uint8_t>(*Id);
  if (auto Named = vev::CryptoAlgorithmFromName(Text)) return static_cast<uint8_t>(*Named);
  return std::nullopt;
}

// The file and its page layout must exist before the system files are created in it. The buffers
// are flushed before the file is closed.
void CreateDatabase(const TCreateOptions& Options) {
  vev::TVEVDiskPageManager Manager;
  Manager.CreateDatabaseFile(Options.FileName, Options.Password, Options.ExtentSize, Options.PageSize);
  vev::TVEVDatabaseSystemFiles SystemFiles(Manager);
  SystemFiles.CreateSystemFiles(Options.MaxConnections);
  Manager.DatabaseFile().FlushFileBuffers();
  Manager.CloseDatabaseFile();
}

int RunCreate(TCreateOptions Options) {
  // The --cipher validator only lets through text that CipherId resolves, so the lookup here
  // yields an id.
  if (!Options.Cipher.empty()) Options.Password.CryptoAlgorithm = *CipherId(Options.Cipher);
  struct stat Info {};
  // Creating replaces a file; a database tool must not do that by surprise.
  if (::stat(Options.FileName.c_str(), &Info) == 0)
    throw std::runtime_error(Options.FileName + ": the file exists already");
  // The existence check above guarantees that any file removed here was made by this run. The
  // exception is rethrown, so the error is still reported.
  try {
    CreateDatabase(Options);
  } catch (...) {
    std::remove(Options.FileName.c_str());
    throw;
  }
  std::string Encryption =
      Options.Password.IsEncrypted()
          ? "encrypted with " + std::string(vev::CryptoAlgorithmName(Options.Password.CryptoAlgorithm))
          : "not encrypted";
  std::printf("Created %s: page size %u, extent size %u, %d connections, %s\n", Options.FileName.c_str(),
              Options.PageSize, Options.ExtentSize, Options.MaxConnections, Encryption.c_str());
  return ExitOk;
}

// A number from Min to Max that also satisfies Extra, else Message.
CLI::Validator NumberCheck(int64_t Min, int64_t Max, std::string Message, bool (*Extra)(int64_t) = nullptr) {
  // CLI11 treats an empty returned string as success. The value must first parse within Min to
  // Max, and only then is Extra applied.
  return CLI::Validator(
      [=](std::string& Text) -> std::string {
        auto Value = ParseInteger(Text, Min, Max);
        return Value && (!Extra || Extra(*Value)) ? "" : Message;
      },
      "");
}

TVevRun SetupCreate(CLI::App& Command) {
  auto Options = std::make_shared<TCreateOptions>();
  Command.add_option("FILE", Options->FileName, "the new database file")->required();
  Command.add_option("--page-size", Options->PageSize, "bytes per page (default 4096)")
      ->type_name("N")
      ->check(NumberCheck(MinPageSize, MaxPageSize, "must be a power of two from 1024 to 32768",
                          IsPowerOfTwo));
  Command.add_option("--extent-size", Options->ExtentSize, "pages per extent (default 8)")
      ->type_name("N")
      ->check(NumberCheck(1, MaxExtentSize, "must be a number from 1 to 65535"));
  Command.add_option("--max-connections", Options->MaxConnections, "connection slots (default 500)")
      ->type_name("N")
      ->check(NumberCheck(1, MaxConnectionsLimit, "must be a number from 1 to 100000"));
  // An empty password is refused, so a given password always leads to encryption.
  CLI::Option* Password =
      Command.add_option("--password", Options->Password.Password, "encrypt every page with this password")
          ->check(CLI::Validator(
              [](std::string& Text) { return Text.empty() ? std::string("must not be empty") : ""; }, ""));
  // A cipher is only meaningful with a password, so CLI11 rejects --cipher without --password.
  Command.add_option("--cipher", Options->Cipher, "the cipher for the password: 0 to 7 or a name")
      ->needs(Password)
      ->check(CLI::Validator(
          [](std::string& Text) {
            return CipherId(Text) ? std::string()
                                  : "unknown cipher '" + Text + "' (use 0 to 7 or a name such as Rijndael_128)";
          },
          ""))
      ->type_name("ID|NAME");
  // RunCreate takes the options by value, so filling in the cipher id does not change the shared
  // options.
  return [Options] { return RunCreate(*Options); };
}

TVevCommandRegistrar Registrar({"create", "create a new, empty database file", SetupCreate});

}  // namespace
}  // namespace vevtool
