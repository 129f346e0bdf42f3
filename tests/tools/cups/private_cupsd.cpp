#include "tests/tools/cups/private_cupsd.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTickMs = 50;

int LoopbackListen(int* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

bool LoopbackAnswers(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    const bool answered = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return answered;
}

void FileWrite(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Waits, bounded, for a condition checked every tick.
template <class Condition>
bool WaitUntil(int seconds, Condition condition)
{
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    for (int tick = 0; tick < seconds * (1000 / kTickMs) + 1; ++tick) {
        if (condition()) return true;
        if (Clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
    }
    return condition();
}

}  // namespace

int LoopbackPortFree()
{
    int port = 0;
    const int fd = LoopbackListen(&port);
    if (fd < 0) return 0;
    ::close(fd);
    return port;
}

int CommandRun(const std::vector<std::string>& args, std::string* output, const std::vector<std::string>& env,
               int seconds)
{
    SpawnCommand command;
    command.args = args;
    command.environment = env;
    command.in.kind = kSpawnNull;
    command.out.kind = kSpawnCapture;
    command.err.kind = kSpawnToOutput;
    const SpawnResult run = SpawnRun(command, seconds);
    *output = run.out;
    if (!run.exited) *output += "\n[" + args[0] + " " + SpawnResultText(run) + "]";
    return run.exited ? run.code : -1;
}

FaxDevice::FaxDevice()
{
    listener_ = LoopbackListen(&port_);
    if (listener_ >= 0) thread_ = std::thread([this] { Serve(); });
}

FaxDevice::~FaxDevice()
{
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
}

// One connection at a time, as the socket backend makes one per job; at most 64 connections and
// ten minutes, whatever the test does.
void FaxDevice::Serve()
{
    const auto deadline = Clock::now() + std::chrono::minutes(10);
    for (int connections = 0; connections < 64 && !stop_ && Clock::now() < deadline;) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, kTickMs) <= 0) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++connections;
        std::array<char, 65536> chunk;
        while (!stop_ && Clock::now() < deadline) {
            pollfd reading{fd, POLLIN, 0};
            if (::poll(&reading, 1, kTickMs) <= 0) continue;
            const ssize_t n = ::read(fd, chunk.data(), chunk.size());
            if (n <= 0) break;
            std::lock_guard<std::mutex> lock(mutex_);
            open_.append(chunk.data(), size_t(n));
        }
        ::close(fd);
        std::lock_guard<std::mutex> lock(mutex_);
        done_.push_back(std::move(open_));
        open_.clear();
    }
}

std::vector<std::string> FaxDevice::Received()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
}

size_t FaxDevice::OpenBytes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return open_.size();
}

bool FaxDevice::WaitForJobs(size_t count, int seconds)
{
    return WaitUntil(seconds, [&] {
        std::lock_guard<std::mutex> lock(mutex_);
        return done_.size() >= count;
    });
}

bool FaxDevice::WaitForOpenBytes(size_t bytes, int seconds)
{
    return WaitUntil(seconds, [&] { return OpenBytes() >= bytes; });
}

