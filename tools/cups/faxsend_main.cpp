// faxsend [-d QUEUE] [--no-sheet -n NUMBER...] [--no-wait] FILE...: shows the sending sheet, prints
// the cover page it asked for, sends the cover page and the files as one fax job to the CUPS queue
// and waits until CUPS says how the job ended.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "frontend/common/text_rules.h"
#include "tools/common/tool_cli.h"
#include "tools/common/tool_input.h"
#include "tools/cups/faxsend.h"
#include "tools/sheet_host/sheet_call.h"
#include "tools/sheet_host/sheet_display.h"
#include "tools/sheet_host/sheet_fill.h"

namespace {

static_assert(kFaxSendUsage == kToolUsageStatus);

constexpr ToolUsage kUsage =
    {"faxsend",
     "usage: faxsend [-d QUEUE] [--library PATH] [--fill] [--no-wait] FILE...\n"
     "       faxsend [-d QUEUE] --no-sheet -n NUMBER [-n NUMBER]... [--no-wait] FILE...\n",
     "  Shows the fax sending sheet; on OK prints the cover page it asked for, sends the cover\n"
     "  page and the files as one fax job to the CUPS queue, to the receivers' fax numbers, and\n"
     "  waits until the device has taken it, showing the job's progress.\n"
     "  FILE            a document to send (anything CUPS makes pages of); - reads one from\n"
     "                  standard input\n"
     "  -d QUEUE        the fax queue (default: CUPS's default destination)\n"
     "  --no-sheet      sends without the sheet (and without a cover page) to the -n numbers;\n"
     "                  without a display faxsend does so too\n"
     "  -n NUMBER       a fax number (up to 50)\n"
     "  --no-wait       returns once the job is queued\n"
     "  --library PATH  the Velmora library (default: ../lib/libvelmora.so beside this program)\n"
     "  --fill          plays the user at the sheet as faxsheet --fill does, and presses OK\n"
     "  --help          prints this; --version prints faxsend's version\n"
     "exit status: 0 sent (with --no-wait: queued), 1 not sent, 2 usage or no display for the\n"
     "sheet, 3 cancelled at the sheet\n"};

std::string ProgramFolder()
{
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string path = n > 0 ? std::string(self, size_t(n)) : std::string("./faxsend");
    return path.substr(0, path.find_last_of('/') + 1);
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// A document's name in the job: its file's name, or what lp calls standard input.
std::string DocumentName(const std::string& file) { return file == "-" ? "(stdin)" : BaseName(file); }

// Standard input kept as a file in a private folder of its own, since CUPS and its converters
// read documents by name; removed with the folder when faxsend ends.
struct InputCopy {
    std::string folder;
    std::string path;
    ~InputCopy()
    {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};

// Copies standard input into *copy; empty when done, else why not.
std::string InputKeep(InputCopy* copy)
{
    std::string error;
    bool regular = false;
    uint64_t size = 0;
    const int in = ToolInputOpen("-", &regular, &size, &error);
    if (in < 0) return error;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/faxsend-input-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        ::close(in);
        return "cannot make a temporary folder for standard input (" + pattern + "): " + std::strerror(errno);
    }
    copy->folder = pattern;
    copy->path = pattern + "/stdin";
    const int out = ::open(copy->path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    std::string problem = out < 0 ? "cannot keep standard input in " + copy->path + ": " + std::strerror(errno) : "";
    uint64_t total = 0;
    char piece[65536];
    while (problem.empty()) {
        const ssize_t got = ::read(in, piece, sizeof piece);
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) break;
        if (got < 0) {
            problem = std::string("cannot read standard input: ") + std::strerror(errno);
            break;
        }
        for (ssize_t done = 0; done < got && problem.empty();) {
            const ssize_t put = ::write(out, piece + done, size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) problem = "cannot keep standard input in " + copy->path + ": " + std::strerror(errno);
            else done += put;
        }
        total += uint64_t(got);
    }
    ::close(in);
    if (out >= 0 && ::close(out) != 0 && problem.empty())
        problem = "cannot keep standard input in " + copy->path + ": " + std::strerror(errno);
    if (problem.empty() && total == 0) problem = "standard input is empty";
    return problem;
}

// A file the job can take: a regular, readable, non-empty file. Empty when it is, else why not.
// Opened without blocking, so that a FIFO named as a document is refused rather than waited on.
std::string FileCheck(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "cannot open \"" + path + "\": " + std::strerror(errno);
    struct stat st;
    std::string problem;
    if (::fstat(fd, &st) != 0) problem = "cannot read \"" + path + "\": " + std::strerror(errno);
    else if (!S_ISREG(st.st_mode)) problem = "\"" + path + "\" is not a regular file";
    else if (st.st_size == 0) problem = "\"" + path + "\" is empty";
    ::close(fd);
    return problem;
}

}  // namespace

// In the sanitizer build: fontconfig's caches, made for the sheet's fonts by Qt, are never
// released, and are not ours to report.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
    enum : int { kNoSheet = kToolOptionFirst, kLibrary, kFill, kNoWait };
    const std::vector<option> options = ToolOptions({{"no-sheet", no_argument, nullptr, kNoSheet},
                                                     {"library", required_argument, nullptr, kLibrary},
                                                     {"fill", no_argument, nullptr, kFill},
                                                     {"no-wait", no_argument, nullptr, kNoWait}});
    std::string queue, library;
    bool noSheet = false, fill = false, wait = true;
    std::vector<std::string> numbers;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":d:n:", options.data(), nullptr)) != -1;) {
        switch (c) {
            case 'd': queue = optarg; break;
            case 'n': numbers.push_back(optarg); break;
            case kNoSheet: noSheet = true; break;
            case kLibrary: library = optarg; break;
            case kFill: fill = true; break;
            case kNoWait: wait = false; break;
            default: return ToolOptionOther(kUsage, c, argv);
        }
    }
    const std::vector<std::string> files(argv + optind, argv + argc);
    if (files.empty()) return ToolUsageError(kUsage, "no file to send");
    if (noSheet && fill)
        return ToolUsageError(kUsage, "--fill plays the user at the sheet, which --no-sheet leaves out");
    if (std::count(files.begin(), files.end(), "-") > 1)
        return ToolUsageError(kUsage, "standard input (-) can be sent once");
    InputCopy input;
    for (const std::string& file : files) {
        const std::string problem = file == "-" ? InputKeep(&input) : FileCheck(file);
        if (!problem.empty()) {
            std::fprintf(stderr, "faxsend: %s; nothing sent\n", problem.c_str());
            return kFaxSendFailed;
        }
    }
    std::vector<std::string> dialled;
    if (!numbers.empty()) {
        if (const std::string problem = FaxSendNumbersCheck(numbers, &dialled); !problem.empty()) {
            std::fprintf(stderr, "faxsend: %s; nothing sent\n", problem.c_str());
            return kFaxSendFailed;
        }
    }

    // Whether the sheet can open at all is asked before Qt is loaded: Qt ends the whole process
    // when its platform finds no display.
    std::string noDisplay;
    const bool sheet = !noSheet && SheetDisplayUsable(&noDisplay);
    if (sheet && !numbers.empty()) {
        std::fprintf(stderr, "faxsend: -n goes with --no-sheet: the sheet chooses the receivers\n");
        return kFaxSendUsage;
    }
    if (!sheet && numbers.empty()) {
        std::fprintf(stderr, "faxsend: %s; give the fax numbers with -n NUMBER; nothing sent\n",
                     noSheet ? "no sending sheet (--no-sheet)"
                             : ("no display for the sending sheet (" + noDisplay + ")").c_str());
        return kFaxSendUsage;
    }

    // The queue and the documents before the sheet: the user learns that the fax cannot go before
    // choosing its receivers.
    if (queue.empty()) queue = FaxSendDefaultQueue();
    if (queue.empty()) {
        std::fprintf(stderr, "faxsend: no queue named (-d QUEUE) and CUPS has no default destination; nothing sent\n");
        return kFaxSendFailed;
    }
    FaxSendHttp http = FaxSendConnect();
    if (!http) {
        std::fprintf(stderr, "faxsend: cannot reach the CUPS server %s: %s; nothing sent\n",
                     FaxSendServerName().c_str(), cupsLastErrorString());
        return kFaxSendFailed;
    }
    if (const std::string problem = FaxSendQueueCheck(http.get(), queue); !problem.empty()) {
        std::fprintf(stderr, "faxsend: %s; nothing sent\n", problem.c_str());
        return kFaxSendFailed;
    }
    FaxSendFolder folder;
    std::string error;
    if (!folder.Make("faxsend", &error)) {
        std::fprintf(stderr, "faxsend: %s; nothing sent\n", error.c_str());
        return kFaxSendFailed;
    }
    std::vector<FaxSendDocument> documents;
    for (const std::string& file : files)
        documents.push_back({file == "-" ? input.path : file, DocumentName(file), ""});
    std::vector<std::string> pdfs;
    if (!FaxSendDocumentsConvert(http.get(), queue, documents, folder.path, "document", &pdfs, &error)) {
        std::fprintf(stderr, "faxsend: %s; nothing sent\n", error.c_str());
        return kFaxSendFailed;
    }

    bool withCover = false;
    if (sheet) {
        SheetLibrary velmora;
        if (!SheetLibraryFind(library, "faxsend", &velmora)) return kFaxSendFailed;
        if (fill) {
            const char* snapshot = std::getenv("FAXDRIVER_UI_SNAPSHOT");
            SheetFillInstall(snapshot ? snapshot : "");
        }
        const long result = SheetShow(velmora, queue, "faxsend");
        if (result == 0) {
            std::printf("faxsend: the sheet was cancelled; nothing sent\n");
            return kFaxSendCancelled;
        }
        if (result < 0) {
            // The sheet said why in its own window: it could not open, or could not store the
            // receivers the user confirmed, and what it stored earlier is no one's choice now.
            std::fprintf(stderr,
                         "faxsend: the sending sheet failed (%ld): it could not be shown, or could not store the "
                         "receivers chosen; nothing sent\n",
                         result);
            return kFaxSendFailed;
        }
        SheetStored stored;
        SheetStoredRead(velmora, &stored);
        if (stored.receivers.size() < stored.count.contactCount) {
            std::fprintf(stderr, "faxsend: the sheet chose %u receivers but its file %s holds %zu; nothing sent\n",
                         stored.count.contactCount, SheetNarrow(stored.receiversPath).c_str(), stored.receivers.size());
            return kFaxSendFailed;
        }
        for (const ContactRecord& receiver : stored.receivers) {
            const std::string number = SheetNarrow(FieldText(receiver.fax));
            if (number.find_first_not_of(" \t") == std::string::npos) {
                std::fprintf(stderr, "faxsend: the receiver \"%s\" has no fax number; nothing sent\n",
                             SheetNarrow(FieldText(receiver.name)).c_str());
                return kFaxSendFailed;
            }
            numbers.push_back(number);
        }
        if (const std::string problem = FaxSendNumbersCheck(numbers, &dialled); !problem.empty()) {
            std::fprintf(stderr, "faxsend: %s; nothing sent\n", problem.c_str());
            return kFaxSendFailed;
        }
        if (stored.settings.style != 0) {
            // The sheet may have been open for long: the server may have closed the connection.
            http = FaxSendConnect();
            std::string coverPage;
            const bool printed = FaxSendCoverPrint(ProgramFolder(), velmora.prefix, queue, &coverPage, &error);
            std::vector<std::string> cover;
            const bool made =
                printed && FaxSendDocumentsConvert(http.get(), queue, {{coverPage, "cover page", "image/png"}},
                                                   folder.path, "cover", &cover, &error);
            // The cover page names every receiver: it stays no longer than its job needs it.
            if (!coverPage.empty()) ::unlink(coverPage.c_str());
            if (!printed) {
                std::fprintf(stderr, "faxsend: the cover page could not be printed: %s; nothing sent\n", error.c_str());
                return kFaxSendFailed;
            }
            if (!made) {
                std::fprintf(stderr, "faxsend: %s; nothing sent\n", error.c_str());
                return kFaxSendFailed;
            }
            pdfs.insert(pdfs.begin(), cover.front());
            withCover = true;
        }
    }
    http.reset();

    std::string joined;
    if (!FaxSendDocumentsJoin(pdfs, folder.path, &joined, &error)) {
        std::fprintf(stderr, "faxsend: %s; nothing sent\n", error.c_str());
        return kFaxSendFailed;
    }
    const size_t count = pdfs.size();
    const std::string title = DocumentName(files.front());
    const int job = FaxSendSubmit(queue, title, {{joined, title, "application/pdf"}}, dialled, &error);
    if (job <= 0) {
        std::fprintf(stderr, "faxsend: %s; nothing sent\n", error.c_str());
        return kFaxSendFailed;
    }
    std::printf("faxsend: job %s-%d: %zu document%s%s%s to %zu fax number%s\n", queue.c_str(), job, count,
                count == 1 ? "" : "s", withCover ? " (a cover page first)" : "", count == 1 ? "" : " as one fax",
                dialled.size(), dialled.size() == 1 ? "" : "s");
    if (!wait) {
        std::printf("faxsend: job %s-%d is queued; lpstat -W all -o %s shows how it ends\n", queue.c_str(), job,
                    queue.c_str());
        return kFaxSent;
    }
    std::fflush(stdout);
    if (!FaxSendWait(queue, job, &error)) {
        std::fprintf(stderr, "faxsend: %s\n", error.c_str());
        return kFaxSendFailed;
    }
    std::printf("faxsend: job %s-%d completed: the fax device has taken the fax\n", queue.c_str(), job);
    return kFaxSent;
}
