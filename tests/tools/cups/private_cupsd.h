// A CUPS daemon of the test's own and the fax device it sends to. The daemon has its own
// configuration, spool, log, cache, state, temporary and server-bin folders in a scratch folder,
// listens on a loopback port only and is stopped at the end; the device is a listener on another
// loopback port that keeps every connection's bytes, as the socket backend delivers a job. Every
// wait is bounded in count and time.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tools/common/child_spawn.h"

// A free loopback port, as the kernel hands one out; 0 when none.
int LoopbackPortFree();

// Runs a program (a path, or a name on PATH) with the environment changes ("NAME=VALUE" sets,
// "NAME" removes), both its outputs in *output in the order written; its exit status, or -1 when it
// did not exit (*output then ends saying what ended it, a time limit of `seconds` among them).
int CommandRun(const std::vector<std::string>& args, std::string* output, const std::vector<std::string>& env = {},
               int seconds = 300);

class FaxDevice {
public:
    FaxDevice();  // listens on 127.0.0.1 at a free port
    ~FaxDevice();
    FaxDevice(const FaxDevice&) = delete;
    FaxDevice& operator=(const FaxDevice&) = delete;

    int port() const { return port_; }
    // The bytes of every connection that has ended, in order.
    std::vector<std::string> Received();
    // The bytes the open connection has delivered so far (empty when none is open).
    size_t OpenBytes();
    // Waits, at most `seconds`, until `count` connections have ended; true when they have.
    bool WaitForJobs(size_t count, int seconds);
    // Waits, at most `seconds`, until an open connection has delivered `bytes`; true when it has.
    bool WaitForOpenBytes(size_t bytes, int seconds);

private:
    void Serve();
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> done_;
    std::string open_;
    std::thread thread_;
};

class PrivateCupsd {
public:
    // Writes the configuration into dir and starts cupsd; ok() tells whether it answers.
    explicit PrivateCupsd(const ScratchDir& dir);
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    bool ok() const { return daemon_.pid > 0 && port_ > 0; }
    // "127.0.0.1:PORT", for CUPS_SERVER and the clients' -h.
    std::string server() const;
    // The folder CUPS runs filters and backends from: the system's filters and the socket backend.
    std::string serverBin() const { return root_ + "/serverbin"; }
    // The error log, for failure messages.
    std::string Log() const;
    // The environment of a client of this daemon: CUPS_SERVER naming it.
    std::vector<std::string> Client() const;
    // Waits, at most `seconds`, until the queue has no job left that is not completed.
    bool WaitIdle(const std::string& queue, int seconds) const;

private:
    void Stop();
    std::string root_;
    int port_ = 0;
    SpawnChild daemon_;
};

// Why the daemon tests cannot run here, or empty when they can: cupsd runs its filters as the
// user lp, which only root can arrange.
std::string PrivateCupsdUnavailable();
