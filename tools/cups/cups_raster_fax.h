// The filter's side of the raster-to-fax step: CUPS raster pages, read with libcupsimage's raster
// API, fed page by page and line by line to a fax job, with what happens told in CUPS's words.
#pragma once

#include <cups/raster.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/cups/raster_fax.h"

// A message for CUPS: kind is "INFO", "ERROR", "DEBUG", "PAGE" or "ATTR".
using RasterFaxSay = std::function<void(const char* kind, const std::string& text)>;

// Where the raster comes from: a file descriptor, read as libcupsimage asks. A read interrupted
// once *cancelled is non-zero fails, so a cancel stops the job even while it waits for raster.
struct CupsRasterInput {
    int fd = -1;
    const volatile sig_atomic_t* cancelled = nullptr;
    uint64_t delivered = 0;  // bytes handed to libcupsimage so far
    int readErrno = 0;  // a read that failed
    // Read ahead: libcupsimage asks for a page header, or for one line of compressed raster, in
    // small reads.
    std::vector<uint8_t> ahead;
    size_t aheadAt = 0, aheadEnd = 0;
    // The raster's lines are stored as they are (version 3): many are read at once, straight into
    // the caller's block.
    bool uncompressed = false;
};

// Opens the raster on `input`, reads every page into `job` and finishes it. A page the fax cannot take, a raster
// cut inside a page, a raster with no page or a failed render ends the job as cancelled (the fax
// module's cancel line ends what was written) with an ERROR message; so does *cancelled becoming
// non-zero, with an INFO message. Returns 0 only when the whole fax job was written.
// Data that is not CUPS raster fails before the job starts.
int RasterFaxFromCups(CupsRasterInput* input, RasterFaxJob* job, const RasterFaxSay& say);
