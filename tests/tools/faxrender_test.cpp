// The render host: the fax block it builds, the job header it puts the block into, a job without
// pages rendered through ImeRender and the real fax module from every kind of feed, and a job fed
// through a pipe page by page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outmodule/pelvane_job.h"
#include "platform/kernel.h"
#include "tests/support/spool_builder.h"
#include "tests/support/watchdog.h"
#include "tools/render_host/fax_block.h"
#include "tools/render_host/fax_host.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Load16(const Bytes& b, uint32_t at) { return static_cast<uint32_t>(b[at] | (b[at + 1] << 8)); }

TEST(FaxBlock, FieldsLieWhereTheFaxModuleReadsThem)
{
    FaxBlockOptions options;
    options.numbers = {"+1 555 0100", std::string(63, '7')};
    options.dpiX = 204;
    options.dpiY = 98;
    options.contrast = -50;
    options.brightness = 12;
    options.expectedDocuments = 3;
    Bytes block;
    std::string error;
    ASSERT_TRUE(FaxBlockBuild(options, &block, &error)) << error;
    ASSERT_EQ(block.size(), IMO_OEM_DATA_SIZE);
    EXPECT_EQ(Load16(block, IMO_OEM_FORMAT) | Load16(block, IMO_OEM_FORMAT + 2) << 16, 0x80u);
    EXPECT_EQ(Load16(block, IMO_OEM_HALFTONE_FLAG), 0u);
    EXPECT_EQ(Load16(block, IMO_OEM_X_RESOLUTION), 204u);
    EXPECT_EQ(Load16(block, IMO_OEM_Y_RESOLUTION), 98u);
    EXPECT_EQ(static_cast<int16_t>(Load16(block, IMO_OEM_CONTRAST)), -50);
    EXPECT_EQ(static_cast<int16_t>(Load16(block, IMO_OEM_BRIGHTNESS)), 12);
    EXPECT_EQ(Load16(block, IMO_OEM_NUMBER_COUNT), 2u);
    EXPECT_EQ(Load16(block, IMO_OEM_EXPECTED_DOCUMENTS), 3u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&block[IMO_OEM_NUMBERS]), "+15550100");  // as dialled
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[IMO_OEM_NUMBERS + IMO_OEM_NUMBER_SIZE])),
              std::string(63, '7'));  // the 64th byte stays NUL

    const struct {
        const char* what;
        FaxBlockOptions options;
    } bad[] = {
        {"51 numbers", {std::vector<std::string>(51, "1")}},
        {"a number of 64 characters", {{std::string(64, '1')}}},
        {"an empty number", {{""}}},
        {"resolution 0", {{"1"}, 0, 196}},
        {"contrast 51", {{"1"}, 204, 196, 51}},
        {"no expected documents", {{"1"}, 204, 196, 0, 0, 0}},
    };
    for (const auto& c : bad) {
        error.clear();
        EXPECT_FALSE(FaxBlockBuild(c.options, &block, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(FaxBlock, RefusesStreamsWithoutAUsableJobHeader)
{
    const Bytes blob(IMO_OEM_DATA_SIZE, 0);
    Bytes cut = SpoolBuilder().Signature().StreamVersion(2).JobHeader().Data();
    cut.resize(cut.size() - 1);
    const struct {
        const char* what;
        Bytes spool;
    } cases[] = {
        {"empty", {}},
        {"page before the header", SpoolBuilder().Signature().Page().JobHeader().JobEnd().Data()},
        {"cut header", cut},
        {"record of size 4", SpoolBuilder().Signature().Raw(70, 0, {}, 4).JobHeader().Data()},
        {"unknown header version", SpoolBuilder().Signature().Raw(1, 9, Bytes(200, 0)).JobEnd().Data()},
    };
    for (const auto& c : cases) {
        Bytes spool = c.spool;
        std::string error;
        EXPECT_FALSE(SpoolJobHeaderBlobSet(&spool, blob, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(spool, c.spool) << c.what;
    }
}

// What the fax module writes for a job without pages (as its own tests expect it).
const std::string kHeaderAndEnd =
    "\x1b%-12345X@PJL\r\n"
    "@PJL SET DRIVERTYPE = QUOBA\r\n"
    "@PJL SET COMPRESS = JBIG\r\n"
    "@PJL SET FAXCOUNT = 2\r\n"
    "@PJL SET FAXTEL = +15550100\r\n"
    "@PJL SET FAXTEL = 080042\r\n"
    "@PJL EOJ\r\n"
    "\x1b%-12345X\r\n";

Bytes PagelessJob()
{
    SpoolBuilder builder;
    builder.Signature().StreamVersion(2).JobHeader(
        {{"copies", 1}, {"res_x", 204}, {"res_y", 196}, {"extent1_w", 1728}, {"extent1_h", 2292}});
    builder.JobEnd();
    Bytes spool = builder.Data();
    FaxBlockOptions options;
    options.numbers = {"+1 555 0100", "0800 42"};
    Bytes block;
    std::string error;
    EXPECT_TRUE(FaxBlockBuild(options, &block, &error)) << error;
    EXPECT_TRUE(SpoolJobHeaderBlobSet(&spool, block, &error)) << error;
    return spool;
}

class FaxRenderTest : public ::testing::Test {
protected:
    uint32_t Render(const Bytes& spool, FaxFeed feed, bool progressRecord, std::string* written, uint32_t chunk = 7)
    {
        FaxRenderSettings settings;
        settings.moduleFileName = PELVANE_LIBRARY;
        settings.configuration = "pelvane";
        settings.feed = feed;
        settings.progressRecord = progressRecord;
        settings.producerChunk = chunk;
        settings.sink = [written](const uint8_t* bytes, uint32_t length) {
            written->append(reinterpret_cast<const char*>(bytes), length);
            return true;
        };
        static const char* const kFeeds[] = {"a seekable", "a forward-only", "a producer's"};
        WatchdogWait wait("the test", std::string("the render call on ") + kFeeds[int(feed)] + " stream to end");
        return FaxRender(spool, settings);
    }
};

TEST_F(FaxRenderTest, AJobWithoutPagesGivesTheSameHeaderAndEndFromEveryFeed)
{
    const Bytes spool = PagelessJob();
    const struct {
        const char* what;
        FaxFeed feed;
        bool progressRecord;
    } feeds[] = {
        {"seekable", FaxFeed::Seekable, false},
        {"forward-only", FaxFeed::ForwardOnly, false},
        {"producer", FaxFeed::Producer, false},
        {"producer with progress record", FaxFeed::Producer, true},
    };
    RunWithWatchdog("every feed", 60, [&] {
        for (const auto& f : feeds) {
            std::string written;
            EXPECT_EQ(Render(spool, f.feed, f.progressRecord, &written), 0u) << f.what;
            EXPECT_EQ(written, kHeaderAndEnd) << f.what;
        }
    });
}

// The engine reads the patched job header of every version and hands its blob to the fax module,
// which writes the fax block's numbers: the job is the same as with a header made with the block.
TEST_F(FaxRenderTest, TheFaxBlockReplacesTheJobHeadersBlobOfEachVersion)
{
    FaxBlockOptions options;
    options.numbers = {"+1 555 0100", "0800 42"};
    Bytes block;
    std::string error;
    ASSERT_TRUE(FaxBlockBuild(options, &block, &error)) << error;
    for (const int version : {0, 1, 2}) {
        for (const Bytes& old : {Bytes{}, Bytes(10, 0xEE), Bytes(5000, 0x11)}) {
            SpoolBuilder builder;
            builder.Signature().StreamVersion(2).Add("job_data", {{"data", Bytes{1, 2, 3}}});
            builder.JobHeader({{"v", version}, {"copies", 1}, {"data", old}}).JobEnd();
            Bytes spool = builder.Data();
            ASSERT_TRUE(SpoolJobHeaderBlobSet(&spool, block, &error)) << error;
            std::string written;
            EXPECT_EQ(Render(spool, FaxFeed::Seekable, false, &written), 0u)
                << "version " << version << ", old blob " << old.size();
            EXPECT_EQ(written, kHeaderAndEnd) << "version " << version << ", old blob " << old.size();
        }
    }
}

TEST_F(FaxRenderTest, ProgressReportsEveryByteReadAndWritten)
{
    const Bytes spool = PagelessJob();
    FaxRenderSettings settings;
    settings.moduleFileName = PELVANE_LIBRARY;
    settings.configuration = "pelvane";
    settings.sink = [](const uint8_t*, uint32_t) { return true; };
    settings.progressSeconds = 0;
    uint64_t lastRead = 0, lastWritten = 0;
    uint32_t reports = 0;
    settings.progress = [&](uint64_t read, uint64_t written) {
        EXPECT_GE(read, lastRead);
        EXPECT_GE(written, lastWritten);
        lastRead = read;
        lastWritten = written;
        ++reports;
    };
    ASSERT_EQ(FaxRender(spool, settings), 0u);
    EXPECT_GT(reports, 1u);
    EXPECT_EQ(lastRead, spool.size());
    EXPECT_EQ(lastWritten, kHeaderAndEnd.size());
}

TEST_F(FaxRenderTest, FailuresSayWhatFailed)
{
    std::string written;
    FaxRenderSettings settings;
    settings.moduleFileName = "/nonexistent/libpelvane.so";
    settings.sink = [](const uint8_t*, uint32_t) { return true; };
    const uint32_t missing = FaxRender(PagelessJob(), settings);
    EXPECT_EQ(missing, static_cast<uint32_t>(ERROR_MOD_NOT_FOUND));
    EXPECT_NE(FaxRenderResultText(missing).find("output module could not be loaded"), std::string::npos);

    // A spool stream that ends inside its job header: the engine rejects it, the module cancels.
    Bytes cut = PagelessJob();
    cut.resize(100);
    RunWithWatchdog("every feed of a cut stream", 60, [&] {
        for (const FaxFeed feed : {FaxFeed::Seekable, FaxFeed::ForwardOnly, FaxFeed::Producer}) {
            written.clear();
            const uint32_t result = Render(cut, feed, feed == FaxFeed::Producer, &written);
            EXPECT_EQ(result, static_cast<uint32_t>(ERROR_INVALID_DATA));
            EXPECT_NE(FaxRenderResultText(result).find("spool stream is invalid"), std::string::npos);
        }
    });
    EXPECT_NE(FaxRenderResultText(static_cast<uint32_t>(IMX_ERR_WRITE)).find("writing the fax job failed"),
              std::string::npos);
}

// A forward-only stream from a pipe, as a CUPS filter chain gives it: each page is rendered once its
// last record has arrived, not once the bytes after it (the next page, which the writer may still
// be drawing) have filled the engine's read buffer as well.
TEST_F(FaxRenderTest, APageFromAPipeIsRenderedBeforeTheNextPageArrives)
{
    std::vector<uint32_t> pages;
    Bytes spool = SpoolSimpleJob(2, &pages);
    const size_t before = spool.size();
    FaxBlockOptions options;
    options.numbers = {"5550100"};
    Bytes block;
    std::string error;
    ASSERT_TRUE(FaxBlockBuild(options, &block, &error)) << error;
    ASSERT_TRUE(SpoolJobHeaderBlobSet(&spool, block, &error)) << error;
    const size_t secondPage = pages.at(1) + (spool.size() - before);  // the job header grew by this much

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::mutex lock;
    std::condition_variable changed;
    std::string written;
    bool firstPageWritten = false;
    uint32_t result = 1;
    RunWithWatchdog("a job through a pipe", 120, [&] {
        std::thread render([&] {
            FaxSpoolInput input;
            input.fd = ends[0];
            input.regular = false;
            FaxRenderSettings settings;
            settings.moduleFileName = PELVANE_LIBRARY;
            settings.configuration = "pelvane";
            settings.feed = FaxFeed::ForwardOnly;
            settings.sink = [&](const uint8_t* bytes, uint32_t length) {
                std::lock_guard<std::mutex> held(lock);
                written.append(reinterpret_cast<const char*>(bytes), length);
                firstPageWritten = written.find("PAGESTATUS = END") != std::string::npos;
                changed.notify_all();
                return true;
            };
            result = FaxRender(input, settings);
        });
        {
            WatchdogWait wait("the test", "the render call to read the first page from the pipe");
            EXPECT_EQ(write(ends[1], spool.data(), secondPage), static_cast<ssize_t>(secondPage));
        }
        bool inTime = false;
        {
            std::unique_lock<std::mutex> held(lock);
            inTime = changed.wait_for(held, std::chrono::seconds(30), [&] { return firstPageWritten; });
        }
        EXPECT_TRUE(inTime) << "the first page was not written while the second had not arrived";
        const size_t rest = spool.size() - secondPage;
        WatchdogWait wait("the test", "the render call to read the rest from the pipe and end");
        EXPECT_EQ(write(ends[1], spool.data() + secondPage, rest), static_cast<ssize_t>(rest));
        close(ends[1]);
        render.join();
        close(ends[0]);
    });
    EXPECT_EQ(result, 0u);
    size_t pageEnds = 0;
    for (size_t at = written.find("PAGESTATUS = END"); at != std::string::npos;
         at = written.find("PAGESTATUS = END", at + 1))
        ++pageEnds;
    EXPECT_EQ(pageEnds, 2u);
}

}  // namespace
