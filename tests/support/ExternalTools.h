#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace brindlemark::testsupport {

// Independent readers (python3, GNU mailutils) that tests check our output with.

// The tool's full path when it is an executable on PATH.
std::optional<std::string> findTool(const std::string& name);

// True when the environment variable CI is set (to anything non-empty).
bool runningInCi();

struct CommandResult {
    int exitCode = -1;  // -1 when the command did not run or ended by a signal
    std::string out;
    std::string err;
};

// Runs argv directly (no shell), feeding input on standard input.
CommandResult runCommand(const std::vector<std::string>& argv, const std::string& input = "");

// Runs python3 with the script given as text ("python3 - args..."); the
// script reads nothing from standard input.
CommandResult runPython(const std::string& script, const std::vector<std::string>& args = {});

}  // namespace brindlemark::testsupport

// Use at the top of a test that needs an external tool: when the tool is
// missing the test fails under CI (env CI set) and is skipped elsewhere.
#define BRINDLEMARK_REQUIRE_TOOL(toolName)                                  \
    do {                                                                    \
        if (!::brindlemark::testsupport::findTool(toolName)) {              \
            if (::brindlemark::testsupport::runningInCi()) {                \
                FAIL() << "required tool missing under CI: " << (toolName); \
            } else {                                                        \
                GTEST_SKIP() << "tool not installed: " << (toolName);       \
            }                                                               \
        }                                                                   \
    } while (0)
