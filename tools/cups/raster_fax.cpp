#include "tools/cups/raster_fax.h"

#include <malloc.h>
#include <pthread.h>
#include <strings.h>
#include <sys/uio.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <thread>

#include "platform/kernel.h"
#include "tools/common/fax_number.h"
#include "tools/cups/spool_channel.h"
#include "tools/render_host/fax_block.h"
#include "tools/render_host/fax_host.h"
#include "tools/spool_layouts/spool_layouts.h"

namespace {

constexpr uint32_t kPaperA4 = 9;
constexpr uint32_t kPaperLetter = 1;
constexpr uint32_t kSourceCopy = 0xcccc;
constexpr uint8_t kCompressionNone = 0;
constexpr uint8_t kCompressionGrey = 3;  // 8-bit grey over the engine's own ramp: no palette

// Rows of a bitmap record are 4-byte aligned, as a DIB's are.
uint32_t AlignedRowBytes(uint32_t width, uint32_t bitsPerPixel)
{
    return static_cast<uint32_t>((uint64_t{width} * bitsPerPixel + 31) / 32 * 4);
}

// What the spool stream's channel holds before its writer waits: a whole A4 page of grey strips
// (1,728 x 2,292 bytes), so that while the render thread codes one page the rows of the next keep
// being taken from the rasteriser, which would otherwise wait on us with the page it has drawn.
constexpr uint64_t kChannelBytes = 4 << 20;

// A strip ends early after this many white rows: the white between lines of text is not sent.
constexpr uint32_t kWhiteRowsEndStrip = 4;

// Grey rows are looked at eight pixels a step, as one word: the first pixel in its lowest byte.
constexpr uint64_t kEachByte = 0x0101010101010101;
constexpr uint64_t kAllWhite = ~uint64_t{0};

uint64_t Load8(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Non-zero when one of the eight pixels is neither black (0) nor white (0xff): each byte is
// compared with its own top bit spread over it.
uint64_t GreyBytes(uint64_t v) { return v ^ (((v >> 7) & kEachByte) * 0xff); }

// Whether a grey row's pixels from `begin` to `end` hold one neither black nor white.
bool HasGreys(const uint8_t* begin, const uint8_t* end)
{
    const uint8_t* p = begin;
    for (; end - p >= 32; p += 32)
        if ((GreyBytes(Load8(p)) | GreyBytes(Load8(p + 8)) | GreyBytes(Load8(p + 16)) | GreyBytes(Load8(p + 24))) != 0)
            return true;
    for (; end - p >= 8; p += 8)
        if (GreyBytes(Load8(p)) != 0) return true;
    return std::any_of(p, end, [](uint8_t v) { return v != 0 && v != 0xff; });
}

// Eight pixels of black (0) and white (0xff) as one byte of 1-bit pixels, 1 black, the first
// pixel in the top bit: the low bit of each black byte is gathered into the top byte by one
// multiplication whose partial products never overlap there.
uint8_t PackBlackWhite8(const uint8_t* p)
{
    return static_cast<uint8_t>(((~Load8(p) & kEachByte) * 0x8040201008040201) >> 56);
}

}  // namespace

struct RasterFaxJob {
    RasterFaxOptions options;
    SpoolChannel channel;  // the spool stream, to the render thread
    std::thread render;
    uint32_t result = 0;
    std::string renderCause;
    bool started = false;
    bool finished = false;
    bool streamBroken = false;  // the render thread stopped reading
    uint32_t dpiX = 0, dpiY = 0;  // the job's, from its first page

