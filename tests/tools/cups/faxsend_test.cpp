// faxsend as a user runs it: the sending sheet on Qt's offscreen platform, filled and confirmed as
// faxsheet --fill does, then the cover page and the letter on the private cupsd's fax queue; and
// what faxsend refuses before anything is sent.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tools/cups/fax_queue.h"

namespace {

// faxsend's environment: the front end's registry and data folder in the scratch folder.
std::string FrontEnd(const ScratchDir& dir)
{
    std::filesystem::create_directories(dir.file("frontend/tmp"));
    return "ASAN_OPTIONS=detect_leaks=0 FAXDRIVER_REGISTRY='" + dir.file("frontend/registry") + "' TMPDIR='" +
           dir.file("frontend/tmp") + "' ";
}

TEST(Faxsend, SheetsReceiversGetTheCoverPageAndTheLetter)
{
    if (const std::string why = PrivateCupsdUnavailable(); !why.empty()) GTEST_SKIP() << why;
    FaxQueue queue;
    ASSERT_TRUE(queue.cupsd.ok()) << queue.cupsd.Log();
    ASSERT_TRUE(queue.Install()) << queue.installOutput << queue.cupsd.Log();
    const std::string letter = queue.dir.file("letter.pdf");
    ASSERT_TRUE(PdfFromPostScript(SAMPLE_LETTER, letter));
    const std::string env = FrontEnd(queue.dir);
    std::string output;
    ASSERT_EQ(CommandRun(env + "'" COVERSETUP_PROGRAM "' --address-book --printer fax", &output), 0) << output;

    const int status =
        CommandRun(queue.cupsd.Client(env + "QT_QPA_PLATFORM=offscreen '" FAXSEND_PROGRAM "' -d fax --fill '" + letter +
                                      "'"),
                   &output);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("2 documents (a cover page first) to 5 fax numbers"), std::string::npos) << output;
    ASSERT_TRUE(queue.device.WaitForJobs(1, 120)) << queue.cupsd.Log();
    EXPECT_TRUE(queue.cupsd.WaitIdle("fax", 30)) << queue.cupsd.Log();

    // CUPS runs the filter once for each document of the job and the backend once for the job:
    // the device gets the cover page's fax job and the letter's on one connection.
    std::vector<ReceivedFax> jobs;
    std::string error;
    ASSERT_TRUE(ReceivedFaxRead(queue.device.Received()[0], &jobs, &error)) << error;
    ASSERT_EQ(jobs.size(), 2u);
    // The sheet's receivers: two contacts, one typed in and a group's two members; the fax module
    // drops the blanks.
    const std::set<std::string> numbers = {"+7812111-11-11", "+7343222-22-22", "+7495555-01-02", "+7861444-44-44",
                                           "+7861444-44-45"};
    const std::vector<size_t> letterInk = PdfBlackCounts(letter, queue.dir.file("expected"));
    ASSERT_EQ(letterInk.size(), 2u);
    for (size_t j = 0; j < jobs.size(); ++j) {
        SCOPED_TRACE(j == 0 ? "the cover page's job" : "the letter's job");
        EXPECT_TRUE(jobs[j].ended);
        EXPECT_TRUE(jobs[j].decoded);
        EXPECT_EQ(std::set<std::string>(jobs[j].numbers.begin(), jobs[j].numbers.end()), numbers);
        EXPECT_EQ(jobs[j].numbers.size(), numbers.size());
    }
    ASSERT_EQ(jobs[0].pages.size(), 1u);
    // The cover page holds the sender, the subject and five receivers: well inked, far from black.
    const JbigImage& cover = jobs[0].pages[0];
    const double coverShare = double(BlackCount(cover)) / (double(cover.width) * cover.height);
    EXPECT_GT(coverShare, 0.003);
    EXPECT_LT(coverShare, 0.5);
    ASSERT_EQ(jobs[1].pages.size(), letterInk.size());
    for (size_t i = 0; i < letterInk.size(); ++i) {
        const double ratio = double(BlackCount(jobs[1].pages[i])) / double(letterInk[i]);
        EXPECT_GT(ratio, 0.67) << "letter page " << i + 1;
        EXPECT_LT(ratio, 1.5) << "letter page " << i + 1;
    }
    // The cover page named every receiver; it is not left in the temporary folder.
    EXPECT_FALSE(std::filesystem::exists(queue.dir.file("frontend/tmp/VELMORAFAXCP.WM")));
}

