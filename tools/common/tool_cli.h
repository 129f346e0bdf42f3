// What every program of the tree answers on its command line, parsed with getopt_long: --help
// prints its usage on standard output, --version its name and the project's version; a command
// line it cannot take (an unknown option, an option without its value, an argument missing or too
// many) gets a message saying so and the usage's synopsis on standard error, and exit status 2.
#pragma once

#include <string>

struct ToolUsage {
    const char* name;
    const char* synopsis;  // "usage: NAME ...\n", one line for each form of the command
    const char* details;  // what the arguments and options mean, after the synopsis in --help
};

inline constexpr int kToolUsageStatus = 2;

// --help: the synopsis and the details on standard output. Returns 0.
int ToolHelp(const ToolUsage& usage);

// --version: "NAME VERSION" on standard output. Returns 0.
int ToolVersion(const ToolUsage& usage);

// A command line that cannot work: "NAME: why" (when why is not empty) and the synopsis on
// standard error. Returns kToolUsageStatus.
int ToolUsageError(const ToolUsage& usage, const std::string& why = "");

// What getopt_long refused, given its result ('?' or ':'; the option string begins with ':' and
// opterr is 0): the option named as the user wrote it. Options that are long only must have values
// above 0xff. Returns kToolUsageStatus.
int ToolOptionRefused(const ToolUsage& usage, int result, char** argv);
