// The command line of overzetten: the drive C: option, batch mode, the demo, the toolkit's own arguments, help and usage errors.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace vev {
namespace {

// Puts the program name in front as argv[0]. A result of nullopt means the program goes on, and a
// value is the exit code to end with.
std::optional<int> Parse(std::vector<const char*> Arguments, TCommandLine& Result) {
  Arguments.insert(Arguments.begin(), "overzetten");
  return ParseCommandLine(static_cast<int>(Arguments.size()), Arguments.data(), Result);
}

TEST(CommandLineTest, DriveCOptionAndToolkitArguments) {
  struct TCase {
    std::vector<const char*> Arguments;
    std::optional<std::string> DriveC;
    std::vector<std::string> Others;
  };
  // Arguments the program does not know, such as the toolkit's -platform offscreen, are passed on
  // in their order; --drive-c takes its folder as the next argument or after '='.
  const TCase Cases[] = {
      {{}, std::nullopt, {}},
      {{"--drive-c", "/srv/c"}, "/srv/c", {}},
      {{"--drive-c=/srv/c"}, "/srv/c", {}},
      {{"-platform", "offscreen", "--drive-c", "/srv/c"}, "/srv/c", {"-platform", "offscreen"}},
  };
  for (const TCase& Case : Cases) {
    TCommandLine Result;
    EXPECT_EQ(Parse(Case.Arguments, Result), std::nullopt);
    EXPECT_EQ(Result.DriveC, Case.DriveC);
    EXPECT_EQ(Result.OtherArguments, Case.Others);
  }
}

TEST(CommandLineTest, HelpEndsWellAndAMissingFolderIsAUsageError) {
  TCommandLine Result;
  testing::internal::CaptureStdout();
  // Help goes to standard output and names the --drive-c option.
  EXPECT_EQ(Parse({"--help"}, Result), ExitOk);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("--drive-c"), std::string::npos);
  // A --drive-c with no folder, or with an empty one after '=', is a usage error reported on
  // standard error with the program name.
  for (std::vector<const char*> Bad : {std::vector<const char*>{"--drive-c"}, std::vector<const char*>{"--drive-c="}}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Parse(Bad, Result), ExitUsage);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("overzetten"), std::string::npos);
  }
}

TEST(CommandLineTest, BatchTakesAnAdministrationAndNoToolkitArguments) {
  TCommandLine Result;
  EXPECT_EQ(Parse({"--batch", "4", "--drive-c", "/srv/c"}, Result), std::nullopt);
  EXPECT_EQ(Result.Batch, size_t{4});
  EXPECT_EQ(Result.DriveC, "/srv/c");
  using TArguments = std::vector<const char*>;
  // Rejected here: administration 5 (4 was accepted above), a value that is not a number, a
  // missing value, and toolkit arguments, which batch mode does not take.
  for (const TArguments& Bad : {TArguments{"--batch", "5"}, TArguments{"--batch", "x"}, TArguments{"--batch"},
                                TArguments{"--batch", "0", "-platform", "offscreen"}}) {
    // A fresh result for each case keeps values from an earlier parse out of the check.
    TCommandLine Rejected;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Parse(Bad, Rejected), ExitUsage) << Bad.size();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("overzetten"), std::string::npos);
  }
}

// --make-demo needs a non-empty folder and refuses --drive-c, --batch and toolkit arguments beside
// it.
TEST(CommandLineTest, MakeDemoTakesAFolderAndNothingElse) {
  TCommandLine Result;
  EXPECT_EQ(Parse({"--make-demo", "/srv/demo"}, Result), std::nullopt);
  EXPECT_EQ(Result.MakeDemo, "/srv/demo");
  EXPECT_EQ(Result.Batch, std::nullopt);
  using TArguments = std::vector<const char*>;
  // The demo folder is drive C: itself, and it runs no transfer and no window.
  for (const TArguments& Bad : {TArguments{"--make-demo"}, TArguments{"--make-demo="},
                                TArguments{"--make-demo", "/srv/demo", "--drive-c", "/srv/c"},
                                TArguments{"--make-demo", "/srv/demo", "--batch", "0"},
                                TArguments{"--make-demo", "/srv/demo", "-platform", "offscreen"}}) {
    TCommandLine Rejected;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Parse(Bad, Rejected), ExitUsage) << Bad.size();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("overzetten"), std::string::npos);
  }
}

}  // namespace
}  // namespace vev
