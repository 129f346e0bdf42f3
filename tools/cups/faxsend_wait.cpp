// The job after it is queued: faxsend waits for CUPS to end it, so that "sent" means the device
// took the fax, and a job that CUPS stops (the filter refused it, the device never answered) is
// said with CUPS's reason and taken out of the queue.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "tools/cups/faxsend.h"

namespace {

// What CUPS says of the job, and of its queue while the job waits there.
struct JobState {
    int state = 0;
    std::string reasons;  // job-state-reasons, "none" left out, separated by ", "
    std::string message;  // the queue's message for the job (the filter's or backend's last word)
    int pages = 0;
    int queueState = 0;  // the queue's printer-state, asked only while the job is pending
    std::string queueReasons;
    std::string queueMessage;
};

std::string Text(ipp_t* response, const char* name)
{
    ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_ZERO);
    const char* text = attribute ? ippGetString(attribute, 0, nullptr) : nullptr;
    return text ? text : "";
}

int Integer(ipp_t* response, const char* name)
{
    ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_ZERO);
    return attribute ? ippGetInteger(attribute, 0) : 0;
}

// Asks for the attributes named of the object at the uri (a job's or a printer's); the response, or
// null with cupsLastError set.
ipp_t* Ask(http_t* http, ipp_op_t operation, const char* uriName, const char* uri,
           std::initializer_list<const char*> wanted)
{
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, uriName, nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(wanted.size()), nullptr,
                  wanted.begin());
    ipp_t* response = cupsDoRequest(http, request, "/");
    if (response && cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE) return response;
    ippDelete(response);
    return nullptr;
}

bool JobAsk(http_t* http, const std::string& queue, int job, JobState* state)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/jobs/%d", job);
    ipp_t* response = Ask(http, IPP_OP_GET_JOB_ATTRIBUTES, "job-uri", uri,
                          {"job-state", "job-state-reasons", "job-printer-state-message", "job-impressions-completed"});
    if (!response) return false;
    state->state = Integer(response, "job-state");
    state->reasons = FaxSendKeywords(ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD));
    state->message = Text(response, "job-printer-state-message");
    state->pages = Integer(response, "job-impressions-completed");
    ippDelete(response);
    if (state->state != IPP_JSTATE_PENDING) return true;
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue.c_str());
    response = Ask(http, IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri", uri,
                   {"printer-state", "printer-state-reasons", "printer-state-message"});
    if (!response) return false;
    state->queueState = Integer(response, "printer-state");
    state->queueReasons = FaxSendKeywords(ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD));
    state->queueMessage = Text(response, "printer-state-message");
    ippDelete(response);
    return true;
}

std::string Why(const std::string& reasons, const std::string& message)
{
    return (reasons.empty() ? "" : " (" + reasons + ")") + (message.empty() ? "" : ": " + message);
}

// How the job stands, in plain words, for the progress lines.
std::string Progress(const JobState& state)
{
    switch (state.state) {
        case IPP_JSTATE_PENDING: return "waiting in the queue";
        case IPP_JSTATE_HELD: return "held";
        case IPP_JSTATE_PROCESSING: {
            std::string text = "being sent";
            if (state.pages > 0)
                text += ", " + std::to_string(state.pages) + (state.pages == 1 ? " page" : " pages") + " made";
            return text + (state.message.empty() ? "" : ": " + state.message);
        }
        default: return "ended";
    }
}

// Why the job will not be sent, or empty while it still may be: CUPS ended it without sending,
// stopped or held it (the filter refused it, the device did not answer and CUPS keeps it for
// later), or the queue it waits in stopped.
std::string Failure(const JobState& state, const std::string& queue, bool* cancel)
{
    *cancel = true;
    switch (state.state) {
        case IPP_JSTATE_STOPPED: return "CUPS stopped it" + Why(state.reasons, state.message);
        case IPP_JSTATE_HELD:
            // A job that is still arriving is held by CUPS until its last document is in.
            if (state.reasons.find("job-incoming") != std::string::npos) return {};
            return "CUPS held it" + Why(state.reasons, state.message);
        case IPP_JSTATE_PENDING:
            if (state.queueState != IPP_PSTATE_STOPPED) return {};
            return "the queue \"" + queue + "\" stopped" + Why(state.queueReasons, state.queueMessage);
        case IPP_JSTATE_CANCELED: *cancel = false; return "it was cancelled" + Why(state.reasons, state.message);
        case IPP_JSTATE_ABORTED: *cancel = false; return "CUPS aborted it" + Why(state.reasons, state.message);
        default: *cancel = false; return {};
    }
}

}  // namespace

bool FaxSendWait(const std::string& queue, int job, std::string* error)
{
    const std::string name = "job " + queue + "-" + std::to_string(job);
    FaxSendHttp http = FaxSendConnect();
    std::string told;
    // Asked often at first, so that a short job ends soon after the device took it, then every
    // two seconds; a server that stops answering is given about half a minute.
    auto pause = std::chrono::milliseconds(200);
    for (int unanswered = 0;;) {
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::milliseconds>(pause * 2, std::chrono::seconds(2));
        JobState state;
        if (!http || !JobAsk(http.get(), queue, job, &state)) {
            if (http && cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
                *error = name + " is gone from the queue without CUPS saying that it was sent";
                return false;
            }
            if (++unanswered == 15) {
                *error = "the CUPS server " + FaxSendServerName() + " no longer answers about " + name + " (" +
                         cupsLastErrorString() + "); the fax may still be sent: lpstat -o " + queue + " shows it";
                return false;
            }
            http = FaxSendConnect();
            continue;
        }
        unanswered = 0;
        if (state.state == IPP_JSTATE_COMPLETED) return true;
        bool cancel = false;
        const std::string failure = Failure(state, queue, &cancel);
        if (!failure.empty()) {
            *error = name + " was not sent: " + failure;
            if (cancel) {
                // Left in the queue it would go out whenever CUPS tried it again, after faxsend had
                // said it was not sent.
                *error += cupsCancelJob2(http.get(), queue.c_str(), job, 0) == IPP_STATUS_OK
                              ? "; the job is cancelled, so that it is not sent later"
                              : "; it could not be cancelled (" + std::string(cupsLastErrorString()) + "): cancel " +
                                    queue + "-" + std::to_string(job) + " takes it out";
            }
            return false;
        }
        if (const std::string progress = Progress(state); progress != told) {
            std::fprintf(stderr, "faxsend: %s: %s\n", name.c_str(), progress.c_str());
            told = progress;
        }
    }
}
