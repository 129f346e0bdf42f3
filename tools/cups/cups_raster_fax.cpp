#include "tools/cups/cups_raster_fax.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/render_host/fax_host.h"

namespace {

// The header's colour space as the number the raster holds: any 32 bits may come, most of them
// no value of libcupsimage's enumeration, which may not be read as one.
uint32_t ColourSpace(const cups_page_header2_t& h)
{
    uint32_t space;
    static_assert(sizeof space == sizeof h.cupsColorSpace);
    std::memcpy(&space, &h.cupsColorSpace, sizeof space);
    return space;
}

std::string ColourText(const cups_page_header2_t& h)
{
    return "colour space " + std::to_string(ColourSpace(h)) + " at " + std::to_string(h.cupsBitsPerColor) +
           " bits a colour, " + std::to_string(h.cupsBitsPerPixel) + " bits a pixel";
}

// The page as the raster-to-fax step takes it; false with *error when the raster's pixels are of a
// kind it does not take.
bool PageFromHeader(const cups_page_header2_t& h, RasterFaxPage* page, std::string* error)
{
    const uint32_t space = ColourSpace(h);
    const bool grey =
        (space == CUPS_CSPACE_W || space == CUPS_CSPACE_SW) && h.cupsBitsPerColor == 8 && h.cupsBitsPerPixel == 8;
    const bool black = space == CUPS_CSPACE_K && h.cupsBitsPerColor == 1 && h.cupsBitsPerPixel == 1;
    if (!grey && !black) {
        *error = "the raster has " + ColourText(h) +
                 "; the fax queue takes 8-bit grey (colour space 0 or 18) or 1-bit black (colour space 3)";
        return false;
    }
    page->width = h.cupsWidth;
    page->height = h.cupsHeight;
    page->dpiX = h.HWResolution[0];
    page->dpiY = h.HWResolution[1];
    page->colour = grey ? RasterFaxColour::Grey8 : RasterFaxColour::Black1;
    if (h.cupsBytesPerLine != RasterFaxRowBytes(*page)) {
        *error = "the raster's lines have " + std::to_string(h.cupsBytesPerLine) + " bytes where " +
                 std::to_string(h.cupsWidth) + " pixels of " + ColourText(h) + " take " +
                 std::to_string(RasterFaxRowBytes(*page));
        return false;
    }
    return true;
}

ssize_t InputRead(void* context, unsigned char* buffer, size_t bytes)
{
    auto* input = static_cast<CupsRasterInput*>(context);
    constexpr size_t kAhead = 65536;
    for (;;) {
        if (*input->cancelled) return -1;
        if (input->aheadAt < input->aheadEnd) {
            const size_t n = std::min(bytes, input->aheadEnd - input->aheadAt);
            std::memcpy(buffer, input->ahead.data() + input->aheadAt, n);
            // The first four bytes are the raster's sync word: "RaS3", or its bytes swapped, for
            // lines stored as they are.
            if (input->delivered == 0 && n >= 4)
                input->uncompressed = std::memcmp(buffer, "RaS3", 4) == 0 || std::memcmp(buffer, "3SaR", 4) == 0;
            input->aheadAt += n;
            input->delivered += n;
            return static_cast<ssize_t>(n);
        }
        // Large reads go straight to the caller; small ones fill the read-ahead.
        const bool direct = bytes >= kAhead;
        if (!direct && input->ahead.size() < kAhead) input->ahead.resize(kAhead);
        const ssize_t got = direct ? read(input->fd, buffer, bytes) : read(input->fd, input->ahead.data(), kAhead);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            input->readErrno = errno;
            return -1;
        }
        if (direct || got == 0) {
            input->delivered += static_cast<uint64_t>(got);
            return got;
        }
        input->aheadAt = 0;
        input->aheadEnd = static_cast<size_t>(got);
    }
}

struct RasterCloser {
    void operator()(cups_raster_t* r) const { cupsRasterClose(r); }
};

}  // namespace

