#include "tools/cups/cups_raster_fax.h"

#include <cups/raster.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "tools/render_host/fax_host.h"

namespace {

constexpr size_t kAhead = 65536;
// A page header: version 1's, and the larger one of versions 2 and 3, as CUPS's raster.h lays them out.
constexpr size_t kHeaderV1 = sizeof(cups_page_header_t);
constexpr size_t kHeaderV2 = sizeof(cups_page_header2_t);
static_assert(kHeaderV1 == 420 && kHeaderV2 == 1796);
static_assert(offsetof(cups_page_header2_t, cupsRowStep) + 4 == kHeaderV1);

// Takes up to n bytes of the raster into `to`: what was read ahead first, then large reads straight
// into `to` and small ones through the read-ahead. Fewer than n at the raster's end, when a read
// fails (readErrno) or once the job is cancelled.
size_t Take(CupsRasterInput* in, uint8_t* to, size_t n)
{
    size_t done = 0;
    while (done < n && !*in->cancelled) {
        if (in->aheadAt < in->aheadEnd) {
            const size_t k = std::min(n - done, in->aheadEnd - in->aheadAt);
            std::memcpy(to + done, in->ahead.data() + in->aheadAt, k);
            in->aheadAt += k;
            done += k;
            continue;
        }
        const bool direct = n - done >= kAhead;
        if (!direct && in->ahead.size() < kAhead) in->ahead.resize(kAhead);
        const ssize_t got = direct ? read(in->fd, to + done, n - done) : read(in->fd, in->ahead.data(), kAhead);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) in->readErrno = errno;
        if (got <= 0) break;
        if (direct) {
            done += static_cast<size_t>(got);
        } else {
            in->aheadAt = 0;
            in->aheadEnd = static_cast<size_t>(got);
        }
    }
    in->offset += done;
    return done;
}

bool TakeByte(CupsRasterInput* in, uint8_t* byte)
{
    if (in->aheadAt < in->aheadEnd && !*in->cancelled) {
        *byte = in->ahead[in->aheadAt++];
        ++in->offset;
        return true;
    }
    return Take(in, byte, 1) == 1;
}

// The raster's version and byte order, from its sync word. A raster is written in its writer's
// byte order: the sync word reads swapped when that is not ours, and so does every header field.
struct RasterFormat {
    int version = 0;  // 1, 2 (lines compressed) or 3
    bool swapped = false;
};

bool FormatFromSync(uint32_t sync, RasterFormat* format)
{
    static const struct {
        uint32_t sync;
        int version;
        bool swapped;
    } kSyncs[] = {
        {CUPS_RASTER_SYNCv1, 1, false},   {CUPS_RASTER_REVSYNCv1, 1, true}, {CUPS_RASTER_SYNCv2, 2, false},
        {CUPS_RASTER_REVSYNCv2, 2, true}, {CUPS_RASTER_SYNC, 3, false},     {CUPS_RASTER_REVSYNC, 3, true},
    };
    for (const auto& s : kSyncs)
        if (s.sync == sync) {
            *format = {s.version, s.swapped};
            return true;
        }
    return false;
}

// The header fields the fax uses, read at their places in CUPS's layout in the writer's order.
struct PageHeader {
    uint32_t dpi[2] = {}, pageSize[2] = {}, box[4] = {};
    uint32_t width = 0, height = 0, bitsPerColor = 0, bitsPerPixel = 0, bytesPerLine = 0;
    uint32_t colourSpace = 0, numColours = 0;
    float exactPageSize[2] = {}, exactBox[4] = {};  // versions 2 and 3: the same in fractions of a point
};

uint32_t Field(const uint8_t* header, size_t offset, const RasterFormat& format)
{
    uint32_t v;
    std::memcpy(&v, header + offset, 4);
    return format.swapped ? __builtin_bswap32(v) : v;
}

