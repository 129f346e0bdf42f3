// The filter's side of the raster-to-fax step: CUPS raster pages fed page by page and line by line
// to a fax job, with what happens told in CUPS's words. The raster is read here, not through
// libcupsimage, whose read-ahead of compressed rasters hides where a page's data ends: every byte
// is accounted for, so a raster of any version (1, 2 or 3) that is cut or damaged anywhere is
// known for what it is, never taken for a whole job.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/cups/raster_fax.h"

// A message for CUPS: kind is "INFO", "ERROR", "DEBUG", "PAGE" or "ATTR".
using RasterFaxSay = std::function<void(const char* kind, const std::string& text)>;

// Whether every byte of the fax job reached the output: empty when it did, else why not (the job
// was cancelled, or writing failed and the system's reason).
using RasterFaxOutputFault = std::function<std::string()>;

// Where the raster comes from: a file descriptor, read in blocks. A read interrupted once
// *cancelled is non-zero fails, so a cancel stops the job even while it waits for raster.
struct CupsRasterInput {
    int fd = -1;
    const volatile sig_atomic_t* cancelled = nullptr;
    uint64_t offset = 0;  // bytes of the raster taken so far
    int readErrno = 0;  // a read that failed
    std::vector<uint8_t> ahead;  // read, not yet taken
    size_t aheadAt = 0, aheadEnd = 0;
};

// Reads the raster on `input`, every page into `job`, and finishes the job. A page the fax cannot
// take, a raster cut or damaged anywhere, a raster with no page, a failed render or a failed write
// ends the job as cancelled (the fax job ends with the fax module's cancel line) with one ERROR
// message; *cancelled becoming non-zero does so with an INFO message, whenever it happens before
// the job's last byte is out. Returns 0 only when the whole fax job was written. Data that is not
// CUPS raster fails before the job starts.
int RasterFaxFromCups(CupsRasterInput* input, RasterFaxJob* job, const RasterFaxSay& say,
                      const RasterFaxOutputFault& outputFault);
