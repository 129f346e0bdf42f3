// What every program of the tree answers on its command line, parsed with getopt_long: --help
// prints its usage on standard output, --version its name and the project's version; a command
// line it cannot take (an unknown option, an option without its value, an argument missing or too
// many) gets a message saying so and the usage's synopsis on standard error, and exit status 2.
#pragma once

#include <getopt.h>

#include <initializer_list>
#include <string>
#include <vector>

struct ToolUsage {
    const char* name;
    const char* synopsis;  // "usage: NAME ...\n", one line for each form of the command
    const char* details;  // what the arguments and options mean, after the synopsis in --help
};

inline constexpr int kToolUsageStatus = 2;

// The values getopt_long returns for --help and --version; a program's own long options that
// have no letter take values from kToolOptionFirst on.
enum : int { kToolHelp = 0x100, kToolVersion, kToolOptionFirst };

// A program's table of long options for getopt_long: its own, then --help and --version, then
// the table's end.
std::vector<option> ToolOptions(std::initializer_list<option> own);

// --help: the synopsis and the details on standard output. Returns 0.
int ToolHelp(const ToolUsage& usage);

// --version: "NAME VERSION" on standard output. Returns 0.
int ToolVersion(const ToolUsage& usage);

// A command line that cannot work: "NAME: why" (when why is not empty) and the synopsis on
// standard error. Returns kToolUsageStatus.
int ToolUsageError(const ToolUsage& usage, const std::string& why = "");

// What a program's getopt_long loop leaves to its default case (opterr 0, an option string
// beginning with ':'): --help, --version, or an option refused, named as the user wrote it.
// Returns the program's exit status.
int ToolOptionOther(const ToolUsage& usage, int result, char** argv);

// After the options: exactly `wanted` arguments, which `what` names ("the spool file"); else the
// usage error. Returns -1 when they are there, else kToolUsageStatus.
int ToolArgumentsCheck(const ToolUsage& usage, int argc, char** argv, int wanted, const char* what);

// The whole command line of a program that takes no option of its own and one argument, the
// file it writes (the generators): *output is set, or the exit status returned (-1: go on).
int ToolOutputCommandLine(const ToolUsage& usage, int argc, char** argv, const char** output);
