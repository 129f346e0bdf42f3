// The raster-to-fax step: raster lines in, a fax job out, rendered by the engine and the real fax
// module. jbigkit decodes the pages, which must hold the lines given, centred on the fax line.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/jbig_oracle.h"
#include "tests/support/watchdog.h"
#include "tools/cups/raster_fax.h"
#include "tools/faxview/fax_job_parse.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A page's pixel, black or white: blocks, slanted lines and a band of white rows wider than a
// strip, so strips with and without ink both occur; and in a page of width 1500, islands of ink
// in the middle columns between white rows, so strips are cut to their inked rows and columns.
bool PatternBlack(uint32_t x, uint32_t y, uint32_t width)
{
    if (width == 1500) return x >= 517 && x < 689 && y % 97 < 30 && (x + y) % 5 != 0;
    if (y >= 300 && y < 600) return false;
    return ((x / 3 + y / 5) % 7 == 0) || ((x + 2 * y) % 61 < 2) || (x < 40 && y % 50 < 20);
}

Bytes PatternRow(const RasterFaxPage& page, uint32_t y)
{
    Bytes row(RasterFaxRowBytes(page), page.colour == RasterFaxColour::Grey8 ? 0xff : 0x00);
    for (uint32_t x = 0; x < page.width; ++x) {
        if (!PatternBlack(x, y, page.width)) continue;
        if (page.colour == RasterFaxColour::Grey8) row[x] = 0;
        else row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    // Bits past the page's width are not pixels and must not show.
    if (page.colour == RasterFaxColour::Black1 && page.width % 8 != 0) row.back() |= 0xff >> (page.width % 8);
    return row;
}

struct Rendered {
    uint32_t result = 0;
    std::string cause;
    Bytes bytes;
    FaxJob job;
    bool parsed = false;
};

RasterFaxOptions Options(Bytes* out, std::vector<std::string> numbers = {"5550100"})
{
    RasterFaxOptions options;
    options.numbers = std::move(numbers);
    options.moduleFileName = PELVANE_LIBRARY;
    options.sink = [out](const uint8_t* bytes, uint32_t length) {
        out->insert(out->end(), bytes, bytes + length);
        return true;
    };
    return options;
}

// The calls that wait for the render thread: a row waits while the spool channel is full, the
// job's end until the render call has ended. Each test renders under a watchdog that names the
// call that hung.
constexpr int kHangSeconds = 60;

bool Begin(RasterFaxJob* job, const RasterFaxPage& page, std::string* error)
{
    WatchdogWait wait("the rasteriser", "the render thread to take a page's start from the spool channel");
    return RasterFaxPageBegin(job, page, error);
}

bool End(RasterFaxJob* job, std::string* error)
{
    WatchdogWait wait("the rasteriser", "the render thread to take a page's end from the spool channel");
    return RasterFaxPageEnd(job, error);
}

bool Row(RasterFaxJob* job, const uint8_t* row, std::string* error, int page, uint32_t y)
{
    WatchdogWait wait("the rasteriser", "the render thread to take row " + std::to_string(y) + " of page " +
                                            std::to_string(page + 1) + " from the spool channel");
    return RasterFaxPageRow(job, row, error);
}

uint32_t Finish(RasterFaxJob* job, bool cancel, std::string* cause)
{
    WatchdogWait wait("the job's end", "the render call to end");
    return RasterFaxJobFinish(job, cancel, cause);
}

void Parse(Rendered* r)
{
    std::string error;
    r->parsed = FaxJobParse(r->bytes, &r->job, &error);
}

// Every page given whole, with rows from `row`.
template <typename RowFn>
Rendered RenderPages(const std::vector<RasterFaxPage>& pages, RowFn row, std::vector<std::string> numbers = {"5550100"})
{
    Watchdog dog(kHangSeconds);
    Rendered r;
    std::string error;
    RasterFaxJob* job = RasterFaxJobCreate(Options(&r.bytes, std::move(numbers)), &error);
    EXPECT_NE(job, nullptr) << error;
    if (!job) return r;
    for (size_t p = 0; p < pages.size(); ++p) {
        const RasterFaxPage& page = pages[p];
        EXPECT_TRUE(Begin(job, page, &error)) << error;
        for (uint32_t y = 0; y < page.height; ++y) {
            const Bytes line = row(page, y);
            EXPECT_TRUE(Row(job, line.data(), &error, int(p), y)) << error;
        }
        EXPECT_TRUE(End(job, &error)) << error;
    }
    r.result = Finish(job, false, &r.cause);
    RasterFaxJobDestroy(job);
    Parse(&r);
    return r;
}

bool DecodePage(const FaxJobPage& page, JbigImage* image)
{
    if (page.images.size() != 1) return false;
    return JbigkitDecode(page.images[0].bie, *image);
}

bool Black(const JbigImage& image, uint32_t x, uint32_t y)
{
    return (image.rows[size_t{y} * ((image.width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
}

// Pixels of the decoded page that differ from the pattern placed at the centre of the fax line.
uint64_t PatternMismatches(const JbigImage& image, const RasterFaxPage& page)
{
    const uint32_t left = (kRasterFaxWidth - page.width) / 2;
    uint64_t wrong = 0;
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) {
            const bool inside = x >= left && x < left + page.width;
            wrong += Black(image, x, y) != (inside && PatternBlack(x - left, y, page.width));
        }
    return wrong;
}

// One page rendered and decoded by jbigkit: a fax page the line wide and `length` lines long.
template <typename RowFn>
::testing::AssertionResult RenderOnePage(const RasterFaxPage& page, RowFn row, int64_t length, JbigImage* image)
{
    const Rendered r = RenderPages({page}, row);
    if (r.result != 0) return ::testing::AssertionFailure() << "the render call failed: " << r.cause;
    if (!r.parsed || r.job.pages.size() != 1) return ::testing::AssertionFailure() << "the fax job is not one page";
    const FaxJobPage& fax = r.job.pages[0];
    if (fax.width != kRasterFaxWidth || fax.length != length)
        return ::testing::AssertionFailure() << "PAPERWIDTH " << fax.width << ", PAPERLENGTH " << fax.length;
    if (!DecodePage(fax, image) || image->width != kRasterFaxWidth || image->height != length)
        return ::testing::AssertionFailure() << "the page does not decode to " << kRasterFaxWidth << " x " << length;
    return ::testing::AssertionSuccess();
}

TEST(RasterFax, PagesArriveExactlyAtFineAndStandardOnA4AndLetter)
{
    ASSERT_TRUE(JbigkitAvailable());
    using C = RasterFaxColour;
    const struct {
        const char* what;
        RasterFaxPage page;
        const char* paper;
    } cases[] = {
        {"A4 fine, 1-bit, the whole fax line", {1728, 2292, 204, 196, C::Black1}, "A4"},
        {"A4 standard, 1-bit, A4's own width", {1686, 1146, 204, 98, C::Black1}, "A4"},
        {"Letter fine, grey of black and white only", {1725, 2156, 204, 196, C::Grey8}, "Letter"},
        {"Letter standard, 1-bit, a width no multiple of 8", {1001, 1078, 204, 98, C::Black1}, "Letter"},
        {"islands of ink, grey", {1500, 2292, 204, 196, C::Grey8}, "A4"},
        {"islands of ink, 1-bit", {1500, 1146, 204, 98, C::Black1}, "A4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Rendered r = RenderPages({c.page}, PatternRow);
        ASSERT_EQ(r.result, 0u) << r.cause;
        ASSERT_TRUE(r.parsed);
        EXPECT_TRUE(r.job.ended);
        EXPECT_FALSE(r.job.cancelled);
        EXPECT_EQ(r.job.numbers, std::vector<std::string>{"5550100"});
        ASSERT_EQ(r.job.pages.size(), 1u);
        const FaxJobPage& page = r.job.pages[0];
        EXPECT_EQ(page.width, 1728);
        EXPECT_EQ(page.length, c.page.height);
        EXPECT_EQ(page.resolution, c.page.dpiY);
        JbigImage image;
        ASSERT_TRUE(DecodePage(page, &image));
        ASSERT_EQ(image.width, kRasterFaxWidth);
        ASSERT_EQ(image.height, c.page.height);
        EXPECT_EQ(PatternMismatches(image, c.page), 0u);
    }
}

// A raster of the printable area only is placed where it lies on its paper, and the paper is
// centred on the fax line; Letter's paper is 6 pixels wider than the line, and its outer 3 pixels
// each side are lost, as a fax machine scanning Letter loses them.
TEST(RasterFax, PagesLieOnTheirPaperCentredOnTheFaxLine)
{
    ASSERT_TRUE(JbigkitAvailable());
    using C = RasterFaxColour;
    const struct {
        const char* what;
        RasterFaxPage page;
        int64_t left;  // where the raster's first column lands on the fax line
        uint32_t length;  // the fax page's lines
    } cases[] = {
        {"A4's printable area on A4", {1571, 2156, 204, 196, C::Black1, 1686, 2292, 58, 77}, 21 + 58, 2292},
        {"Letter's printable area on Letter", {1571, 2025, 204, 196, C::Grey8, 1734, 2156, 82, 77}, -3 + 82, 2156},
        {"the whole of a Letter page, ink to its edges", {1734, 1078, 204, 98, C::Black1}, -3, 1078},
        {"the whole of a Letter page in grey", {1734, 2156, 204, 196, C::Grey8}, -3, 2156},
    };
    // Ink in every column, the first and last ones included.
    const auto row = [](const RasterFaxPage& page, uint32_t y) {
        Bytes bytes = PatternRow(page, y);
        const bool grey = page.colour == C::Grey8;
        for (uint32_t x : {0u, 1u, 2u, 3u, page.width - 4, page.width - 3, page.width - 2, page.width - 1})
            if (y % 3 == 0) grey ? void(bytes[x] = 0) : void(bytes[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)));
        return bytes;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JbigImage image;
        ASSERT_TRUE(RenderOnePage(c.page, row, c.length, &image));
        const int64_t top = c.page.top;
        uint64_t wrong = 0;
        for (uint32_t y = 0; y < image.height; ++y) {
            const int64_t ry = int64_t{y} - top;
            const bool inRows = ry >= 0 && ry < c.page.height;
            const Bytes expected = inRows ? row(c.page, static_cast<uint32_t>(ry)) : Bytes{};
            for (uint32_t x = 0; x < image.width; ++x) {
                const int64_t rx = int64_t{x} - c.left;
                bool black = false;
                if (inRows && rx >= 0 && rx < c.page.width)
                    black = c.page.colour == C::Grey8 ? expected[rx] == 0 : ((expected[rx / 8] >> (7 - rx % 8)) & 1);
                wrong += Black(image, x, y) != black;
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// A page wider than it is long is turned onto the portrait fax page, as the engine turns every
// landscape page, and the fax page is the whole fax line wide with the turned page centred across
// it, at its top: the page's top edge goes to the left, its top-left corner to the turned page's
// bottom-left.
TEST(RasterFax, WidePagesAreTurnedOntoTheWholeFaxLine)
{
    ASSERT_TRUE(JbigkitAvailable());
    using C = RasterFaxColour;
    const struct {
        const char* what;
        RasterFaxPage page;
        uint32_t length;
    } cases[] = {
        {"the fax line's width, 1000 lines fine", {1728, 1000, 204, 196, C::Black1}, 1661},
        {"a small card, fine", {1000, 500, 204, 196, C::Grey8}, 1661},
        {"a small card, standard", {1000, 250, 204, 98, C::Black1}, 831},
        {"landscape Letter, whose length is 3 pixels past each end of the line",
         {2244, 1666, 204, 196, C::Black1},
         2156},
    };
    // A block in the raster's top-left corner, 120 pixels wide and 60 lines tall.
    const auto row = [](const RasterFaxPage& page, uint32_t y) {
        Bytes bytes(RasterFaxRowBytes(page), page.colour == C::Grey8 ? 0xff : 0x00);
        for (uint32_t x = 0; y < 60 && x < 120; ++x)
            page.colour == C::Grey8 ? void(bytes[x] = 0) : void(bytes[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)));
        return bytes;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JbigImage image;
        ASSERT_TRUE(RenderOnePage(c.page, row, c.length, &image));
        // The block's ink, turned: its 60 lines across (at 204 dpi), its 120 pixels along (at the
        // page's lines), from the left of the centred page and up from the turned page's bottom.
        uint32_t x0 = UINT32_MAX, x1 = 0, y0 = UINT32_MAX, y1 = 0;
        for (uint32_t y = 0; y < image.height; ++y)
            for (uint32_t x = 0; x < image.width; ++x)
                if (Black(image, x, y)) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
                    y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
                }
        const double across = double(c.page.height) * 204 / c.page.dpiY;
        const double left = (1728 - across) / 2;
        EXPECT_NEAR(x0, std::max(0.0, left), 2);
        EXPECT_NEAR(x1, left + 60.0 * 204 / c.page.dpiY, 2);
        const double bottom = double(c.page.width) * c.page.dpiY / 204;
        EXPECT_NEAR(y1, bottom, 2);
        EXPECT_NEAR(y0, bottom - 120.0 * c.page.dpiY / 204, 2);
    }
}

// Greys go to the fax module as grey and its screens make them: the share of black pixels
// follows the grey's darkness; it is no plain threshold (which would give all or nothing).
TEST(RasterFax, GreysAreScreenedByTheFaxModule)
{
    ASSERT_TRUE(JbigkitAvailable());
    const uint8_t levels[] = {224, 160, 96, 32};
    const RasterFaxPage page{1728, 4 * 576, 204, 196, RasterFaxColour::Grey8};
    const Rendered r = RenderPages({page}, [&](const RasterFaxPage& p, uint32_t y) {
        return Bytes(RasterFaxRowBytes(p), levels[y / 576]);
    });
    ASSERT_EQ(r.result, 0u) << r.cause;
    ASSERT_TRUE(r.parsed);
    ASSERT_EQ(r.job.pages.size(), 1u);
    JbigImage image;
    ASSERT_TRUE(DecodePage(r.job.pages[0], &image));
    ASSERT_EQ(image.width, 1728u);
    ASSERT_EQ(image.height, page.height);
    double previous = -1;
    for (uint32_t band = 0; band < 4; ++band) {
        uint64_t black = 0, all = 0;
        // The band's inside, away from where two greys meet.
        for (uint32_t y = band * 576 + 32; y < band * 576 + 544; ++y)
            for (uint32_t x = 32; x < 1696; ++x, ++all) black += Black(image, x, y);
        const double share = double(black) / double(all);
        const double darkness = 1.0 - levels[band] / 255.0;
        SCOPED_TRACE("grey " + std::to_string(levels[band]));
        EXPECT_NEAR(share, darkness, 0.15);
        EXPECT_GT(share, previous + 0.1);  // darker greys, more black
        previous = share;
    }
}

// A strip of black and white goes as 1-bit rows, so one grey pixel anywhere in a strip must keep
// it grey: a run of mid-grey in rows otherwise black and white, at the start, inside and at the
// end of the inked columns, on and off the boundaries of the eight- and 32-pixel steps the rows
// are looked at in, and in each eight-pixel lane of a 32-pixel step with ink after it (so that the
// step is taken whole). Screened, the run is part black and part white; taken for black and white
// it would be all black.
TEST(RasterFax, AGreyRunAnywhereInABlackAndWhiteStripIsScreened)
{
    ASSERT_TRUE(JbigkitAvailable());
    constexpr uint32_t kWidth = 1725, kRun = 4, kRunRows = 32, kCaseRows = 100;  // 10.2 inches: upright
    // Where the run starts, and whether a black pixel follows it at the row's end. A run that does
    // not start at column 0 has a black pixel there too, so the steps start at column 0.
    const struct {
        uint32_t start;
        bool inkAfter;
    } cases[] = {
        {0, true},
        {1, false},
        {6, false},
        {7, false},
        {8, false},
        {30, false},
        {31, false},
        {32, false},
        {33, false},
        {40, false},
        {864, false},
        {1690, false},
        {1693, false},
        {1717, false},
        {kWidth - kRun, false},
        // One in each other lane of the first step (the first case holds lane 0), and one in the
        // last lane of a step near the row's end.
        {8, true},
        {16, true},
        {24, true},
        {28, true},
        {1688, true},
    };
    const RasterFaxPage page{kWidth, kCaseRows * uint32_t(std::size(cases)), 204, 196, RasterFaxColour::Grey8};
    // Each case a strip of its own (white rows between), the run on rows 8 .. 39 of the case.
    const Rendered r = RenderPages({page}, [&](const RasterFaxPage& p, uint32_t y) {
        Bytes row(RasterFaxRowBytes(p), 0xff);
        const uint32_t at = y % kCaseRows;
        if (at >= 4 && at < 8 + kRunRows + 4) {
            const auto& c = cases[y / kCaseRows];
            if (c.start != 0) row[0] = 0;
            if (c.inkAfter) row[kWidth - 1] = 0;
            if (at >= 8 && at < 8 + kRunRows) std::fill_n(row.begin() + c.start, kRun, 128);
        }
        return row;
    });
    ASSERT_EQ(r.result, 0u) << r.cause;
    ASSERT_TRUE(r.parsed);
    ASSERT_EQ(r.job.pages.size(), 1u);
    JbigImage image;
    ASSERT_TRUE(DecodePage(r.job.pages[0], &image));
    const uint32_t left = (kRasterFaxWidth - kWidth) / 2;
    for (size_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE("a run from column " + std::to_string(cases[c].start) + (cases[c].inkAfter ? ", ink after" : ""));
        uint64_t black = 0;
        for (uint32_t y = 8; y < 8 + kRunRows; ++y)
            for (uint32_t x = 0; x < kRun; ++x) black += Black(image, left + cases[c].start + x, c * kCaseRows + y);
        const double share = double(black) / double(kRun * kRunRows);
        EXPECT_GT(share, 0.2);
        EXPECT_LT(share, 0.8);
    }
}

// The job is rendered while lines arrive: a page is in the fax job before the third page after it
// is given. Two pages' strips are more than the stream's channel holds, so the engine must have
// read (and rendered) the earlier pages for the later ones to go through.
TEST(RasterFax, PagesAreRenderedWhileLaterPagesArrive)
{
    Watchdog dog(kHangSeconds);
    Bytes out;
    std::atomic<int> pagesWritten{0};
    RasterFaxOptions options = Options(&out);
    options.sink = [&](const uint8_t* bytes, uint32_t length) {
        out.insert(out.end(), bytes, bytes + length);
        static const std::string kEnd = "PAGESTATUS = END";
        const std::string text(out.end() - std::min<size_t>(out.size(), length + kEnd.size()), out.end());
        if (text.find(kEnd) != std::string::npos) ++pagesWritten;
        return true;
    };
    std::string error;
    RasterFaxJob* job = RasterFaxJobCreate(options, &error);
    ASSERT_NE(job, nullptr) << error;
    const RasterFaxPage page{1728, 1800, 204, 196, RasterFaxColour::Grey8};
    std::vector<int> writtenBeforePage;
    Bytes row(1728);
    for (int p = 0; p < 4; ++p) {
        writtenBeforePage.push_back(pagesWritten.load());
        ASSERT_TRUE(Begin(job, page, &error)) << error;
        for (uint32_t y = 0; y < page.height; ++y) {
            for (uint32_t x = 0; x < 1728; ++x) row[x] = static_cast<uint8_t>((x * 7 + y * 13 + p) & 0xff);
            ASSERT_TRUE(Row(job, row.data(), &error, p, y)) << error;
        }
        ASSERT_TRUE(End(job, &error)) << error;
    }
    std::string cause;
    EXPECT_EQ(Finish(job, false, &cause), 0u) << cause;
    RasterFaxJobDestroy(job);
    EXPECT_GE(writtenBeforePage[3], 1);
    EXPECT_EQ(pagesWritten.load(), 4);
}

// A page is rendered as soon as it has ended, while the next is still being drawn by the
// rasteriser before us: a small page's strips are far less than the engine reads ahead, and it
// must not wait for the next page's rows to fill that read.
TEST(RasterFax, AnEndedPageIsInTheFaxJobBeforeTheNextBegins)
{
    Watchdog dog(kHangSeconds);
    std::mutex lock;
    std::condition_variable changed;
    Bytes out;
    bool pageWritten = false;
    RasterFaxOptions options = Options(&out);
    options.sink = [&](const uint8_t* bytes, uint32_t length) {
        std::lock_guard<std::mutex> held(lock);
        out.insert(out.end(), bytes, bytes + length);
        pageWritten = std::string(out.begin(), out.end()).find("PAGESTATUS = END") != std::string::npos;
        changed.notify_all();
        return true;
    };
    std::string error;
    RasterFaxJob* job = RasterFaxJobCreate(options, &error);
    ASSERT_NE(job, nullptr) << error;
    const RasterFaxPage page{200, 300, 204, 196, RasterFaxColour::Black1};
    bool inTime = false;
    for (int p = 0; p < 2; ++p) {
        ASSERT_TRUE(Begin(job, page, &error)) << error;
        for (uint32_t y = 0; y < page.height; ++y) {
            const Bytes row = PatternRow(page, y);
            ASSERT_TRUE(Row(job, row.data(), &error, p, y)) << error;
        }
        ASSERT_TRUE(End(job, &error)) << error;
        if (p == 0) {
            std::unique_lock<std::mutex> held(lock);
            inTime = changed.wait_for(held, std::chrono::seconds(30), [&] { return pageWritten; });
        }
    }
    std::string cause;
    EXPECT_EQ(Finish(job, false, &cause), 0u) << cause;
    RasterFaxJobDestroy(job);
    EXPECT_TRUE(inTime) << "the first page was not written before the second began";
    Rendered r;
    r.bytes = out;
    Parse(&r);
    ASSERT_TRUE(r.parsed);
    EXPECT_EQ(r.job.pages.size(), 2u);
}

TEST(RasterFax, PagesTheFaxCannotTakeAreRefusedWithTheReason)
{
    Watchdog dog(kHangSeconds);
    using C = RasterFaxColour;
    const struct {
        const char* what;
        RasterFaxPage page;
        const char* says;
    } cases[] = {
        {"no columns", {0, 100, 204, 196, C::Grey8}, "no pixels"},
        {"no lines", {1728, 0, 204, 196, C::Black1}, "no pixels"},
        {"paper wider than Letter", {1735, 2300, 204, 196, C::Grey8}, "wider than the fax line's 1728 pixels"},
        {"lines outside their paper", {1600, 2200, 204, 196, C::Grey8, 1686, 2292, 100, 0}, "lie outside its paper"},
        {"a turned paper longer than Letter is wide", {2400, 1700, 204, 196, C::Black1}, "turned onto the fax page"},
        {"longer than a fax page may be", {1728, kRasterFaxMaxLines + 1, 204, 196, C::Black1}, "longer than"},
        {"a printer's resolution", {1700, 2200, 200, 200, C::Grey8}, "204 x 196"},
        {"a vertical resolution of 392", {1728, 100, 204, 392, C::Grey8}, "204 x 98"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out;
        std::string error;
        RasterFaxJob* job = RasterFaxJobCreate(Options(&out), &error);
        ASSERT_NE(job, nullptr) << error;
        EXPECT_FALSE(Begin(job, c.page, &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        std::string cause;
        EXPECT_NE(Finish(job, false, &cause), 0u);
        EXPECT_NE(cause.find("no pages"), std::string::npos) << cause;
        RasterFaxJobDestroy(job);
        EXPECT_TRUE(out.empty());
    }
}

// A job whose pages stop coming whole ends with the fax module's cancel line, never as a whole
// job: a second resolution, a row too many, a page ended early, a page left open.
TEST(RasterFax, AJobCutShortEndsWithTheCancelLine)
{
    Watchdog dog(kHangSeconds);
    const RasterFaxPage fine{64, 40, 204, 196, RasterFaxColour::Black1};
    const RasterFaxPage standard{64, 40, 204, 98, RasterFaxColour::Black1};
    const Bytes row(8, 0x0f);
    const struct {
        const char* what;
        uint32_t rowsOfSecondPage;
        const RasterFaxPage* second;
        bool endSecond;
        const char* says;  // what the failing call says, "" when none fails
    } cases[] = {
        {"a second resolution", 0, &standard, false, "one resolution"},
        {"a row past the page's end", 41, &fine, false, "already has its 40 rows"},
        {"a page ended before its last row", 39, &fine, true, "ends after 39 of its 40 rows"},
        {"a page left open", 20, &fine, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out;
        std::string error;
        RasterFaxJob* job = RasterFaxJobCreate(Options(&out), &error);
        ASSERT_NE(job, nullptr);
        ASSERT_TRUE(Begin(job, fine, &error)) << error;
        for (uint32_t y = 0; y < fine.height; ++y) ASSERT_TRUE(Row(job, row.data(), &error, 0, y));
        ASSERT_TRUE(End(job, &error)) << error;
        bool failed = !Begin(job, *c.second, &error);
        for (uint32_t y = 0; !failed && y < c.rowsOfSecondPage; ++y) failed = !Row(job, row.data(), &error, 1, y);
        if (!failed && c.endSecond) failed = !End(job, &error);
        EXPECT_EQ(failed, *c.says != '\0');
        if (failed) {
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
        }
        std::string cause;
        // The caller of a failed page cancels; a page left open cancels too.
        EXPECT_NE(Finish(job, failed, &cause), 0u);
        RasterFaxJobDestroy(job);
        Rendered r;
        r.bytes = out;
        Parse(&r);
        EXPECT_TRUE(r.job.cancelled);
        EXPECT_FALSE(r.job.ended);
        static const std::string kCancel = "@PJL SET JOBSTATUS = CANCEL\r\n";
        ASSERT_GE(out.size(), kCancel.size());
        EXPECT_EQ(std::string(out.end() - static_cast<long>(kCancel.size()), out.end()), kCancel);
    }
}

// A render call that fails at its start (here: no fax module where one is named) stops taking the
// stream; the pages given then fail, and the job's end gives the render call's reason.
TEST(RasterFax, ARenderCallThatFailsEndsTheJobWithItsReason)
{
    Watchdog dog(kHangSeconds);
    Bytes out;
    RasterFaxOptions options = Options(&out);
    options.moduleFileName = "/nonexistent/libpelvane.so";
    std::string error;
    RasterFaxJob* job = RasterFaxJobCreate(options, &error);
    ASSERT_NE(job, nullptr) << error;
    const RasterFaxPage page{1728, 2292, 204, 196, RasterFaxColour::Grey8};
    Bytes row(1728);
    bool failed = !Begin(job, page, &error);
    // The channel holds some of the stream; the rest cannot go once the render call has ended.
    for (int p = 0; !failed && p < 20; ++p) {
        for (uint32_t y = 0; !failed && y < page.height; ++y) {
            for (uint32_t x = 0; x < 1728; ++x) row[x] = static_cast<uint8_t>(x * 7 + y * 3);
            failed = !Row(job, row.data(), &error, p, y);
        }
        if (!failed) failed = !End(job, &error) || !Begin(job, page, &error);
    }
    EXPECT_TRUE(failed);
    EXPECT_NE(error.find("stopped taking the spool stream"), std::string::npos) << error;
    std::string cause;
    EXPECT_EQ(Finish(job, true, &cause), 126u) << cause;  // the module could not be loaded
    RasterFaxJobDestroy(job);
    EXPECT_TRUE(out.empty());
}

// Numbers as people write them, from CUPS's fax options, our list and IPP fax-out destinations,
// each dialled with the queue's prefix before it.
TEST(RasterFax, NumbersComeFromEveryOptionWithThePrefixBeforeEach)
{
    using D = std::vector<RasterFaxDestination>;
    const struct {
        const char* what;
        RasterFaxNumberOptions options;
        std::vector<std::string> numbers;
        std::vector<std::string> notDialled;
    } cases[] = {
        {"CUPS's phone", {"5550100", "", "", {}}, {"5550100"}, {}},
        {"CUPS's phone with the prefix", {"5550100", "9", "", {}}, {"95550100"}, {}},
        {"a prefix alone is no number", {"", "9", "", {}}, {}, {}},
        {"phone with several values, the prefix before each",
         {"5550100,5550101", "9", "", {}},
         {"95550100", "95550101"},
         {}},
        {"every option, the prefix before each", {"123", "0", "456,789", {}}, {"0123", "0456", "0789"}, {}},
        {"numbers as people write them",
         {"(555) 010-0100,555.010.0100,555\t0100", "", " +1 555 0101 ,0P5550102", {}},
         {"555010-0100", "5550100100", "5550100", "+15550101", "0P5550102"},
         {}},
        {"tel: URIs, with their parameters, escapes and own prefixes, and a printer that is not dialled",
         {"", "9", "",
          D{{"tel:4055551212", ""},
            {"TEL:+1-405-555-1212;phone-context=example.com", ""},
            {"tel:555%2301", "0"},
            {"ipp://192.0.2.4/ipp/print", ""}}},
         {"94055551212", "9+1-405-555-1212", "90555#01"},
         {"ipp://192.0.2.4/ipp/print"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> numbers, notDialled;
        std::string error;
        ASSERT_TRUE(RasterFaxNumbers(c.options, &numbers, &notDialled, &error)) << error;
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(notDialled, c.notDialled);
    }

    const std::string huge(10000, '5');
    const struct {
        RasterFaxNumberOptions options;
        const char* says;
    } refused[] = {
        {{"555p0100", "", "", {}}, "holds \"p\" at character 4"},
        {{"555\x1b%-12345X", "", "", {}}, "0x1B"},
        {{"", "", "1,,2", {}}, "an empty fax number"},
        {{"5550100", "9#a", "", {}}, "the dialling prefix"},
        {{"", "", "", {{"tel:555-P0100-x", ""}}}, "holds \"x\""},
        {{std::string(60, '5'), "9999", "", {}}, "with its prefix; a fax number dials at most 63"},
        {{huge + "x", "", "", {}}, "holds \"x\""},
    };
    for (const auto& c : refused) {
        std::vector<std::string> numbers, notDialled;
        std::string error;
        EXPECT_FALSE(RasterFaxNumbers(c.options, &numbers, &notDialled, &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // A number is echoed cut to a readable length, however long it is.
        EXPECT_LT(error.size(), 300u) << error.size();
    }

    // The numbers reach the fax job, and the render tool's rules hold for them.
    std::vector<std::string> fifty;
    for (int i = 0; i < 50; ++i) fifty.push_back("555" + std::to_string(1000 + i));
    const RasterFaxPage page{16, 8, 204, 98, RasterFaxColour::Black1};
    const Rendered r = RenderPages({page}, PatternRow, fifty);
    ASSERT_EQ(r.result, 0u) << r.cause;
    ASSERT_TRUE(r.parsed);
    EXPECT_EQ(r.job.numbers, fifty);

    const struct {
        std::vector<std::string> numbers;
        const char* says;
    } refusedByTheJob[] = {
        {std::vector<std::string>(51, "1"), "too many fax numbers"},
        {{"555\x1b%-12345X"}, "0x1B"},
        {{"5550100", ""}, "an empty fax number"},
        {{std::string(64, '5')}, "at most 63"},
    };
    for (const auto& c : refusedByTheJob) {
        Bytes out;
        std::string error;
        EXPECT_EQ(RasterFaxJobCreate(Options(&out, c.numbers), &error), nullptr);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

}  // namespace
