// A program run as a user runs it, for the tests of whole tools: its exit status, what it said on
// its standard output and error, and its peak resident memory.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ChildOptions {
    std::string stdoutPath;  // the program's standard output goes here; captured when empty
    std::vector<std::pair<std::string, std::string>> env;  // set in the program's environment
    int seconds = 60;  // a program that runs longer is killed
    long fileSizeLimit = -1;  // bytes: a write past it fails as on a full disk; -1 for none
};

struct ChildRun {
    int status;  // the exit status; 128 + signal when killed, -1 when it ran past its time
    std::string out;  // empty when the output went to stdoutPath
    std::string err;
    long peakKib;  // as the kernel counts it for the child (the forking process's pages included)
};

// Runs args[0] (a path) with standard input from /dev/null and SIGPIPE at its default.
ChildRun RunChild(const std::vector<std::string>& args, const ChildOptions& options = {});
