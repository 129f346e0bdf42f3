// The fax queue filter's standard output: where the render thread writes the fax job for CUPS's
// backend. A write waits for the output only while the job goes on: a cancel (SIGTERM, from any
// thread or a signal handler) wakes it, and from then on the job's bytes are held back, so the
// filter ends within a second whatever the device does, even when it never reads. The fax
// module's cancel line then ends what went out, if the output takes it in time. A failed write is
// kept with the system's reason.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct FilterOutput {
    int fd = -1;
    int wake[2] = {-1, -1};  // a cancel writes to wake[1]; a waiting write polls wake[0]
    bool regular = false;  // a file: never waits, so written in one go
    std::atomic<bool> cancelled{false};
    // The render thread's side, read by the main thread once the render call has ended.
    uint64_t written = 0;
    uint64_t heldBack = 0;  // bytes of writes refused after the cancel
    int writeErrno = 0;
    bool midWrite = false;  // a write was cut short by the cancel
    std::string tail;  // the last bytes written, to see what the job ended with
    int64_t deadlineNs = 0;  // once cancelled: when waiting for the output stops
};

// Opens the output on `fd`; false with *error when the wake-up pipe cannot be made.
bool FilterOutputOpen(FilterOutput* out, int fd, std::string* error);
void FilterOutputClose(FilterOutput* out);

// The sink of the render call: writes all of `bytes`, waiting for the output as it must. False
// when writing failed or the job was cancelled.
bool FilterOutputWrite(FilterOutput* out, const uint8_t* bytes, uint32_t length);

// Marks the job cancelled and wakes a waiting write. Safe in a signal handler.
void FilterOutputCancel(FilterOutput* out);

// Once the render call has ended on a cancelled job: ends what went out with the fax module's
// cancel line (unless nothing went out, all of it went out before the cancel, or it already ends
// so), waiting for the output no longer than the cancel's deadline.
void FilterOutputEndCancelled(FilterOutput* out);

// "" when every byte of the job went out; else why not, as a message for CUPS.
std::string FilterOutputFault(const FilterOutput* out);