// Without the sheet, to one number given on the command line: the device's job dials it once.
TEST(Faxsend, WithoutTheSheetOneNumberIsDialledOnce)
{
    if (const std::string why = PrivateCupsdUnavailable(); !why.empty()) GTEST_SKIP() << why;
    FaxQueue queue;
    ASSERT_TRUE(queue.cupsd.ok()) << queue.cupsd.Log();
    ASSERT_TRUE(queue.Install()) << queue.installOutput << queue.cupsd.Log();
    const std::string letter = queue.dir.file("letter.pdf");
    ASSERT_TRUE(PdfFromPostScript(SAMPLE_LETTER, letter));
    std::string output;
    const int status =
        CommandRun(queue.cupsd.Client(FrontEnd(queue.dir) + "'" FAXSEND_PROGRAM "' -d fax --no-sheet -n 5550100 '" +
                                      letter + "'"),
                   &output);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("1 document to 1 fax number"), std::string::npos) << output;
    ASSERT_TRUE(queue.device.WaitForJobs(1, 120)) << queue.cupsd.Log();
    std::vector<ReceivedFax> jobs;
    std::string error;
    ASSERT_TRUE(ReceivedFaxRead(queue.device.Received()[0], &jobs, &error)) << error;
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].numbers, std::vector<std::string>{"5550100"});
    EXPECT_EQ(jobs[0].pages.size(), 2u);
}

// The sheet closed with Cancel: faxsend says so and submits nothing; the server it would send to
// does not listen, so an attempt would fail with another status.
TEST(Faxsend, CancelledSheetSendsNothing)
{
    ScratchDir dir;
    const std::string letter = dir.file("letter.pdf");
    std::ofstream(letter) << "%PDF-1.4 stands in for a letter\n";
    std::string output;
    // With a snapshot folder and no one to fill it, the sheet writes its pages and closes as
    // cancelled.
    const int status = CommandRun("CUPS_SERVER=127.0.0.1:" + std::to_string(LoopbackPortFree()) + " " + FrontEnd(dir) +
                                      "QT_QPA_PLATFORM=offscreen FAXDRIVER_UI_SNAPSHOT='" + dir.file("pages") +
                                      "' '" FAXSEND_PROGRAM "' -d fax '" + letter + "'",
                                  &output);
    EXPECT_EQ(status, 3) << output;
    EXPECT_NE(output.find("the sheet was cancelled; nothing sent"), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::exists(dir.file("pages/sheet-page1.png"))) << output;
}

// What faxsend refuses, with its status and the words that say why; none reaches a server (the
// one named does not listen).
TEST(Faxsend, RefusalsSayWhyAndSendNothing)
{
    ScratchDir dir;
    const std::string letter = dir.file("letter.pdf");
    std::ofstream(letter) << "%PDF-1.4 stands in for a letter\n";
    std::ofstream(dir.file("empty.pdf")).flush();
    std::string many;
    for (int i = 0; i < 51; ++i) many += " -n 555" + std::to_string(1000 + i);
    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM CUPS_SERVER=127.0.0.1:" +
                            std::to_string(LoopbackPortFree()) + " " + FrontEnd(dir);
    const struct {
        const char* what;
        std::string arguments;
        int status;
        const char* says;
    } cases[] = {
        {"no file", "-d fax -n 5550100", 2, "usage:"},
        {"a missing file", "-d fax -n 5550100 '" + dir.file("none.pdf") + "'", 1, "cannot open"},
        {"an empty file", "-d fax -n 5550100 '" + dir.file("empty.pdf") + "'", 1, "is empty"},
        {"a folder", "-d fax -n 5550100 '" + dir.path().string() + "'", 1, "not a regular file"},
        {"no display and no number", "-d fax '" + letter + "'", 2, "no display for the sending sheet"},
        {"no sheet and no number", "-d fax --no-sheet '" + letter + "'", 2, "give the fax numbers with -n"},
        {"a number with the list's separator", "-d fax -n 555,0100 '" + letter + "'", 1, "holds a ','"},
        {"51 numbers", "-d fax" + many + " '" + letter + "'", 1, "at most 50"},
        {"a number of 64 bytes", "-d fax -n " + std::string(64, '5') + " '" + letter + "'", 1, "longer than 63"},
        {"no server", "-d fax -n 5550100 '" + letter + "'", 1, "nothing sent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string output;
        EXPECT_EQ(CommandRun(env + "'" FAXSEND_PROGRAM "' " + c.arguments, &output), c.status) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
    }
}

}  // namespace
