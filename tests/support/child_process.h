// A program run as a user runs it, for the tests of whole tools, through the tools' own runner
// (tools/common/child_spawn.h): standard input from /dev/null or a text, both outputs captured,
// and a time limit.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/common/child_spawn.h"

struct ChildOptions {
    std::string stdoutPath;  // the program's standard output goes here; captured when empty
    std::vector<std::pair<std::string, std::string>> env;  // set in the program's environment
    int seconds = 60;  // a program that runs longer is killed
    long fileSizeLimit = -1;  // bytes: a write past it fails as on a full disk; -1 for none
    std::optional<std::string> input;  // its standard input; /dev/null when none
};

// Runs args[0] (a path, or a name on PATH).
SpawnResult RunChild(const std::vector<std::string>& args, const ChildOptions& options = {});

// The exit status for a table of cases, or -1 when the program did not exit (SpawnResultText says
// what ended it).
inline int ChildStatus(const SpawnResult& run) { return run.exited ? run.code : -1; }
