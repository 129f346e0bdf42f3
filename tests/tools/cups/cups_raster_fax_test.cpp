// The filter's raster reader on every version of CUPS raster: version 1 ("RaSt"), 2 (compressed,
// "RaS2", also as PWG raster in network order) and 3 ("RaS3"), written by libcupsimage's own
// writer (version 1 made from version 3). A raster cut or damaged anywhere gets the same verdict
// whatever its version: an ERROR and the cancel line, never a job that looks whole.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/tools/cups/raster_files.h"
#include "tools/cups/cups_raster_fax.h"
#include "tools/faxview/fax_job_parse.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWidth = 200, kHeight = 300;

// Two small 1-bit pages whose lines differ (so a compressed raster has many line groups) and
// repeat (so it has long ones), and a black run at each line's start.
RasterPage SmallPage(uint32_t seed)
{
    RasterPage page;
    page.width = kWidth;
    page.height = kHeight;
    page.row = [seed](uint32_t y, std::vector<uint8_t>& row) {
        row[0] = 0xf0;
        if ((y / 7 + seed) % 3 == 0) row[(y * 5 + seed) % row.size()] = 0x5a;
    };
    return page;
}

struct Verdict {
    int status = -1;
    std::string errors;  // the ERROR messages
    std::string info;  // the INFO messages
    FaxJob job;
    bool parsed = false;
    bool endsCancelled = false;
    size_t bytes = 0;  // of the fax job
};

Verdict Filter(const Bytes& raster)
{
    Verdict v;
    const int fd = memfd_create("raster", MFD_CLOEXEC);
    if (fd < 0) return v;
    for (size_t done = 0; done < raster.size();) {
        const ssize_t put = write(fd, raster.data() + done, raster.size() - done);
        if (put <= 0) break;
        done += static_cast<size_t>(put);
    }
    lseek(fd, 0, SEEK_SET);
    static const volatile sig_atomic_t notCancelled = 0;
    Bytes out;
    RasterFaxOptions options;
    options.numbers = {"5550100"};
    options.moduleFileName = PELVANE_LIBRARY;
    options.sink = [&out](const uint8_t* bytes, uint32_t length) {
        out.insert(out.end(), bytes, bytes + length);
        return true;
    };
    std::string error;
    RasterFaxJob* job = RasterFaxJobCreate(options, &error);
    if (job == nullptr) return v;
    CupsRasterInput input;
    input.fd = fd;
    input.cancelled = &notCancelled;
    v.status = RasterFaxFromCups(
        &input, job,
        [&v](const char* kind, const std::string& text) {
            if (std::strcmp(kind, "ERROR") == 0) v.errors += text + "\n";
            if (std::strcmp(kind, "INFO") == 0) v.info += text + "\n";
        },
        [] { return std::string(); });
    RasterFaxJobDestroy(job);
    close(fd);
    v.bytes = out.size();
    std::string parseError;
    v.parsed = FaxJobParse(out, &v.job, &parseError);
    static const std::string kCancel = "@PJL SET JOBSTATUS = CANCEL\r\n";
    v.endsCancelled =
        out.size() >= kCancel.size() && std::equal(kCancel.begin(), kCancel.end(), out.end() - kCancel.size());
    return v;
}

enum Kind { kVersion1, kVersion2, kPwg, kVersion3 };

// A two-page raster of each kind, and where its second page's header starts.
struct KindRaster {
    const char* name;
    Bytes bytes;
    size_t secondHeader = 0;
    size_t headerBytes = 0;
    bool compressed = false;
    bool bigEndian = false;
};

// Version 1 is version 3 with the short header of CUPS 1.1 (420 bytes): no writer makes it now.
Bytes Version1(const Bytes& v3)
{
    Bytes out;
    uint32_t sync = CUPS_RASTER_SYNCv1;
    out.insert(out.end(), reinterpret_cast<uint8_t*>(&sync), reinterpret_cast<uint8_t*>(&sync) + 4);
    const size_t page = 1796 + size_t{kHeight} * ((kWidth + 7) / 8);
    for (size_t at = 4; at + page <= v3.size(); at += page) {
        out.insert(out.end(), v3.begin() + at, v3.begin() + at + 420);
        out.insert(out.end(), v3.begin() + at + 1796, v3.begin() + at + page);
    }
    return out;
}

// The length of one compressed page's data from `at`: walked by the format, as a writer lays it.
size_t CompressedPageBytes(const Bytes& b, size_t at, uint32_t bytesPerLine, uint32_t height)
{
    const size_t start = at;
    for (uint32_t lines = 0; lines < height;) {
        lines += b[at++] + 1u;
        for (uint32_t x = 0; x < bytesPerLine;) {
            const uint8_t run = b[at++];
            if (run == 128) break;
            const uint32_t n = run > 128 ? 257u - run : run + 1u;
            at += run > 128 ? n : 1;
            x += n;
        }
    }
    return at - start;
}

