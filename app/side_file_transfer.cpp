// The side-file steps of a transfer run: logo pictures, logo-name file, settings, letter templates.
#include "app/side_file_transfer.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/file_replacement.h"
#include "app/logo_name_file.h"

namespace vev {
namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds PauseBetweenSteps{300};

// Gauge positions at the start of each step after the first, and at the end.
constexpr int32_t BmpGaugePosition = 2;
constexpr int32_t LogoNameGaugePosition = 4;
constexpr int32_t SettingsGaugePosition = 8;
constexpr int32_t TemplatesGaugePosition = 10;

constexpr const char* TemplatePattern = "*.rtf";

// The steps below name the single files by their place in SideFileNames.
static_assert(std::string_view(SideFileNames[2]) == std::string_view(LogoNameFileName));

std::string StepText(const std::string& Name) { return Name + " naar " + Name; }

// Shows a step after the first: its text, its gauge position, then the pause.
void BeginStep(TTransferProgress& Progress, const std::string& Name, int32_t GaugePosition) {
  Progress.SetStatusText(StepText(Name));
  Progress.SetGaugePosition(GaugePosition);
  Progress.Wait(PauseBetweenSteps);
}

// Copies SourceFolder\Name to DestFolder\Name, replacing the file there. A
// source that is missing or cannot be copied is skipped without a message.
// Answers the destination file as a Windows path.
std::string CopySideFile(const TWindowsPathResolver& Resolver, const std::string& SourceFolder,
                         const std::string& DestFolder, const std::string& Name) {
  const std::string SourceFile = SourceFolder + "\\" + Name;
  const std::string DestFile = DestFolder + "\\" + Name;
  CopyFileReplacing(Resolver.Resolve(SourceFile), Resolver.Resolve(DestFile));
  return DestFile;
}

char FoldAsciiCase(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; }

// The regular files of Folder whose names match Pattern, in name order.
std::vector<fs::path> MatchingFiles(const fs::path& Folder, std::string_view Pattern) {
  std::vector<fs::path> Files;
  std::error_code Error;
  for (fs::directory_iterator It(Folder, Error), End; !Error && It != End; It.increment(Error)) {
    std::error_code TypeError;
    if (It->is_regular_file(TypeError) && MatchesFilePattern(It->path().filename().string(), Pattern))
      Files.push_back(It->path());
  }
  std::sort(Files.begin(), Files.end());
  return Files;
}

}  // namespace

bool MatchesFilePattern(std::string_view Name, std::string_view Pattern) {
  size_t N = 0, P = 0;
  // Where the last * was and how much of Name it covers so far, to widen it on a mismatch.
  size_t StarAt = std::string_view::npos, StarCovers = 0;
  while (N < Name.size()) {
    if (P < Pattern.size() && (Pattern[P] == '?' || FoldAsciiCase(Pattern[P]) == FoldAsciiCase(Name[N]))) {
      ++N;
      ++P;
    } else if (P < Pattern.size() && Pattern[P] == '*') {
      StarAt = P++;
      StarCovers = N;
    } else if (StarAt != std::string_view::npos) {
      P = StarAt + 1;
      N = ++StarCovers;
    } else {
      return false;
    }
  }
  while (P < Pattern.size() && Pattern[P] == '*') ++P;
  return P == Pattern.size();
}

std::optional<TTemplateCopy> TemplateCopyFor(const std::string& SourceFolder) {
  if (SourceFolder == "c:\\quil+") return TTemplateCopy{"c:\\quil+\\*.rtf", "c:\\reruvovi"};
  for (const char* Number : {"01", "02", "03", "04"}) {
    if (SourceFolder == std::string("c:\\quil+") + Number)
      return TTemplateCopy{std::string("\\quil+") + Number + "\\" + TemplatePattern,
                           std::string("c:\\reruvovi") + Number};
  }
  return std::nullopt;
}

void CopyFiles(const TWindowsPathResolver& Resolver, const std::string& SourcePattern,
               const std::string& DestFolder) {
  const size_t Separator = SourcePattern.find_last_of("\\/");
  const std::string Folder = Separator == std::string::npos ? std::string() : SourcePattern.substr(0, Separator);
  const std::string NamePattern = Separator == std::string::npos ? SourcePattern : SourcePattern.substr(Separator + 1);
  const std::vector<fs::path> Files = MatchingFiles(Resolver.Resolve(Folder), NamePattern);
  if (Files.empty()) return;
  const fs::path DestHost = Resolver.Resolve(DestFolder);
  std::error_code Error;
  fs::create_directories(DestHost, Error);
  if (Error) return;
  for (const fs::path& Source : Files) {
    const std::string Name = Source.filename().string();
    // A file of that name in another letter case is the one replaced, as on Windows.
    CopyFileReplacing(Source, FindEntryIgnoringCase(DestHost, Name).value_or(DestHost / Name));
  }
}

void TransferSideFiles(const TWindowsPathResolver& Resolver, const std::string& SourceFolder,
                       const std::string& DestFolder, TTransferProgress& Progress) {
  Progress.SetStatusText(StepText(SideFileNames[0]));
  Progress.SetGaugePosition(0);
  Progress.SetGaugeMaximum(SideFileGaugeMaximum);
  CopySideFile(Resolver, SourceFolder, DestFolder, SideFileNames[0]);

  BeginStep(Progress, SideFileNames[1], BmpGaugePosition);
  CopySideFile(Resolver, SourceFolder, DestFolder, SideFileNames[1]);

  BeginStep(Progress, SideFileNames[2], LogoNameGaugePosition);
  const std::string LogoNameFile = CopySideFile(Resolver, SourceFolder, DestFolder, SideFileNames[2]);
  // The new folder's file is rewritten even when the old folder had none to copy.
  RewriteLogoNameFile(Resolver.Resolve(LogoNameFile), LogoNameFile);

  BeginStep(Progress, SideFileNames[3], SettingsGaugePosition);
  CopySideFile(Resolver, SourceFolder, DestFolder, SideFileNames[3]);

  BeginStep(Progress, TemplatePattern, TemplatesGaugePosition);
  if (const std::optional<TTemplateCopy> Templates = TemplateCopyFor(SourceFolder))
    CopyFiles(Resolver, Templates->SourcePattern, Templates->DestFolder);

  Progress.SetGaugePosition(SideFileGaugeMaximum);
}

}  // namespace vev
