// Whole programs run for the races, with their peak resident memory read from wait4.
#pragma once

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// Runs a program (looked up on PATH) with its output discarded; false unless it exits with 0.
// *peakKib becomes the larger of itself and the program's peak resident memory in KiB. The forked
// child holds the bench's resident pages until it execs, and the kernel counts them in the
// child's peak: a bench must give back what it built (BenchResidentTrim) before it runs programs
// whose peaks it compares.
// This is the one place that starts a program with fork rather than through the runner of
// tools/common: posix_spawn's child shares the bench's memory until it execs, and the kernel then
// counts the bench's high-water mark, not its resident pages, in the child's peak (measured: a
// process that had 300 MB on its heap and gave it back starts /bin/true with a peak of 300 MB
// through posix_spawn, 3 MB through fork), which no trim lowers.
inline bool RunProcess(const std::vector<std::string>& command, long* peakKib)
{
    std::vector<std::string> copy = command;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return false;
    *peakKib = std::max(*peakKib, usage.ru_maxrss);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Returns the heap's free pages to the system and gives the bench's resident memory in KiB, the
// floor under every peak RunProcess reads from now on; -1 when it cannot be read.
inline long BenchResidentTrim()
{
    malloc_trim(0);
    long pages = 0, resident = -1;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = -1;
        std::fclose(statm);
    }
    return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs a program as RunProcess does, through GNU time (/usr/bin/time), which reports the peak of
// the program alone: the program is forked by that small process, not by the bench, so no floor
// of the bench's own pages lies under it (time's own few pages are all it inherits). Its processor
// time is the launcher's too, so races time with RunProcess and read peaks with this.
inline bool RunProcessOwnPeak(const std::vector<std::string>& command, const std::string& scratch, long* peakKib)
{
    std::vector<std::string> launched = {"/usr/bin/time", "-f", "%M", "-o", scratch};
    launched.insert(launched.end(), command.begin(), command.end());
    long launcherPeak = 0;
    if (!RunProcess(launched, &launcherPeak)) return false;
    long kib = -1;
    if (FILE* report = std::fopen(scratch.c_str(), "r")) {
        if (std::fscanf(report, "%ld", &kib) != 1) kib = -1;
        std::fclose(report);
    }
    std::remove(scratch.c_str());
    if (kib <= 0) return false;
    *peakKib = std::max(*peakKib, kib);
    return true;
}

// Runs `first | second` as a shell would, each looked up on PATH, the first's output into the
// second's input and the second's output discarded; false unless both exit with 0. peaksKib[0]
// and [1] become the larger of themselves and each program's peak resident memory in KiB. With
// a scratch path each runs through GNU time, which reports its peak alone (RunProcessOwnPeak);
// their processor time is then the launchers' too.
inline bool RunPipeline(const std::vector<std::string>& first, const std::vector<std::string>& second, long peaksKib[2],
                        const std::string& scratch = {})
{
    std::vector<std::string> commands[2] = {first, second};
    if (!scratch.empty())
        for (int i = 0; i < 2; ++i)
            commands[i].insert(commands[i].begin(),
                               {"/usr/bin/time", "-f", "%M", "-o", scratch + "." + std::to_string(i)});
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    pid_t pids[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        std::vector<char*> argv;
        for (auto& a : commands[i]) argv.push_back(a.data());
        argv.push_back(nullptr);
        pids[i] = fork();
        if (pids[i] == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(i == 0 ? pipeFds[1] : null, 1);
            if (i == 1) dup2(pipeFds[0], 0);
            dup2(null, 2);
            close(pipeFds[0]);
            close(pipeFds[1]);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        int status = 0;
        rusage usage{};
        if (pids[i] < 0 || wait4(pids[i], &status, 0, &usage) != pids[i]) {
            ok = false;
            continue;
        }
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        long kib = usage.ru_maxrss;
        if (!scratch.empty()) {
            const std::string report = scratch + "." + std::to_string(i);
            kib = -1;
            if (FILE* in = std::fopen(report.c_str(), "r")) {
                if (std::fscanf(in, "%ld", &kib) != 1) kib = -1;
                std::fclose(in);
            }
            std::remove(report.c_str());
            ok = ok && kib > 0;
        }
        peaksKib[i] = std::max(peaksKib[i], kib);
    }
    return ok;
}

// The program's peak resident memory in KiB, or -1 when it could not be run or did not exit with 0.
inline long PeakMemoryKib(const std::vector<std::string>& command)
{
    long kib = 0;
    return RunProcess(command, &kib) ? kib : -1;
}

// The program's own peak resident memory in KiB through GNU time (RunProcessOwnPeak), or -1.
inline long OwnPeakMemoryKib(const std::vector<std::string>& command, const std::string& scratch)
{
    long kib = 0;
    return RunProcessOwnPeak(command, scratch, &kib) ? kib : -1;
}
