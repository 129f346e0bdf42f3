// Raster pages to a fax job: each page, given as a header and its rows, becomes a page of the
// spool stream (the rows as bitmap records in strips, placed with a plain copy) that a render
// thread renders through ImeRender and the fax module while the next rows arrive. The interface
// knows nothing of CUPS: a CUPS filter, a printer application or a test hands it lines and
// options and takes the fax job's bytes from its sink.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The fax line holds 1,728 pixels at 204 dpi (215 mm), whatever the paper.
constexpr uint32_t kRasterFaxWidth = 1728;
constexpr uint32_t kRasterFaxDpiX = 204;
constexpr uint32_t kRasterFaxDpiFine = 196;
constexpr uint32_t kRasterFaxDpiStandard = 98;
// The longest page taken, in lines: 2 m at fine resolution, eight A4 pages' worth.
constexpr uint32_t kRasterFaxMaxLines = 16384;
// Rows a strip holds before it goes to the engine as one bitmap record.
constexpr uint32_t kRasterFaxStripRows = 128;

enum class RasterFaxColour {
    Grey8,  // 8 bits a pixel, 0 black .. 255 white; the fax module's screens make the greys
    Black1,  // 1 bit a pixel, most significant bit first, 1 black
};

struct RasterFaxPage {
    uint32_t width = 0;  // pixels
    uint32_t height = 0;  // lines
    uint32_t dpiX = 0;
    uint32_t dpiY = 0;
    RasterFaxColour colour = RasterFaxColour::Grey8;
};

struct RasterFaxOptions {
    std::vector<std::string> numbers;  // at most 50; checked as the render tool checks them
    std::string moduleFileName;  // the fax module; "" takes the one beside the engine
    uint32_t jobNumber = 1;
    // The fax job's bytes, in order; false stops the job (the module then cancels it).
    std::function<bool(const uint8_t* bytes, uint32_t length)> sink;
};

struct RasterFaxJob;

// Checks the options and starts the render thread. Null with *error when the options are
// refused or the thread or its pipe cannot be made.
RasterFaxJob* RasterFaxJobCreate(const RasterFaxOptions& options, std::string* error);
// Starts a page: its lines are centred on the fax line. A page wider than it is long (in inches)
// is turned onto the portrait fax page, as the engine turns every landscape page. False with *error when the page cannot be faxed: a size of zero, wider than the
// fax line, longer than kRasterFaxMaxLines, a resolution other than 204 x 196 or 204 x 98, or a
// resolution other than the job's first page's.
bool RasterFaxPageBegin(RasterFaxJob* job, const RasterFaxPage& page, std::string* error);
// Bytes a row of the current page takes: (width + 7) / 8 for 1-bit rows, width for grey.
uint32_t RasterFaxRowBytes(const RasterFaxPage& page);
// Adds one row of RasterFaxRowBytes bytes to the current page. False with *error when the page
// already has all its rows or the render thread has stopped taking the stream.
bool RasterFaxPageRow(RasterFaxJob* job, const uint8_t* row, std::string* error);
// Ends the current page; it must have all its rows.
bool RasterFaxPageEnd(RasterFaxJob* job, std::string* error);
// Pages ended so far.
uint32_t RasterFaxPageCount(const RasterFaxJob* job);
// Ends the stream and waits for the render call. Cancel (or a page left open) cuts the stream
// where it is, so the fax module ends what it has written with its cancel line. Returns the
// render call's result (0: the whole job was written); *cause says what failed. A job with no
// pages is refused here without rendering (nobody asked for an empty fax).
uint32_t RasterFaxJobFinish(RasterFaxJob* job, bool cancel, std::string* cause);
// Finishes the job as cancelled when RasterFaxJobFinish was not called, and frees it.
void RasterFaxJobDestroy(RasterFaxJob* job);

// For a process whose work is fax jobs: the blocks a job frees stay in the process for the next
// band, strip and page instead of going back to the kernel, so they are not mapped and faulted in
// again page by page (on a 20-page job, a third of the page faults). The peak stays about what
// was in use at once. Process-wide; a CUPS filter calls it once before its job.
void RasterFaxKeepFreedBlocks();

// Fax numbers from a print job's options: `faxPrefix` before `phone` (CUPS's fax queues), and
// `fax-numbers`, a comma-separated list (blanks around each number dropped). Either or both; the
// numbers are then checked as the render tool checks its own. Empty strings stand for options
// not given.
std::vector<std::string> RasterFaxNumbers(const std::string& phone, const std::string& faxPrefix,
                                          const std::string& faxNumbers);
