// The main of every test program: GoogleTest under the Dutch locale, with the lock order checked.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/base/lock_order.h"
#include "engine/base/user_locale.h"

namespace vev::test {
namespace {

// Every test program runs under the Dutch locale, whatever the caller's
// environment says: its separators and names differ from the English
// defaults, so a test shows where they are used. The user's locale is read
// once, at first use, so it is set before the first test runs; a test of
// another locale asks for that locale by name. Child processes (the vev tool
// run by the tool tests) inherit it.
class TDutchLocale : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("LC_ALL", "nl_NL.UTF-8", 1);
    ASSERT_EQ(UserLocaleName(), "nl_NL") << "the user's locale was read before the test environment set it";
  }
};

}  // namespace
}  // namespace vev::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Release builds leave the lock order unchecked; the tests check it in
  // every build, so that a path taking the engine's locks the wrong way
  // round fails here rather than deadlocking in use.
  vev::SetLockOrderChecking(true);
  ::testing::AddGlobalTestEnvironment(new vev::test::TDutchLocale);  // owned by GoogleTest
  return RUN_ALL_TESTS();
}
