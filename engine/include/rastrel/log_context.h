// The log context a host may hand to a render call: where the engine appends its log lines (one
// line "error|warning <function>: <message>" for each event, under the context's lock), the
// job's name and its start time. The engine writes through it and never frees it; it stays the
// calling thread's log after the call, so the host keeps the record and its lock for as long as
// that thread may call the engine again. Without one, the engine makes a log of its own.
#pragma once

#include <cstdint>

#include "platform/kernel.h"

struct LogContext {
    char* path;  // the log file's full path
    char* jobName;  // or null
    int64_t startTime;  // seconds since 1970-01-01 UTC
    int64_t counterFrequency;  // ticks per second of the performance counter
    CRITICAL_SECTION lock;
};
