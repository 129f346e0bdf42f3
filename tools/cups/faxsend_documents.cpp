// The documents of a fax made pages for the queue before anything is sent. CUPS runs a queue's
// filters once for each document of a job, so a job of a cover page and a letter would reach the
// device as two fax jobs, each dialling every receiver; and a document CUPS cannot convert would
// go to the queue as raw bytes, or stop the job there after faxsend had said it was sent. CUPS's
// own converters turn each document into PDF with the queue's PPD (its paper and resolution),
// a document that gives no page is refused, and poppler's pdfunite joins several into the one
// document the job carries.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <cups/ppd.h>

#include "tools/common/child_spawn.h"
#include "tools/cups/faxsend.h"

namespace {

// Why a converter failed, for the message: its first "ERROR:" line, else its first line that is
// not one of CUPS's tagged log lines (cupsfilter's own complaints are untagged); empty when none.
std::string FailureReason(const std::string& log)
{
    std::ifstream in(log);
    std::string line, untagged;
    while (std::getline(in, line)) {
        if (line.rfind("ERROR: ", 0) == 0) return line.substr(7);
        const size_t tag = line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
        const bool tagged = tag != 0 && tag != std::string::npos && line[tag] == ':';
        if (untagged.empty() && !tagged) untagged = line;
    }
    return untagged;
}

// Runs a program found on PATH with its standard output into output (when not empty) and its
// standard error into log; true when it exited with status 0, else false with the reason.
bool Run(const std::vector<std::string>& args, const std::string& output, const std::string& log, std::string* error)
{
    SpawnCommand command;
    command.args = args;
    command.in.kind = kSpawnNull;
    if (!output.empty()) command.out = SpawnFile(output);
    command.err = SpawnFile(log);
    const SpawnResult run = SpawnRun(command);
    if (SpawnSucceeded(run)) return true;
    if (!run.started) {
        *error = run.error;
        return false;
    }
    *error = args[0] + " " + SpawnResultText(run);
    if (const std::string reason = FailureReason(log); !reason.empty()) *error += ": " + reason;
    return false;
}

// cupsfilter lives in the administrator's folder, which a user's PATH often leaves out.
std::string CupsFilterProgram()
{
    for (const char* path : {"/usr/sbin/cupsfilter", "/usr/local/sbin/cupsfilter"})
        if (::access(path, X_OK) == 0) return path;
    return "cupsfilter";
}

// The pages of a PDF as poppler's pdfinfo counts them; 0 when it cannot read the file.
long PdfPages(const std::string& pdf, const std::string& log)
{
    SpawnCommand command;
    command.args = {"pdfinfo", pdf};
    command.in.kind = kSpawnNull;
    command.out.kind = kSpawnCapture;
    command.err = SpawnFile(log);
    const SpawnResult run = SpawnRun(command);
    if (!SpawnSucceeded(run)) return 0;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Pages:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// The queue's PPD in a temporary file of libcups's own, removed with this record.
struct QueuePpd {
    std::string path;
    ~QueuePpd()
    {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

}  // namespace

FaxSendFolder::~FaxSendFolder()
{
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

bool FaxSendFolder::Make(const char* name, std::string* error)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        *error = "cannot make a temporary folder (" + pattern + "): " + std::strerror(errno);
        return false;
    }
    path = pattern;
    return true;
}

bool FaxSendDocumentsConvert(http_t* http, const std::string& queue, const std::vector<FaxSendDocument>& documents,
                             const std::string& folder, const char* stem, std::vector<std::string>* pdfs,
                             std::string* error)
{
    // The queue is a PPD queue: its PPD says the paper and resolution the converters lay out for.
    QueuePpd ppd;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const char* fetched = cupsGetPPD2(http, queue.c_str());
#pragma GCC diagnostic pop
    if (!fetched) {
        *error = "cannot get the queue \"" + queue + "\"'s PPD to lay the documents out: " + cupsLastErrorString();
        return false;
    }
    ppd.path = fetched;
    const std::string log = folder + "/convert.log";
    for (size_t i = 0; i < documents.size(); ++i) {
        const FaxSendDocument& document = documents[i];
        const std::string pdf = folder + "/" + stem + "-" + std::to_string(i) + ".pdf";
        // CUPS's PDF for printers: the pages laid out on the queue's paper, not yet rasterised.
        // There is no road from CUPS's raw type to it, so raw bytes never pass.
        std::vector<std::string> args = {CupsFilterProgram(), "-p", ppd.path, "-m", "application/vnd.cups-pdf"};
        if (!document.format.empty()) args.insert(args.end(), {"-i", document.format});
        args.push_back(document.path);
        if (!Run(args, pdf, log, error)) {
            *error = "\"" + document.name + "\" cannot be faxed: CUPS could not make pages of it: " + *error;
            return false;
        }
        if (PdfPages(pdf, log) <= 0) {
            *error = "\"" + document.name + "\" cannot be faxed: CUPS made no page of it";
            return false;
        }
        pdfs->push_back(pdf);
    }
    return true;
}

bool FaxSendDocumentsJoin(const std::vector<std::string>& pdfs, const std::string& folder, std::string* joined,
                          std::string* error)
{
    if (pdfs.size() == 1) {
        *joined = pdfs[0];
        return true;
    }
    *joined = folder + "/joined.pdf";
    std::vector<std::string> unite = {"pdfunite"};
    unite.insert(unite.end(), pdfs.begin(), pdfs.end());
    unite.push_back(*joined);
    if (!Run(unite, "", folder + "/convert.log", error)) {
        *error = "the documents could not be joined: " + *error;
        return false;
    }
    return true;
}
