// CUPS raster written with libcupsimage's own writer, for the filter's tests, and the filter run
// as CUPS runs it: argv job-id user title copies options [file], the raster on standard input or
// in the file, the fax job on standard output and CUPS's messages on standard error.
#pragma once

#include <cups/raster.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

struct RasterPage {
    uint32_t width = 1728;
    uint32_t height = 2292;
    uint32_t dpiY = 196;
    cups_cspace_t colourSpace = CUPS_CSPACE_K;
    uint32_t bits = 1;  // a colour
    uint32_t colours = 1;
    // The row's bytes (cupsBytesPerLine of them); white when unset.
    std::function<void(uint32_t y, std::vector<uint8_t>& row)> row;
};

inline cups_page_header2_t RasterHeader(const RasterPage& page)
{
    cups_page_header2_t h;
    std::memset(&h, 0, sizeof h);
    h.HWResolution[0] = 204;
    h.HWResolution[1] = page.dpiY;
    h.PageSize[0] = page.width * 72 / 204;
    h.PageSize[1] = page.dpiY ? page.height * 72 / page.dpiY : 0;
    h.cupsWidth = page.width;
    h.cupsHeight = page.height;
    h.cupsColorSpace = page.colourSpace;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsBitsPerColor = page.bits;
    h.cupsBitsPerPixel = page.bits * page.colours;
    h.cupsNumColors = page.colours;
    h.cupsBytesPerLine = (page.width * h.cupsBitsPerPixel + 7) / 8;
    return h;
}

// The pages as a raster file; false when libcupsimage refuses them.
inline bool RasterWrite(const std::string& path, const std::vector<RasterPage>& pages,
                        cups_mode_t mode = CUPS_RASTER_WRITE_COMPRESSED)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    cups_raster_t* raster = cupsRasterOpen(fd, mode);
    bool ok = raster != nullptr;
    for (const RasterPage& page : pages) {
        if (!ok) break;
        cups_page_header2_t h = RasterHeader(page);
        ok = cupsRasterWriteHeader2(raster, &h) != 0;
        const uint8_t white = page.colourSpace == CUPS_CSPACE_K ? 0x00 : 0xff;
        std::vector<uint8_t> row(h.cupsBytesPerLine);
        for (uint32_t y = 0; ok && y < page.height && h.cupsBytesPerLine > 0; ++y) {
            std::fill(row.begin(), row.end(), white);
            if (page.row) page.row(y, row);
            ok = cupsRasterWritePixels(raster, row.data(), h.cupsBytesPerLine) == h.cupsBytesPerLine;
        }
    }
    if (raster) cupsRasterClose(raster);
    close(fd);
    return ok;
}

inline std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct FilterRun {
    int status = -1;  // the exit status; -1 when it did not exit (a signal ended it)
    std::string out;  // the fax job
    std::string messages;  // standard error
};

// Starts the filter with standard input from `input` (a file name; "" keeps the pipe *feed) and
// standard output and error into files of `dir`. Returns its process id.
inline pid_t FilterStart(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
                         const std::string& input, int* feed = nullptr)
{
    int pipeEnds[2] = {-1, -1};
    if (input.empty() && pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = input.empty() ? pipeEnds[0] : open(input.c_str(), O_RDONLY);
        const int out = open((dir + "/out.fax").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open((dir + "/messages.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        std::vector<std::string> all = {"fax"};
        all.insert(all.end(), args.begin(), args.end());
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (input.empty()) {
        close(pipeEnds[0]);
        *feed = pipeEnds[1];
    }
    return pid;
}

inline FilterRun FilterWait(pid_t pid, const std::string& dir)
{
    FilterRun run;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = FileText(dir + "/out.fax");
    run.messages = FileText(dir + "/messages.txt");
    return run;
}

// The filter on a raster file, given on standard input or as the file argument.
inline FilterRun FilterRunOn(const std::string& program, const std::string& dir, const std::string& raster,
                             const std::string& options, bool asArgument = false)
{
    std::vector<std::string> args = {"42", "user", "title", "1", options};
    if (asArgument) args.push_back(raster);
    return FilterWait(FilterStart(program, dir, args, asArgument ? "/dev/null" : raster), dir);
}