PageHeader HeaderRead(const uint8_t* h, const RasterFormat& format)
{
    const auto at = [&](size_t offset) { return Field(h, offset, format); };
    PageHeader p;
    for (int i = 0; i < 2; ++i) {
        p.dpi[i] = at(offsetof(cups_page_header2_t, HWResolution) + 4 * i);
        p.pageSize[i] = at(offsetof(cups_page_header2_t, PageSize) + 4 * i);
    }
    for (int i = 0; i < 4; ++i) p.box[i] = at(offsetof(cups_page_header2_t, ImagingBoundingBox) + 4 * i);
    p.width = at(offsetof(cups_page_header2_t, cupsWidth));
    p.height = at(offsetof(cups_page_header2_t, cupsHeight));
    p.bitsPerColor = at(offsetof(cups_page_header2_t, cupsBitsPerColor));
    p.bitsPerPixel = at(offsetof(cups_page_header2_t, cupsBitsPerPixel));
    p.bytesPerLine = at(offsetof(cups_page_header2_t, cupsBytesPerLine));
    p.colourSpace = at(offsetof(cups_page_header2_t, cupsColorSpace));
    if (format.version == 1) return p;
    p.numColours = at(offsetof(cups_page_header2_t, cupsNumColors));
    for (int i = 0; i < 2; ++i)
        p.exactPageSize[i] = std::bit_cast<float>(at(offsetof(cups_page_header2_t, cupsPageSize) + 4 * i));
    for (int i = 0; i < 4; ++i)
        p.exactBox[i] = std::bit_cast<float>(at(offsetof(cups_page_header2_t, cupsImagingBBox) + 4 * i));
    return p;
}

std::string ColourText(const PageHeader& h)
{
    return "colour space " + std::to_string(h.colourSpace) + " at " + std::to_string(h.bitsPerColor) +
           " bits a colour, " + std::to_string(h.bitsPerPixel) + " bits a pixel";
}

// Points to pixels at `dpi`, rounded, or the pixel the point lies in; a length no page has
// (negative, not a number, past a few metres) is 0, which stands for "not given".
uint32_t Pixels(double points, uint32_t dpi, double (*whole)(double) = std::round)
{
    const double pixels = whole(points * dpi / 72.0);
    return pixels >= 0 && pixels <= 1e6 ? static_cast<uint32_t>(pixels) : 0;
}

// The paper and where the lines lie on it, from the header's page size and imaging box (the
// printable area the raster covers, lower left and upper right in points from the paper's lower
// left), in fractions of a point where the header has them. A header without them makes the lines
// the whole paper, as they were always taken.
void PaperFromHeader(const PageHeader& h, RasterFaxPage* page)
{
    const bool exact = h.exactPageSize[0] > 0 && h.exactPageSize[1] > 0;
    const double size[2] = {exact ? h.exactPageSize[0] : h.pageSize[0], exact ? h.exactPageSize[1] : h.pageSize[1]};
    double box[4];
    for (int i = 0; i < 4; ++i) box[i] = exact ? h.exactBox[i] : h.box[i];
    page->paperWidth = std::max(page->width, Pixels(size[0], page->dpiX));
    page->paperHeight = std::max(page->height, Pixels(size[1], page->dpiY));
    const bool boxed = box[2] > box[0] && box[3] > box[1] && box[0] >= 0 && box[3] <= size[1] + 1;
    const uint32_t spareX = page->paperWidth - page->width, spareY = page->paperHeight - page->height;
    // The raster starts at the printable area's edge, which lies inside a pixel of the paper: its
    // first pixel is that one.
    page->left = boxed ? std::min(spareX, Pixels(box[0], page->dpiX, std::floor)) : spareX / 2;
    page->top = boxed ? std::min(spareY, Pixels(size[1] - box[3], page->dpiY, std::floor)) : 0;
}

// The page as the raster-to-fax step takes it; false with *error when the raster's pixels are of a
// kind it does not take.
bool PageFromHeader(const PageHeader& h, RasterFaxPage* page, std::string* error)
{
    const uint32_t space = h.colourSpace;
    const bool grey = (space == CUPS_CSPACE_W || space == CUPS_CSPACE_SW) && h.bitsPerColor == 8 && h.bitsPerPixel == 8;
    const bool black = space == CUPS_CSPACE_K && h.bitsPerColor == 1 && h.bitsPerPixel == 1;
    if (!grey && !black) {
        *error = "the raster has " + ColourText(h) +
                 "; the fax queue takes 8-bit grey (colour space 0 or 18) or 1-bit black (colour space 3)";
        return false;
    }
    if (h.numColours > 1) {
        *error = "the raster says its pages have " + std::to_string(h.numColours) + " colours in " + ColourText(h);
        return false;
    }
    page->width = h.width;
    page->height = h.height;
    page->dpiX = h.dpi[0];
    page->dpiY = h.dpi[1];
    page->colour = grey ? RasterFaxColour::Grey8 : RasterFaxColour::Black1;
    if (h.bytesPerLine != RasterFaxRowBytes(*page)) {
        *error = "the raster's lines have " + std::to_string(h.bytesPerLine) + " bytes where " +
                 std::to_string(h.width) + " pixels of " + ColourText(h) + " take " +
                 std::to_string(RasterFaxRowBytes(*page));
        return false;
    }
    PaperFromHeader(h, page);
    return true;
}