int RasterFaxFromCups(CupsRasterInput* input, RasterFaxJob* job, const RasterFaxSay& say)
{
    const volatile sig_atomic_t* cancelled = input->cancelled;
    const std::unique_ptr<cups_raster_t, RasterCloser> opened(cupsRasterOpenIO(InputRead, input, CUPS_RASTER_READ));
    cups_raster_t* raster = opened.get();
    // The stream is cut where it stands, so the fax module ends what it wrote with its cancel
    // line, and CUPS hears why.
    const auto abandon = [&](const std::string& why) {
        std::string cause;
        RasterFaxJobFinish(job, true, &cause);
        say("DEBUG", cause);
        if (*cancelled) say("INFO", "The fax job was cancelled.");
        else say("ERROR", why);
        return 1;
    };
    if (raster == nullptr) {
        if (*cancelled) return abandon("");
        if (input->readErrno != 0)
            return abandon(std::string("Reading the raster failed: ") + std::strerror(input->readErrno) + ".");
        return abandon("The input is not CUPS raster data.");
    }
    cups_page_header2_t header;
    std::vector<uint8_t> block;
    std::string error;
    for (;;) {
        const uint64_t before = input->delivered;
        if (*cancelled || !cupsRasterReadHeader2(raster, &header)) {
            // The raster's end comes where a header would start. Bytes read for a header that did
            // not come whole are a cut (or damaged) raster, not its end.
            if (*cancelled) return abandon("");
            if (input->readErrno != 0)
                return abandon(std::string("Reading the raster failed: ") + std::strerror(input->readErrno) + ".");
            if (input->delivered != before)
                return abandon("The raster ends inside the header of page " +
                               std::to_string(RasterFaxPageCount(job) + 1) + ", or its header is damaged.");
            break;
        }
        const uint32_t number = RasterFaxPageCount(job) + 1;
        const std::string name = "Page " + std::to_string(number);
        RasterFaxPage page;
        if (!PageFromHeader(header, &page, &error) || !RasterFaxPageBegin(job, page, &error))
            return abandon(name + " cannot be faxed: " + error);
        say("INFO", "Faxing page " + std::to_string(number) + ".");
        say("ATTR", "job-media-progress=0");
        // Lines stored as they are come in blocks of about 256 KB, read straight into the block;
        // compressed ones a line at a time, so that a cut one is known by its line.
        const uint32_t bytesPerLine = header.cupsBytesPerLine;
        const uint32_t blockLines = input->uncompressed ? std::max<uint32_t>(1, (256u << 10) / bytesPerLine) : 1;
        block.resize(size_t{std::min(blockLines, page.height)} * bytesPerLine);
        for (uint32_t y = 0; y < page.height;) {
            if (*cancelled) return abandon("");
            const uint32_t lines = std::min(blockLines, page.height - y);
            const uint64_t blockStart = input->delivered;
            if (cupsRasterReadPixels(raster, block.data(), lines * bytesPerLine) != lines * bytesPerLine) {
                const uint64_t whole = input->uncompressed ? (input->delivered - blockStart) / bytesPerLine : 0;
                return abandon(input->readErrno != 0
                                   ? std::string("Reading the raster failed: ") + std::strerror(input->readErrno) + "."
                                   : "The raster ends inside page " + std::to_string(number) + ", at line " +
                                         std::to_string(y + whole + 1) + " of " + std::to_string(page.height) + ".");
            }
            for (uint32_t i = 0; i < lines; ++i, ++y)
                if (!RasterFaxPageRow(job, block.data() + size_t{i} * bytesPerLine, &error))
                    return abandon(name + " could not be faxed: " + error);
        }
        if (!RasterFaxPageEnd(job, &error)) return abandon(name + " could not be faxed: " + error);
        say("ATTR", "job-media-progress=100");
        say("PAGE", std::to_string(number) + " 1");
    }
    const uint32_t pages = RasterFaxPageCount(job);
    if (pages == 0) return abandon("The raster holds no page to fax.");
    std::string cause;
    const uint32_t result = RasterFaxJobFinish(job, false, &cause);
    say("DEBUG", cause);
    if (result != 0) {
        say("ERROR", "Rendering the fax job failed: " + FaxRenderResultText(result) + ".");
        return 1;
    }
    say("INFO", "Fax job of " + std::to_string(pages) + (pages == 1 ? " page" : " pages") + " written.");
    return 0;
}
