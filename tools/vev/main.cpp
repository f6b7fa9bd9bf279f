// vev: the engine's command-line tool.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <string>

#include "engine/version.h"
#include "tools/vev/command.h"

namespace vevtool {

// A function-local static, so the list already exists when the first registrar in any file runs
// during static initialization, whatever order those files run in.
std::vector<TVevCommand>& Commands() {
  static std::vector<TVevCommand> List;
  return List;
}

int UsageError(const std::string& Message) {
  std::fprintf(stderr, "vev: %s\nTry 'vev --help'.\n", Message.c_str());
  return ExitUsage;
}

namespace {

// Parses the command line and runs the chosen command; every exit status of the tool comes from here.
int Run(int argc, char** argv) {
  CLI::App App(std::string("The Reruvovi database engine's tool, version ") + vev::EngineVersion() + ".", "vev");
  App.set_version_flag("--version", std::string("vev ") + vev::EngineVersion(), "show the engine version");
  App.require_subcommand(1);
  App.get_formatter()->label("SUBCOMMAND", "COMMAND");
  // Each subcommand's Setup runs before parsing so that its options are bound; the run function it
  // returns is kept under the subcommand's address.
  std::map<const CLI::App*, TVevRun> Runs;
  for (const TVevCommand& C : Commands()) {
    CLI::App* Command = App.add_subcommand(C.Name, C.Summary)->group("Commands");
    Runs[Command] = C.Setup(*Command);
  }
  // argv[1] exists here because main handles argc == 1. A first word that is neither an option nor
  // a known command gets the tool's own message before CLI11 parses anything.
  const bool KnownCommand = std::any_of(Commands().begin(), Commands().end(),
                                       [&](const TVevCommand& C) { return C.Name == argv[1]; });
  if (argv[1][0] != '-' && !KnownCommand) return UsageError(std::string("unknown command '") + argv[1] + "'");
  try {
    App.parse(argc, argv);
  } catch (const CLI::Success& Done) {  // --help or --version: printed, nothing else to do
    return App.exit(Done);
  } catch (const CLI::ParseError& Error) {
    return UsageError(Error.what());
  }
  // require_subcommand(1) guarantees exactly one subcommand after a successful parse.
  const CLI::App* Chosen = App.get_subcommands().front();
  try {
    return Runs.at(Chosen)();
  } catch (const std::exception& E) {
    std::fprintf(stderr, "vev %s: %s\n", Chosen->get_name().c_str(), E.what());
    return ExitFailure;
  }
}

}  // namespace
}  // namespace vevtool

int main(int argc, char** argv) {
  // With no arguments the tool prints a banner and succeeds, instead of failing
  // require_subcommand.
  if (argc == 1) {
    std::printf("Reruvovi database engine %s\n", vev::EngineVersion());
    std::printf("Run 'vev --help' for the commands.\n");
    return vevtool::ExitOk;
  }
  return vevtool::Run(argc, argv);
}
