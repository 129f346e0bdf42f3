#include "tools/common/child_spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Without a process descriptor to wait on, the child's end is looked for this often.
constexpr int kTickMs = 10;

void Close(int* fd)
{
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// Descriptors the parent opens for a child are moved above the three standard ones, so that
// putting one into place as the child's standard input never overwrites another that is still to
// be put into place as its output.
int AboveStandard(int fd)
{
    if (fd < 0 || fd > 2) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

// What the parent opened or made for one run: closed when the child has started (or failed to).
struct Opened {
    std::vector<int> fds;
    ~Opened()
    {
        for (int fd : fds) close(fd);
    }
    int Keep(int fd)
    {
        fd = AboveStandard(fd);
        if (fd >= 0) fds.push_back(fd);
        return fd;
    }
};

// The descriptor the child gets as `target` (0, 1 or 2), or -1 to leave the caller's; *ours is
// the parent's end of a pipe made for it. False with *error set.
bool StreamOpen(const SpawnStream& stream, int target, Opened* opened, int* childFd, int* ours, std::string* error)
{
    *childFd = -1;
    const bool input = target == STDIN_FILENO;
    const int pipeEnd = input ? 0 : 1;
    switch (stream.kind) {
        case kSpawnInherit: return true;
        case kSpawnNull:
            *childFd = opened->Keep(open("/dev/null", (input ? O_RDONLY : O_WRONLY) | O_CLOEXEC));
            if (*childFd < 0) *error = std::string("cannot open /dev/null: ") + std::strerror(errno);
            return *childFd >= 0;
        case kSpawnFile:
            *childFd = opened->Keep(input ? open(stream.path.c_str(), O_RDONLY | O_CLOEXEC)
                                          : open(stream.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
            if (*childFd < 0) *error = "cannot open " + stream.path + ": " + std::strerror(errno);
            return *childFd >= 0;
        case kSpawnDescriptor:
            *childFd = stream.fd;
            if (*childFd < 0) *error = "no descriptor given for the child's stream " + std::to_string(target);
            return *childFd >= 0;
        case kSpawnCapture:
        case kSpawnText: {
            if ((stream.kind == kSpawnText) != input) break;
            int ends[2];
            if (pipe2(ends, O_CLOEXEC) != 0) {
                *error = std::string("cannot make a pipe: ") + std::strerror(errno);
                return false;
            }
            *childFd = opened->Keep(ends[pipeEnd]);
            *ours = AboveStandard(ends[1 - pipeEnd]);
            return *childFd >= 0 && *ours >= 0;
        }
        case kSpawnToOutput:
            if (target == STDERR_FILENO) return true;
            break;
    }
    *error = "the child's stream " + std::to_string(target) + " cannot be of that kind";
    return false;
}

// The caller's environment with the command's changes.
std::vector<std::string> Environment(const std::vector<std::string>& changes)
{
    std::vector<std::string> all;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) all.emplace_back(*entry);
    for (const std::string& change : changes) {
        const std::string name = change.substr(0, change.find('='));
        std::erase_if(all, [&](const std::string& entry) {
            return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
        });
        if (change.find('=') != std::string::npos) all.push_back(change);
    }
    return all;
}

std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Writes what the pipe takes of the child's text. A child that closed its input makes the write
// fail with EPIPE; the SIGPIPE that comes with it is taken here, so it never ends the caller.
// False when nothing more can be written.
bool TextWrite(int fd, const std::string& text, size_t* at)
{
    sigset_t pipeSignal, old, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    sigpending(&pending);
    const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
    const ssize_t put = write(fd, text.data() + *at, text.size() - *at);
    const int failure = put < 0 ? errno : 0;
    if (failure == EPIPE && !pendingBefore) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {}
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (put > 0) *at += static_cast<size_t>(put);
    return *at < text.size() && (put >= 0 || failure == EAGAIN || failure == EINTR);
}

// Reads what a captured output holds now; false at its end.
bool OutputRead(int fd, std::string* into)
{
    char piece[65536];
    const ssize_t got = read(fd, piece, sizeof piece);
    if (got > 0) into->append(piece, static_cast<size_t>(got));
    return got > 0 || (got < 0 && (errno == EINTR || errno == EAGAIN));
}

// After the child's end: what its outputs hold, without waiting for writers it left behind.
void OutputDrain(int* fd, std::string* into)
{
    if (*fd < 0) return;
    fcntl(*fd, F_SETFL, fcntl(*fd, F_GETFL) | O_NONBLOCK);
    char piece[65536];
    ssize_t got;
    while ((got = read(*fd, piece, sizeof piece)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0) into->append(piece, static_cast<size_t>(got));
    Close(fd);
}

}  // namespace

bool SpawnStart(const SpawnCommand& command, SpawnChild* child, std::string* error)
{
    *child = SpawnChild{};
    if (command.args.empty() || command.args[0].empty()) {
        *error = "cannot run a program without a name";
        return false;
    }
    const std::string& program = command.args[0];
    Opened opened;
    int in = -1, out = -1, err = -1;
    if (!StreamOpen(command.in, STDIN_FILENO, &opened, &in, &child->textFd, error) ||
        !StreamOpen(command.out, STDOUT_FILENO, &opened, &out, &child->outFd, error) ||
        !StreamOpen(command.err, STDERR_FILENO, &opened, &err, &child->errFd, error)) {
        Close(&child->textFd);
        Close(&child->outFd);
        Close(&child->errFd);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!command.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, command.directory.c_str());
    if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    if (command.err.kind == kSpawnToOutput) posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    else if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> args = command.args;
    if (!command.argv0.empty()) args[0] = command.argv0;
    std::vector<std::string> environment = Environment(command.environment);
    const std::vector<char*> argv = Pointers(args);
    const std::vector<char*> envp = Pointers(environment);
    const bool search = program.find('/') == std::string::npos;
    const int failed = (search ? posix_spawnp : posix_spawn)(&child->pid, program.c_str(), &actions, &attributes,
                                                             argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        *error = "cannot run " + program + ": " + std::strerror(failed);
        child->pid = -1;
        Close(&child->textFd);
        Close(&child->outFd);
        Close(&child->errFd);
        return false;
    }
    child->text = command.text;
    if (child->textFd >= 0) {
        fcntl(child->textFd, F_SETFL, fcntl(child->textFd, F_GETFL) | O_NONBLOCK);
        if (child->text.empty()) Close(&child->textFd);
    }
    return true;
}

SpawnResult SpawnWait(SpawnChild* child, int seconds)
{
    SpawnResult result;
    if (child->pid <= 0) {
        result.error = "no child to wait for";
        return result;
    }
    result.started = true;
    const bool limited = seconds > 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(limited ? seconds : 0);
    // A descriptor that becomes readable when the child ends, waited on with its pipes.
    int pidFd = static_cast<int>(syscall(SYS_pidfd_open, child->pid, 0));
    size_t textAt = 0;
    int status = 0;
    bool told = true;  // status holds the child's end
    for (;;) {
        const pid_t reaped = wait4(child->pid, &status, WNOHANG, &result.usage);
        if (reaped == child->pid) break;
        if (reaped < 0 && errno != EINTR) {
            result.error = std::string("cannot wait for the child: ") + std::strerror(errno);
            told = false;
            break;
        }
        int waitMs = pidFd >= 0 ? -1 : kTickMs;
        if (limited) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                kill(child->pid, SIGKILL);
                while (wait4(child->pid, &status, 0, &result.usage) < 0 && errno == EINTR) {}
                result.timedOut = true;
                break;
            }
            waitMs = waitMs < 0 ? int(std::min<long long>(left, 1 << 30)) : int(std::min<long long>(left, waitMs));
        }
        pollfd watched[4];
        nfds_t count = 0;
        const auto watch = [&](int fd, short events) {
            if (fd >= 0) watched[count++] = {fd, events, 0};
        };
        watch(child->outFd, POLLIN);
        watch(child->errFd, POLLIN);
        watch(child->textFd, POLLOUT);
        watch(pidFd, POLLIN);
        if (poll(watched, count, waitMs) <= 0) continue;
        for (nfds_t i = 0; i < count; ++i) {
            if (watched[i].revents == 0) continue;
            const int fd = watched[i].fd;
            if (fd == child->outFd && !OutputRead(fd, &result.out)) Close(&child->outFd);
            else if (fd == child->errFd && !OutputRead(fd, &result.err)) Close(&child->errFd);
            else if (fd == child->textFd && !TextWrite(fd, child->text, &textAt)) Close(&child->textFd);
        }
    }
    if (pidFd >= 0) close(pidFd);
    Close(&child->textFd);
    OutputDrain(&child->outFd, &result.out);
    OutputDrain(&child->errFd, &result.err);
    child->pid = -1;
    result.exited = told && WIFEXITED(status);
    result.code = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = told && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

SpawnResult SpawnRun(const SpawnCommand& command, int seconds)
{
    SpawnChild child;
    std::string error;
    if (!SpawnStart(command, &child, &error)) {
        SpawnResult result;
        result.error = error;
        return result;
    }
    return SpawnWait(&child, seconds);
}

std::string SpawnResultText(const SpawnResult& result)
{
    if (!result.started) return result.error;
    if (result.timedOut) return "ran past its time and was killed";
    if (result.exited) return "exited with status " + std::to_string(result.code);
    if (result.signal != 0)
        return "was ended by signal " + std::to_string(result.signal) + " (" + strsignal(result.signal) + ")";
    return result.error.empty() ? "ended in a way that could not be told" : result.error;
}
