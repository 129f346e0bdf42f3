#include "tools/common/tool_output.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "tools/common/tool_output_place.h"

struct ToolOutputFolder {
    int fd;
    dev_t device;
    ino_t inode;
    ToolOutputFolder(int fd, dev_t device, ino_t inode) : fd(fd), device(device), inode(inode) {}
    ~ToolOutputFolder() { close(fd); }
    ToolOutputFolder(const ToolOutputFolder&) = delete;
    ToolOutputFolder& operator=(const ToolOutputFolder&) = delete;
};

namespace {

// Outputs waiting to be placed together (faxview's pages) share their folder's descriptor, so
// that a run of thousands of pages does not run out of descriptors. Takes `fd` over.
std::shared_ptr<ToolOutputFolder> FolderHold(int fd)
{
    static std::mutex lock;
    static std::weak_ptr<ToolOutputFolder> last;
    struct stat st {};
    fstat(fd, &st);
    const std::lock_guard<std::mutex> guard(lock);
    if (std::shared_ptr<ToolOutputFolder> held = last.lock();
        held && held->device == st.st_dev && held->inode == st.st_ino) {
        close(fd);
        return held;
    }
    auto folder = std::make_shared<ToolOutputFolder>(fd, st.st_dev, st.st_ino);
    last = folder;
    return folder;
}

// The mode a new file gets from the process's umask, read without setting it: setting it, even
// for a moment, changes the mode of files other threads create meanwhile. Without /proc the file
// keeps 0600.
mode_t NewFileMode()
{
    FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) return 0600;
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr)
        found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    return found ? 0666 & ~static_cast<mode_t>(mask) : 0600;
}

