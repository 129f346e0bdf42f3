// faxsend's outcomes against a private cupsd and a loopback fax device: for each way a fax can
// fail, and for faxes that go, faxsend's exit status, what it says, and what the device received:
// nothing, or exactly one fax job dialling exactly the chosen numbers. Nothing is left in any
// queue afterwards, so no fax reported as not sent can go out later.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/program_under_test.h"
#include "tests/tools/cups/fax_queue.h"

namespace {

constexpr uid_t kOtherUser = 65534;  // nobody, who owns nothing of the test's

// How a case's front end is set up before faxsend shows the sheet.
enum SheetStore : int {
    kNoSheet,  // --no-sheet with the numbers on the command line
    kDataFolderFull,  // the data folder a tiny filesystem that the receivers no longer fit on
    kReceiversReadOnly,  // as a plain user, the receivers file of an earlier run left 0400
};

struct Outcome {
    const char* what;
    std::vector<std::string> arguments;  // after faxsend's name
    SheetStore store;
    int status;
    std::vector<std::string> says;  // each found in faxsend's output
    std::vector<std::string> dials;  // the one fax job the device receives; empty: it receives nothing
};

// A tmpfs of its own over the folder, while this lives; only root can mount one.
class SmallDisk {
public:
    SmallDisk(const std::string& folder, size_t bytes) : folder_(folder)
    {
        std::filesystem::create_directories(folder);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    // Takes every free page, so that a file can be rewritten only within the pages it has.
    void Fill() const
    {
        const int fd = ::open((folder_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::string page(4096, 'F');
        while (fd >= 0 && ::write(fd, page.data(), page.size()) > 0) {}
        if (fd >= 0) ::close(fd);
    }

private:
    std::string folder_;
    bool mounted_ = false;
};

void BytesWrite(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Runs a program, as another user when runAs is set, with both outputs in *output; its exit status
// or -1 (with what ended it) within two minutes.
int ProgramRun(std::vector<std::string> args, const std::vector<std::string>& env, bool runAs, std::string* output)
{
    if (runAs)
        args.insert(args.begin(), {"setpriv", "--reuid=" + std::to_string(kOtherUser),
                                   "--regid=" + std::to_string(kOtherUser), "--clear-groups", "--"});
    return CommandRun(args, output, env, 120);
}

// The fax jobs the device has received: connections that delivered bytes (a backend may connect
// and close without sending when its job fails first).
size_t FaxesReceived(FaxDevice& device)
{
    size_t count = 0;
    for (const std::string& bytes : device.Received()) count += !bytes.empty();
    return count;
}

// A queue beside the installed one, on the same PPD, made with lpadmin.
bool QueueAdd(FaxQueue& queue, const std::string& name, const std::string& uri, std::vector<std::string> more = {})
{
    std::vector<std::string> args = {"lpadmin", "-p", name, "-E",
                                     "-v",      uri,  "-P", queue.dir.file("models/rastertofax.ppd")};
    args.insert(args.end(), more.begin(), more.end());
    std::string output;
    return CommandRun(args, &output, queue.cupsd.Client()) == 0;
}

TEST(FaxsendOutcomes, EachEndSaysWhyAndTheDeviceGetsExactlyTheChosenNumbersOrNothing)
{
    if (const std::string why = PrivateCupsdUnavailable(); !why.empty()) GTEST_SKIP() << why;
    FaxQueue queue;
    std::string letter;
    ASSERT_TRUE(FaxQueueReady(queue, &letter));
    const std::string device = "socket://127.0.0.1:" + std::to_string(queue.device.port());
    // A queue an administrator stopped; one whose device refuses every connection (the backend
    // gives up after three seconds); one whose dialling prefix the filter refuses.
    ASSERT_TRUE(QueueAdd(queue, "stopped", device)) << queue.cupsd.Log();
    std::string output;
    ASSERT_EQ(CommandRun({"cupsdisable", "stopped"}, &output, queue.cupsd.Client()), 0) << output;
    ASSERT_TRUE(QueueAdd(queue, "deaf", "socket://127.0.0.1:" + std::to_string(LoopbackPortFree()) + "/?contimeout=3"));
    ASSERT_TRUE(QueueAdd(queue, "prefixed", device, {"-o", "faxPrefix-default=9x"}));

    ::chmod(letter.c_str(), 0644);
    // A word-processor file (a zip archive), random bytes, a PDF cut short, a UTF-16 text: CUPS
    // makes no pages of any of them.
    BytesWrite(queue.dir.file("letter.docx"), std::string("PK\x03\x04\x14\0\0\0\x08\0", 10) + "word/document.xml");
    std::string noise;
    for (uint32_t i = 0, x = 12345; i < 5000; ++i) noise += char((x = x * 1103515245 + 12345) >> 23);
    BytesWrite(queue.dir.file("noise.bin"), noise);
    {
        std::ifstream in(letter, std::ios::binary);
        std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        BytesWrite(queue.dir.file("damaged.pdf"), pdf.substr(0, pdf.size() / 3));
    }
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("Dear reader, this letter is written in UTF-16.\n")) utf16 += std::string{c, '\0'};
    BytesWrite(queue.dir.file("utf16.txt"), utf16);

    const auto noSheet = [&](const std::string& queueName, std::vector<std::string> more) {
        std::vector<std::string> args = {"-d", queueName, "--no-sheet"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const std::vector<std::string> sheet = {"-d", "fax", "--fill", letter};
    const std::string notSent = "nothing sent";
    const Outcome cases[] = {
        {"a good job to two numbers, one written with brackets",
         noSheet("fax", {"-n", "5550100", "-n", "+7 (495) 555-01-01", letter}),
         kNoSheet,
         0,
         {"to 2 fax numbers", "completed: the fax device has taken the fax"},
         {"5550100", "+7495555-01-01"}},
        {"a good job, not waited for",
         noSheet("fax", {"--no-wait", "-n", "5550101", letter}),
         kNoSheet,
         0,
         {"is queued"},
         {"5550101"}},
        {"a number the filter would refuse",
         noSheet("fax", {"-n", "555-O100", letter}),
         kNoSheet,
         1,
         {"holds \"O\" at character 5", notSent},
         {}},
        {"a dialling prefix the filter refuses",
         noSheet("prefixed", {"-n", "5550100", letter}),
         kNoSheet,
         1,
         {"was not sent: CUPS stopped it", "holds \"x\"", "the job is cancelled"},
         {}},
        {"a word-processor file",
         noSheet("fax", {"-n", "5550130", queue.dir.file("letter.docx")}),
         kNoSheet,
         1,
         {"\"letter.docx\" cannot be faxed", notSent},
         {}},
        {"5,000 random bytes",
         noSheet("fax", {"-n", "5550130", queue.dir.file("noise.bin")}),
         kNoSheet,
         1,
         {"\"noise.bin\" cannot be faxed", notSent},
         {}},
        {"a damaged PDF",
         noSheet("fax", {"-n", "5550130", queue.dir.file("damaged.pdf")}),
         kNoSheet,
         1,
         {"\"damaged.pdf\" cannot be faxed", notSent},
         {}},
        {"a UTF-16 text",
         noSheet("fax", {"-n", "5550130", queue.dir.file("utf16.txt")}),
         kNoSheet,
         1,
         {"\"utf16.txt\" cannot be faxed", notSent},
         {}},
        {"a good document and an unconvertible one",
         noSheet("fax", {"-n", "5550130", letter, queue.dir.file("noise.bin")}),
         kNoSheet,
         1,
         {"\"noise.bin\" cannot be faxed", notSent},
         {}},
        {"a queue that does not exist",
         noSheet("nosuch", {"-n", "5550100", letter}),
         kNoSheet,
         1,
         {"there is no queue \"nosuch\"", "its fax queues: ", "deaf", notSent},
         {}},
        {"a stopped queue",
         noSheet("stopped", {"-n", "5550100", letter}),
         kNoSheet,
         1,
         {"the queue \"stopped\" is stopped", notSent},
         {}},
        {"a device that refuses the connection",
         noSheet("deaf", {"-n", "5550100", letter}),
         kNoSheet,
         1,
         {"was not sent: CUPS held it", "The printer is not responding", "the job is cancelled"},
         {}},
        {"the receivers do not fit on the disk",
         sheet,
         kDataFolderFull,
         1,
         {"на диске нет свободного места", "VELMORAREC.DAT", "the sending sheet failed", notSent},
         {}},
        {"the receivers file is read-only",
         sheet,
         kReceiversReadOnly,
         1,
         {"нет прав на запись", "VELMORAREC.DAT", "the sending sheet failed", notSent},
         {}},
    };
    int index = 0;
    for (const Outcome& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case's own registry and temporary folder; the sheet's data folder is in the latter.
        const std::string front = queue.dir.file("case" + std::to_string(index++));
        const std::string tmp = front + "/tmp", dataFolder = tmp + "/QUOBADAT";
        std::filesystem::create_directories(tmp);
        std::vector<std::string> env = queue.cupsd.Client();
        env.insert(env.end(), {"ASAN_OPTIONS=detect_leaks=0", "FAXDRIVER_REGISTRY=" + front + "/registry",
                               "TMPDIR=" + tmp, "XDG_CACHE_HOME=" + front + "/cache", "QT_QPA_PLATFORM=offscreen"});
        const bool otherUser = c.store == kReceiversReadOnly;
        if (otherUser) {
            // The plain user owns the case's folders, as a user's home and temporary folder.
            for (const std::string& folder : {front, tmp})
                ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
            if (ProgramRun({FAXSEND_PROGRAM, "--version"}, env, true, &output) != 0) {
                std::printf("skipped: the programs cannot be run as user %u here: %s\n", kOtherUser, output.c_str());
                continue;
            }
        }
        std::unique_ptr<SmallDisk> disk;
        if (c.store == kDataFolderFull) {
            disk = std::make_unique<SmallDisk>(dataFolder, 32768);
            if (!disk->mounted()) {
                std::printf("skipped: no tmpfs can be mounted here: %s\n", std::strerror(errno));
                continue;
            }
        }
        if (c.store != kNoSheet) {
            // The address book and an earlier run's receivers and count, as the driver left them.
            ASSERT_EQ(ProgramRun({COVERSETUP_PROGRAM, "--address-book", "--printer", "fax"}, env, otherUser, &output),
                      0)
                << output;
            if (disk) disk->Fill();
            if (otherUser) {
                ASSERT_EQ(::chmod((dataFolder + "/VELMORAREC.DAT").c_str(), 0400), 0);
            }
        }
        const size_t connections = queue.device.Received().size(), before = FaxesReceived(queue.device);
        std::vector<std::string> args = {FAXSEND_PROGRAM};
        args.insert(args.end(), c.arguments.begin(), c.arguments.end());
        const int status = ProgramRun(args, env, otherUser, &output);
        EXPECT_EQ(status, c.status) << output;
        for (const std::string& said : c.says)
            EXPECT_NE(output.find(said), std::string::npos) << said << "\n" << output;
        if (c.dials.empty()) {
            EXPECT_EQ(FaxesReceived(queue.device), before) << output;
            EXPECT_EQ(queue.device.OpenBytes(), 0u);
            continue;
        }
        // The job faxsend said it sent (or queued) reaches the device as one fax job.
        std::vector<ReceivedFax> jobs;
        std::string error;
        if (status != 0 || !queue.device.WaitForJobs(connections + 1, 120) ||
            !ReceivedFaxRead(queue.device.Received()[connections], &jobs, &error)) {
            ADD_FAILURE() << "no fax job at the device " << error << "\n" << queue.cupsd.Log();
            continue;
        }
        EXPECT_EQ(jobs.size(), 1u);
        for (const ReceivedFax& job : jobs) {
            EXPECT_EQ(job.numbers, c.dials);
            EXPECT_TRUE(job.ended);
            EXPECT_EQ(job.pages.size(), 2u);
        }
    }
    // Every job that was not sent was taken out of its queue, and nothing reached the device late.
    EXPECT_TRUE(queue.cupsd.WaitIdle("fax", 30));
    EXPECT_EQ(CommandRun({"lpstat", "-o"}, &output, queue.cupsd.Client()), 0);
    EXPECT_EQ(output, "");
    EXPECT_EQ(FaxesReceived(queue.device), 2u);
}

}  // namespace
