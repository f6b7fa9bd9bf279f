// vev create: makes a new, empty database file.
#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>

#include "engine/base/db_encryption.h"
#include "engine/disk/database_system_files.h"
#include "engine/disk/disk_page_manager.h"
#include "tools/vev/command.h"
#include "tools/vev/command_line.h"

namespace vevtool {
namespace {

constexpr int64_t MinPageSize = 1024;
constexpr int64_t MaxPageSize = 32768;
constexpr int64_t MaxExtentSize = 65535;
constexpr int64_t MaxConnectionsLimit = 100000;

bool IsPowerOfTwo(int64_t Value) { return Value > 0 && (Value & (Value - 1)) == 0; }

struct TCreateOptions {
  std::string FileName;
  uint16_t PageSize = 4096;
  uint16_t ExtentSize = 8;
  int32_t MaxConnections = vev::DefaultMaxConnections;
  vev::TVEVPassword Password;
};

// Fills Options from the command line; an empty result, else the usage error.
std::string ReadOptions(const TVevArgs& Args, TCreateOptions& Options) {
  if (Args.Positional.size() != 1) return "create needs exactly one FILE";
  Options.FileName = Args.Positional[0];
  if (Args.Has("--page-size")) {
    auto Size = ParseInteger(Args.Value("--page-size"), MinPageSize, MaxPageSize);
    if (!Size || !IsPowerOfTwo(*Size)) return "--page-size must be a power of two from 1024 to 32768";
    Options.PageSize = static_cast<uint16_t>(*Size);
  }
  if (Args.Has("--extent-size")) {
    auto Size = ParseInteger(Args.Value("--extent-size"), 1, MaxExtentSize);
    if (!Size) return "--extent-size must be a number from 1 to 65535";
    Options.ExtentSize = static_cast<uint16_t>(*Size);
  }
  if (Args.Has("--max-connections")) {
    auto Count = ParseInteger(Args.Value("--max-connections"), 1, MaxConnectionsLimit);
    if (!Count) return "--max-connections must be a number from 1 to 100000";
    Options.MaxConnections = static_cast<int32_t>(*Count);
  }
  if (Args.Has("--password")) {
    Options.Password.Password = Args.Value("--password");
    if (Options.Password.Password.empty()) return "--password must not be empty";
  }
  if (Args.Has("--cipher")) {
    if (!Args.Has("--password")) return "--cipher needs --password";
    std::string Cipher = Args.Value("--cipher");
    auto Id = ParseInteger(Cipher, 0, vev::CryptoAlgorithmCount - 1);
    auto Named = vev::CryptoAlgorithmFromName(Cipher);
    if (!Id && !Named) return "unknown cipher '" + Cipher + "' (use 0 to 7 or a name such as Rijndael_128)";
    Options.Password.CryptoAlgorithm = static_cast<uint8_t>(Id ? *Id : *Named);
  }
  return "";
}

void CreateDatabase(const TCreateOptions& Options) {
  vev::TVEVDiskPageManager Manager;
  Manager.CreateDatabaseFile(Options.FileName, Options.Password, Options.ExtentSize, Options.PageSize);
  vev::TVEVDatabaseSystemFiles SystemFiles(Manager);
  SystemFiles.CreateSystemFiles(Options.MaxConnections);
  Manager.DatabaseFile().FlushFileBuffers();
  Manager.CloseDatabaseFile();
}

int RunCreate(const std::vector<std::string>& Arguments) {
  std::string Error;
  auto Args = ParseArgs(Arguments, {"--page-size", "--extent-size", "--max-connections", "--password", "--cipher"},
                        {}, Error);
  if (!Args) return UsageError(Error);
  TCreateOptions Options;
  Error = ReadOptions(*Args, Options);
  if (!Error.empty()) return UsageError(Error);
  struct stat Info {};
  // Creating replaces a file; a database tool must not do that by surprise.
  if (::stat(Options.FileName.c_str(), &Info) == 0)
    throw std::runtime_error(Options.FileName + ": the file exists already");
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

TVevCommandRegistrar Registrar({"create",
                                "create FILE [--page-size N] [--extent-size N] [--max-connections N] "
                                "[--password TEXT] [--cipher ID|NAME]",
                                "create a new, empty database file", RunCreate});

}  // namespace
}  // namespace vevtool