// A new file of mode 0600 named beside `base` in the folder; nothing existing is followed or
// replaced. -1 with errno on failure.
int TemporaryCreate(int folder, const std::string& base, std::string* temporary)
{
    uint64_t seed = uint64_t(getpid()) << 32 ^ reinterpret_cast<uintptr_t>(temporary);
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t random = 0;
        if (getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random))
            random = seed += 0x9E3779B97F4A7C15ull;
        static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        char suffix[8];
        for (char& c : suffix) {
            c = kDigits[random % 62];
            random /= 62;
        }
        // Short enough for a folder's name limit whatever the length of the output's name.
        temporary->assign(1, '.');
        temporary->append(base, 0, 200);
        temporary->push_back('.');
        temporary->append(suffix, sizeof suffix);
        const int fd = openat(folder, temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// What stands at the output's name, written directly: a device, or a FIFO of the user's that
// someone reads. -1 with *error set otherwise.
int DirectOpen(const std::string& path, const ToolOutputPlace& place, std::string* error)
{
    const struct stat& st = place.stands;
    // Without blocking: a FIFO that no one reads would hold the tool for ever.
    const int fd = openat(place.folder, place.name.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = S_ISFIFO(st.st_mode) && errno == ENXIO
                     ? "the output " + path + " is a FIFO with no reader; nothing is written to it"
                     : "cannot create " + path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        *error = "the output " + path + " was replaced while it was opened; nothing is written to it";
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool ToolOutputOpen(const std::string& path, int inputFd, ToolOutput* out, std::string* error)
{
    *out = ToolOutput{};
    out->path = path;
    ToolOutputPlace place;
    if (!ToolOutputPlaceFind(path, &place, error)) return false;
    struct stat input {};
    const bool haveInput = inputFd >= 0 && fstat(inputFd, &input) == 0;
    const auto isInput = [&](const struct stat& st) {
        return haveInput && st.st_dev == input.st_dev && st.st_ino == input.st_ino;
    };
    const auto refuse = [&](const std::string& why, int fd) {
        if (fd >= 0) close(fd);
        close(place.folder);
        out->temporary.clear();
        if (!why.empty()) *error = "the output " + path + " " + why;
        return false;
    };
    const struct stat& st = place.stands;
    int direct = place.direct;
    if (direct >= 0) {
        struct stat opened {};
        if (fstat(direct, &opened) == 0 && isInput(opened)) return refuse("is the input itself", direct);
    } else if (place.exists) {
        if (isInput(st)) return refuse("is the input itself", -1);
        const std::string owner = " of another user (uid " + std::to_string(st.st_uid) + ")";
        if (S_ISREG(st.st_mode) && st.st_uid != geteuid())
            return refuse("is a file" + owner + "; it is not replaced", -1);
        if (S_ISFIFO(st.st_mode) && st.st_uid != geteuid())
            return refuse("is a FIFO" + owner + "; nothing is written to it", -1);
        if (!S_ISREG(st.st_mode) && (direct = DirectOpen(path, place, error)) < 0) return refuse("", -1);
    }
    if (direct >= 0) {
        const int flags = fcntl(direct, F_GETFL);
        out->file = flags >= 0 && fcntl(direct, F_SETFL, flags & ~O_NONBLOCK) == 0 ? fdopen(direct, "wb") : nullptr;
        if (out->file == nullptr) return refuse("cannot be written: " + std::string(std::strerror(errno)), direct);
        close(place.folder);
        return true;
    }
    // A replaced file of the user's keeps its mode; a new one gets what the umask gives it. Both
    // only once they are whole: until then no one else can open them.
    out->mode = place.exists ? st.st_mode & 07777 : NewFileMode();
    const int fd = TemporaryCreate(place.folder, place.name, &out->temporary);
    if (fd < 0) {
        *error = "cannot create " + path + ": " + std::strerror(errno);
        return refuse("", -1);
    }
    out->file = fdopen(fd, "wb");
    if (out->file == nullptr) {
        *error = "cannot create " + path + ": " + std::strerror(errno);
        unlinkat(place.folder, out->temporary.c_str(), 0);
        return refuse("", fd);
    }
    out->folder = FolderHold(place.folder);
    out->name = place.name;
    return true;
}

bool ToolOutputClose(ToolOutput* out, std::string* error)
{
    if (out->file == nullptr) return true;
    int failure = std::fflush(out->file) == 0 ? 0 : errno;
    if (failure == 0 && !out->temporary.empty()) {
        const int fd = fileno(out->file);
        if (fchmod(fd, out->mode) != 0 || (out->durable && fsync(fd) != 0 && errno != EINVAL)) failure = errno;
    }
    if (std::fclose(out->file) != 0 && failure == 0) failure = errno;
    out->file = nullptr;
    if (failure == 0) return true;
    if (!out->temporary.empty() && out->folder) unlinkat(out->folder->fd, out->temporary.c_str(), 0);
    out->temporary.clear();
    out->folder.reset();
    *error = "writing " + out->path + " failed: " + std::strerror(failure);
    return false;
}

bool ToolOutputCommit(ToolOutput* out, std::string* error)
{
    if (!ToolOutputClose(out, error)) return false;
    if (out->temporary.empty() || !out->folder) return true;
    const int folder = out->folder->fd;
    if (renameat(folder, out->temporary.c_str(), folder, out->name.c_str()) != 0) {
        const int failure = errno;
        unlinkat(folder, out->temporary.c_str(), 0);
        out->temporary.clear();
        out->folder.reset();
        *error = "writing " + out->path + " failed: " + std::strerror(failure);
        return false;
    }
    return true;
}

void ToolOutputDiscard(ToolOutput* out)
{
    if (out->file != nullptr) std::fclose(out->file);
    out->file = nullptr;
    if (!out->temporary.empty() && out->folder) unlinkat(out->folder->fd, out->temporary.c_str(), 0);
    out->temporary.clear();
    out->folder.reset();
}

void ToolOutputRemove(ToolOutput* out)
{
    if (!out->temporary.empty() && out->folder) unlinkat(out->folder->fd, out->name.c_str(), 0);
    out->temporary.clear();
    out->folder.reset();
}
