// faxsend [-d QUEUE] [--no-sheet -n NUMBER...] FILE...: shows the sending sheet, prints the cover
// page it asked for and sends the cover page and the files as one fax job to the CUPS queue.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/common/text_rules.h"
#include "tools/cups/faxsend.h"
#include "tools/sheet_host/sheet_call.h"
#include "tools/sheet_host/sheet_fill.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: faxsend [-d QUEUE] [--library PATH] [--fill] FILE...\n"
                 "       faxsend [-d QUEUE] --no-sheet -n NUMBER [-n NUMBER]... FILE...\n"
                 "  Shows the fax sending sheet; on OK prints the cover page it asked for and sends the cover\n"
                 "  page and the files as one fax job to the CUPS queue, to the receivers' fax numbers.\n"
                 "  -d QUEUE        the fax queue (default: CUPS's default destination)\n"
                 "  --no-sheet      sends without the sheet (and without a cover page) to the -n numbers;\n"
                 "                  without a display faxsend does so too\n"
                 "  -n NUMBER       a fax number (up to 50)\n"
                 "  --library PATH  the Velmora library (default: ../lib/libvelmora.so beside this program)\n"
                 "  --fill          plays the user at the sheet as faxsheet --fill does, and presses OK\n"
                 "exit status: 0 sent, 1 failed (nothing sent), 2 usage, 3 cancelled at the sheet\n");
    return kFaxSendUsage;
}

bool DisplayPresent()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

std::string ProgramFolder()
{
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string path = n > 0 ? std::string(self, size_t(n)) : std::string("./faxsend");
    return path.substr(0, path.find_last_of('/') + 1);
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// A file the job can take: a regular, readable, non-empty file. Empty when it is, else why not.
std::string FileCheck(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
    std::string queue, library;
    bool noSheet = false, fill = false;
    std::vector<std::string> numbers, files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool value = i + 1 < argc;
        if (arg == "-d" && value) queue = argv[++i];
        else if (arg == "-n" && value) numbers.push_back(argv[++i]);
        else if (arg == "--library" && value) library = argv[++i];
        else if (arg == "--no-sheet") noSheet = true;
        else if (arg == "--fill") fill = true;
        else if (arg == "--") {
            files.insert(files.end(), argv + i + 1, argv + argc);
            break;
        } else if (arg.size() > 1 && arg[0] == '-') return Usage();
        else files.push_back(arg);
    }
    if (files.empty() || (noSheet && fill)) return Usage();
    for (const std::string& file : files) {
        if (const std::string problem = FileCheck(file); !problem.empty()) {
            std::fprintf(stderr, "faxsend: %s; nothing sent\n", problem.c_str());
            return kFaxSendFailed;
        }
    }
    if (queue.empty()) queue = FaxSendDefaultQueue();
    if (queue.empty()) {
        std::fprintf(stderr, "faxsend: no queue named (-d QUEUE) and CUPS has no default destination; nothing sent\n");
        return kFaxSendFailed;
    }

    const bool sheet = !noSheet && DisplayPresent();
    if (sheet && !numbers.empty()) {
        std::fprintf(stderr, "faxsend: -n goes with --no-sheet: the sheet chooses the receivers\n");
        return kFaxSendUsage;
    }
    if (!sheet && numbers.empty()) {
        std::fprintf(stderr, "faxsend: %s; give the fax numbers with -n NUMBER; nothing sent\n",
                     noSheet ? "no sending sheet (--no-sheet)" : "no display for the sending sheet");
        return kFaxSendUsage;
    }

    std::vector<FaxSendDocument> documents;
    std::string coverPage;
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
            std::fprintf(stderr, "faxsend: the sending sheet could not be shown (%ld); nothing sent\n", result);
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
        if (stored.settings.style != 0) {
            std::string error;
            if (!FaxSendCoverPrint(ProgramFolder(), velmora.prefix, queue, &coverPage, &error)) {
                std::fprintf(stderr, "faxsend: the cover page could not be printed: %s; nothing sent\n", error.c_str());
                return kFaxSendFailed;
            }
            documents.push_back({coverPage, "cover page", "image/png"});
        }
    }
    std::vector<std::string> dialled;
    if (const std::string problem = FaxSendNumbersCheck(numbers, &dialled); !problem.empty()) {
        std::fprintf(stderr, "faxsend: %s; nothing sent\n", problem.c_str());
        if (!coverPage.empty()) ::unlink(coverPage.c_str());
        return kFaxSendFailed;
    }
    for (const std::string& file : files) documents.push_back({file, BaseName(file), ""});

    std::string error;
    const int job = FaxSendSubmit(queue, BaseName(files.front()), documents, dialled, &error);
    // The cover page names every receiver: it stays no longer than its job needs it.
    if (!coverPage.empty()) ::unlink(coverPage.c_str());
    if (job <= 0) {
        std::fprintf(stderr, "faxsend: %s; nothing sent\n", error.c_str());
        return kFaxSendFailed;
    }
    std::printf("faxsend: job %s-%d: %zu document%s%s%s to %zu fax number%s\n", queue.c_str(), job, documents.size(),
                documents.size() == 1 ? "" : "s", coverPage.empty() ? "" : " (a cover page first)",
                documents.size() == 1 ? "" : " as one fax", numbers.size(), numbers.size() == 1 ? "" : "s");
    return kFaxSent;
}
