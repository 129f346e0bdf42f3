// Where a tool's output goes. The output's path is walked one name at a time from a folder held
// open, and the kernel never follows a symbolic link on the way: each link, in the folder part or
// at the end, is judged by the kernel's protected-symlinks rule (whatever the machine's setting)
// and its target walked in turn. A link is followed only when it is the user's own or no one but
// the user and root can write to its folder (its owner is the user or root and it has no group or
// other write bit, sticky or not); otherwise whoever planted it could send the user's output into
// a file of the user's that it names. The folder found is held open, so that nothing can move the
// output elsewhere between this check and the writing.
#pragma once

#include <sys/stat.h>

#include <string>

struct ToolOutputPlace {
    int folder = -1;  // the folder the output is placed in (an O_PATH descriptor), or -1
    std::string name;  // its name there
    bool exists = false;  // something stands at the name; `stands` says what (not followed)
    struct stat stands {};
    // A descriptor link of /proc at the end (/dev/stdout, /dev/fd/N): it names a file the user
    // holds open already, so it is opened as the kernel follows it, for writing, and written
    // directly. -1 otherwise.
    int direct = -1;
};

// Walks `path` to the folder its output goes to. False with *error set ("cannot create PATH:
// reason", or which link is refused and why); the place's descriptors are then closed.
bool ToolOutputPlaceFind(const std::string& path, ToolOutputPlace* place, std::string* error);
