// Jobs of one path that cost much for their few bytes, compiled by spoolc and rendered by
// faxrender as a user runs them: a dashed stroke of curves a billion pixels off, a pen far wider
// than its dashes along many curves, and a random polygon of many points filled over the page. Each renders, its page carries the drawing, and
// outside the sanitizers (whose allocator and shadow inflate every figure) its peak resident
// memory stays under 64 MB. The work itself is bounded by the stroker's and the scan converter's
// own tests; bench/render_page.cpp times the full-size jobs.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/costly_paths.h"
#include "tests/support/program_under_test.h"
#include "tests/support/scratch_dir.h"
#include "tools/faxview/fax_job_parse.h"
#include "tools/faxview/fax_page_image.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The program's exit status (-1 when it did not exit) and its peak resident memory in KiB, which
// the test's own high-water mark lies under.
int RunProgram(const std::vector<std::string>& args, long* peakKib)
{
    const SpawnResult run = RunChild(args);
    *peakKib = run.usage.ru_maxrss;
    return ChildStatus(run);
}

TEST(CostlyPaths, RenderThroughFaxrenderWithinTheirMemory)
{
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"cosmetic dashes along 16 curves a billion pixels off", costly_paths::FarDashedCurvesJob(16, false)},
        {"a geometric pen's dashes along 16 curves a billion pixels off", costly_paths::FarDashedCurvesJob(16, true)},
        {"a pen 200 pixels wide dashed along 40 curves", costly_paths::WideDashedCurvesJob(40)},
        {"a random polygon of 20,000 points filled", costly_paths::RandomFilledPolygonJob(20000)},
    };
    ScratchDir dir;
    const std::string text = dir.file("job.txt"), spool = dir.file("job.spl"), fax = dir.file("job.fax");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(text, std::ios::binary) << c.text;
        long peak = 0;
        ASSERT_EQ(RunProgram({SPOOLC_TOOL, "-o", spool, text}, &peak), 0);
        ASSERT_EQ(RunProgram({FAXRENDER_TOOL, "-q", "-n", "1", "-o", fax, spool}, &peak), 0);
        if (!kSanitized) {
            EXPECT_LT(peak, 64 * 1024) << "KiB at the peak";
        }

        std::ifstream in(fax, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        FaxJob job;
        std::string error;
        ASSERT_TRUE(FaxJobParse(bytes, &job, &error)) << error;
        ASSERT_EQ(job.pages.size(), 1u);
        std::vector<FaxBitmap> images;
        for (const auto& image : job.pages[0].images) ASSERT_TRUE(FaxBieDecode(image.bie, &images, &error)) << error;
        ASSERT_FALSE(images.empty());
        uint64_t ink = 0;
        for (const FaxBitmap& image : images)
            for (uint8_t byte : image.rows) ink += uint64_t(__builtin_popcount(byte));
        EXPECT_GT(ink, 1000u) << "the drawing is on the page";
    }
}

}  // namespace
