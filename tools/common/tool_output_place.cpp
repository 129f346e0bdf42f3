#include "tools/common/tool_output_place.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>

namespace {

constexpr int kMostLinks = 40;  // the kernel's own limit on the links met in one path

// Puts the names of `path` before those still to be walked, leaving out empty names and "."
// ("a//b" and "a/./b" are "a/b").
void NamesPrepend(const std::string& path, std::deque<std::string>* names)
{
    std::deque<std::string> parts;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start && path.compare(start, end - start, ".") != 0) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    names->insert(names->begin(), parts.begin(), parts.end());
}

// Someone other than the user and root can add, remove or replace a name in the folder.
bool OthersWrite(const struct stat& folder)
{
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (folder.st_uid != geteuid() && folder.st_uid != 0);
}

bool OnProc(int folder)
{
    struct statfs fs {};
    return fstatfs(folder, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

}  // namespace

bool ToolOutputPlaceFind(const std::string& path, ToolOutputPlace* place, std::string* error)
{
    *place = ToolOutputPlace{};
    int folder = -1;
    const auto fail = [&](int code) {
        if (folder >= 0) close(folder);
        *error = "cannot create " + path + ": " + std::strerror(code);
        return false;
    };
    if (path.empty()) return fail(ENOENT);
    if (path.ends_with('/')) return fail(EISDIR);
    std::deque<std::string> names;
    NamesPrepend(path, &names);
    folder = open(path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return fail(errno);
    std::string walked = path.starts_with('/') ? "/" : "";  // the folder reached, as messages name it
    int links = 0;
    while (!names.empty()) {
        const std::string name = std::move(names.front());
        names.pop_front();
        const bool last = names.empty();
        const std::string here = walked + name;
        const int fd = openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0) {
            const int code = errno;
            if (fd >= 0) close(fd);
            if (code != ENOENT || !last) return fail(code);
            place->folder = folder;
            place->name = name;
            return true;
        }
        if (S_ISLNK(st.st_mode)) {
            struct stat holder {};
            if (++links > kMostLinks) {
                close(fd);
                return fail(ELOOP);
            }
            if (st.st_uid != geteuid() && (fstat(folder, &holder) != 0 || OthersWrite(holder))) {
                close(fd);
                close(folder);
                *error = "the output " + path + " is not written: " + here +
                         " is a symbolic link of another user in a folder others can write to; it is not followed";
                return false;
            }
            if (OnProc(folder)) {
                // The kernel's descriptor links lead to what the process holds open, which may have
                // no path at all ("pipe:[...]"): the kernel follows them.
                close(fd);
                const int next =
                    last ? openat(folder, name.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                         : openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (next < 0) return fail(errno);
                if (last) {
                    place->folder = folder;
                    place->name = name;
                    place->direct = next;
                    return true;
                }
                close(folder);
                folder = next;
                walked = here + "/";
                continue;
            }
            // Read from the link that was judged, not from whatever stands at its name by now.
            std::string target(PATH_MAX, '\0');
            const ssize_t length = readlinkat(fd, "", target.data(), target.size());
            const int code = errno;
            close(fd);
            if (length < 0) return fail(code);
            target.resize(static_cast<size_t>(length));
            NamesPrepend(target, &names);
            if (target.starts_with('/')) {
                close(folder);
                folder = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (folder < 0) return fail(errno);
                walked.assign(1, '/');  // (not = "/", which g++ 12 warns of wrongly)
            }
            continue;
        }
        if (last) {
            close(fd);
            place->folder = folder;
            place->name = name;
            place->exists = true;
            place->stands = st;
            return true;
        }
        if (!S_ISDIR(st.st_mode)) {
            close(fd);
            return fail(ENOTDIR);
        }
        close(folder);
        folder = fd;
        walked = here + "/";
    }
    return fail(EISDIR);  // the path names a folder: "/", "." or "a/.."
}
