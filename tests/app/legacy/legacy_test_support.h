// Helpers of the legacy table tests: fixture files, temporary folders and environment variables.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "support/file_bytes.h"
#include "support/temp_file.h"

namespace vev::test {

// Sets an environment variable for the life of the object, then restores it.
class TScopedEnvironment {
 public:
  TScopedEnvironment(const char* Name, const std::string& Value) : VarName(Name) {
    if (const char* Old = ::getenv(Name)) Previous = Old;
    ::setenv(Name, Value.c_str(), 1);
  }
  ~TScopedEnvironment() {
    if (Previous) ::setenv(VarName, Previous->c_str(), 1);
    else ::unsetenv(VarName);
  }
  TScopedEnvironment(const TScopedEnvironment&) = delete;
  TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

 private:
  const char* VarName;
  std::optional<std::string> Previous;
};

}  // namespace vev::test