PrivateCupsd::PrivateCupsd(const ScratchDir& dir) : root_(dir.path().string())
{
    namespace fs = std::filesystem;
    // cupsd runs filters as lp, which must reach the folders and files in here.
    ::chmod(root_.c_str(), 0755);
    for (const char* folder :
         {"etc", "spool", "cache", "state", "log", "serverbin", "serverbin/filter", "serverbin/backend", "tmp"})
        fs::create_directories(root_ + "/" + folder);
    // The filters' temporary folder: lp's group writes there, as in CUPS's own spool.
    const group* lp = ::getgrnam("lp");
    if (lp) ::chown((root_ + "/tmp").c_str(), 0, lp->gr_gid);
    ::chmod((root_ + "/tmp").c_str(), 01770);
    // The system's filters and helpers, and the socket backend alone among the backends: nothing
    // the test does can reach another device.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/usr/lib/cups/filter", ignored))
        fs::create_symlink(entry.path(), root_ + "/serverbin/filter/" + entry.path().filename().string(), ignored);
    for (const char* folder : {"daemon", "cgi-bin", "notifier", "monitor"})
        fs::create_directory_symlink(std::string("/usr/lib/cups/") + folder, root_ + "/serverbin/" + folder, ignored);
    fs::create_symlink("/usr/lib/cups/backend/socket", root_ + "/serverbin/backend/socket", ignored);

    port_ = LoopbackPortFree();
    std::ostringstream conf;
    conf << "Listen 127.0.0.1:" << port_ << "\n"
         << "LogLevel debug\nMaxLogSize 0\nWebInterface No\nBrowsing No\nDefaultShared No\n"
         << "DefaultAuthType None\nPrintcap " << root_
         << "/state/printcap\n"
         // The sanitizer build's filter reports leaks in the test's own output, not through a
         // failed job.
         << "SetEnv ASAN_OPTIONS detect_leaks=0\n"
         << "<Location />\n  Order allow,deny\n  Allow from 127.0.0.1\n</Location>\n"
         << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    FileWrite(root_ + "/etc/cupsd.conf", conf.str());
    std::ostringstream files;
    files << "ServerRoot " << root_ << "/etc\nServerBin " << root_ << "/serverbin\nDataDir /usr/share/cups\n"
          << "RequestRoot " << root_ << "/spool\nCacheDir " << root_ << "/cache\nStateDir " << root_ << "/state\n"
          << "TempDir " << root_ << "/tmp\nErrorLog " << root_ << "/log/error_log\nAccessLog " << root_
          << "/log/access_log\nPageLog " << root_ << "/log/page_log\nUser lp\nGroup lp\nSystemGroup root\n";
    FileWrite(root_ + "/etc/cups-files.conf", files.str());
    if (port_ == 0) return;

    SpawnCommand daemon;
    daemon.args = {"/usr/sbin/cupsd", "-f", "-c", root_ + "/etc/cupsd.conf", "-s", root_ + "/etc/cups-files.conf"};
    daemon.in.kind = kSpawnNull;
    daemon.out = SpawnFile(root_ + "/log/cupsd.out");
    daemon.err.kind = kSpawnToOutput;
    std::string error;
    if (!SpawnStart(daemon, &daemon_, &error)) {
        FileWrite(root_ + "/log/error_log", "E " + error + "\n");
        return;
    }
    if (!WaitUntil(10, [&] { return LoopbackAnswers(port_); })) Stop();
}

PrivateCupsd::~PrivateCupsd() { Stop(); }

void PrivateCupsd::Stop()
{
    if (daemon_.pid <= 0) return;
    ::kill(daemon_.pid, SIGTERM);
    SpawnWait(&daemon_, 10);  // killed when it takes longer
}

std::string PrivateCupsd::server() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> PrivateCupsd::Client() const { return {"CUPS_SERVER=" + server()}; }

std::string PrivateCupsd::Log() const
{
    std::ifstream in(root_ + "/log/error_log");
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    // The lines that say what went wrong, not the debugging ones.
    std::string kept;
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != 'D') kept += line + "\n";
    return kept;
}

bool PrivateCupsd::WaitIdle(const std::string& queue, int seconds) const
{
    std::string output;
    return WaitUntil(seconds, [&] {
        return CommandRun({"lpstat", "-o", queue}, &output, Client()) == 0 && output.empty();
    });
}

std::string PrivateCupsdUnavailable()
{
    if (::geteuid() != 0) return "a private cupsd runs its filters as lp, which needs root";
    if (::access("/usr/sbin/cupsd", X_OK) != 0) return "cupsd is not installed (cups-daemon)";
    if (!::getgrnam("lp")) return "there is no group lp for cupsd's filters";
    if (::access("/usr/lib/cups/backend/socket", X_OK) != 0) return "CUPS's socket backend is not installed";
    return {};
}
