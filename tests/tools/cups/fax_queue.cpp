#include "tests/tools/cups/fax_queue.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>

#include "tests/support/program_under_test.h"
#include "tools/faxview/fax_job_parse.h"

bool FaxQueue::Install()
{
    if (!cupsd.ok()) return false;
    std::vector<std::string> env = cupsd.Client();
    env.insert(env.end(), {"FAX_QUEUE_BUILD=" + std::string(FAX_BUILD_DIR), "FAX_QUEUE_PREFIX=" + dir.file("faxdriver"),
                           "CUPS_SERVERBIN=" + cupsd.serverBin(), "FAX_QUEUE_MODEL_DIR=" + dir.file("models")});
    return CommandRun({INSTALL_QUEUE, name, "socket://127.0.0.1:" + std::to_string(device.port())}, &installOutput,
                      env) == 0;
}

::testing::AssertionResult QueueReady(FaxQueue& queue)
{
    if (!queue.cupsd.ok()) return ::testing::AssertionFailure() << "the daemon does not answer\n" << queue.cupsd.Log();
    if (!queue.Install())
        return ::testing::AssertionFailure() << "install-queue failed\n" << queue.installOutput << queue.cupsd.Log();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult FaxQueueReady(FaxQueue& queue, std::string* letter)
{
    if (::testing::AssertionResult ready = QueueReady(queue); !ready) return ready;
    *letter = queue.dir.file("letter.pdf");
    if (!PdfFromPostScript(SAMPLE_LETTER, *letter))
        return ::testing::AssertionFailure() << "Ghostscript could not make " << *letter;
    return ::testing::AssertionSuccess();
}

std::string QueueUri(const FaxQueue& queue) { return "ipp://" + queue.cupsd.server() + "/printers/" + queue.name; }

int IpptoolRun(const FaxQueue& queue, const std::vector<std::string>& args, std::string* output, bool asNobody)
{
    std::vector<std::string> command;
    if (asNobody) command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    command.insert(command.end(), {"ipptool", "-t", "-v"});
    command.insert(command.end(), args.begin(), args.end());
    // The address before the test file: ipptool takes its options, then the URI, then the files.
    const auto file = std::find_if(command.begin() + 3, command.end(),
                                   [](const std::string& a) { return a.size() > 5 && a.ends_with(".test"); });
    command.insert(file, QueueUri(queue));
    return CommandRun(command, output);
}

int JobsListed(const FaxQueue& queue, bool asNobody, std::string* output)
{
    const std::string test = queue.dir.file("jobs.test");
    std::ofstream(test) << "{\n  OPERATION Get-Jobs\n  GROUP operation-attributes-tag\n"
                           "  ATTR charset attributes-charset utf-8\n"
                           "  ATTR naturalLanguage attributes-natural-language en\n"
                           "  ATTR uri printer-uri $uri\n  ATTR name requesting-user-name $user\n"
                           "  ATTR keyword which-jobs all\n  ATTR keyword requested-attributes all\n"
                           "  STATUS successful-ok\n}\n";
    return IpptoolRun(queue, {test}, output, asNobody);
}

std::string NobodyUnavailable()
{
    if (::geteuid() != 0) return "playing a second local user needs root";
    if (::access("/usr/bin/setpriv", X_OK) != 0) return "setpriv (util-linux) is not installed";
    return {};
}

std::string LpJobId(const std::string& lpOutput)
{
    const std::string said = "request id is ";
    const size_t at = lpOutput.find(said);
    if (at == std::string::npos) return "";
    const size_t start = at + said.size();
    return lpOutput.substr(start, lpOutput.find(' ', start) - start);
}

bool ReceivedFaxRead(const std::string& bytes, std::vector<ReceivedFax>* jobs, std::string* error)
{
    FaxSource in;
    FaxSourceOpenBlock(&in, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    // A job takes at least one line, so there are never more jobs than bytes.
    for (size_t guard = 0; in.offset < bytes.size() && guard < bytes.size(); ++guard) {
        FaxJob job;
        const FaxJobSink sink{nullptr, nullptr, nullptr, true};
        if (!FaxJobRead(&in, sink, &job, error)) return false;
        ReceivedFax fax;
        fax.numbers = job.numbers;
        fax.ended = job.ended;
        fax.cancelled = job.cancelled;
        fax.lines = job.lines;
        for (const FaxJobPage& page : job.pages) {
            JbigImage image;
            for (const FaxJobImage& entity : page.images) fax.decoded = JbigkitDecode(entity.bie, image) && fax.decoded;
            fax.pages.push_back(std::move(image));
        }
        jobs->push_back(std::move(fax));
        if (job.size == 0) break;
    }
    return true;
}

size_t BlackCount(const JbigImage& image)
{
    size_t black = 0;
    for (uint8_t byte : image.rows) black += size_t(std::popcount(byte));
    return black;
}

std::vector<size_t> PdfBlackCounts(const std::string& pdf, const std::string& scratchPrefix)
{
    std::string output;
    if (CommandRun({"pdftoppm", "-mono", "-rx", "204", "-ry", "196", pdf, scratchPrefix}, &output) != 0) return {};
    std::vector<size_t> counts;
    for (int page = 1; page < 1000; ++page) {
        std::ifstream in(scratchPrefix + "-" + std::to_string(page) + ".pbm", std::ios::binary);
        if (!in) break;
        std::string magic;
        size_t width = 0, height = 0;
        in >> magic >> width >> height;
        in.get();
        const std::vector<char> bits((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (magic != "P4" || bits.size() < (width + 7) / 8 * height) return {};
        // The padding bits at each row's end are zero in pdftoppm's PBM.
        size_t black = 0;
        for (char byte : bits) black += size_t(std::popcount(uint8_t(byte)));
        counts.push_back(black);
    }
    return counts;
}

bool PdfFromPostScript(const std::string& postscript, const std::string& pdf)
{
    std::string output;
    return CommandRun({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-o", pdf, postscript},
                      &output) == 0;
}

::testing::AssertionResult FirstConnectionIsOneFax(FaxQueue& queue, ReceivedFax* fax)
{
    if (!queue.device.WaitForJobs(1, 120))
        return ::testing::AssertionFailure() << "the device received nothing\n" << queue.cupsd.Log();
    std::vector<ReceivedFax> jobs;
    std::string error;
    if (!ReceivedFaxRead(queue.device.Received()[0], &jobs, &error)) return ::testing::AssertionFailure() << error;
    if (jobs.size() != 1) return ::testing::AssertionFailure() << jobs.size() << " fax jobs in one connection";
    *fax = std::move(jobs[0]);
    return ::testing::AssertionSuccess();
}
