// rastertofax run as CUPS runs it, on raster that libcupsimage's writer made: whole jobs decode
// to the raster's pixels, bad raster ends with a clear ERROR line and a non-zero exit (never a job
// that looks whole), and a cancelled job ends with the fax module's cancel line.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <thread>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/jbig_oracle.h"
#include "tests/support/program_under_test.h"
#include "tests/support/scratch_dir.h"
#include "tests/tools/cups/raster_files.h"
#include "tools/faxview/fax_job_parse.h"

namespace {

const std::string kCancelLine = "@PJL SET JOBSTATUS = CANCEL\r\n";

bool EndsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

bool ParseJob(const std::string& bytes, FaxJob* job)
{
    std::string error;
    return FaxJobParse(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), job, &error);
}

// A 1-bit page of rings and a grey page of black and white bars: pixels the fax passes exactly.
bool RingBlack(uint32_t x, uint32_t y) { return ((x - 864) * (x - 864) + (y - 1100) * (y - 1100)) / 4096 % 3 == 0; }

RasterPage RingPage()
{
    RasterPage page;
    page.row = [](uint32_t y, std::vector<uint8_t>& row) {
        for (uint32_t x = 0; x < 1728; ++x)
            if (RingBlack(x, y)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    };
    return page;
}

bool BarBlack(uint32_t x, uint32_t y) { return (x / 24 + y / 100) % 4 == 0; }

RasterPage BarPage()
{
    RasterPage page;
    page.width = 1686;  // A4 at 204 dpi, centred on the fax line
    page.height = 1146;
    page.dpiY = 98;
    page.colourSpace = CUPS_CSPACE_SW;
    page.bits = 8;
    page.row = [](uint32_t y, std::vector<uint8_t>& row) {
        for (uint32_t x = 0; x < 1686; ++x) row[x] = BarBlack(x, y) ? 0 : 255;
    };
    return page;
}

TEST(RasterToFax, WholeJobsDecodeToTheRastersPixels)
{
    ASSERT_TRUE(JbigkitAvailable());
    ScratchDir dir;
    const std::string raster = dir.file("job.ras");
    ASSERT_TRUE(RasterWrite(raster, {RingPage(), RingPage()}));
    const std::string standard = dir.file("standard.ras");
    ASSERT_TRUE(RasterWrite(standard, {BarPage()}, CUPS_RASTER_WRITE));
    const struct {
        const char* what;
        std::string file;
        FilterInput input;
        std::string options;
        std::vector<std::string> numbers;
        bool (*black)(uint32_t, uint32_t);
        uint32_t width, height, dpi;
        size_t pages;
    } cases[] = {
        {"1-bit fine on standard input, CUPS's fax options",
         raster,
         kFilterStandardInput,
         "phone=5550100 faxPrefix=9",
         {"95550100"},
         RingBlack,
         1728,
         2292,
         196,
         2},
        {"the file argument, our list of numbers",
         raster,
         kFilterFileArgument,
         "fax-numbers='5550101, 5550102'",
         {"5550101", "5550102"},
         RingBlack,
         1728,
         2292,
         196,
         2},
        {"several numbers as CUPS gives an option's values, the prefix before each, written as people write them",
         raster,
         kFilterStandardInput,
         "phone=5550100,(555)\\ 010-0101,555.010.0102 faxPrefix=9",
         {"95550100", "9555010-0101", "95550100102"},
         RingBlack,
         1728,
         2292,
         196,
         2},
        {"standard input named by the file argument -",
         raster,
         kFilterDashArgument,
         "phone=5550100",
         {"5550100"},
         RingBlack,
         1728,
         2292,
         196,
         2},
        {"8-bit grey at standard resolution, both kinds of option",
         standard,
         kFilterStandardInput,
         "phone=123 fax-numbers=456 media=A4",
         {"123", "456"},
         BarBlack,
         1686,
         1146,
         98,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FilterRun run = FilterRunOn(RASTERTOFAX_PROGRAM, dir.path(), c.file, c.options, c.input);
        EXPECT_EQ(run.status, 0) << run.messages;
        for (size_t p = 1; p <= c.pages; ++p)
            EXPECT_EQ(Count(run.messages, "PAGE: " + std::to_string(p) + " 1\n"), 1u) << run.messages;
        EXPECT_EQ(Count(run.messages, "ERROR:"), 0u) << run.messages;
        EXPECT_NE(run.messages.find("ATTR: job-media-progress=100\n"), std::string::npos);
        EXPECT_NE(run.messages.find("INFO: "), std::string::npos);
        FaxJob job;
        ASSERT_TRUE(ParseJob(run.out, &job));
        EXPECT_TRUE(job.ended);
        EXPECT_FALSE(job.cancelled);
        EXPECT_EQ(job.numbers, c.numbers);
        ASSERT_EQ(job.pages.size(), c.pages);
        const uint32_t left = (1728 - c.width) / 2;
        for (const FaxJobPage& page : job.pages) {
            EXPECT_EQ(page.resolution, c.dpi);
            ASSERT_EQ(page.images.size(), 1u);
            JbigImage image;
            ASSERT_TRUE(JbigkitDecode(page.images[0].bie, image));
            ASSERT_EQ(image.width, 1728u);
            ASSERT_EQ(image.height, c.height);
            uint64_t wrong = 0;
            for (uint32_t y = 0; y < image.height; ++y)
                for (uint32_t x = 0; x < image.width; ++x) {
                    const bool black = (image.rows[y * 216 + x / 8] >> (7 - x % 8)) & 1;
                    wrong += black != (x >= left && x < left + c.width && c.black(x - left, y));
                }
            EXPECT_EQ(wrong, 0u);
        }
    }
}

// Every fax page is the fax line wide, whatever the raster sent straight to the queue: a page
// wider than it is long is turned onto it, and a page of Letter's whole width is centred on it.
TEST(RasterToFax, EveryFaxPageIsTheFaxLineWide)
{
    ScratchDir dir;
    RasterPage wide;
    wide.height = 1000;
    RasterPage card;
    card.width = 1000;
    card.height = 500;
    RasterPage letter;
    letter.width = 1734;
    letter.height = 2156;
    for (RasterPage* page : {&wide, &card, &letter})
        page->row = [](uint32_t y, std::vector<uint8_t>& row) { row[y % row.size()] = 0xff; };
    const std::string raster = dir.file("pages.ras");
    ASSERT_TRUE(RasterWrite(raster, {wide, card, letter}));
    const FilterRun run = FilterRunOn(RASTERTOFAX_PROGRAM, dir.path(), raster, "phone=5550100");
    EXPECT_EQ(run.status, 0) << run.messages;
    FaxJob job;
    ASSERT_TRUE(ParseJob(run.out, &job));
    ASSERT_EQ(job.pages.size(), 3u);
    for (const FaxJobPage& page : job.pages) {
        EXPECT_EQ(page.width, 1728);
        ASSERT_EQ(page.images.size(), 1u);
        JbigImage image;
        ASSERT_TRUE(JbigkitDecode(page.images[0].bie, image));
        EXPECT_EQ(image.width, 1728u);
    }
}

// Raster the fax cannot take: a clear ERROR line, a non-zero exit, and no job that looks whole
// (nothing, or a job that ends with the cancel line).
TEST(RasterToFax, BadRasterEndsWithAnErrorNeverAWholeJob)
{
    ScratchDir dir;
    RasterPage small;
    small.width = 200;
    small.height = 300;
    small.row = [](uint32_t y, std::vector<uint8_t>& row) { row[y % 25] = 0xf0; };
    RasterPage rgb = small;
    rgb.colourSpace = CUPS_CSPACE_RGB;
    rgb.colours = 3;
    rgb.bits = 8;
    RasterPage grey16 = small;
    grey16.colourSpace = CUPS_CSPACE_SW;
    grey16.bits = 16;
    RasterPage black8 = small;
    black8.bits = 8;
    RasterPage empty = small;
    empty.width = 0;
    RasterPage noLines = small;
    noLines.height = 0;
    RasterPage wide = small;
    wide.width = 1735;  // wider than Letter, and upright
    wide.height = 2300;
    RasterPage printer = small;
    printer.dpiY = 200;

    const std::string whole = dir.file("whole.ras");
    ASSERT_TRUE(RasterWrite(whole, {small, small}, CUPS_RASTER_WRITE));
    const std::string raw = FileText(whole);
    const size_t pageBytes = 1796 + 25 * 300;
    const auto cut = [&](const std::string& name, size_t bytes) {
        std::ofstream(dir.file(name), std::ios::binary) << raw.substr(0, bytes);
        return dir.file(name);
    };
    // A colour space no raster writer would set, which is no value of libcupsimage's enumeration:
    // patched into the first header's bytes.
    const std::string strange = [&] {
        std::string bytes = raw;
        const uint32_t space = 768;
        bytes.replace(4 + offsetof(cups_page_header2_t, cupsColorSpace), 4, reinterpret_cast<const char*>(&space), 4);
        std::ofstream(dir.file("strange.ras"), std::ios::binary) << bytes;
        return dir.file("strange.ras");
    }();
    const auto pages = [&](const std::string& name, const std::vector<RasterPage>& list) {
        RasterWrite(dir.file(name), list, CUPS_RASTER_WRITE);
        return dir.file(name);
    };
    const struct {
        const char* what;
        std::string file;
        const char* says;
        std::string options = "phone=5550100";
    } cases[] = {
        {"a raster cut in the middle of its second page", cut("mid.ras", 4 + pageBytes + 1796 + 3000),
         "ERROR: The raster ends inside page 2, at line 121 of 300."},
        {"a raster cut in its second page's header", cut("header.ras", 4 + pageBytes + 900),
         "ERROR: The raster ends inside the header of page 2, after 900 of its 1796 bytes."},
        {"a raster cut in its first page's header", cut("first.ras", 4 + 100), "ERROR: The raster ends inside"},
        {"RGB", pages("rgb.ras", {rgb}), "colour space 1 at 8 bits a colour"},
        {"16-bit grey", pages("grey16.ras", {grey16}), "colour space 18 at 16 bits a colour"},
        {"an unknown colour space", strange, "the raster has colour space 768 at 1 bits a colour"},
        {"8-bit black", pages("black8.ras", {small, black8}), "Page 2 cannot be faxed: the raster has colour space 3"},
        {"a page of no columns", pages("empty.ras", {empty}), "ERROR:"},
        {"a page of no lines", pages("nolines.ras", {noLines}), "ERROR:"},
        {"a page wider than the fax line", pages("wide.ras", {small, wide}),
         "Page 2 cannot be faxed: the page is 1735 x 2300 pixels; its paper is 1735 x 2300 pixels, wider than the fax "
         "line's 1728 pixels"},
        {"a printer's resolution", pages("printer.ras", {printer}), "204 x 196 dpi (fine) or 204 x 98 dpi"},
        {"no raster at all", cut("nothing.ras", 0), "ERROR: The input is not CUPS raster data."},
        {"text, not raster",
         [&] {
             std::ofstream(dir.file("text.ras")) << "%!PS-Adobe-3.0\nshowpage\n";
             return dir.file("text.ras");
         }(),
         "ERROR: The input is not CUPS raster data."},
        {"a raster of no pages", cut("nopages.ras", 4), "ERROR: The raster holds no page to fax."},
        {"no fax number", whole, "ERROR: The fax job names no fax number", "media=A4"},
        {"a number with an escape", whole, "holds the byte 0x1B", "phone=555\x1b%-12345X"},
        {"a lowercase p", whole, "holds \"p\" at character 4", "phone=555p0100"},
        {"a number of 10,000 digits and a letter, shown cut", whole, "\"55555555555555555555555555555555...\" holds",
         "phone=" + std::string(10000, '5') + "x"},
        {"51 numbers", whole, "too many fax numbers: 51",
         "fax-numbers=" +
             [] {
                 std::string list = "1";
                 for (int i = 0; i < 50; ++i) list += ",1";
                 return list;
             }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FilterRun run = FilterRunOn(RASTERTOFAX_PROGRAM, dir.path(), c.file, c.options);
        EXPECT_EQ(run.status, 1) << run.messages;
        EXPECT_NE(run.messages.find(c.says), std::string::npos) << run.messages;
        EXPECT_EQ(Count(run.messages, "ERROR:"), 1u) << run.messages;
        // The page is named once, and what is echoed stays readable.
        EXPECT_EQ(run.messages.find(": page "), std::string::npos) << run.messages;
        EXPECT_LT(run.messages.size(), 2000u);
        FaxJob job;
        ParseJob(run.out, &job);
        EXPECT_FALSE(job.ended);
        EXPECT_TRUE(run.out.empty() || EndsWith(run.out, kCancelLine)) << run.out.size() << " bytes";
    }
}

// Ten thousand pages make one whole job of ten thousand pages. They are tiny and most are blank,
// so the test stays cheap; every thousandth page has a black pixel, which must arrive on it.
TEST(RasterToFax, TenThousandPagesMakeOneWholeJob)
{
    ASSERT_TRUE(JbigkitAvailable());
    ScratchDir dir;
    RasterPage blank;
    blank.width = 16;
    blank.height = 4;
    RasterPage inked = blank;
    inked.row = [](uint32_t y, std::vector<uint8_t>& row) { row[0] = y == 2 ? 0x80 : 0x00; };
    std::vector<RasterPage> pages(10000, blank);
    for (size_t p = 999; p < pages.size(); p += 1000) pages[p] = inked;
    const std::string raster = dir.file("many.ras");
    ASSERT_TRUE(RasterWrite(raster, pages));
    const FilterRun run = FilterRunOn(RASTERTOFAX_PROGRAM, dir.path(), raster, "phone=5550100");
    EXPECT_EQ(run.status, 0) << run.messages.substr(run.messages.size() > 2000 ? run.messages.size() - 2000 : 0);
    EXPECT_EQ(Count(run.messages, "\nPAGE: "), 10000u);
    EXPECT_NE(run.messages.find("PAGE: 10000 1\n"), std::string::npos);

    struct Seen {
        std::vector<size_t> inked;  // numbers of the pages with black pixels
        size_t undecoded = 0;
    } seen;
    FaxJob job;
    std::string error;
    FaxSource source;
    FaxSourceOpenBlock(&source, std::span(reinterpret_cast<const uint8_t*>(run.out.data()), run.out.size()));
    const FaxJobSink sink{&seen, nullptr,
                          [](void* context, const FaxJobPage& page, size_t number) {
                              auto* s = static_cast<Seen*>(context);
                              JbigImage image;
                              if (page.images.size() != 1 || !JbigkitDecode(page.images[0].bie, image)) {
                                  ++s->undecoded;
                                  return;
                              }
                              if (std::any_of(image.rows.begin(), image.rows.end(), [](uint8_t b) { return b != 0; }))
                                  s->inked.push_back(number);
                          },
                          true};
    ASSERT_TRUE(FaxJobRead(&source, sink, &job, &error)) << error;
    EXPECT_TRUE(job.ended);
    EXPECT_FALSE(job.cancelled);
    EXPECT_EQ(job.pageCount, 10000u);
    EXPECT_EQ(seen.undecoded, 0u);
    EXPECT_EQ(seen.inked, (std::vector<size_t>{1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000}));
}

// A cancelled job: CUPS sends SIGTERM while the filter waits for more raster. The fax job ends
// with the cancel line after the pages already sent, and the filter exits non-zero.
TEST(RasterToFax, SigtermEndsTheJobWithTheCancelLine)
{
    ScratchDir dir;
    const std::string raster = dir.file("job.ras");
    ASSERT_TRUE(RasterWrite(raster, {RingPage(), RingPage()}, CUPS_RASTER_WRITE));
    const std::string bytes = FileText(raster);
    int feed = -1;
    SpawnChild filter =
        FilterStart(RASTERTOFAX_PROGRAM, dir.path(), {"7", "user", "title", "1", "phone=5550100"}, "", &feed);
    ASSERT_GT(filter.pid, 0);
    // The first page whole and half the second.
    const size_t give = 4 + 1796 + 216 * 2292 + 1796 + 216 * 1000;
    ASSERT_LT(give, bytes.size());
    for (size_t done = 0; done < give;) {
        const ssize_t put = write(feed, bytes.data() + done, give - done);
        ASSERT_GT(put, 0);
        done += static_cast<size_t>(put);
    }
    // Once the first page is in the fax job, the filter is waiting for the rest of the second.
    bool firstPageOut = false;
    for (int i = 0; i < 3000 && !firstPageOut; ++i) {
        firstPageOut = FileText(dir.file("out.fax")).find("PAGESTATUS = END") != std::string::npos;
        if (!firstPageOut) usleep(10000);
    }
    ASSERT_TRUE(firstPageOut);
    ASSERT_EQ(kill(filter.pid, SIGTERM), 0);
    const FilterRun run = FilterWait(&filter, dir.path());
    close(feed);
    EXPECT_EQ(run.status, 1) << run.messages;
    EXPECT_TRUE(EndsWith(run.out, kCancelLine));
    EXPECT_NE(run.messages.find("INFO: The fax job was cancelled."), std::string::npos) << run.messages;
    EXPECT_NE(run.messages.find("PAGE: 1 1\n"), std::string::npos);
    EXPECT_EQ(run.messages.find("PAGE: 2 1\n"), std::string::npos);
    FaxJob job;
    ParseJob(run.out, &job);
    EXPECT_TRUE(job.cancelled);
    EXPECT_FALSE(job.ended);
    ASSERT_GE(job.pages.size(), 1u);
    EXPECT_TRUE(job.pages[0].ended);
}

// Pages of scattered dots, which the fax module codes to nearly their raw size: a job whose output
// is far more than a pipe holds.
RasterPage DotPage()
{
    RasterPage page;
    page.row = [](uint32_t y, std::vector<uint8_t>& row) {
        for (uint32_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>((i * 2654435761u + y * 40503u) >> 13);
    };
    return page;
}

// The filter as CUPS runs it, the raster file on its standard input and the fax job into a pipe
// whose reading end goes to *device, as the socket backend reads it.
SpawnChild FilterIntoPipe(const std::string& dir, const std::string& raster, int* device)
{
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) return {};
    SpawnCommand command;
    command.args = {RASTERTOFAX_PROGRAM, "7", "user", "title", "1", "phone=5550100"};
    command.argv0 = "fax";
    command.in = SpawnFile(raster);
    command.out = SpawnDescriptor(ends[1]);
    command.err = SpawnFile(dir + "/messages.txt");
    SpawnChild child;
    std::string error;
    SpawnStart(command, &child, &error);
    close(ends[1]);
    *device = ends[0];
    return child;
}

// Waits, at most 60 seconds, until `done` holds; true when it did.
template <typename Done>
bool WaitFor(Done done)
{
    for (int i = 0; i < 6000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Whether the process has read its standard input, a file of `size` bytes, to the end.
bool InputReadWhole(pid_t pid, uint64_t size)
{
    const std::string info = FileText("/proc/" + std::to_string(pid) + "/fdinfo/0");
    const size_t at = info.find("pos:");
    return at != std::string::npos && std::strtoull(info.c_str() + at + 4, nullptr, 10) == size;
}

// Reads from fd until `bytes` have come or its end (or 60 seconds have passed).
std::string ReadFrom(int fd, size_t bytes)
{
    std::string got;
    char chunk[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (got.size() < bytes && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        const ssize_t n = read(fd, chunk, std::min(sizeof chunk, bytes - got.size()));
        if (n <= 0) break;
        got.append(chunk, static_cast<size_t>(n));
    }
    return got;
}

// A cancel after the filter has read all its raster, while the device takes the fax job slower
// than the filter makes it: the job ends with the cancel line where it stands, never with the
// rest of its pages and the end of job.
TEST(RasterToFax, ACancelAfterTheRasterIsReadStopsTheJob)
{
    ScratchDir dir;
    const std::string raster = dir.file("job.ras");
    ASSERT_TRUE(RasterWrite(raster, {DotPage(), DotPage(), DotPage()}, CUPS_RASTER_WRITE));
    int device = -1;
    SpawnChild filter = FilterIntoPipe(dir.path(), raster, &device);
    ASSERT_GT(filter.pid, 0) << FileText(dir.file("messages.txt"));
    std::string out = ReadFrom(device, 100000);
    ASSERT_TRUE(WaitFor([&] { return InputReadWhole(filter.pid, FileText(raster).size()); }));
    ASSERT_EQ(out.find("@PJL EOJ"), std::string::npos);
    ASSERT_EQ(kill(filter.pid, SIGTERM), 0);
    out += ReadFrom(device, SIZE_MAX);
    close(device);
    const SpawnResult ended = SpawnWait(&filter, 60);
    const std::string messages = FileText(dir.file("messages.txt"));
    EXPECT_TRUE(ended.exited && ended.code == 1) << SpawnResultText(ended) << "\n" << messages;
    EXPECT_TRUE(EndsWith(out, kCancelLine)) << out.size() << " bytes";
    EXPECT_EQ(out.find("@PJL EOJ"), std::string::npos);
    EXPECT_NE(messages.find("INFO: The fax job was cancelled."), std::string::npos) << messages;
    EXPECT_EQ(messages.find("written."), std::string::npos) << messages;
    EXPECT_EQ(Count(messages, "ERROR:"), 0u) << messages;
}

// A device that takes the connection and never reads: the filter waits on its full output, and a
// cancel still ends it (in well under a second; the bound here only keeps the test from hanging).
TEST(RasterToFax, ACancelEndsTheFilterWhileTheOutputIsBlocked)
{
    ScratchDir dir;
    const std::string raster = dir.file("job.ras");
    ASSERT_TRUE(RasterWrite(raster, {DotPage(), DotPage()}, CUPS_RASTER_WRITE));
    int device = -1;
    SpawnChild filter = FilterIntoPipe(dir.path(), raster, &device);
    ASSERT_GT(filter.pid, 0) << FileText(dir.file("messages.txt"));
    // The pipe is full: the filter waits on its output.
    ASSERT_TRUE(WaitFor([&] {
        int held = 0;
        return ioctl(device, FIONREAD, &held) == 0 && held >= 48000;
    }));
    ASSERT_EQ(kill(filter.pid, SIGTERM), 0);
    const SpawnResult ended = SpawnWait(&filter, 10);
    close(device);
    const std::string messages = FileText(dir.file("messages.txt"));
    EXPECT_TRUE(ended.exited && ended.code == 1) << SpawnResultText(ended) << "\n" << messages;
    EXPECT_NE(messages.find("INFO: The fax job was cancelled."), std::string::npos) << messages;
}

// An output that fails says why, in the system's words, whatever the filter was doing then.
TEST(RasterToFax, AFailedOutputIsNamedWithItsCause)
{
    ScratchDir dir;
    const std::string raster = dir.file("job.ras");
    ASSERT_TRUE(RasterWrite(raster, {DotPage(), DotPage()}, CUPS_RASTER_WRITE));
    {
        SCOPED_TRACE("a full disk");
        SpawnCommand command;
        command.args = {RASTERTOFAX_PROGRAM, "7", "user", "title", "1", "phone=5550100", raster};
        command.in.kind = kSpawnNull;
        command.out = SpawnFile("/dev/full");
        command.err.kind = kSpawnCapture;
        const SpawnResult run = SpawnRun(command, 120);
        EXPECT_TRUE(run.exited && run.code == 1) << SpawnResultText(run);
        EXPECT_NE(run.err.find("ERROR: Writing the fax job failed: No space left on device.\n"), std::string::npos)
            << run.err;
        EXPECT_EQ(Count(run.err, "ERROR:"), 1u) << run.err;
    }
    {
        SCOPED_TRACE("a device that hangs up after 100 KB");
        int device = -1;
        SpawnChild filter = FilterIntoPipe(dir.path(), raster, &device);
        ASSERT_GT(filter.pid, 0);
        EXPECT_EQ(ReadFrom(device, 100000).size(), 100000u);
        close(device);
        const SpawnResult ended = SpawnWait(&filter, 120);
        const std::string messages = FileText(dir.file("messages.txt"));
        EXPECT_TRUE(ended.exited && ended.code == 1) << SpawnResultText(ended) << "\n" << messages;
        EXPECT_NE(messages.find("ERROR: Writing the fax job failed: Broken pipe.\n"), std::string::npos) << messages;
        EXPECT_EQ(Count(messages, "ERROR:"), 1u) << messages;
    }
}

}  // namespace
