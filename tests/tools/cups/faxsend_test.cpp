// faxsend as a user runs it: the sending sheet on Qt's offscreen platform, filled and confirmed as
// faxsheet --fill does, then the cover page and the letter on the private cupsd's fax queue; and
// what faxsend refuses before anything is sent. faxsend_outcomes_test.cpp has every way a fax
// ends, with what the device received.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/program_under_test.h"
#include "tests/tools/cups/fax_queue.h"

namespace {

// faxsend's environment: the front end's registry and data folder in the scratch folder, and the
// further changes given.
std::vector<std::string> FrontEnd(const ScratchDir& dir, std::vector<std::string> more = {})
{
    std::filesystem::create_directories(dir.file("frontend/tmp"));
    more.insert(more.begin(), {"ASAN_OPTIONS=detect_leaks=0", "FAXDRIVER_REGISTRY=" + dir.file("frontend/registry"),
                               "TMPDIR=" + dir.file("frontend/tmp")});
    return more;
}

std::vector<std::string> Plus(std::vector<std::string> env, const std::vector<std::string>& more)
{
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

// Rewrites the fax number of the address book's contact that has `from` (UTF-16 fields of 66
// units at offset 544 of each 940-byte record); true when one had it.
bool AddressBookFaxReplace(const std::string& path, const std::u16string& from, const std::u16string& to)
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto field = [](const std::u16string& text) {
        std::string out(132, '\0');
        for (size_t i = 0; i < text.size() && i < 65; ++i) {
            out[2 * i] = char(text[i] & 0xFF);
            out[2 * i + 1] = char(text[i] >> 8);
        }
        return out;
    };
    for (size_t at = 544; at + 132 <= bytes.size(); at += 940) {
        if (bytes.compare(at, 132, field(from)) != 0) continue;
        file.clear();
        file.seekp(std::streamoff(at));
        file << field(to);
        return bool(file.flush());
    }
    return false;
}

TEST(Faxsend, SheetsReceiversGetTheCoverPageAndTheLetter)
{
    if (const std::string why = PrivateCupsdUnavailable(); !why.empty()) GTEST_SKIP() << why;
    FaxQueue queue;
    std::string letter;
    ASSERT_TRUE(FaxQueueReady(queue, &letter));
    const std::vector<std::string> env = FrontEnd(queue.dir);
    std::string output;
    ASSERT_EQ(CommandRun({COVERSETUP_PROGRAM, "--address-book", "--printer", "fax"}, &output, env), 0) << output;
    // The address book's first contact's number as people write it, with brackets: the sheet
    // keeps it so, and faxsend dials it by the filter's own rule.
    ASSERT_TRUE(AddressBookFaxReplace(queue.dir.file("frontend/tmp/QUOBADAT/VELMORAUSER.DAT"), u"+7 812 111-11-11",
                                      u"+7 (812) 111-11-11"));

    const int status = CommandRun({FAXSEND_PROGRAM, "-d", "fax", "--fill", letter}, &output,
                                  Plus(queue.cupsd.Client(), Plus(env, {"QT_QPA_PLATFORM=offscreen"})));
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("2 documents (a cover page first) as one fax to 5 fax numbers"), std::string::npos) << output;
    EXPECT_NE(output.find("completed: the fax device has taken the fax"), std::string::npos) << output;
    // One fax job: a device dials each receiver once for the cover page and the letter together.
    ReceivedFax job;
    ASSERT_TRUE(FirstConnectionIsOneFax(queue, &job));
    EXPECT_TRUE(queue.cupsd.WaitIdle("fax", 30)) << queue.cupsd.Log();
    EXPECT_TRUE(job.ended);
    EXPECT_TRUE(job.decoded);
    // The sheet's receivers: two contacts, one typed in and a group's two members; the fax module
    // drops the blanks.
    const std::set<std::string> numbers = {"+7812111-11-11", "+7343222-22-22", "+7495555-01-02", "+7861444-44-44",
                                           "+7861444-44-45"};
    EXPECT_EQ(std::set<std::string>(job.numbers.begin(), job.numbers.end()), numbers);
    EXPECT_EQ(job.numbers.size(), numbers.size());
    const std::vector<size_t> letterInk = PdfBlackCounts(letter, queue.dir.file("expected"));
    ASSERT_EQ(letterInk.size(), 2u);
    ASSERT_EQ(job.pages.size(), 1 + letterInk.size());
    // The cover page first, holding the sender, the subject and five receivers: well inked, far
    // from black.
    const JbigImage& cover = job.pages[0];
    const double coverShare = double(BlackCount(cover)) / (double(cover.width) * cover.height);
    EXPECT_GT(coverShare, 0.003);
    EXPECT_LT(coverShare, 0.5);
    for (size_t i = 0; i < letterInk.size(); ++i) {
        const double ratio = double(BlackCount(job.pages[1 + i])) / double(letterInk[i]);
        EXPECT_GT(ratio, 0.67) << "letter page " << i + 1;
        EXPECT_LT(ratio, 1.5) << "letter page " << i + 1;
    }
    // The cover page named every receiver; it is not left in the data folder.
    EXPECT_FALSE(std::filesystem::exists(queue.dir.file("frontend/tmp/QUOBADAT/VELMORAFAXCP.WM")));
}

