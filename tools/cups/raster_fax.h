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

// The fax line holds 1,728 pixels at 204 dpi (215 mm), whatever the paper: A4 (210 mm, 1,686
// pixels) is centred on it; Letter (8.5 inches, 1,734 pixels) is centred too, its outer 3 pixels
// each side (0.4 mm, inside any printable margin) past the line's ends, as a fax machine scanning
// a Letter page loses them.
constexpr uint32_t kRasterFaxWidth = 1728;
constexpr uint32_t kRasterFaxMaxPaperWidth = 1734;  // 8.5 inches at 204 dpi: the widest paper taken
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
    // The paper the lines are on, in pixels and lines at the page's resolution, and where the lines
    // start on it: a raster of only the printable area (CUPS's raster for a queue with margins)
    // lies inside its paper. A paper of zero size is the lines themselves.
    uint32_t paperWidth = 0;
    uint32_t paperHeight = 0;
    uint32_t left = 0;
    uint32_t top = 0;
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
// Starts a page. Every fax page is the fax line wide: the paper is centred on the line, its lines
// where they lie on it. A paper wider than it is long (in inches) is turned onto the portrait fax
// page, as the engine turns every landscape page, its length across the line, centred. A page
// shorter than the line is wide is made that long, so that the engine never turns it. False with
// *error when the page cannot be faxed: a size of zero, lines outside their paper, a paper wider
// than 8.5 inches across the line, a fax page longer than kRasterFaxMaxLines, a resolution other
// than 204 x 196 or 204 x 98, or a resolution other than the job's first page's. The caller names
// the page in its own message.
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

// A destination of the IPP fax-out attribute destination-uris: a tel: URI and the dialling prefix
// the job gives it (pre-dial-string), as found.
struct RasterFaxDestination {
    std::string uri;
    std::string preDial;
};

// The receivers a print job names: CUPS's fax options `phone` (with the queue's `faxPrefix`) and
// our `fax-numbers`, each one number or several (CUPS gives a filter an option's values joined by
// ','), and the tel: URIs of `destination-uris`. Empty strings stand for options not given.
struct RasterFaxNumberOptions {
    std::string phone;
    std::string faxPrefix;
    std::string faxNumbers;
    std::vector<RasterFaxDestination> destinations;
};

// The numbers as they are dialled, each made by the one rule for fax numbers (fax_number.h) with
// `faxPrefix` before every one (and a destination's own prefix after it). Destinations that are no
// telephone numbers (an ipp: printer, say) go to *notDialled. False with *error naming the number
// that cannot be dialled and why.
bool RasterFaxNumbers(const RasterFaxNumberOptions& options, std::vector<std::string>* numbers,
                      std::vector<std::string>* notDialled, std::string* error);
