// The CUPS server and the fax queue as faxsend finds them before it sends: a connection, the
// queue's name as the user gives it, and whether the queue can take a fax.
#include <cstring>

#include "tools/cups/faxsend.h"

namespace {

// CUPS's answer about a queue: the attributes faxsend asks for.
struct QueueState {
    bool found = false;
    int type = 0;
    int state = 0;
    bool accepting = true;
    std::string reasons;  // printer-state-reasons, "none" left out, separated by ", "
    std::string message;
};

bool QueueAsk(http_t* http, const std::string& queue, QueueState* state, std::string* error)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const kWanted[] = {"printer-type", "printer-state", "printer-state-reasons",
                                          "printer-state-message", "printer-is-accepting-jobs"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(kWanted)), nullptr,
                  kWanted);
    ipp_t* response = cupsDoRequest(http, request, "/");
    const ipp_status_t status = cupsLastError();
    if (status == IPP_STATUS_ERROR_NOT_FOUND) {
        ippDelete(response);
        return true;
    }
    if (!response || status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        ippDelete(response);
        *error = "cannot ask the CUPS server " + FaxSendServerName() + " about the queue \"" + queue +
                 "\": " + cupsLastErrorString();
        return false;
    }
    state->found = true;
    if (ipp_attribute_t* a = ippFindAttribute(response, "printer-type", IPP_TAG_ENUM))
        state->type = ippGetInteger(a, 0);
    if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM))
        state->state = ippGetInteger(a, 0);
    if (ipp_attribute_t* a = ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
        state->accepting = ippGetBoolean(a, 0) != 0;
    state->reasons = FaxSendKeywords(ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD));
    if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT))
        state->message = ippGetString(a, 0, nullptr) ? ippGetString(a, 0, nullptr) : "";
    ippDelete(response);
    return true;
}

// The server's fax queues (a PPD that says *cupsFax makes one), for a message: "fax, fax2", or
// empty when there is none or the server does not say.
std::string FaxQueues(http_t* http)
{
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const char* const kWanted[] = {"printer-name", "printer-type"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(kWanted)), nullptr,
                  kWanted);
    ipp_t* response = cupsDoRequest(http, request, "/");
    std::string list, name;
    int type = 0;
    // The printers' attributes come in groups, each ended by a separator (an attribute without a
    // name) or the response's end.
    const auto flush = [&] {
        if (!name.empty() && (type & CUPS_PRINTER_FAX)) list += (list.empty() ? "" : ", ") + name;
        name.clear();
        type = 0;
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        const char* attribute = ippGetName(a);
        if (!attribute || ippGetGroupTag(a) != IPP_TAG_PRINTER) {
            flush();
            continue;
        }
        if (std::strcmp(attribute, "printer-name") == 0 && ippGetString(a, 0, nullptr))
            name = ippGetString(a, 0, nullptr);
        if (std::strcmp(attribute, "printer-type") == 0) type = ippGetInteger(a, 0);
    }
    flush();
    ippDelete(response);
    return list;
}

}  // namespace

std::string FaxSendKeywords(ipp_attribute_t* attribute)
{
    std::string text;
    for (int i = 0; attribute && i < ippGetCount(attribute); ++i) {
        const char* word = ippGetString(attribute, i, nullptr);
        if (word && std::strcmp(word, "none") != 0) text += (text.empty() ? "" : ", ") + std::string(word);
    }
    return text;
}

FaxSendHttp FaxSendConnect()
{
    return FaxSendHttp(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr));
}

std::string FaxSendServerName()
{
    const std::string host = cupsServer();
    if (!host.empty() && host[0] == '/') return host;
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(ippPort());
}

std::string FaxSendDefaultQueue()
{
    const char* queue = cupsGetDefault2(CUPS_HTTP_DEFAULT);
    return queue ? queue : "";
}

std::string FaxSendQueueCheck(http_t* http, const std::string& queue)
{
    QueueState state;
    std::string error;
    if (!QueueAsk(http, queue, &state, &error)) return error;
    const std::string server = "the CUPS server " + FaxSendServerName();
    if (!state.found || !(state.type & CUPS_PRINTER_FAX)) {
        const std::string faxQueues = FaxQueues(http);
        return (state.found ? "the queue \"" + queue + "\" of " + server + " is no fax queue"
                            : "there is no queue \"" + queue + "\" on " + server) +
               (faxQueues.empty() ? "; it has no fax queue (tools/cups/install-queue makes one)"
                                  : "; its fax queues: " + faxQueues + " (choose one with -d QUEUE)");
    }
    const std::string why =
        (state.reasons.empty() ? "" : " (" + state.reasons + ")") + (state.message.empty() ? "" : ": " + state.message);
    if (!state.accepting) return "the queue \"" + queue + "\" does not accept jobs" + why + "; cupsaccept lets it";
    // A job queued now would wait, and go out whenever the queue is started again.
    if (state.state == IPP_PSTATE_STOPPED)
        return "the queue \"" + queue + "\" is stopped" + why + "; cupsenable starts it";
    return {};
}