// Without the sheet, to one number given on the command line: the device's job dials it once.
TEST(Faxsend, WithoutTheSheetOneNumberIsDialledOnce)
{
    if (const std::string why = PrivateCupsdUnavailable(); !why.empty()) GTEST_SKIP() << why;
    FaxQueue queue;
    std::string letter;
    ASSERT_TRUE(FaxQueueReady(queue, &letter));
    // The letter comes through standard input, as from another program.
    SpawnCommand faxsend;
    faxsend.args = {FAXSEND_PROGRAM, "-d", "fax", "--no-sheet", "-n", "5550100", "-"};
    faxsend.environment = Plus(queue.cupsd.Client(), FrontEnd(queue.dir));
    faxsend.in = SpawnFile(letter);
    faxsend.out.kind = kSpawnCapture;
    faxsend.err.kind = kSpawnToOutput;
    const SpawnResult run = SpawnRun(faxsend, 300);
    const std::string& output = run.out;
    ASSERT_TRUE(SpawnSucceeded(run)) << SpawnResultText(run) << "\n" << output;
    EXPECT_NE(output.find("1 document to 1 fax number"), std::string::npos) << output;
    ReceivedFax job;
    ASSERT_TRUE(FirstConnectionIsOneFax(queue, &job));
    EXPECT_EQ(job.numbers, std::vector<std::string>{"5550100"});
    EXPECT_EQ(job.pages.size(), 2u);
}

// Several files without the sheet: CUPS would run the queue's filter once for each, so faxsend
// joins them first and the device receives one fax job that dials the number once, the files'
// pages in their order.
TEST(Faxsend, SeveralFilesArriveAsOneFaxJob)
{
    if (const std::string why = PrivateCupsdUnavailable(); !why.empty()) GTEST_SKIP() << why;
    FaxQueue queue;
    std::string letter;
    ASSERT_TRUE(FaxQueueReady(queue, &letter));
    // A plain text file between two copies of the letter: CUPS's text converter makes its page.
    const std::string note = queue.dir.file("note.txt");
    std::ofstream(note) << "Please find the letter attached, twice.\n";
    // A file CUPS has no converter for fails the whole fax, saying which file and why, and sends
    // nothing: the device's first job below is the sound one.
    const std::string noise = queue.dir.file("noise.bin");
    {
        std::ofstream out(noise, std::ios::binary);
        for (int i = 0; i < 4096; ++i) out.put(char(i * 151 % 256));
    }
    std::string output;
    const std::vector<std::string> env = Plus(queue.cupsd.Client(), FrontEnd(queue.dir));
    EXPECT_EQ(CommandRun({FAXSEND_PROGRAM, "-d", "fax", "--no-sheet", "-n", "5550100", letter, noise}, &output, env), 1)
        << output;
    EXPECT_NE(output.find("\"noise.bin\" cannot be faxed: "), std::string::npos) << output;
    EXPECT_NE(output.find("MIME type"), std::string::npos) << output;
    EXPECT_NE(output.find("nothing sent"), std::string::npos) << output;
    const int status =
        CommandRun({FAXSEND_PROGRAM, "-d", "fax", "--no-sheet", "-n", "5550100", letter, note, letter}, &output, env);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("3 documents as one fax to 1 fax number"), std::string::npos) << output;
    ReceivedFax job;
    ASSERT_TRUE(FirstConnectionIsOneFax(queue, &job));
    EXPECT_TRUE(queue.cupsd.WaitIdle("fax", 30)) << queue.cupsd.Log();
    EXPECT_TRUE(job.ended);
    EXPECT_TRUE(job.decoded);
    EXPECT_EQ(job.numbers, std::vector<std::string>{"5550100"});
    const std::vector<size_t> letterInk = PdfBlackCounts(letter, queue.dir.file("expected"));
    ASSERT_EQ(letterInk.size(), 2u);
    ASSERT_EQ(job.pages.size(), 5u);
    // The letter's pages where each copy stands; the note's one short line inks far less.
    const struct {
        size_t page, letterPage;
    } letterPages[] = {{0, 0}, {1, 1}, {3, 0}, {4, 1}};
    for (const auto& c : letterPages) {
        const double ratio = double(BlackCount(job.pages[c.page])) / double(letterInk[c.letterPage]);
        EXPECT_GT(ratio, 0.67) << "page " << c.page + 1;
        EXPECT_LT(ratio, 1.5) << "page " << c.page + 1;
    }
    EXPECT_GT(BlackCount(job.pages[2]), 0u);
    EXPECT_LT(BlackCount(job.pages[2]), letterInk[0] / 4);
    // The joined document stays no longer than its job needs it.
    size_t left = 0;
    for (const auto& entry : std::filesystem::directory_iterator(queue.dir.file("frontend/tmp")))
        left += entry.path().filename().string().rfind("faxsend-", 0) == 0;
    EXPECT_EQ(left, 0u);
}

