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

#include "tools/common/tool_cli.h"
#include "tools/cups/cups_raster_fax.h"
#include "tools/cups/raster_fax.h"

namespace {

volatile sig_atomic_t gCancelled = 0;

void OnTerm(int) { gCancelled = 1; }

// The fax job to standard output; the render thread is its only writer.
bool WriteOut(const uint8_t* bytes, uint32_t length)
{
    for (uint32_t done = 0; done < length;) {
        const ssize_t put = write(STDOUT_FILENO, bytes + done, length - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<uint32_t>(put);
    }
    return true;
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
     "  writes the fax job to standard output. OPTIONS are the job's: phone=NUMBER (with faxPrefix)\n"
     "  or fax-numbers=NUMBER,... name the receivers. Messages go to standard error as CUPS reads them.\n"
     "  rastertofax --help prints this; rastertofax --version its version.\n"
     "exit status: 0 sent, 1 failed or cancelled (CUPS's filters say both so)\n"};

struct JobDestroyer {
    void operator()(RasterFaxJob* j) const { RasterFaxJobDestroy(j); }
};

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
    struct sigaction term {};
    term.sa_handler = OnTerm;  // no SA_RESTART: a read waiting for raster ends with EINTR
    sigemptyset(&term.sa_mask);
    sigaction(SIGTERM, &term, nullptr);

    RasterFaxKeepFreedBlocks();

    cups_option_t* parsed = nullptr;
    const int count = cupsParseOptions(argv[5], 0, &parsed);
    const auto option = [&](const char* name) {
        const char* value = cupsGetOption(name, count, parsed);
        return std::string(value ? value : "");
    };
    RasterFaxOptions options;
    options.numbers = RasterFaxNumbers(option("phone"), option("faxPrefix"), option("fax-numbers"));
    cupsFreeOptions(count, parsed);
    options.jobNumber = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    options.sink = WriteOut;
    if (options.numbers.empty()) {
        Say("ERROR", "The fax job names no fax number: give the option phone=NUMBER or fax-numbers=NUMBER,NUMBER,...");
        return 1;
    }
    std::string error;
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
    return RasterFaxFromCups(&input, job.get(), Say);
}
