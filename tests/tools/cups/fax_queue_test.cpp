// The fax queue end to end on a private cupsd: a PDF printed with lp arrives at the fax device as
// a fax job whose pages jbigkit decodes and whose PJL carries the number, and a job cancelled
// while it renders leaves the device a cancelled job (or nothing) and the queue free for the next.
// Documents of either paper are fitted whole into the queue's printable area; IPP clients see the
// standard sizes; copies, numbers as people write them and IPP fax-out destinations reach the
// device, and no other local user sees a number; install-queue removes what it put in.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/program_under_test.h"
#include "tests/tools/cups/fax_queue.h"

namespace {

#define SKIP_WITHOUT_DAEMON() \
    if (const std::string why = PrivateCupsdUnavailable(); !why.empty()) GTEST_SKIP() << why

TEST(FaxQueue, PrintedPdfArrivesAsFaxJobWithItsNumberAndPages)
{
    SKIP_WITHOUT_DAEMON();
    FaxQueue queue;
    ASSERT_TRUE(QueueReady(queue));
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
    ASSERT_TRUE(QueueReady(queue));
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
    const std::string job = LpJobId(output);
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

// A PDF of one page of the given size in points, with a frame 18 points inside the paper's edge,
// made by Ghostscript.
bool FramePdf(const std::string& pdf, int width, int height)
{
    const std::string ps = pdf + ".ps";
    std::ofstream(ps) << "%!PS\n<< /PageSize [" << width << " " << height << "] >> setpagedevice\n"
                      << "1 setlinewidth 18 18 " << width - 36 << " " << height - 36 << " rectstroke\n"
                      << "/Helvetica findfont 10 scalefont setfont 24 24 moveto (Frame) show showpage\n";
    std::string output;
    return CommandRun({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                       "-dDEVICEWIDTHPOINTS=" + std::to_string(width), "-dDEVICEHEIGHTPOINTS=" + std::to_string(height),
                       "-dFIXEDMEDIA", "-o", pdf, ps},
                      &output) == 0;
}

bool Black(const JbigImage& image, uint32_t x, uint32_t y)
{
    return (image.rows[size_t{y} * ((image.width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
}

// A Letter and an A4 document on the queue set to either paper: each fax page holds the whole
// frame, its four sides whole and its shape the document's, inside the printable area of the
// queue's paper; nothing is enlarged past the paper and cropped.
TEST(FaxQueue, DocumentsOfEitherPaperAreFittedWholeOnEitherSetting)
{
    SKIP_WITHOUT_DAEMON();
    FaxQueue queue;
    ASSERT_TRUE(QueueReady(queue));
    const struct {
        const char* name;
        int width, height;
    } documents[] = {{"Letter", 612, 792}, {"A4", 595, 842}};
    // The queue's papers and their printable areas (the PPD's), in points.
    const struct {
        const char* name;
        double width, height, left, bottom, right, top;
    } papers[] = {{"A4", 595, 842, 20.30, 21.68, 574.70, 813.68}, {"Letter", 612, 792, 28.80, 19.68, 583.20, 763.68}};
    size_t jobs = 0;
    for (const auto& document : documents) {
        const std::string pdf = queue.dir.file(std::string(document.name) + ".pdf");
        ASSERT_TRUE(FramePdf(pdf, document.width, document.height));
        for (const auto& paper : papers) {
            SCOPED_TRACE(std::string("a ") + document.name + " document on the queue set to " + paper.name);
            std::string output;
            ASSERT_EQ(CommandRun({"lp", "-d", "fax", "-o", std::string("PageSize=") + paper.name, "-o", "phone=5550100",
                                  pdf},
                                 &output, queue.cupsd.Client()),
                      0)
                << output;
            ASSERT_TRUE(queue.device.WaitForJobs(++jobs, 120)) << queue.cupsd.Log();
            std::vector<ReceivedFax> received;
            std::string error;
            ASSERT_TRUE(ReceivedFaxRead(queue.device.Received()[jobs - 1], &received, &error)) << error;
            ASSERT_EQ(received.size(), 1u);
            ASSERT_EQ(received[0].pages.size(), 1u);
            const JbigImage& page = received[0].pages[0];
            ASSERT_EQ(page.width, 1728u);
            uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;
            for (uint32_t y = 0; y < page.height; ++y)
                for (uint32_t x = 0; x < page.width; ++x)
                    if (Black(page, x, y)) {
                        x0 = std::min(x0, x), y0 = std::min(y0, y);
                        x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
                    }
            ASSERT_LT(x0, x1);
            // Each side of the frame is a whole line along the ink's bounds (its line is 2 to 4
            // pixels wide: the side's run is looked for in the outer 6).
            const auto sideInked = [&](bool vertical, uint32_t at, int step) {
                uint64_t best = 0;
                for (int d = 0; d < 6; ++d) {
                    const uint32_t line = static_cast<uint32_t>(int64_t{at} + d * step);
                    uint64_t ink = 0;
                    for (uint32_t i = vertical ? y0 : x0; i < (vertical ? y1 : x1); ++i)
                        ink += vertical ? Black(page, line, i) : Black(page, i, line);
                    best = std::max(best, ink);
                }
                return double(best) / double(vertical ? y1 - y0 : x1 - x0);
            };
            EXPECT_GT(sideInked(true, x0, 1), 0.97);
            EXPECT_GT(sideInked(true, x1 - 1, -1), 0.97);
            EXPECT_GT(sideInked(false, y0, 1), 0.97);
            EXPECT_GT(sideInked(false, y1 - 1, -1), 0.97);
            // The frame's shape is the document's: fitted, not stretched or cut.
            const double shape = (double(x1 - x0) / 204) / (double(y1 - y0) / 196);
            EXPECT_NEAR(shape, double(document.width - 36) / (document.height - 36), 0.015);
            // Inside the printable area of the queue's paper, which is centred on the fax line.
            const double paperLeft = (1728 - paper.width * 204 / 72) / 2;
            EXPECT_GE(x0, paperLeft + paper.left * 204 / 72 - 1);
            EXPECT_LE(x1, paperLeft + paper.right * 204 / 72 + 1);
            EXPECT_GE(y0, (paper.height - paper.top) * 196 / 72 - 1);
            EXPECT_LE(y1, (paper.height - paper.bottom) * 196 / 72 + 1);
        }
    }
}

// What IPP clients are offered: A4 and Letter by their standard names, documents fitted to the
// printable area by default; and copies are sent as asked, as pages of the one fax.
TEST(FaxQueue, IppClientsSeeStandardSizesAndCopiesAreSent)
{
    SKIP_WITHOUT_DAEMON();
    FaxQueue queue;
    ASSERT_TRUE(QueueReady(queue));
    std::string output;
    ASSERT_EQ(IpptoolRun(queue, {"/usr/share/cups/ipptool/get-printer-attributes.test"}, &output), 0) << output;
    EXPECT_NE(output.find("media-supported (1setOf keyword) = iso_a4_210x297mm,na_letter_8.5x11in"), std::string::npos)
        << output;
    EXPECT_EQ(output.find("custom_"), std::string::npos) << output;
    EXPECT_NE(output.find("print-scaling-default (keyword) = fit"), std::string::npos) << output;

    const std::string letter = queue.dir.file("letter.pdf");
    ASSERT_TRUE(PdfFromPostScript(SAMPLE_LETTER, letter));
    ASSERT_EQ(CommandRun({"lp", "-d", "fax", "-n", "2", "-o", "phone=5550100", letter}, &output, queue.cupsd.Client()),
              0)
        << output;
    ReceivedFax fax;
    ASSERT_TRUE(FirstConnectionIsOneFax(queue, &fax));
    EXPECT_TRUE(fax.ended);
    EXPECT_EQ(fax.pages.size(), 4u);  // the letter's two pages, twice
    EXPECT_EQ(fax.numbers, std::vector<std::string>{"5550100"});
}

// Numbers as people write them, several in phone with the queue's prefix before each, and an IPP
// fax-out job's tel: destinations; no other local user sees a number, while the job waits or after
// it has gone.
TEST(FaxQueue, EveryReceiverIsDialledAndNoOtherUserSeesANumber)
{
    SKIP_WITHOUT_DAEMON();
    FaxQueue queue;
    ASSERT_TRUE(QueueReady(queue));
    const std::string letter = queue.dir.file("letter.pdf");
    ASSERT_TRUE(PdfFromPostScript(SAMPLE_LETTER, letter));
    const std::vector<std::string> client = queue.cupsd.Client();
    std::string output;

    // Written with brackets, dots and blanks (quoted, or lp takes a blank for the next option),
    // the prefix before each; held, so that it waits in the queue.
    ASSERT_EQ(CommandRun({"lp", "-d", "fax", "-H", "hold", "-o", "faxPrefix=9", "-o",
                          "phone='(314) 159-2653',271.828.1828", letter},
                         &output, client),
              0)
        << output;
    const std::string held = LpJobId(output);
    ASSERT_FALSE(held.empty()) << output;
    // Another local user lists every job and all its attributes: no number, while it waits...
    const auto othersSee = [&](std::string* seen) {
        if (const std::string why = NobodyUnavailable(); !why.empty()) {
            *seen = why;
            return true;
        }
        EXPECT_EQ(JobsListed(queue, true, seen), 0) << *seen;
        EXPECT_NE(seen->find("job-id (integer) = "), std::string::npos) << *seen;  // the jobs are listed
        return seen->find("159-2653") == std::string::npos && seen->find("271.828") == std::string::npos;
    };
    std::string seen;
    EXPECT_TRUE(othersSee(&seen)) << seen;
    ASSERT_EQ(CommandRun({"lp", "-i", held, "-H", "resume"}, &output, client), 0) << output;
    ReceivedFax fax;
    ASSERT_TRUE(FirstConnectionIsOneFax(queue, &fax));
    EXPECT_TRUE(fax.ended);
    EXPECT_EQ(fax.numbers, (std::vector<std::string>{"9314159-2653", "92718281828"}));
    // ... and once it has gone.
    EXPECT_TRUE(queue.cupsd.WaitIdle("fax", 30)) << queue.cupsd.Log();
    EXPECT_TRUE(othersSee(&seen)) << seen;

    // An IPP fax-out job as CUPS's own test sends it: a tel: destination is dialled (the other,
    // an IPP printer, is not a fax number).
    ASSERT_EQ(IpptoolRun(queue,
                         {"-f", letter, "-d", "filetype=application/pdf", "/usr/share/cups/ipptool/fax-job.test"},
                         &output),
              0)
        << output;
    ASSERT_TRUE(queue.device.WaitForJobs(2, 120)) << queue.cupsd.Log();
    std::vector<ReceivedFax> received;
    std::string error;
    ASSERT_TRUE(ReceivedFaxRead(queue.device.Received()[1], &received, &error)) << error;
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].ended);
    EXPECT_EQ(received[0].numbers, std::vector<std::string>{"4055551212"});
}

// install-queue as README tells it: lpadmin's own warning shown, a refusal before anything is
// copied when the scheduler does not run, and --remove that leaves nothing of the queue behind.
TEST(FaxQueue, InstallQueueRemovesWhatItPutIn)
{
    SKIP_WITHOUT_DAEMON();
    FaxQueue queue;
    ASSERT_TRUE(queue.cupsd.ok()) << queue.cupsd.Log();
    const std::vector<std::string> places = {"FAX_QUEUE_BUILD=" + std::string(FAX_BUILD_DIR),
                                             "FAX_QUEUE_PREFIX=" + queue.dir.file("faxdriver"),
                                             "CUPS_SERVERBIN=" + queue.cupsd.serverBin(),
                                             "FAX_QUEUE_MODEL_DIR=" + queue.dir.file("models")};
    std::string output;
    std::vector<std::string> elsewhere = places;
    elsewhere.push_back("CUPS_SERVER=127.0.0.1:" + std::to_string(LoopbackPortFree()));
    EXPECT_EQ(CommandRun({INSTALL_QUEUE, "fax", "socket://127.0.0.1:9"}, &output, elsewhere), 1) << output;
    EXPECT_NE(output.find("is not running"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(queue.dir.file("faxdriver")));

    ASSERT_TRUE(queue.Install()) << queue.installOutput << queue.cupsd.Log();
    EXPECT_NE(queue.installOutput.find("deprecated"), std::string::npos) << queue.installOutput;
    const std::string link = queue.cupsd.serverBin() + "/filter/rastertofax";
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    std::vector<std::string> env = queue.cupsd.Client();
    env.insert(env.end(), places.begin(), places.end());
    ASSERT_EQ(CommandRun({INSTALL_QUEUE, "--remove", "fax"}, &output, env), 0) << output;
    EXPECT_EQ(CommandRun({"lpstat", "-e"}, &output, queue.cupsd.Client()), 0);
    EXPECT_EQ(output.find("fax"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_FALSE(std::filesystem::exists(queue.dir.file("faxdriver")));
    EXPECT_FALSE(std::filesystem::exists(queue.dir.file("models")));
    EXPECT_EQ(CommandRun({INSTALL_QUEUE, "--remove", "fax"}, &output, env), 1) << output;
    EXPECT_NE(output.find("there is no fax queue \"fax\""), std::string::npos) << output;
}

}  // namespace