// The receivers' numbers go as the values of CUPS's fax option phone, a number each, which CUPS's
// default policy keeps from other users: another local user listing the jobs sees none, while the
// job waits for the device (which is read only later) or after it has gone. Fifty receivers are fifty values, each well
// within IPP's 255 bytes, so the owner's own list of jobs with all their attributes still comes
// whole; and the device dials each.
TEST(Faxsend, FiftyReceiversAreDialledAndNoOtherUserSeesTheirNumbers)
{
    if (const std::string why = PrivateCupsdUnavailable(); !why.empty()) GTEST_SKIP() << why;
    if (const std::string why = NobodyUnavailable(); !why.empty()) GTEST_SKIP() << why;
    FaxQueue queue;
    std::string letter;
    ASSERT_TRUE(FaxQueueReady(queue, &letter));
    std::string output;
    // faxsend returns once the job is queued: the job then waits on the device, which nothing reads
    // until the numbers have been looked for.
    std::vector<std::string> args = {FAXSEND_PROGRAM, "-d", "fax", "--no-sheet", "--no-wait"};
    std::vector<std::string> dialled;
    std::string values;
    for (int i = 0; i < 50; ++i) {
        const std::string tail = std::to_string(2653 + i);
        args.insert(args.end(), {"-n", "+7 (314) 159-" + tail});
        dialled.push_back("+7314159-" + tail);
        values += (i ? "," : "") + dialled.back();
    }
    args.push_back(letter);
    ASSERT_EQ(CommandRun(args, &output, Plus(queue.cupsd.Client(), FrontEnd(queue.dir))), 0) << output;
    const auto othersSeeNone = [&] {
        std::string seen;
        EXPECT_EQ(JobsListed(queue, true, &seen), 0) << seen;
        EXPECT_NE(seen.find("job-id (integer) = "), std::string::npos) << seen;
        EXPECT_EQ(seen.find("314159"), std::string::npos) << seen;
    };
    othersSeeNone();
    ASSERT_EQ(JobsListed(queue, false, &output), 0) << output;
    EXPECT_NE(output.find("phone (1setOf nameWithoutLanguage) = " + values), std::string::npos) << output;
    ReceivedFax job;
    ASSERT_TRUE(FirstConnectionIsOneFax(queue, &job));
    EXPECT_TRUE(job.ended);
    EXPECT_EQ(job.numbers, dialled);
    EXPECT_TRUE(queue.cupsd.WaitIdle("fax", 30)) << queue.cupsd.Log();
    othersSeeNone();
}

// The sheet closed with Cancel: faxsend says so and submits nothing; the device receives nothing
// and the queue holds no job.
TEST(Faxsend, CancelledSheetSendsNothing)
{
    if (const std::string why = PrivateCupsdUnavailable(); !why.empty()) GTEST_SKIP() << why;
    FaxQueue queue;
    std::string letter;
    ASSERT_TRUE(FaxQueueReady(queue, &letter));
    std::string output;
    // With a snapshot folder and no one to fill it, the sheet writes its pages and closes as
    // cancelled.
    const int status = CommandRun({FAXSEND_PROGRAM, "-d", "fax", letter}, &output,
                                  Plus(queue.cupsd.Client(),
                                       FrontEnd(queue.dir, {"QT_QPA_PLATFORM=offscreen",
                                                            "FAXDRIVER_UI_SNAPSHOT=" + queue.dir.file("pages")})));
    EXPECT_EQ(status, 3) << output;
    EXPECT_NE(output.find("the sheet was cancelled; nothing sent"), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::exists(queue.dir.file("pages/sheet-page1.png"))) << output;
    EXPECT_EQ(CommandRun({"lpstat", "-W", "all", "-o"}, &output, queue.cupsd.Client()), 0);
    EXPECT_EQ(output, "");
    EXPECT_TRUE(queue.device.Received().empty());
}

