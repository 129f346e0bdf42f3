// A threaded test's guard against a hang. While a Watchdog lives, the test's threads mark each
// call that may block with a WatchdogWait saying who waits and for what. When a wait outlasts the
// watchdog's limit, it prints every wait still open with how long it has lasted ("the writer
// waited 60 s for the channel to drain") and ends the process: the one test fails and says what
// hung, well before ctest's timeout would kill it without a word.
#pragma once

#include <string>

class Watchdog {
public:
    explicit Watchdog(int seconds);  // a wait longer than this is a hang
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    bool watching_ = false;  // false when an outer watchdog already watches
};

class WatchdogWait {
public:
    // `who` waits for `what` until this ends; both are printed as given, in a sentence.
    WatchdogWait(std::string who, std::string what);
    ~WatchdogWait();
    WatchdogWait(const WatchdogWait&) = delete;
    WatchdogWait& operator=(const WatchdogWait&) = delete;

private:
    unsigned long id_;
};

// The body under a watchdog, on the calling thread; the whole body counts as one wait for `what`.
template <class Body>
void RunWithWatchdog(const char* what, int seconds, Body body)
{
    Watchdog dog(seconds);
    WatchdogWait whole("the test", "\"" + std::string(what) + "\" to finish");
    body();
}