    bool pageOpen = false;
    RasterFaxPage page;
    uint32_t rowsGiven = 0;
    uint32_t pageCount = 0;
    uint32_t paperCode = kPaperA4;
    std::string paperName;
    // The engine's page, in pixels and lines, and where the current page's lines go on it: the
    // line's top-left pixel at (originX, originY). Lines and columns off the engine's page (Letter's
    // outer pixels, a turned page's rows past the line's ends) are white.
    uint32_t engineWidth = 0, engineHeight = 0;
    int64_t originX = 0, originY = 0;
    uint32_t visibleLeft = 0, visibleRight = 0;  // the columns on the engine's page
    uint32_t visibleTop = 0, visibleBottom = 0;  // the rows on it
    // The strip being filled: its rows as they came, top first, each padded to 4 bytes so that any
    // run of columns from a multiple of 32 on is a bitmap record's row as it stands. A strip is
    // sent as one bitmap record of the columns and rows that have ink; one whose pixels are all
    // black or white goes as 1-bit rows, which the fax module passes as they are.
    std::vector<uint8_t> strip;
    std::vector<uint8_t> packed;  // a black-and-white grey strip's rows as 1-bit, the same way
    uint32_t stride = 0;  // bytes a stored row takes
    uint32_t stripTop = 0;  // the page line of the strip's first row
    uint32_t stripRows = 0;
    uint32_t firstInked = 0, lastInked = 0;  // rows of the strip with ink, when inkLeft <= inkRight
    uint32_t inkLeft = UINT32_MAX, inkRight = 0;  // the columns with ink
    uint32_t whiteRun = 0;  // white rows at the strip's end
    bool greys = false;  // a grey strip has pixels other than black and white
    uint32_t bitmapId = 0;
};

namespace {

bool SendParts(RasterFaxJob* job, const std::vector<iovec>& parts, std::string* error)
{
    if (!SpoolChannelWrite(&job->channel, parts.data(), parts.size())) {
        job->streamBroken = true;
        *error = "the render call stopped taking the spool stream";
        return false;
    }
    return true;
}

bool Send(RasterFaxJob* job, const std::vector<uint8_t>& bytes, std::string* error)
{
    std::vector<iovec> parts = {{const_cast<uint8_t*>(bytes.data()), bytes.size()}};
    return SendParts(job, parts, error);
}

bool SendRecord(RasterFaxJob* job, std::string_view name, const SpoolFields& fields, std::string* error)
{
    try {
        return Send(job, SpoolRecordEncodeByName(name, fields), error);
    } catch (const SpoolError& e) {
        *error = std::string("cannot encode the ") + std::string(name) + " record: " + e.what();
        return false;
    }
}

// The job's head, and the render thread that reads it: sent once the first page says which
// resolution the job has.
bool JobStart(RasterFaxJob* job, std::string* error)
{
    FaxBlockOptions block;
    block.numbers = job->options.numbers;
    block.dpiX = static_cast<int>(job->dpiX);
    block.dpiY = static_cast<int>(job->dpiY);
    std::vector<uint8_t> blob;
    if (!FaxBlockBuild(block, &blob, error)) return false;
    SpoolChannelInit(&job->channel, kChannelBytes);
    // The render thread takes no signals: a cancelled job's SIGTERM must reach the caller's
    // thread, which stops feeding the stream.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
        job->render = std::thread([job] {
            FaxSpoolInput input;
            input.readSome = [job](uint8_t* to, uint64_t n) { return SpoolChannelRead(&job->channel, to, n); };
            FaxRenderSettings settings;
            settings.moduleFileName =
                job->options.moduleFileName.empty() ? FaxDefaultModulePath() : job->options.moduleFileName;
            settings.configuration = "pelvane";
            settings.jobNumber = job->options.jobNumber;
            settings.feed = FaxFeed::ForwardOnly;
            settings.sink = job->options.sink;
            job->result = FaxRender(input, settings, &job->renderCause);
            // What the engine left unread would block the writer for ever: it now fails instead.
            SpoolChannelCloseRead(&job->channel);
        });
    } catch (const std::system_error& e) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        *error = std::string("cannot start the render thread: ") + e.what();
        return false;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    job->started = true;
    return SendRecord(job, "signature", {}, error) && SendRecord(job, "stream_version", {{"version", 2}}, error) &&
           SendRecord(job, "job_header",
                      {{"job_flags", 1}, {"copies", 1}, {"res_x", job->dpiX}, {"res_y", job->dpiY}, {"data", blob}},
                      error);
}

// Makes a stored row's pixels that fall off the engine's page white, so that no strip carries ink
// there: a whole row above or below it, or the columns past the line's ends.
void WhitenOffPage(RasterFaxJob* job, uint8_t* row)
{
    const RasterFaxPage& page = job->page;
    const bool grey = page.colour == RasterFaxColour::Grey8;
    const uint32_t y = job->rowsGiven;
    const bool rowOff = y < job->visibleTop || y >= job->visibleBottom;
    if (!rowOff && job->visibleLeft == 0 && job->visibleRight == page.width) return;
    const auto whiten = [&](uint32_t begin, uint32_t end) {
        if (grey) {
            std::memset(row + begin, 0xff, end - begin);
            return;
        }
        for (uint32_t x = begin; x < end; ++x) row[x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
    };
    if (rowOff) {
        whiten(0, page.width);
        return;
    }
    whiten(0, job->visibleLeft);
    whiten(job->visibleRight, page.width);
}

void StripRestart(RasterFaxJob* job)
{
    job->stripTop += job->stripRows;
    job->stripRows = 0;
    job->inkLeft = UINT32_MAX;
    job->inkRight = 0;
    job->whiteRun = 0;
    job->greys = false;
}

// Sends the strip's inked rows and columns as a bitmap record and the copy that places it.
bool StripFlush(RasterFaxJob* job, std::string* error)
{
    if (job->inkLeft > job->inkRight) {  // white needs no drawing: the page starts white
        StripRestart(job);
        return true;
    }
    const RasterFaxPage& page = job->page;
    const uint32_t first = job->firstInked, rows = job->lastInked - job->firstInked + 1;
    const uint32_t x0 = job->inkLeft / 32 * 32;
    const uint32_t x1 = std::min<uint64_t>((uint64_t{job->inkRight} + 32) / 32 * 32, page.width);
    const bool grey = page.colour == RasterFaxColour::Grey8 && job->greys;
    const uint32_t bits = grey ? 8 : 1;
    const uint32_t rowBytes = AlignedRowBytes(x1 - x0, bits);
    const uint8_t* rowsFrom = job->strip.data() + size_t{first} * job->stride;  // the first inked row
    uint32_t stride = job->stride;
    if (page.colour == RasterFaxColour::Grey8 && !grey) {
        // Black and white only: 1-bit rows of the inked columns.
        stride = AlignedRowBytes(page.width, 1);
        job->packed.assign(size_t{stride} * rows, 0);
        for (uint32_t r = 0; r < rows; ++r) {
            const uint8_t* in = job->strip.data() + size_t{first + r} * job->stride;
            uint8_t* out = job->packed.data() + size_t{r} * stride;
            uint32_t x = x0;  // a multiple of 32
            for (; x1 - x >= 8; x += 8) out[x / 8] = PackBlackWhite8(in + x);
            for (; x < x1; ++x)
                if (in[x] == 0) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
        rowsFrom = job->packed.data();
    }
    const uint32_t offset = x0 * bits / 8;
    static const uint8_t kPalette[8] = {255, 255, 255, 0, 0, 0, 0, 0};  // white, black (B, G, R, 0)
    const uint32_t paletteBytes = grey ? 0 : 8;
    const uint32_t id = ++job->bitmapId;
    // Columns before the engine's page are white (WhitenOffPage) and skipped by the copy's source.
    const int64_t at = job->originX + x0;
    const uint32_t skip = static_cast<uint32_t>(std::max<int64_t>(0, -at));
    const int64_t left = at + skip;
    const int64_t right = std::min<int64_t>(job->originX + x1, job->engineWidth);
    const int64_t top = job->originY + job->stripTop + first;
    std::vector<uint8_t> head;
    try {
        head = SpoolRecordEncodeByName("bitmap", {{"id", id},
                                                  {"width", x1 - x0},
                                                  {"height", rows},
                                                  {"palette_count", grey ? 0u : 2u},
                                                  {"depth", bits},
                                                  {"compression", grey ? kCompressionGrey : kCompressionNone},
                                                  {"size", 24 + paletteBytes + uint64_t{rowBytes} * rows}});
    } catch (const SpoolError& e) {
        *error = std::string("cannot encode the bitmap record: ") + e.what();
        return false;
    }
    // The record's rows go bottom row first, straight from the strip.
    std::vector<iovec> parts = {{head.data(), head.size()}};
    if (paletteBytes) parts.push_back({const_cast<uint8_t*>(kPalette), paletteBytes});
    for (uint32_t r = rows; r-- > 0;)
        parts.push_back({const_cast<uint8_t*>(rowsFrom) + size_t{r} * stride + offset, rowBytes});
    StripRestart(job);
    return SendParts(job, parts, error) && SendRecord(job, "cmd_bitblt",
                                                      {{"left", left},
                                                       {"top", top},
                                                       {"right", right},
                                                       {"bottom", top + rows},
                                                       {"src_x", skip},
                                                       {"bitmap", id},
                                                       {"rop", kSourceCopy}},
                                                      error);
}

}  // namespace

RasterFaxJob* RasterFaxJobCreate(const RasterFaxOptions& options, std::string* error)
{
    // The numbers are checked now, so a job with a bad one fails before any raster is read.
    FaxBlockOptions block;
    block.numbers = options.numbers;
    std::vector<uint8_t> blob;
    if (!FaxBlockBuild(block, &blob, error)) return nullptr;
    if (!options.sink) {
        *error = "the job has nowhere to write the fax job";
        return nullptr;
    }
    auto* job = new RasterFaxJob;
    job->options = options;
    return job;
}

uint32_t RasterFaxRowBytes(const RasterFaxPage& page)
{
    return page.colour == RasterFaxColour::Grey8 ? page.width : (page.width + 7) / 8;
}

namespace {

// The engine's sheet is as wide as the page's shorter side, in thousandths of an inch as it rounds
// them, and a page wider than its sheet is turned onto it. This many lines is the fax line's width
// (1,728 pixels at 204 dpi): as the shorter side of a page at least one pixel wider than the line,
// it makes a sheet the line wide that the page is turned onto; a page that long or longer and the
// line wide is never turned.
uint32_t LinesAcrossTheLine(uint32_t dpiY) { return kRasterFaxWidth * dpiY / kRasterFaxDpiX; }

// Where a page goes on the engine's page, which is always the fax line wide: upright, or turned
// when its paper is wider than long.
struct Placement {
    bool turned = false;
    uint32_t width = 0, height = 0;  // the engine's page
    int64_t originX = 0, originY = 0;  // the raster's top-left on it
};

std::string Size(uint32_t width, uint32_t height) { return std::to_string(width) + " x " + std::to_string(height); }

bool PlacementGet(const RasterFaxPage& page, Placement* out, std::string* error)
{
    const uint32_t paperWidth = page.paperWidth ? page.paperWidth : page.width;
    const uint32_t paperHeight = page.paperHeight ? page.paperHeight : page.height;
    if (uint64_t{page.left} + page.width > paperWidth || uint64_t{page.top} + page.height > paperHeight) {
        *error = "its " + Size(page.width, page.height) + " pixels at (" + std::to_string(page.left) + ", " +
                 std::to_string(page.top) + ") lie outside its paper of " + Size(paperWidth, paperHeight) + " pixels";
        return false;
    }
    const std::string paper = "its paper is " + Size(paperWidth, paperHeight) + " pixels";
    Placement& p = *out;
    p.turned = uint64_t{paperWidth} * page.dpiY > uint64_t{paperHeight} * page.dpiX;
    if (!p.turned) {
        if (paperWidth > kRasterFaxMaxPaperWidth) {
            *error = paper + ", wider than the fax line's " + std::to_string(kRasterFaxWidth) +
                     " pixels (a paper of 8.5 inches, " + std::to_string(kRasterFaxMaxPaperWidth) +
                     " pixels, is the widest taken)";
            return false;
        }
        if (paperHeight > kRasterFaxMaxLines) {
            *error = paper + ", longer than the " + std::to_string(kRasterFaxMaxLines) + " lines a fax page may have";
            return false;
        }
        p.width = kRasterFaxWidth;
        p.height = std::max(paperHeight, LinesAcrossTheLine(page.dpiY) + 2);
        p.originX = (int64_t{kRasterFaxWidth} - paperWidth) / 2 + page.left;
        p.originY = page.top;
        return true;
    }
    // Turned: the paper's length goes across the line and its width along the fax page.
    const uint64_t across = uint64_t{paperHeight} * page.dpiX / page.dpiY;
    if (across > kRasterFaxMaxPaperWidth) {
        *error = paper + ", wider than long, and turned onto the fax page it is " + std::to_string(across) +
                 " pixels across the fax line's " + std::to_string(kRasterFaxWidth) + " (8.5 inches, " +
                 std::to_string(kRasterFaxMaxPaperWidth) + " pixels, at most)";
        return false;
    }
    const uint64_t length = uint64_t{paperWidth} * page.dpiY / page.dpiX;
    if (length > kRasterFaxMaxLines) {
        *error = paper + ", wider than long, and turned onto the fax page it is " + std::to_string(length) +
                 " lines long, more than the " + std::to_string(kRasterFaxMaxLines) + " a fax page may have";
        return false;
    }
    p.width = std::max(paperWidth, kRasterFaxWidth + 1);
    p.height = LinesAcrossTheLine(page.dpiY);
    p.originX = int64_t{p.width} - paperWidth + page.left;
    p.originY = (int64_t{p.height} - paperHeight) / 2 + page.top;
    return true;
}

// The range [first, last) of n cells, starting at `origin` on a page of `size` cells, that lies
// on the page.
void VisibleRange(int64_t origin, uint32_t n, uint32_t size, uint32_t* first, uint32_t* last)
{
    *first = static_cast<uint32_t>(std::clamp<int64_t>(-origin, 0, n));
    *last = static_cast<uint32_t>(std::clamp<int64_t>(int64_t{size} - origin, *first, n));
}

}  // namespace

bool RasterFaxPageBegin(RasterFaxJob* job, const RasterFaxPage& page, std::string* error)
{
    const auto fail = [&](const std::string& why) {
        *error = why;
        return false;
    };
    if (job->finished) return fail("the job has ended");
    if (job->pageOpen) return fail("the previous page has not ended");
    if (job->streamBroken) return fail("the render call stopped taking the spool stream");
    const std::string size = Size(page.width, page.height) + " pixels";
    if (page.width == 0 || page.height == 0) return fail("the page has no pixels (" + size + ")");
    if (page.dpiX != kRasterFaxDpiX || (page.dpiY != kRasterFaxDpiFine && page.dpiY != kRasterFaxDpiStandard))
        return fail("a fax page is 204 x 196 dpi (fine) or 204 x 98 dpi (standard), not " + std::to_string(page.dpiX) +
                    " x " + std::to_string(page.dpiY) + " dpi");
    Placement placement;
    std::string why;
    if (!PlacementGet(page, &placement, &why)) return fail("the page is " + size + "; " + why);
    if (job->started && (page.dpiX != job->dpiX || page.dpiY != job->dpiY))
        return fail("the page is at " + std::to_string(page.dpiX) + " x " + std::to_string(page.dpiY) +
                    " dpi, the job's first page at " + std::to_string(job->dpiX) + " x " + std::to_string(job->dpiY) +
                    " dpi; a fax job has one resolution");
    if (!job->started) {
        job->dpiX = page.dpiX;
        job->dpiY = page.dpiY;
        if (!JobStart(job, error)) return false;
    }
    job->page = page;
    job->rowsGiven = 0;
    job->stripTop = 0;
    job->stripRows = 0;
    StripRestart(job);
    job->stripTop = 0;
    job->bitmapId = 0;
    job->engineWidth = placement.width;
    job->engineHeight = placement.height;
    job->originX = placement.originX;
    job->originY = placement.originY;
    VisibleRange(placement.originX, page.width, placement.width, &job->visibleLeft, &job->visibleRight);
    VisibleRange(placement.originY, page.height, placement.height, &job->visibleTop, &job->visibleBottom);
    // The paper whose length is nearer: Letter is 11 inches, A4 11.69. A turned page's length is
    // its paper's width.
    const uint64_t hundredths =
        placement.turned ? uint64_t{placement.width} * 100 / page.dpiX : uint64_t{placement.height} * 100 / page.dpiY;
    job->paperCode = hundredths < 1135 ? kPaperLetter : kPaperA4;
    job->paperName = job->paperCode == kPaperLetter ? "Letter" : "A4";
    job->stride = AlignedRowBytes(page.width, page.colour == RasterFaxColour::Grey8 ? 8 : 1);
    job->strip.assign(size_t{job->stride} * kRasterFaxStripRows, 0);
    job->pageOpen = true;
    return SendRecord(job, "page_begin",
                      {{"width", job->engineWidth},
                       {"height", job->engineHeight},
                       {"paper_code", job->paperCode},
                       {"paper_name", job->paperName}},
                      error);
}

bool RasterFaxPageRow(RasterFaxJob* job, const uint8_t* row, std::string* error)
{
    if (!job->pageOpen) {
        *error = "a row was given outside a page";
        return false;
    }
    if (job->rowsGiven >= job->page.height) {
        *error = "the page already has its " + std::to_string(job->page.height) + " rows";
        return false;
    }
    const RasterFaxPage& page = job->page;
    const bool grey = page.colour == RasterFaxColour::Grey8;
    const uint32_t bytes = RasterFaxRowBytes(page);
    uint8_t* to = job->strip.data() + size_t{job->stride} * job->stripRows;
    std::memcpy(to, row, bytes);
    WhitenOffPage(job, to);
    uint32_t left = UINT32_MAX, right = 0;
    if (grey) {
        // The first and last pixels that are not white, whole words of white skipped at once.
        uint32_t i = 0;
        while (bytes - i >= 8 && Load8(to + i) == kAllWhite) i += 8;
        while (i < bytes && to[i] == 0xff) ++i;
        if (i < bytes) {
            left = i;
            uint32_t end = bytes;
            while (end - left >= 8 && Load8(to + end - 8) == kAllWhite) end -= 8;
            while (to[end - 1] == 0xff) --end;  // stops at the pixel `left` at the latest
            right = end - 1;
            if (!job->greys) job->greys = HasGreys(to + left, to + end);
        }
    } else {
        // Bits past the page's width are no pixels.
        if (page.width % 8 != 0) to[bytes - 1] &= static_cast<uint8_t>(0xff00 >> (page.width % 8));
        for (uint32_t i = 0; i < bytes; ++i)
            if (to[i]) {
                left = std::min(left, i * 8 + static_cast<uint32_t>(__builtin_clz(to[i]) - 24));
                right = i * 8 + 7 - static_cast<uint32_t>(__builtin_ctz(to[i]));
            }
    }
    ++job->rowsGiven;
    const uint32_t at = job->stripRows++;
    if (left <= right) {
        if (job->inkLeft > job->inkRight) job->firstInked = at;
        job->lastInked = at;
        job->inkLeft = std::min(job->inkLeft, left);
        job->inkRight = std::max(job->inkRight, right);
        job->whiteRun = 0;
    } else if (job->inkLeft <= job->inkRight) {
        ++job->whiteRun;
    }
    // A full strip, or the end of inked rows, goes out; white rows before any ink just move on.
    if (job->stripRows == kRasterFaxStripRows || job->whiteRun >= kWhiteRowsEndStrip) return StripFlush(job, error);
    if (job->inkLeft > job->inkRight) {
        job->stripTop += job->stripRows;
        job->stripRows = 0;
    }
    return true;
}

bool RasterFaxPageEnd(RasterFaxJob* job, std::string* error)
{
    if (!job->pageOpen) {
        *error = "no page is open";
        return false;
    }
    if (job->rowsGiven != job->page.height) {
        *error = "the page ends after " + std::to_string(job->rowsGiven) + " of its " +
                 std::to_string(job->page.height) + " rows";
        return false;
    }
    if (!StripFlush(job, error)) return false;
    job->pageOpen = false;
    if (!SendRecord(job, "page_end",
                    {{"sheet_width", job->engineWidth},
                     {"sheet_height", job->engineHeight},
                     {"paper_code", job->paperCode},
                     {"paper_name", job->paperName}},
                    error))
        return false;
    ++job->pageCount;
    return true;
}

uint32_t RasterFaxPageCount(const RasterFaxJob* job) { return job->pageCount; }

uint32_t RasterFaxJobFinish(RasterFaxJob* job, bool cancel, std::string* cause)
{
    std::string local;
    std::string& why = cause ? *cause : local;
    why.clear();
    if (job->finished) {
        why = "the job has already ended";
        return ERROR_INVALID_PARAMETER;
    }
    job->finished = true;
    if (!job->started) {
        why = cancel ? "the job was cancelled before its first page" : "the job has no pages";
        return ERROR_INVALID_DATA;
    }
    std::string error;
    const bool whole = !cancel && !job->pageOpen && !job->streamBroken && SendRecord(job, "job_end", {}, &error);
    // Closing the writing end ends the stream: after the job-end record, or cut where it stands.
    SpoolChannelCloseWrite(&job->channel);
    job->render.join();
    why = job->renderCause;
    if (!whole && job->result == 0) {
        // The engine took a cut stream as a whole one: the job is still not what was asked for.
        why += cancel ? "the job was cancelled\n" : "the spool stream was cut: " + error + "\n";
        return ERROR_CAN_NOT_COMPLETE;
    }
    return job->result;
}

void RasterFaxJobDestroy(RasterFaxJob* job)
{
    if (job == nullptr) return;
    if (!job->finished) RasterFaxJobFinish(job, true, nullptr);
    delete job;
}

void RasterFaxKeepFreedBlocks()
{
    // The C library maps each block above its threshold afresh and unmaps it when freed, and gives
    // the top of a heap back once it is free; a job takes and frees band surfaces, converted
    // strips and spool buffers of a few hundred kilobytes to a few megabytes for every band and
    // page. The largest threshold it takes, and no giving back: the blocks go round in the heap.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

namespace {

// An option's values: CUPS joins a multi-valued attribute's values with ',' (a number holds none).
std::vector<std::string> Values(const std::string& option)
{
    std::vector<std::string> values;
    for (size_t from = 0; !option.empty() && from <= option.size();) {
        const size_t comma = std::min(option.find(',', from), option.size());
        values.push_back(option.substr(from, comma - from));
        from = comma + 1;
    }
    return values;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A tel: URI's number (RFC 3966): after the scheme, up to its first parameter, with %XX escapes
// decoded. False when the URI is no tel: URI.
bool TelNumber(const std::string& uri, std::string* number)
{
    if (uri.size() < 4 || strncasecmp(uri.c_str(), "tel:", 4) != 0) return false;
    const std::string body = uri.substr(4, uri.find(';', 4) - 4);
    number->clear();
    for (size_t i = 0; i < body.size(); ++i) {
        const bool escape =
            body[i] == '%' && i + 2 < body.size() && HexDigit(body[i + 1]) >= 0 && HexDigit(body[i + 2]) >= 0;
        number->push_back(escape ? static_cast<char>(HexDigit(body[i + 1]) * 16 + HexDigit(body[i + 2])) : body[i]);
        if (escape) i += 2;
    }
    return true;
}

}  // namespace

bool RasterFaxNumbers(const RasterFaxNumberOptions& options, std::vector<std::string>* numbers,
                      std::vector<std::string>* notDialled, std::string* error)
{
    numbers->clear();
    notDialled->clear();
    const auto add = [&](const std::string& written, const std::string& prefix) {
        std::string dialled;
        if (!FaxNumberDialled(written, prefix, &dialled, error)) return false;
        numbers->push_back(std::move(dialled));
        return true;
    };
    for (const std::string* option : {&options.phone, &options.faxNumbers})
        for (const std::string& written : Values(*option))
            if (!add(written, options.faxPrefix)) return false;
    for (const RasterFaxDestination& destination : options.destinations) {
        std::string written;
        if (!TelNumber(destination.uri, &written)) {
            notDialled->push_back(destination.uri);
            continue;
        }
        if (!add(written, options.faxPrefix + destination.preDial)) return false;
    }
    return true;
}
