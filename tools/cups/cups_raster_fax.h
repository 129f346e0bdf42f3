// The filter's side of the raster-to-fax step: CUPS raster pages, read with libcupsimage's raster
// API, fed page by page and line by line to a fax job, with what happens told in CUPS's words.
#pragma once

#include <cups/raster.h>

#include <csignal>
#include <functional>
#include <string>

#include "tools/cups/raster_fax.h"

// A message for CUPS: kind is "INFO", "ERROR", "DEBUG", "PAGE" or "ATTR".
using RasterFaxSay = std::function<void(const char* kind, const std::string& text)>;

// Reads every page of `raster` into `job` and finishes it. A page the fax cannot take, a raster
// cut inside a page, a raster with no page or a failed render ends the job as cancelled (the fax
// module's cancel line ends what was written) with an ERROR message; so does *cancelled becoming
// non-zero, with an INFO message. Returns 0 only when the whole fax job was written.
int RasterFaxFromCups(cups_raster_t* raster, RasterFaxJob* job, const volatile sig_atomic_t* cancelled,
                      const RasterFaxSay& say);