std::vector<KindRaster> Rasters(const std::string& dir)
{
    std::vector<KindRaster> out;
    const std::vector<RasterPage> pages = {SmallPage(0), SmallPage(1)};
    const auto written = [&](const char* file, cups_mode_t mode) {
        RasterWrite(dir + "/" + file, pages, mode);
        const std::string text = FileText(dir + "/" + file);
        return Bytes(text.begin(), text.end());
    };
    const Bytes v3 = written("v3.ras", CUPS_RASTER_WRITE);
    const size_t plainPage = size_t{kHeight} * ((kWidth + 7) / 8);
    out.push_back({"version 1", Version1(v3), 4 + 420 + plainPage, 420, false, false});
    for (const auto& [name, mode, big] : {std::tuple{"version 2", CUPS_RASTER_WRITE_COMPRESSED, false},
                                          std::tuple{"PWG raster", CUPS_RASTER_WRITE_PWG, true}}) {
        Bytes b = written("v2.ras", mode);
        const size_t data = CompressedPageBytes(b, 4 + 1796, (kWidth + 7) / 8, kHeight);
        out.push_back({name, std::move(b), 4 + 1796 + data, 1796, true, big});
    }
    out.push_back({"version 3", v3, 4 + 1796 + plainPage, 1796, false, false});
    return out;
}

void Store32(Bytes* b, size_t at, uint32_t v, bool bigEndian)
{
    if (bigEndian) v = __builtin_bswap32(v);
    std::memcpy(b->data() + at, &v, 4);
}

TEST(CupsRasterFax, EveryVersionGivesTheSameVerdicts)
{
    ScratchDir dir;
    for (const KindRaster& k : Rasters(dir.path())) {
        SCOPED_TRACE(k.name);
        {
            SCOPED_TRACE("whole");
            const Verdict v = Filter(k.bytes);
            EXPECT_EQ(v.status, 0) << v.errors;
            ASSERT_TRUE(v.parsed);
            EXPECT_TRUE(v.job.ended);
            EXPECT_EQ(v.job.pages.size(), 2u);
        }
        const auto cut = [&](size_t bytes) { return Bytes(k.bytes.begin(), k.bytes.begin() + bytes); };
        const size_t bplAt = k.secondHeader + offsetof(cups_page_header2_t, cupsBytesPerLine);
        Bytes noBytesPerLine = k.bytes;
        Store32(&noBytesPerLine, bplAt, 0, k.bigEndian);
        Bytes trailing = k.bytes;
        trailing.insert(trailing.end(), {0, 0, 0});
        struct Case {
            std::string what;
            Bytes raster;
            std::string says;
        };
        std::vector<Case> cases = {
            {"page 2's header cut after a byte", cut(k.secondHeader + 1),
             "ends inside the header of page 2, after 1 of"},
            {"page 2's header cut half way", cut(k.secondHeader + k.headerBytes / 2),
             "ends inside the header of page 2"},
            {"page 2's header cut a byte short", cut(k.secondHeader + k.headerBytes - 1),
             "ends inside the header of page 2, after " + std::to_string(k.headerBytes - 1)},
            {"page 2's bytes per line 0", noBytesPerLine, "Page 2 cannot be faxed: the raster's lines have 0 bytes"},
            {"page 2 cut in its lines", cut(k.secondHeader + k.headerBytes + 40),
             "The raster ends inside page 2, at line"},
            {"the raster cut a byte short", cut(k.bytes.size() - 1), "The raster ends inside page 2"},
            {"three bytes after the last page", trailing, "ends inside the header of page 3, after 3 of"},
        };
        if (k.compressed) {
            // Page 1's first line-repeat count, one more and one less: its lines no longer end
            // where its data does.
            for (int change : {1, -1}) {
                Bytes changed = k.bytes;
                changed[4 + 1796] = static_cast<uint8_t>(changed[4 + 1796] + change);
                cases.push_back({"page 1's first repeat count changed by " + std::to_string(change), changed, ""});
            }
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const Verdict v = Filter(c.raster);
            EXPECT_EQ(v.status, 1);
            EXPECT_EQ(std::count(v.errors.begin(), v.errors.end(), '\n'), 1) << v.errors;
            EXPECT_NE(v.errors.find(c.says), std::string::npos) << v.errors;
            EXPECT_EQ(v.info.find("written"), std::string::npos) << v.info;
            EXPECT_FALSE(v.job.ended);
            EXPECT_TRUE(v.endsCancelled);
        }
    }
}

// Random damage to a compressed two-page raster: whatever the reader makes of it, a job that ends
// whole has both pages; every other ends with an ERROR and the cancel line (or with nothing, when
// its first page was refused).
TEST(CupsRasterFax, DamagedCompressedRastersNeverEndAsIfWhole)
{
    ScratchDir dir;
    const KindRaster v2 = Rasters(dir.path())[1];
    std::mt19937 random(20261212);
    int whole = 0, refused = 0;
    for (int i = 0; i < 250; ++i) {
        Bytes damaged = v2.bytes;
        const size_t at = 4 + std::uniform_int_distribution<size_t>(0, damaged.size() - 5)(random);
        damaged[at] = static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(random));
        const Verdict v = Filter(damaged);
        SCOPED_TRACE("byte " + std::to_string(at) + " made " + std::to_string(damaged[at]) + ": " + v.errors);
        if (v.status == 0) {
            ++whole;
            EXPECT_TRUE(v.job.ended);
            EXPECT_EQ(v.job.pages.size(), 2u);
        } else {
            ++refused;
            EXPECT_EQ(std::count(v.errors.begin(), v.errors.end(), '\n'), 1);
            EXPECT_TRUE(v.bytes == 0 || v.endsCancelled);
            EXPECT_FALSE(v.job.ended);
        }
    }
    // Both kinds of damage occur: some only change pixels, some break the structure.
    EXPECT_GT(whole, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
