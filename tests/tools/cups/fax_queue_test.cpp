// The fax queue end to end on a private cupsd: a PDF printed with lp arrives at the fax device as
// a fax job whose pages jbigkit decodes and whose PJL carries the number, and a job cancelled
// while it renders leaves the device a cancelled job (or nothing) and the queue free for the next.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tools/cups/fax_queue.h"

namespace {

#define SKIP_WITHOUT_DAEMON() \
    if (const std::string why = PrivateCupsdUnavailable(); !why.empty()) GTEST_SKIP() << why

std::string JobId(const std::string& lpOutput)
{
    const std::string said = "request id is ";
    const size_t at = lpOutput.find(said);
    if (at == std::string::npos) return "";
    const size_t start = at + said.size();
    return lpOutput.substr(start, lpOutput.find(' ', start) - start);
}

TEST(FaxQueue, PrintedPdfArrivesAsFaxJobWithItsNumberAndPages)
{
    SKIP_WITHOUT_DAEMON();
    FaxQueue queue;
    ASSERT_TRUE(queue.cupsd.ok()) << queue.cupsd.Log();
    ASSERT_TRUE(queue.Install()) << queue.installOutput << queue.cupsd.Log();
    const std::string letter = queue.dir.file("letter.pdf");
    ASSERT_TRUE(PdfFromPostScript(SAMPLE_LETTER, letter));
    const std::vector<size_t> expected = PdfBlackCounts(letter, queue.dir.file("expected"));
    ASSERT_EQ(expected.size(), 2u);

    std::string output;
    ASSERT_EQ(CommandRun({"lp", "-d", "fax", "-o", "phone=5550100", letter}, &output, queue.cupsd.Client()), 0)
        << output;
    ReceivedFax fax;
    ASSERT_TRUE(FirstConnectionIsOneFax(queue, &fax));
    EXPECT_TRUE(queue.cupsd.WaitIdle("fax", 30)) << queue.cupsd.Log();
    EXPECT_TRUE(fax.ended);
    EXPECT_FALSE(fax.cancelled);
    EXPECT_EQ(fax.numbers, std::vector<std::string>{"5550100"});
    ASSERT_EQ(fax.pages.size(), expected.size());
    EXPECT_TRUE(fax.decoded);
    for (size_t i = 0; i < fax.pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        EXPECT_EQ(fax.pages[i].width, 1728u);
        // The ink of the page as pdftoppm draws it in black and white at the same resolution:
        // text, rules and the letterhead bar agree closely; the grey band is screened by the fax
        // module and dithered by pdftoppm, which put down about the same share of black in
        // different patterns. A third either way allows for that and for the edges of glyphs,
        // and still fails a blank, missing or misplaced page.
        const double ratio = double(BlackCount(fax.pages[i])) / double(expected[i]);
        EXPECT_GT(ratio, 0.67);
        EXPECT_LT(ratio, 1.5);
    }
}

TEST(FaxQueue, CancelledJobEndsCancelledAndTheQueueTakesTheNext)
{
    SKIP_WITHOUT_DAEMON();
    FaxQueue queue;
    ASSERT_TRUE(queue.cupsd.ok()) << queue.cupsd.Log();
    ASSERT_TRUE(queue.Install()) << queue.installOutput << queue.cupsd.Log();
    // A long letter: so many pages of text that the job is still rendering when the cancel lands,
    // however busy the machine (a cancel cuts the rest of the chain short, so its length costs
    // nothing).
    const std::string longPs = queue.dir.file("long.ps");
    {
        std::ofstream ps(longPs);
        ps << "%!PS\n/Times-Roman findfont 11 scalefont setfont\n"
           << "1 1 300 { /p exch def 800 -60 60 { 50 exch moveto (Page ) show p 3 string cvs show "
              "( of a long letter that the fax queue renders page by page.) show } for showpage } for\n";
    }
    const std::string longPdf = queue.dir.file("long.pdf");
    ASSERT_TRUE(PdfFromPostScript(longPs, longPdf));
    const std::string letter = queue.dir.file("letter.pdf");
    ASSERT_TRUE(PdfFromPostScript(SAMPLE_LETTER, letter));

    std::string output;
    ASSERT_EQ(CommandRun({"lp", "-d", "fax", "-o", "phone=5550199", longPdf}, &output, queue.cupsd.Client()), 0)
        << output;
    const std::string job = JobId(output);
    ASSERT_FALSE(job.empty()) << output;
    // The fax job has begun to arrive: the filter is rendering.
    ASSERT_TRUE(queue.device.WaitForOpenBytes(1, 120)) << queue.cupsd.Log();
    ASSERT_EQ(CommandRun({"cancel", job}, &output, queue.cupsd.Client()), 0) << output;
    ASSERT_TRUE(queue.device.WaitForJobs(1, 60)) << queue.cupsd.Log();

    std::vector<ReceivedFax> jobs;
    std::string error;
    const std::string cancelled = queue.device.Received()[0];
    ASSERT_TRUE(ReceivedFaxRead(cancelled, &jobs, &error)) << error;
    if (!jobs.empty()) {
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_TRUE(jobs[0].cancelled) << cancelled.substr(cancelled.size() > 300 ? cancelled.size() - 300 : 0);
        EXPECT_LT(jobs[0].pages.size(), 300u);
        // The cancel line ends the job: no page starts or goes on after it.
        const std::vector<std::string>& lines = jobs[0].lines;
        const auto cancel = std::find(lines.begin(), lines.end(), "@PJL SET JOBSTATUS = CANCEL");
        ASSERT_NE(cancel, lines.end());
        for (auto line = cancel + 1; line != lines.end(); ++line)
            EXPECT_TRUE(line->find("PAGESTATUS") == std::string::npos && line->find("IMAGELEN") == std::string::npos)
                << *line;
    }

    ASSERT_EQ(CommandRun({"lp", "-d", "fax", "-o", "phone=5550100", letter}, &output, queue.cupsd.Client()), 0)
        << output;
    ASSERT_TRUE(queue.device.WaitForJobs(2, 120)) << queue.cupsd.Log();
    jobs.clear();
    ASSERT_TRUE(ReceivedFaxRead(queue.device.Received()[1], &jobs, &error)) << error;
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].ended);
    EXPECT_FALSE(jobs[0].cancelled);
    EXPECT_EQ(jobs[0].pages.size(), 2u);
    EXPECT_EQ(jobs[0].numbers, std::vector<std::string>{"5550100"});
}

}  // namespace
