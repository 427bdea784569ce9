// Tools from outside that some tests start (a display server, a sound
// server): without one, such a test is skipped on a developer's machine
// and fails under CI (CI=true), where every tool is installed and a skip
// would hide a test that never ran. A tool that is installed but does not
// start fails its tests anywhere.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

namespace test {

inline bool under_ci()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

// Whether program is an executable in a folder of PATH.
inline bool on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace test

// In a test or its SetUp, for a tool that is not installed: skips, or
// under CI fails; either way returns.
#define SKIP_WITHOUT_TOOL(message)                                            \
    if (test::under_ci()) {                                                   \
        GTEST_FAIL() << message << " (CI=true: the CI machine must have it)"; \
    } else {                                                                  \
        GTEST_SKIP() << message;                                              \
    }
