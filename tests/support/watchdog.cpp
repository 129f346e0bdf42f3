#include "tests/support/watchdog.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct OpenWait {
    std::string who;
    std::string what;
    Clock::time_point since;
};

// One watchdog at a time per process: the waits of every thread are in one table.
struct Watch {
    std::mutex lock;
    std::condition_variable stopped;
    std::map<unsigned long, OpenWait> open;  // in the order the waits began
    unsigned long nextId = 0;
    bool armed = false;
    std::thread watcher;
};

Watch& TheWatch()
{
    static Watch* watch = new Watch;  // never destroyed: a thread may still end a wait at exit
    return *watch;
}

long SecondsSince(Clock::time_point since, Clock::time_point now)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(now - since).count());
}

[[noreturn]] void Bark(Watch& w, Clock::time_point now, int limit)
{
    std::fprintf(stderr, "watchdog: a wait outlasted %d s; the test is ended as hung. Waiting were:\n", limit);
    for (const auto& [id, wait] : w.open)
        std::fprintf(stderr, "watchdog:   %s waited %ld s for %s\n", wait.who.c_str(), SecondsSince(wait.since, now),
                     wait.what.c_str());
    std::fflush(stderr);
    std::fflush(stdout);
    std::_Exit(3);
}

}  // namespace

Watchdog::Watchdog(int seconds)
{
    Watch& w = TheWatch();
    std::lock_guard<std::mutex> held(w.lock);
    if (w.armed) return;
    w.armed = watching_ = true;
    w.watcher = std::thread([&w, seconds] {
        std::unique_lock<std::mutex> held(w.lock);
        while (w.armed) {
            w.stopped.wait_for(held, std::chrono::milliseconds(250));
            const Clock::time_point now = Clock::now();
            for (const auto& [id, wait] : w.open)
                if (w.armed && now - wait.since > std::chrono::seconds(seconds)) Bark(w, now, seconds);
        }
    });
}

Watchdog::~Watchdog()
{
    if (!watching_) return;
    Watch& w = TheWatch();
    std::thread watcher;
    {
        std::lock_guard<std::mutex> held(w.lock);
        w.armed = false;
        watcher = std::move(w.watcher);
        w.stopped.notify_all();
    }
    watcher.join();
}

WatchdogWait::WatchdogWait(std::string who, std::string what)
{
    Watch& w = TheWatch();
    std::lock_guard<std::mutex> held(w.lock);
    id_ = w.nextId++;
    w.open.emplace(id_, OpenWait{std::move(who), std::move(what), Clock::now()});
}

WatchdogWait::~WatchdogWait()
{
    Watch& w = TheWatch();
    std::lock_guard<std::mutex> held(w.lock);
    w.open.erase(id_);
}
