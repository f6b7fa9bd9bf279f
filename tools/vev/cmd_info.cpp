// vev info: prints what a database file holds, as text or as one JSON object.
#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/base/db_encryption.h"
#include "engine/disk/database_checker.h"
#include "engine/disk/disk_page_manager.h"
#include "tools/vev/command.h"
#include "tools/vev/command_line.h"
#include "tools/vev/json_text.h"

namespace vevtool {
namespace {

// The shortest text that reads back as the same double.
std::string NumberText(double Value) {
  // std::to_chars with neither format nor precision writes the shortest form that reads back
  // exactly (0.1 gives "0.1", 2.0 gives "2"); 32 bytes is more than the longest such form of a
  // double. It writes no terminating null, so the string ends at Result.ptr.
  char Buffer[32];
  auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
  return std::string(Buffer, Result.ptr);
}

// References only: RunInfo builds it from its own page manager and report, and it must not outlive
// them.
struct TInfo {
  const vev::TVEVDiskPageManager& Manager;
  const vev::TVEVDatabaseReport& Report;
};

// The id is always printed as a number. The algorithm name is added in parentheses only when the
// header marks the file encrypted and the name is non-empty, so an unencrypted file shows just the
// id, e.g. "0".
std::string CipherText(const TInfo& Info) {
  uint8_t Id = Info.Manager.EncryptionHeader.CipherId;
  std::string Name(vev::CryptoAlgorithmName(Id));
  return std::to_string(Id) + (Info.Manager.Header.IsEncrypted() && !Name.empty() ? " (" + Name + ")" : "");
}

// Each line's label is padded to 16 columns. Page types with a zero count are left out here, while
// the JSON form lists them all.
void PrintText(const std::string& FileName, const TInfo& Info) {
  const vev::TVEVDatabaseHeader& H = Info.Manager.Header;
  auto Line = [](const char* Name, const std::string& Value) { std::printf("%-16s %s\n", Name, Value.c_str()); };
  Line("File:", FileName);
  Line("Signature:", H.SignatureText());
  Line("FormatVersion:", NumberText(H.FormatVersion));
  Line("PageSize:", std::to_string(H.PageSize));
  Line("ExtentSize:", std::to_string(H.ExtentSize));
  Line("TotalPageCount:", std::to_string(H.TotalPageCount));
  Line("LastUsedPageNo:", std::to_string(H.LastUsedPageNo));
  Line("ChangeCounter:", std::to_string(H.ChangeCounter));
  // Any value other than FileStateConsistent is reported as needing repair.
  Line("FileState:", std::to_string(H.FileState) + (H.FileState == vev::FileStateConsistent ? " (consistent)"
                                                                                           : " (needs repair)"));
  Line("Encrypted:", std::to_string(H.Encrypted) + (H.IsEncrypted() ? " (yes)" : " (no)"));
  Line("CipherId:", CipherText(Info));
  Line("BaseOffset:", std::to_string(Info.Manager.BaseOffset));
  Line("NextObjectID:", std::to_string(Info.Report.NextObjectID));
  Line("MaxConnections:", std::to_string(Info.Report.MaxConnections));
  Line("FreePages:", std::to_string(Info.Report.FreePages));
  std::printf("Pages in use by type:\n");
  // The bound is inclusive, so PageTypeCounts is read at indexes 0 through LastPageType.
  for (uint16_t Type = 0; Type <= vev::LastPageType; ++Type)
    if (Info.Report.PageTypeCounts[Type] > 0)
      std::printf("  %-26s %lld\n", vev::PageTypeName(Type).c_str(),
                  static_cast<long long>(Info.Report.PageTypeCounts[Type]));
  std::printf("Tables: %zu\n", Info.Report.Tables.size());
  for (const vev::TVEVTableListEntry& T : Info.Report.Tables)
    std::printf("  %s  TableID %d, metadata page %d, counters page %d, lock file page %d\n", T.Name.c_str(), T.TableID,
                T.MetadataStartPageNo, T.CountersStartPageNo, T.LockFileStartPageNo);
}

// ordered_json keeps keys in the order they are assigned, so the output follows this sequence.
// Unlike the text form, it also carries HeaderSize, PasswordCheckCRC and the system directory.
void PrintJson(const TInfo& Info) {
  const vev::TVEVDatabaseHeader& H = Info.Manager.Header;
  const vev::TVEVDatabaseReport& R = Info.Report;
  nlohmann::ordered_json J;
  J["Signature"] = H.SignatureText();
  J["HeaderSize"] = H.HeaderSize;
  J["FormatVersion"] = H.FormatVersion;
  J["PageSize"] = H.PageSize;
  J["ExtentSize"] = H.ExtentSize;
  J["TotalPageCount"] = H.TotalPageCount;
  J["LastUsedPageNo"] = H.LastUsedPageNo;
  J["ChangeCounter"] = H.ChangeCounter;
  J["FileState"] = H.FileState;
  J["Encrypted"] = H.Encrypted;
  J["CipherId"] = Info.Manager.EncryptionHeader.CipherId;
  J["PasswordCheckCRC"] = Info.Manager.EncryptionHeader.PasswordCheckCRC;
  J["BaseOffset"] = Info.Manager.BaseOffset;
  J["NextObjectID"] = R.NextObjectID;
  J["MaxConnections"] = R.MaxConnections;
  J["FreePages"] = R.FreePages;
  // Assigning an empty object first means PageTypes is an object even if no counts follow. The
  // reference then points at the stored member, so the loop below fills J itself.
  nlohmann::ordered_json& Types = J["PageTypes"] = nlohmann::ordered_json::object();
  for (uint16_t Type = 0; Type <= vev::LastPageType; ++Type) Types[vev::PageTypeName(Type)] = R.PageTypeCounts[Type];
  nlohmann::ordered_json& Directory = J["SystemDirectory"] = nlohmann::ordered_json::array();
  for (const vev::TVEVSystemDirectoryEntry& E : R.Directory)
    Directory.push_back({{"Kind", E.Kind}, {"StartPageNo", E.StartPageNo}});
  nlohmann::ordered_json& Tables = J["Tables"] = nlohmann::ordered_json::array();
  for (const vev::TVEVTableListEntry& T : R.Tables)
    Tables.push_back({{"Name", T.Name},
                      {"TableID", T.TableID},
                      {"MetadataStartPageNo", T.MetadataStartPageNo},
                      {"CountersStartPageNo", T.CountersStartPageNo},
                      {"LockFileStartPageNo", T.LockFileStartPageNo}});
  std::printf("%s\n", JsonLine(J).c_str());
}

struct TInfoOptions {
  std::string FileName;
  std::string Password;
  bool Json = false;
};

// Problems found by the checker are only counted on stderr. The exit status stays ExitOk, because
// the command reports on the file rather than judging it.
int RunInfo(const TInfoOptions& Options) {
  vev::TVEVDiskPageManager Manager;
  OpenDatabaseForReading(Manager, Options.FileName, Options.Password);
  // The checker's report supplies the free-page count, the per-type page counts, the connection
  // limit, the directory and the table list that both printers use.
  vev::TVEVDatabaseReport Report = vev::TVEVDatabaseChecker(Manager).Run();
  TInfo Info{Manager, Report};
  if (Options.Json)
    PrintJson(Info);
  else
    PrintText(Options.FileName, Info);
  if (!Report.Violations.empty())
    std::fprintf(stderr, "vev info: %zu problem%s found; run 'vev check' for the list\n", Report.Violations.size(),
                 Report.Violations.size() == 1 ? "" : "s");
  return ExitOk;
}

TVevRun SetupInfo(CLI::App& Command) {
  auto Options = std::make_shared<TInfoOptions>();
  Command.add_option("FILE", Options->FileName, "the database file")->required();
  Command.add_option("--password", Options->Password, "the password of an encrypted file");
  Command.add_flag("--json", Options->Json, "print one JSON object");
  return [Options] { return RunInfo(*Options); };
}

TVevCommandRegistrar Registrar({"info", "print the header, page counts, connections and catalog of a database",
                                SetupInfo});

}  // namespace
}  // namespace vevtool
