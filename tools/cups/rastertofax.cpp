// rastertofax: the fax queue's CUPS filter. It reads CUPS raster pages (standard input or the
// file argument) through libcupsimage, hands each page's lines to the raster-to-fax step, and
// writes the fax job to standard output; the fax numbers come from the job's options. It tells
// CUPS what happens on standard error, in the words CUPS reads there.
//
//   rastertofax JOB-ID USER TITLE COPIES OPTIONS [FILE]
#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/common/tool_cli.h"
#include "tools/cups/cups_raster_fax.h"
#include "tools/cups/filter_output.h"
#include "tools/cups/raster_fax.h"

namespace {

volatile sig_atomic_t gCancelled = 0;
// The fax job's output; the render thread is its only writer.
FilterOutput gOutput;

void OnTerm(int)
{
    gCancelled = 1;
    FilterOutputCancel(&gOutput);
}

// One message a line: CUPS takes a line's first word as its kind.
void Say(const char* kind, const std::string& text)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) std::fprintf(stderr, "%s: %.*s\n", kind, static_cast<int>(end - start), text.data() + start);
        start = end + 1;
    }
}

constexpr ToolUsage kUsage =
    {"rastertofax", "usage: rastertofax JOB-ID USER TITLE COPIES OPTIONS [FILE]\n",
     "  The fax queue's CUPS filter: reads CUPS raster from FILE (or standard input, also as -) and\n"
     "  writes the fax job to standard output. OPTIONS are the job's: phone=NUMBER[,NUMBER...] (with\n"
     "  faxPrefix=PREFIX before each) or fax-numbers=NUMBER[,NUMBER...] name the receivers; run by\n"
     "  CUPS, the job's destination-uris (tel: URIs) are dialled too. Messages go to standard error as\n"
     "  CUPS reads them.\n"
     "  rastertofax --help prints this; rastertofax --version its version.\n"
     "exit status: 0 sent, 1 failed or cancelled (CUPS's filters say both so)\n"};

struct JobDestroyer {
    void operator()(RasterFaxJob* j) const { RasterFaxJobDestroy(j); }
};

struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};

