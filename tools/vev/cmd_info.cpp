// vev info: prints what a database file holds, as text or as one JSON object.
#include <charconv>
#include <cstdio>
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
  char Buffer[32];
  auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
  return std::string(Buffer, Result.ptr);
}

struct TInfo {
  const vev::TVEVDiskPageManager& Manager;
  const vev::TVEVDatabaseReport& Report;
};

std::string CipherText(const TInfo& Info) {
  uint8_t Id = Info.Manager.EncryptionHeader.CipherId;
  std::string Name(vev::CryptoAlgorithmName(Id));
  return std::to_string(Id) + (Info.Manager.Header.IsEncrypted() && !Name.empty() ? " (" + Name + ")" : "");
}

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
  Line("FileState:", std::to_string(H.FileState) + (H.FileState == vev::FileStateConsistent ? " (consistent)"
                                                                                           : " (needs repair)"));
  Line("Encrypted:", std::to_string(H.Encrypted) + (H.IsEncrypted() ? " (yes)" : " (no)"));
  Line("CipherId:", CipherText(Info));
  Line("BaseOffset:", std::to_string(Info.Manager.BaseOffset));
  Line("NextObjectID:", std::to_string(Info.Report.NextObjectID));
  Line("MaxConnections:", std::to_string(Info.Report.MaxConnections));
  Line("FreePages:", std::to_string(Info.Report.FreePages));
  std::printf("Pages in use by type:\n");
  for (uint16_t Type = 0; Type <= vev::LastPageType; ++Type)
    if (Info.Report.PageTypeCounts[Type] > 0)
      std::printf("  %-26s %lld\n", vev::PageTypeName(Type).c_str(),
                  static_cast<long long>(Info.Report.PageTypeCounts[Type]));
  std::printf("Tables: %zu\n", Info.Report.Tables.size());
  for (const vev::TVEVTableListEntry& T : Info.Report.Tables)
    std::printf("  %s  TableID %d, metadata page %d, counters page %d, lock file page %d\n", T.Name.c_str(), T.TableID,
                T.MetadataStartPageNo, T.CountersStartPageNo, T.LockFileStartPageNo);
}

void PrintJson(const TInfo& Info) {
  const vev::TVEVDatabaseHeader& H = Info.Manager.Header;
  const vev::TVEVDatabaseReport& R = Info.Report;
  std::string J = "{";
  auto Field = [&J](const char* Name, const std::string& Value) {
    if (J.size() > 1) J += ", ";
    J += JsonString(Name) + ": " + Value;
  };
  Field("Signature", JsonString(H.SignatureText()));
  Field("HeaderSize", std::to_string(H.HeaderSize));
  Field("FormatVersion", NumberText(H.FormatVersion));
  Field("PageSize", std::to_string(H.PageSize));
  Field("ExtentSize", std::to_string(H.ExtentSize));
  Field("TotalPageCount", std::to_string(H.TotalPageCount));
  Field("LastUsedPageNo", std::to_string(H.LastUsedPageNo));
  Field("ChangeCounter", std::to_string(H.ChangeCounter));
  Field("FileState", std::to_string(H.FileState));
  Field("Encrypted", std::to_string(H.Encrypted));
  Field("CipherId", std::to_string(Info.Manager.EncryptionHeader.CipherId));
  Field("PasswordCheckCRC", std::to_string(Info.Manager.EncryptionHeader.PasswordCheckCRC));
  Field("BaseOffset", std::to_string(Info.Manager.BaseOffset));
  Field("NextObjectID", std::to_string(R.NextObjectID));
  Field("MaxConnections", std::to_string(R.MaxConnections));
  Field("FreePages", std::to_string(R.FreePages));
  std::string Types = "{";
  for (uint16_t Type = 0; Type <= vev::LastPageType; ++Type)
    Types += (Type ? ", " : "") + JsonString(vev::PageTypeName(Type)) + ": " + std::to_string(R.PageTypeCounts[Type]);
  Field("PageTypes", Types + "}");
  std::string Directory = "[";
  for (const vev::TVEVSystemDirectoryEntry& E : R.Directory)
    Directory += std::string(Directory.size() > 1 ? ", " : "") + "{\"Kind\": " + std::to_string(E.Kind) +
                 ", \"StartPageNo\": " + std::to_string(E.StartPageNo) + "}";
  Field("SystemDirectory", Directory + "]");
  std::string Tables = "[";
  for (const vev::TVEVTableListEntry& T : R.Tables)
    Tables += std::string(Tables.size() > 1 ? ", " : "") + "{\"Name\": " + JsonString(T.Name) +
              ", \"TableID\": " + std::to_string(T.TableID) +
              ", \"MetadataStartPageNo\": " + std::to_string(T.MetadataStartPageNo) +
              ", \"CountersStartPageNo\": " + std::to_string(T.CountersStartPageNo) +
              ", \"LockFileStartPageNo\": " + std::to_string(T.LockFileStartPageNo) + "}";
  Field("Tables", Tables + "]");
  std::printf("%s}\n", J.c_str());
}

int RunInfo(const std::vector<std::string>& Arguments) {
  std::string Error;
  auto Args = ParseArgs(Arguments, {"--password"}, {"--json"}, Error);
  if (!Args) return UsageError(Error);
  if (Args->Positional.size() != 1) return UsageError("info needs exactly one FILE");
  vev::TVEVDiskPageManager Manager;
  OpenDatabaseForReading(Manager, Args->Positional[0], Args->Value("--password"));
  vev::TVEVDatabaseReport Report = vev::TVEVDatabaseChecker(Manager).Run();
  TInfo Info{Manager, Report};
  if (Args->Flags.count("--json"))
    PrintJson(Info);
  else
    PrintText(Args->Positional[0], Info);
  if (!Report.Violations.empty())
    std::fprintf(stderr, "vev info: %zu problem%s found; run 'vev check' for the list\n", Report.Violations.size(),
                 Report.Violations.size() == 1 ? "" : "s");
  return ExitOk;
}

TVevCommandRegistrar Registrar({"info", "info FILE [--password TEXT] [--json]",
                                "print the header, page counts, connections and catalog of a database", RunInfo});

}  // namespace
}  // namespace vevtool