// Why a page's lines stopped coming: "" when they all came, else the message.
using LinesResult = std::string;

// Lines stored as they are (versions 1 and 3): read in blocks of about 256 KB straight into the block.
struct PlainLines {
    uint32_t bytesPerLine;
    uint32_t BlockLines() const { return std::max<uint32_t>(1, (256u << 10) / bytesPerLine); }
    // Reads `lines` lines; false with the whole lines read in *whole.
    bool Read(CupsRasterInput* in, uint8_t* to, uint32_t lines, uint32_t* whole, std::string*) const
    {
        const size_t want = size_t{lines} * bytesPerLine;
        const size_t got = Take(in, to, want);
        *whole = static_cast<uint32_t>(got / bytesPerLine);
        return got == want;
    }
};

// Compressed lines (version 2, as PWG raster has them): each group of equal lines is a repeat count
// (lines - 1) and one line of runs, a run being a count byte: 128 fills the rest of the line with
// white, c > 128 is 257 - c pixels as they are, c < 128 is one pixel c + 1 times. A run past its
// line's end, or a group past its page's end, is a damaged raster; CUPS's writer makes neither.
struct CompressedLines {
    uint32_t bytesPerLine;
    uint8_t white;
    std::vector<uint8_t> line;
    uint32_t repeats = 0;  // lines of the current group not yet given
    uint32_t BlockLines() const { return 64; }
    bool Read(CupsRasterInput* in, uint8_t* to, uint32_t lines, uint32_t* whole, std::string* damage)
    {
        for (*whole = 0; *whole < lines; ++*whole, to += bytesPerLine) {
            if (repeats == 0 && !Group(in, damage)) return false;
            std::memcpy(to, line.data(), bytesPerLine);
            --repeats;
        }
        return true;
    }
    bool Group(CupsRasterInput* in, std::string* damage)
    {
        line.resize(bytesPerLine);
        uint8_t count;
        if (!TakeByte(in, &count)) return false;
        repeats = count + 1u;
        for (uint32_t x = 0; x < bytesPerLine;) {
            uint8_t run;
            if (!TakeByte(in, &run)) return false;
            const uint32_t left = bytesPerLine - x;
            if (run == 128) {
                std::memset(line.data() + x, white, left);
                break;
            }
            const uint32_t n = run > 128 ? 257u - run : run + 1u;
            if (n > left) {
                *damage = "a run of " + std::to_string(n) + " pixels goes past the end of its line, " +
                          std::to_string(left) + " pixels on";
                return false;
            }
            if (run > 128) {
                if (Take(in, line.data() + x, n) != n) return false;
            } else {
                uint8_t value;
                if (!TakeByte(in, &value)) return false;
                std::memset(line.data() + x, value, n);
            }
            x += n;
        }
        return true;
    }
};

}  // namespace

