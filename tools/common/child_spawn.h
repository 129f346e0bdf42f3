// Programs run as children, for the tools that call others (faxsend: Coverprint, cupsfilter,
// pdfunite) and for the tests and benches that run whole programs. A child is started with
// posix_spawn from a vector of arguments, never through a shell, so no argument is split, globbed
// or expanded; its standard streams go where the command says; its end is told as an exit status
// or as the signal that ended it, never folded into one number.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum SpawnStreamKind : uint8_t {
    kSpawnInherit,  // the caller's own stream
    kSpawnNull,  // /dev/null
    kSpawnFile,  // the file at `path`: read, or created (mode 0600) or truncated and written
    kSpawnDescriptor,  // the caller's open descriptor `fd`, which stays the caller's to close
    kSpawnCapture,  // an output kept in SpawnResult::out or err
    kSpawnText,  // an input fed from SpawnCommand::text, then closed
    kSpawnToOutput,  // standard error only: wherever standard output goes
};

struct SpawnStream {
    SpawnStreamKind kind = kSpawnInherit;
    std::string path;
    int fd = -1;
};

inline SpawnStream SpawnFile(std::string path) { return {kSpawnFile, std::move(path), -1}; }
inline SpawnStream SpawnDescriptor(int fd) { return {kSpawnDescriptor, {}, fd}; }

struct SpawnCommand {
    // args[0] names the program: a path, or a name looked up on PATH when it holds no '/'. A
    // relative path is taken from `directory` when that is set.
    std::vector<std::string> args;
    std::string argv0;  // the name the program is given as its argv[0] when not args[0] (CUPS's filters)
    std::string directory;  // its working folder; empty: the caller's
    std::vector<std::string> environment;  // changes to the caller's: "NAME=VALUE" sets, "NAME" removes
    SpawnStream in, out, err;
    std::string text;  // what a kSpawnText input reads
};

// A started child. Its SIGPIPE is at its default and no signal is blocked, whatever the caller
// has, as a shell starts a program.
struct SpawnChild {
    pid_t pid = -1;
    int textFd = -1;  // the writing end of a kSpawnText input
    int outFd = -1;  // the reading ends of captured outputs
    int errFd = -1;
    std::string text;
};

struct SpawnResult {
    bool started = false;  // false: it could not be run, and `error` says why
    bool exited = false;  // it called exit: `code` holds its status
    int code = -1;
    int signal = 0;  // the signal that ended it, when it did not exit
    bool timedOut = false;  // it ran past its time and was killed (signal is SIGKILL)
    std::string out;  // what it wrote to a captured standard output
    std::string err;  // and to a captured standard error
    std::string error;
    // As the kernel counts the child. ru_maxrss is its peak resident memory in KiB, and never less
    // than the caller's own high-water mark: the child runs in the caller's memory until it execs.
    rusage usage{};
};

// Starts the command. False with *error set ("cannot run PROGRAM: reason", "cannot open PATH:
// reason") when the program or a file for its streams cannot be had: a missing program is found
// here, not as an exit status.
bool SpawnStart(const SpawnCommand& command, SpawnChild* child, std::string* error);

// Waits for a started child while it feeds its text input and gathers its captured outputs, so a
// child that writes much to both outputs never waits on a full pipe. A child that runs past
// `seconds` (0: no limit) is killed with SIGKILL. Output that a child's own children write after
// it ended is not waited for.
SpawnResult SpawnWait(SpawnChild* child, int seconds = 0);

// SpawnStart and SpawnWait.
SpawnResult SpawnRun(const SpawnCommand& command, int seconds = 0);

// How it ended, for a message: "exited with status 3", "was ended by signal 15 (Terminated)",
// "ran past its 60 seconds and was killed", or why it could not be run.
std::string SpawnResultText(const SpawnResult& result);

inline bool SpawnSucceeded(const SpawnResult& result) { return result.started && result.exited && result.code == 0; }
