// The CUPS job: created, filled document by document, and cancelled when a step fails.
#include <cstdio>
#include <memory>

#include "tools/common/fax_number.h"
#include "tools/cups/faxsend.h"

namespace {

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Sends one document's bytes; false with the reason in error.
bool DocumentSend(http_t* http, const std::string& queue, int job, const FaxSendDocument& document, bool last,
                  std::string* error)
{
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(document.path.c_str(), "rb"));
    if (!file) {
        *error = "cannot read \"" + document.path + "\"";
        return false;
    }
    const char* format = document.format.empty() ? CUPS_FORMAT_AUTO : document.format.c_str();
    if (cupsStartDocument(http, queue.c_str(), job, document.name.c_str(), format, last) != HTTP_STATUS_CONTINUE) {
        *error = "the queue refused the document \"" + document.name + "\": " + cupsLastErrorString();
        return false;
    }
    char buffer[65536];
    size_t n;
    bool written = true;
    while (written && (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        written = cupsWriteRequestData(http, buffer, n) == HTTP_STATUS_CONTINUE;
    const bool readWhole = !std::ferror(file.get());
    // The server's answer is read even after a failed write, so that the reason is CUPS's own.
    const bool finished = cupsFinishDocument(http, queue.c_str()) == IPP_STATUS_OK;
    if (!written || !finished) {
        *error = "the document \"" + document.name + "\" could not be sent: " + cupsLastErrorString();
        return false;
    }
    if (!readWhole) {
        *error = "reading \"" + document.path + "\" failed part way";
        return false;
    }
    return true;
}

struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};

// Creates the job, the numbers as the values of CUPS's fax option "phone", a number each: CUPS's
// default policy keeps "phone" from every other user, as it keeps no other option, and each value
// stays within IPP's 255 bytes however many receivers there are. (libcups's option list would make
// the whole list one value.) The queue's "faxPrefix" goes before each. The job's id, or 0.
int JobCreate(http_t* http, const std::string& queue, const std::string& title, const std::vector<std::string>& numbers)
{
    ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
    std::vector<const char*> values;
    for (const std::string& number : numbers) values.push_back(number.c_str());
    ippAddStrings(request, IPP_TAG_JOB, IPP_TAG_NAME, "phone", static_cast<int>(values.size()), nullptr, values.data());
    const std::unique_ptr<ipp_t, IppDelete> response(cupsDoRequest(http, request, "/"));
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING) return 0;
    return ippGetInteger(ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER), 0);
}

}  // namespace

std::string FaxSendNumbersCheck(const std::vector<std::string>& numbers, std::vector<std::string>* dialled)
{
    if (numbers.empty()) return "no fax number";
    if (numbers.size() > kFaxSendMaxNumbers)
        return std::to_string(numbers.size()) + " fax numbers; a fax job takes at most " +
               std::to_string(kFaxSendMaxNumbers);
    dialled->assign(numbers.size(), {});
    for (size_t i = 0; i < numbers.size(); ++i) {
        std::string error;
        if (!FaxNumberDialled(numbers[i], "", &(*dialled)[i], &error)) return error;
    }
    return {};
}

int FaxSendSubmit(const std::string& queue, const std::string& title, std::vector<FaxSendDocument> documents,
                  const std::vector<std::string>& numbers, std::string* error)
{
    FaxSendHttp http = FaxSendConnect();
    if (!http) {
        *error = "cannot reach the CUPS server " + FaxSendServerName() + ": " + cupsLastErrorString();
        return 0;
    }
    const int job = JobCreate(http.get(), queue, title, numbers);
    if (job <= 0) {
        *error = "the queue \"" + queue + "\" refused the job: " + cupsLastErrorString();
        return 0;
    }
    for (size_t i = 0; i < documents.size(); ++i) {
        if (!DocumentSend(http.get(), queue, job, documents[i], i + 1 == documents.size(), error)) {
            // A fresh connection: the one the document went over may be broken.
            http = FaxSendConnect();
            cupsCancelJob2(http.get(), queue.c_str(), job, 0);
            *error += "; job " + std::to_string(job) + " cancelled";
            return 0;
        }
    }
    return job;
}
