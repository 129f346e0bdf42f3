// The documents of a fax made one: CUPS runs a queue's filters once for each document of a job,
// so a job of a cover page and a letter would reach the device as two fax jobs, each dialling
// every receiver. CUPS's own converters turn each document into PDF with the queue's PPD (its
// paper and resolution), and poppler's pdfunite joins them into the one document the job carries.
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

bool FaxSendJoin(const std::string& ppd, const std::vector<FaxSendDocument>& documents, const std::string& folder,
                 FaxSendDocument* joined, std::string* error)
{
    const std::string log = folder + "/convert.log";
    std::vector<std::string> unite = {"pdfunite"};
    for (size_t i = 0; i < documents.size(); ++i) {
        const FaxSendDocument& document = documents[i];
        const std::string pdf = folder + "/" + std::to_string(i) + ".pdf";
        // CUPS's PDF for printers: the pages laid out on the queue's paper, not yet rasterised.
        std::vector<std::string> args = {CupsFilterProgram(), "-p", ppd, "-m", "application/vnd.cups-pdf"};
        if (!document.format.empty()) args.insert(args.end(), {"-i", document.format});
        args.push_back(document.path);
        if (!Run(args, pdf, log, error)) {
            *error = "\"" + document.name + "\" could not be made PDF: " + *error;
            return false;
        }
        struct stat st;
        if (::stat(pdf.c_str(), &st) != 0 || st.st_size == 0) {
            *error = "\"" + document.name + "\" gave no page when made PDF";
            return false;
        }
        unite.push_back(pdf);
    }
    joined->path = folder + "/joined.pdf";
    unite.push_back(joined->path);
    if (!Run(unite, "", log, error)) {
        *error = "the documents could not be joined: " + *error;
        return false;
    }
    joined->format = "application/pdf";
    return true;
}
