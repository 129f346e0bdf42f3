// faxsend: the driver's print-time step on Linux. The sending sheet chooses the receivers and
// the cover page; the cover page and the files go to the fax queue as one CUPS job whose options
// carry the receivers' fax numbers.
#pragma once

#include <cups/cups.h>

#include <memory>
#include <string>
#include <vector>

// Exit statuses of faxsend.
enum FaxSendStatus : int {
    kFaxSent = 0,  // the device took the fax (with --no-wait: the job is queued)
    kFaxSendFailed = 1,  // not sent: a file, the sheet, the cover page, the queue or the job failed
    kFaxSendUsage = 2,  // the command line, or no display for the sheet and no -n
    kFaxSendCancelled = 3,  // the sheet was cancelled: nothing was sent
};

// The filter takes at most this many numbers.
inline constexpr size_t kFaxSendMaxNumbers = 50;

// Checks the numbers a job would carry by the rule the queue's filter applies (one at least, at
// most kFaxSendMaxNumbers, each one the filter would dial), so that nothing the queue would refuse
// is submitted. Empty with *dialled set when they are sound, else a message saying which number
// fails and why.
std::string FaxSendNumbersCheck(const std::vector<std::string>& numbers, std::vector<std::string>* dialled);

// One document of the job: a file and the MIME type CUPS gets for it (empty: CUPS finds it).
struct FaxSendDocument {
    std::string path;
    std::string name;  // the document's name in the job
    std::string format;
};

// The CUPS server libcups finds (CUPS_SERVER, client.conf).
struct FaxSendHttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using FaxSendHttp = std::unique_ptr<http_t, FaxSendHttpClose>;
// A connection to it; null when it does not answer.
FaxSendHttp FaxSendConnect();
// The server as a user names it again: HOST:PORT (an IPv6 address in brackets), or the path of a
// local socket, which has no port.
std::string FaxSendServerName();

// An IPP attribute's keywords for a message: "paused, other", without "none"; empty when none.
std::string FaxSendKeywords(ipp_attribute_t* attribute);

// The queue a job goes to when none is named: CUPS's default destination; empty when there is
// none.
std::string FaxSendDefaultQueue();

// Asks CUPS, before anything is made or sent, whether the queue can take a fax now: empty when it
// is a fax queue that accepts jobs and is not stopped, else why not. A queue that does not exist,
// or that is no fax queue, is said so with the fax queues the server has.
std::string FaxSendQueueCheck(http_t* http, const std::string& queue);

// A private folder in the temporary folder ($TMPDIR or /tmp), removed with everything in it.
struct FaxSendFolder {
    std::string path;
    ~FaxSendFolder();
    // Makes it, named from `name`; false with the reason.
    bool Make(const char* name, std::string* error);
};

// Makes every document pages for the queue before anything is sent: CUPS's converters (cupsfilter
// with the queue's PPD) lay each out as a PDF on the queue's paper, folder/<stem>-<N>.pdf, whose
// paths are appended to pdfs. A document that gives no page (one CUPS types as raw or cannot type,
// a damaged PDF, a text its converter cannot read) is refused, named: nothing is ever submitted
// as raw bytes. False with the reason.
bool FaxSendDocumentsConvert(http_t* http, const std::string& queue, const std::vector<FaxSendDocument>& documents,
                             const std::string& folder, const char* stem, std::vector<std::string>* pdfs,
                             std::string* error);
// The one document a job carries: the only PDF as it is, or several joined in their order
// (poppler's pdfunite) into folder/joined.pdf, because CUPS runs the queue's filter once for each
// document of a job and each run is a whole fax job that dials every number. False with the
// reason.
bool FaxSendDocumentsJoin(const std::vector<std::string>& pdfs, const std::string& folder, std::string* joined,
                          std::string* error);

// Submits the documents as one job to the queue, with the numbers as the values of CUPS's fax
// option "phone", which no other user sees (the queue's "faxPrefix" goes before each). Returns the
// job's id, or 0 with the reason in error; a job that was created and then
// failed is cancelled, so nothing half-sent is left in the queue.
int FaxSendSubmit(const std::string& queue, const std::string& title, std::vector<FaxSendDocument> documents,
                  const std::vector<std::string>& numbers, std::string* error);

// Waits until CUPS ends the job, telling its progress (its state and pages) on standard error as
// it changes. True when it completed: the device took the fax. Otherwise false with CUPS's reason
// in error: a job that CUPS stopped or held, or that waits in a queue that stopped, is cancelled
// first, so that a fax reported as not sent is never sent later by surprise.
bool FaxSendWait(const std::string& queue, int job, std::string* error);

// Prints the cover page the sheet set up with Coverprint, the program beside faxsend named from
// Velmora's prefix, for the printer the sheet was shown for. True with the page's PNG file's path
// in page; false with the reason in error.
bool FaxSendCoverPrint(const std::string& programFolder, const std::u16string& prefix, const std::string& printer,
                       std::string* page, std::string* error);
