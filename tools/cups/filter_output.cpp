#include "tools/cups/filter_output.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// After a cancel: how long the write under way and then the cancel line may wait for the output.
constexpr int64_t kGraceNs = 400'000'000;
// The fax module's last line in a job that did not end whole.
const std::string kCancelLine = "@PJL SET JOBSTATUS = CANCEL\r\n";
constexpr size_t kTailBytes = 64;

int64_t NowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// Writes [bytes, bytes + length) until it is all out, the output fails, or, once the job is
// cancelled, the deadline passes. A pipe or socket is written only when poll says it has room, in
// pieces it takes whole (PIPE_BUF), so no write waits where a cancel cannot wake it. The bytes
// written.
size_t WriteWaiting(FilterOutput* out, const uint8_t* bytes, size_t length)
{
    size_t done = 0;
    while (done < length) {
        if (!out->regular) {
            const bool cancelled = out->cancelled.load();
            int timeout = -1;
            if (cancelled) {
                if (out->deadlineNs == 0) out->deadlineNs = NowNs() + kGraceNs;
                const int64_t left = out->deadlineNs - NowNs();
                if (left <= 0) return done;
                timeout = static_cast<int>(left / 1'000'000) + 1;
            }
            // The wake-up pipe stays readable once a cancel has written to it: it is watched only
            // until then.
            pollfd fds[2] = {{out->fd, POLLOUT, 0}, {out->wake[0], POLLIN, 0}};
            const int ready = poll(fds, cancelled ? 1 : 2, timeout);
            if (ready < 0 && errno != EINTR) {
                out->writeErrno = errno;
                return done;
            }
            if (ready <= 0 || fds[0].revents == 0) continue;
        }
        const size_t piece = out->regular ? length - done : std::min<size_t>(length - done, PIPE_BUF);
        const ssize_t put = write(out->fd, bytes + done, piece);
        if (put < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (put <= 0) {
            out->writeErrno = put < 0 ? errno : EIO;
            return done;
        }
        done += static_cast<size_t>(put);
    }
    return done;
}

void Wrote(FilterOutput* out, const uint8_t* bytes, size_t length)
{
    out->written += length;
    out->tail.append(reinterpret_cast<const char*>(bytes), length);
    if (out->tail.size() > kTailBytes) out->tail.erase(0, out->tail.size() - kTailBytes);
}

}  // namespace

bool FilterOutputOpen(FilterOutput* out, int fd, std::string* error)
{
    out->fd = fd;
    struct stat st {};
    out->regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (pipe2(out->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void FilterOutputClose(FilterOutput* out)
{
    for (int& fd : out->wake)
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
}

bool FilterOutputWrite(FilterOutput* out, const uint8_t* bytes, uint32_t length)
{
    if (out->writeErrno != 0) return false;
    if (out->cancelled.load()) {
        out->heldBack += length;
        return false;
    }
    const size_t done = WriteWaiting(out, bytes, length);
    Wrote(out, bytes, done);
    if (done == length) return true;
    if (out->writeErrno == 0) {
        out->heldBack += length - done;
        out->midWrite = true;
    }
    return false;
}

void FilterOutputCancel(FilterOutput* out)
{
    out->cancelled.store(true);
    const char wake = 1;
    if (out->wake[1] >= 0) {
        const ssize_t ignored = write(out->wake[1], &wake, 1);  // full only when already woken
        (void)ignored;
    }
}

void FilterOutputEndCancelled(FilterOutput* out)
{
    // A job that went out whole before the cancel came, or of which nothing went out, is left be.
    if (!out->cancelled.load() || out->heldBack == 0 || out->written == 0 || out->writeErrno != 0) return;
    if (out->tail.size() >= kCancelLine.size() &&
        out->tail.compare(out->tail.size() - kCancelLine.size(), kCancelLine.size(), kCancelLine) == 0)
        return;
    const auto* line = reinterpret_cast<const uint8_t*>(kCancelLine.data());
    Wrote(out, line, WriteWaiting(out, line, kCancelLine.size()));
}

std::string FilterOutputFault(const FilterOutput* out)
{
    if (out->writeErrno != 0) return std::string("Writing the fax job failed: ") + std::strerror(out->writeErrno) + ".";
    if (out->heldBack != 0) return "The fax job was cancelled before all of it went out.";
    return "";
}
