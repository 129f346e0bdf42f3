// The tools' output files. A regular output is written to a temporary file beside it and renamed
// into place only when it is complete, so a failed write (a full disk) or a failed job leaves no
// partial file and an earlier output of that name stays as it was. The temporary file is made
// 0600 and gets its mode only once the data is written: a replaced file's mode when that file is
// the user's own, else the mode the umask gives a new file. An output that is a device or the
// user's own FIFO (/dev/null, /dev/full, a pipe to a reader) is written directly, as nothing can
// be renamed onto it; a FIFO with no reader is refused rather than waited on. A FIFO or a file of
// another user at the output name is refused: whatever is written there, that user reads.
// The path to the output is walked as tool_output_place.h says: a symbolic link of another user
// in a folder others can write to is refused wherever it stands in the path. An output that is
// the input itself (the same file after links) is refused before anything is written.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>

struct ToolOutputFolder;  // the folder an output is placed in, held open until it is placed

struct ToolOutput {
    FILE* file = nullptr;
    std::string path;  // the output as the user named it
    std::string temporary;  // the file written meanwhile, named in `folder`; empty when written directly
    std::shared_ptr<ToolOutputFolder> folder;
    std::string name;  // the output's name in `folder`, links followed
    mode_t mode = 0600;  // the mode the written file gets
    // Whether the data reaches the disk before the file takes its name, so that a crash never
    // leaves an empty file where an earlier whole one stood. An output that can be made again from
    // its input at any time (a page image of a fax job) may go without: it is still written whole
    // or not at all.
    bool durable = true;
};

// Opens the output for `path`; inputFd (-1: none) is the input it must not be. Returns false with
// *error set ("the output PATH is the input itself", "cannot create PATH: reason", or what stands
// at PATH or on the way to it and why it is refused).
bool ToolOutputOpen(const std::string& path, int inputFd, ToolOutput* out, std::string* error);
// Flushes and closes the output's file and leaves it where it was written, for a commit or a
// discard later: a tool that writes several files places them all or none. False with *error set
// ("writing PATH failed: reason") when the write failed; the temporary file is then removed.
bool ToolOutputClose(ToolOutput* out, std::string* error);
// Flushes and closes the output (unless closed already) and moves it into place. False with
// *error set ("writing PATH failed: reason") when any of that fails; the temporary file is then
// removed.
bool ToolOutputCommit(ToolOutput* out, std::string* error);
// Closes the output and removes what was written of it.
void ToolOutputDiscard(ToolOutput* out);
// Removes an output placed by ToolOutputCommit again (a later file of the same run failed);
// nothing for an output written directly.
void ToolOutputRemove(ToolOutput* out);
