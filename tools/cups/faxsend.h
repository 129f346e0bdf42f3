// faxsend: the driver's print-time step on Linux. The sending sheet chooses the receivers and
// the cover page; the cover page and the files go to the fax queue as one CUPS job whose options
// carry the receivers' fax numbers.
#pragma once

#include <string>
#include <vector>

// Exit statuses of faxsend.
enum FaxSendStatus : int {
    kFaxSent = 0,
    kFaxSendFailed = 1,  // nothing was sent: a file, the sheet, the cover page or the queue failed
    kFaxSendUsage = 2,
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

// Turns the documents into one PDF in folder with CUPS's converters (cupsfilter with the queue's
// PPD) and poppler's pdfunite, so that the queue's filter runs once and the device receives one
// fax job. True with the joined document's path and format set in joined; false with the reason.
bool FaxSendJoin(const std::string& ppd, const std::vector<FaxSendDocument>& documents, const std::string& folder,
                 FaxSendDocument* joined, std::string* error);

// Submits the documents as one job to the queue of the CUPS server libcups finds (CUPS_SERVER,
// client.conf), several documents joined first into one (FaxSendJoin), with the numbers as the
// values of CUPS's fax option "phone", which no other user sees (the queue's "faxPrefix" goes
// before each). Returns the job's id, or 0 with the reason in error; a job that was created and
// then failed is cancelled, so nothing half-sent is left in the queue.
int FaxSendSubmit(const std::string& queue, const std::string& title, std::vector<FaxSendDocument> documents,
                  const std::vector<std::string>& numbers, std::string* error);

// The queue a job goes to when none is named: CUPS's default destination; empty when there is
// none.
std::string FaxSendDefaultQueue();

// Prints the cover page the sheet set up with Coverprint, the program beside faxsend named from
// Velmora's prefix, for the printer the sheet was shown for. True with the page's PNG file's path
// in page; false with the reason in error.
bool FaxSendCoverPrint(const std::string& programFolder, const std::u16string& prefix, const std::string& printer,
                       std::string* page, std::string* error);