// The job's destination-uris, which CUPS keeps from a filter's options (a collection), asked of
// the scheduler that runs us. Only the job whose job-uuid our options carry is taken, so a filter
// run outside CUPS never reads another job's. False with *why when the scheduler cannot tell.
bool JobDestinations(int jobId, const std::string& uuid, std::vector<RasterFaxDestination>* destinations,
                     std::string* why)
{
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (http == nullptr) {
        *why = std::string("cannot reach the scheduler at ") + cupsServer() + ": " + cupsLastErrorString();
        return false;
    }
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[256];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const kWanted[] = {"job-uuid", "destination-uris"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kWanted);
    const std::unique_ptr<ipp_t, IppDelete> response(cupsDoRequest(http, request, "/"));
    httpClose(http);
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING) {
        *why = std::string("the scheduler did not give job ") + std::to_string(jobId) +
               "'s attributes: " + cupsLastErrorString();
        return false;
    }
    const char* found = ippGetString(ippFindAttribute(response.get(), "job-uuid", IPP_TAG_URI), 0, nullptr);
    if (found == nullptr || uuid != found) {
        *why = "the scheduler's job " + std::to_string(jobId) + " is not this one (job-uuid " +
               (found ? found : "none") + ")";
        return false;
    }
    ipp_attribute_t* list = ippFindAttribute(response.get(), "destination-uris", IPP_TAG_BEGIN_COLLECTION);
    for (int i = 0; i < ippGetCount(list); ++i) {
        ipp_t* destination = ippGetCollection(list, i);
        const char* target = ippGetString(ippFindAttribute(destination, "destination-uri", IPP_TAG_URI), 0, nullptr);
        const char* preDial = ippGetString(ippFindAttribute(destination, "pre-dial-string", IPP_TAG_ZERO), 0, nullptr);
        destinations->push_back({target ? target : "", preDial ? preDial : ""});
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // CUPS gives every filter the same five or six arguments, any of which may begin with '-' (a
    // title, say), so they are taken by place and not parsed as options. --help and --version come
    // alone, which CUPS never does.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return ToolHelp(kUsage);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) return ToolVersion(kUsage);
    if (argc < 6 || argc > 7) {
        ToolUsageError(kUsage);
        return 1;
    }
    std::string error;
    if (!FilterOutputOpen(&gOutput, STDOUT_FILENO, &error)) {
        Say("ERROR", "The fax job cannot be sent: " + error);
        return 1;
    }
    struct sigaction term {};
    term.sa_handler = OnTerm;  // no SA_RESTART: a read waiting for raster ends with EINTR
    sigemptyset(&term.sa_mask);
    sigaction(SIGTERM, &term, nullptr);
    // A device that hangs up fails the write with its reason, rather than ending us unheard.
    signal(SIGPIPE, SIG_IGN);

    RasterFaxKeepFreedBlocks();

    cups_option_t* parsed = nullptr;
    const int count = cupsParseOptions(argv[5], 0, &parsed);
    const auto option = [&](const char* name) {
        const char* value = cupsGetOption(name, count, parsed);
        return std::string(value ? value : "");
    };
    RasterFaxNumberOptions wanted;
    wanted.phone = option("phone");
    wanted.faxPrefix = option("faxPrefix");
    wanted.faxNumbers = option("fax-numbers");
    const std::string uuid = option("job-uuid");
    cupsFreeOptions(count, parsed);
    const int jobId = std::atoi(argv[1]);
    std::string unasked;
    if (!uuid.empty() && !JobDestinations(jobId, uuid, &wanted.destinations, &unasked))
        Say("DEBUG", "The job's destination-uris are not known: " + unasked);
    RasterFaxOptions options;
    std::vector<std::string> notDialled;
    if (!RasterFaxNumbers(wanted, &options.numbers, &notDialled, &error)) {
        Say("ERROR", "The fax job cannot be sent: " + error);
        return 1;
    }
    for (const std::string& destination : notDialled)
        Say("WARNING",
            "The destination \"" + destination.substr(0, 64) + "\" is no telephone number (tel:) and is not dialled.");
    if (options.numbers.empty()) {
        Say("ERROR",
            "The fax job names no fax number: give the option phone=NUMBER (several as phone=NUMBER,NUMBER,...)");
        return 1;
    }
    options.jobNumber = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    options.sink = [](const uint8_t* bytes, uint32_t length) { return FilterOutputWrite(&gOutput, bytes, length); };
    const std::unique_ptr<RasterFaxJob, JobDestroyer> job(RasterFaxJobCreate(options, &error));
    if (!job) {
        Say("ERROR", "The fax job cannot be sent: " + error);
        return 1;
    }
    int fd = STDIN_FILENO;
    if (argc == 7 && std::strcmp(argv[6], "-") != 0) {
        fd = open(argv[6], O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            Say("ERROR", std::string("Cannot open the raster file ") + argv[6] + ": " + std::strerror(errno));
            return 1;
        }
    }
    // From the rasteriser before us the raster comes through a pipe of 64 KB, which wakes each
    // side sixty times a page; a pipe of 1 MB (what the kernel lets anyone ask for) lets it write
    // on while we read, and makes the chain a tenth faster on two cores. A file, or a kernel
    // that says no, is read as it is.
    fcntl(fd, F_SETPIPE_SZ, 1 << 20);
    CupsRasterInput input;
    input.fd = fd;
    input.cancelled = &gCancelled;
    const int status = RasterFaxFromCups(&input, job.get(), Say, [] { return FilterOutputFault(&gOutput); });
    if (gCancelled) FilterOutputEndCancelled(&gOutput);
    return status;
}