// What faxsend refuses, with its status and the words that say why; none reaches a server (the
// one named does not listen).
TEST(Faxsend, RefusalsSayWhyAndSendNothing)
{
    ScratchDir dir;
    const std::string letter = dir.file("letter.pdf");
    std::ofstream(letter) << "%PDF-1.4 stands in for a letter\n";
    std::ofstream(dir.file("empty.pdf")).flush();
    // A FIFO named as a document: no one ever writes into it.
    ASSERT_EQ(mkfifo(dir.file("fifo.pdf").c_str(), 0600), 0);
    std::vector<std::string> many = {"-d", "fax"};
    for (int i = 0; i < 51; ++i) many.insert(many.end(), {"-n", "555" + std::to_string(1000 + i)});
    many.push_back(letter);
    const std::string server = "127.0.0.1:" + std::to_string(LoopbackPortFree());
    const std::vector<std::string> env =
        FrontEnd(dir, {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM", "CUPS_SERVER=" + server});
    // Displays that cannot be opened: Qt would end faxsend on them.
    const std::vector<std::string> noX = {"DISPLAY=:99"};
    const std::vector<std::string> noWayland = {"WAYLAND_DISPLAY=wayland-faxsend-test",
                                                "XDG_RUNTIME_DIR=" + dir.path().string()};
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        std::string says;
        std::vector<std::string> env = {};
    } cases[] = {
        {"no file", {"-d", "fax", "-n", "5550100"}, 2, "usage:"},
        {"a missing file", {"-d", "fax", "-n", "5550100", dir.file("none.pdf")}, 1, "cannot open"},
        {"an empty file", {"-d", "fax", "-n", "5550100", dir.file("empty.pdf")}, 1, "is empty"},
        {"a folder", {"-d", "fax", "-n", "5550100", dir.path().string()}, 1, "not a regular file"},
        {"a FIFO",
         {"-d", "fax", "-n", "5550100", dir.file("fifo.pdf")},
         1,
         "\"" + dir.file("fifo.pdf") + "\" is not a regular file"},
        {"standard input from a device",
         {"-d", "fax", "-n", "5550100", "-"},
         1,
         "cannot read standard input: not a regular file or pipe; nothing sent"},
        {"standard input twice", {"-d", "fax", "-n", "5550100", "-", letter, "-"}, 2, "can be sent once"},
        {"no display and no number", {"-d", "fax", letter}, 2, "no display for the sending sheet"},
        {"an X display that does not answer",
         {"-d", "fax", letter},
         2,
         "no display for the sending sheet (the X display \":99\" does not answer)",
         noX},
        {"a Wayland display without a compositor",
         {"-d", "fax", letter},
         2,
         "no display for the sending sheet (",
         noWayland},
        {"no sheet and no number", {"-d", "fax", "--no-sheet", letter}, 2, "give the fax numbers with -n"},
        {"a number with the list's separator",
         {"-d", "fax", "-n", "555,0100", letter},
         1,
         "holds \",\" at character 4"},
        {"51 numbers", many, 1, "at most 50"},
        {"a number of 64 bytes", {"-d", "fax", "-n", std::string(64, '5'), letter}, 1, "dials at most 63"},
        {"a number with a letter", {"-d", "fax", "-n", "555-O100", letter}, 1, "holds \"O\" at character 5"},
        // The server as the user names it again, its port with it.
        {"no server", {"-d", "fax", "-n", "5550100", letter}, 1, "cannot reach the CUPS server " + server + ": "},
        {"no server, nothing sent", {"-d", "fax", "-n", "5550100", letter}, 1, "; nothing sent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {FAXSEND_PROGRAM};
        args.insert(args.end(), c.arguments.begin(), c.arguments.end());
        std::string output;
        EXPECT_EQ(CommandRun(args, &output, Plus(env, c.env), 60), c.status) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
    }
    SpawnCommand empty;
    empty.args = {FAXSEND_PROGRAM, "-d", "fax", "-n", "5550100", "-"};
    empty.environment = env;
    empty.in = SpawnFile(dir.file("empty.pdf"));
    empty.out.kind = kSpawnCapture;
    empty.err.kind = kSpawnCapture;
    const SpawnResult run = SpawnRun(empty, 60);
    EXPECT_EQ(run.code, 1) << SpawnResultText(run);
    EXPECT_EQ(run.err, "faxsend: standard input is empty; nothing sent\n");
}

}  // namespace