int RasterFaxFromCups(CupsRasterInput* input, RasterFaxJob* job, const RasterFaxSay& say,
                      const RasterFaxOutputFault& outputFault)
{
    const volatile sig_atomic_t* cancelled = input->cancelled;
    const auto readFailure = [&] {
        return std::string("Reading the raster failed: ") + std::strerror(input->readErrno) + ".";
    };
    // The stream is cut where it stands, so the fax module ends what it wrote with its cancel
    // line, and CUPS hears why: the cancel, or the output that failed, before what the raster did.
    const auto abandon = [&](const std::string& why) {
        std::string cause;
        RasterFaxJobFinish(job, true, &cause);
        say("DEBUG", cause);
        const std::string fault = outputFault();
        if (*cancelled) say("INFO", "The fax job was cancelled.");
        else if (!fault.empty()) say("ERROR", fault);
        else say("ERROR", why);
        return 1;
    };
    uint32_t sync = 0;
    const size_t syncBytes = Take(input, reinterpret_cast<uint8_t*>(&sync), sizeof sync);
    RasterFormat format;
    if (syncBytes != sizeof sync || !FormatFromSync(sync, &format)) {
        if (*cancelled) return abandon("");
        if (input->readErrno != 0) return abandon(readFailure());
        return abandon("The input is not CUPS raster data.");
    }
    const size_t headerBytes = format.version == 1 ? kHeaderV1 : kHeaderV2;
    std::vector<uint8_t> headerData(headerBytes);
    std::vector<uint8_t> block;
    std::string error;
    for (;;) {
        const uint32_t number = RasterFaxPageCount(job) + 1;
        const std::string name = "Page " + std::to_string(number);
        // The raster's end comes where a header would start: any byte of a header that does not
        // come whole is a cut raster, not its end.
        const size_t got = Take(input, headerData.data(), headerBytes);
        if (*cancelled) return abandon("");
        if (input->readErrno != 0) return abandon(readFailure());
        if (got == 0) break;
        if (got < headerBytes)
            return abandon("The raster ends inside the header of page " + std::to_string(number) + ", after " +
                           std::to_string(got) + " of its " + std::to_string(headerBytes) + " bytes.");
        const PageHeader header = HeaderRead(headerData.data(), format);
        RasterFaxPage page;
        if (!PageFromHeader(header, &page, &error) || !RasterFaxPageBegin(job, page, &error))
            return abandon(name + " cannot be faxed: " + error);
        say("INFO", "Faxing page " + std::to_string(number) + ".");
        say("ATTR", "job-media-progress=0");
        const uint32_t bytesPerLine = header.bytesPerLine;
        PlainLines plain{bytesPerLine};
        CompressedLines compressed{bytesPerLine,
                                   static_cast<uint8_t>(page.colour == RasterFaxColour::Grey8 ? 0xff : 0x00),
                                   {}};
        const uint32_t blockLines = format.version == 2 ? compressed.BlockLines() : plain.BlockLines();
        block.resize(size_t{std::min(blockLines, page.height)} * bytesPerLine);
        for (uint32_t y = 0; y < page.height;) {
            const uint32_t lines = std::min(blockLines, page.height - y);
            uint32_t whole = 0;
            std::string damage;
            const bool read = format.version == 2 ? compressed.Read(input, block.data(), lines, &whole, &damage)
                                                  : plain.Read(input, block.data(), lines, &whole, &damage);
            if (!read) {
                if (*cancelled) return abandon("");
                if (input->readErrno != 0) return abandon(readFailure());
                const std::string line = std::to_string(y + whole + 1) + " of " + std::to_string(page.height);
                if (!damage.empty()) return abandon(name + " is damaged at line " + line + ": " + damage + ".");
                return abandon("The raster ends inside page " + std::to_string(number) + ", at line " + line + ".");
            }
            for (uint32_t i = 0; i < lines; ++i, ++y)
                if (!RasterFaxPageRow(job, block.data() + size_t{i} * bytesPerLine, &error))
                    return abandon(name + " could not be faxed: " + error);
        }
        if (compressed.repeats != 0)
            return abandon(name + " is damaged: its last lines repeat " + std::to_string(compressed.repeats) +
                           (compressed.repeats == 1 ? " line" : " lines") + " past the page's end.");
        if (!RasterFaxPageEnd(job, &error)) return abandon(name + " could not be faxed: " + error);
        say("ATTR", "job-media-progress=100");
        say("PAGE", std::to_string(number) + " 1");
    }
    const uint32_t pages = RasterFaxPageCount(job);
    if (pages == 0) return abandon("The raster holds no page to fax.");
    std::string cause;
    const uint32_t result = RasterFaxJobFinish(job, false, &cause);
    say("DEBUG", cause);
    // A cancel or a failed write while the last pages went out leaves them unsent, whatever the
    // render call made of it.
    const std::string fault = outputFault();
    if (!fault.empty()) {
        if (*cancelled) say("INFO", "The fax job was cancelled.");
        else say("ERROR", fault);
        return 1;
    }
    if (result != 0) {
        say("ERROR", "Rendering the fax job failed: " + FaxRenderResultText(result) + ".");
        return 1;
    }
    say("INFO", "Fax job of " + std::to_string(pages) + (pages == 1 ? " page" : " pages") + " written.");
    return 0;
}
