// CUPS raster written with libcupsimage's own writer, for the filter's tests, and the filter run
// as CUPS runs it: argv job-id user title copies options [file], the raster on standard input or
// in the file, the fax job on standard output and CUPS's messages on standard error.
#pragma once

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tools/common/child_spawn.h"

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
    int status = -1;  // the exit status; -1 when it did not exit (messages then end saying why)
    std::string out;  // the fax job
    std::string messages;  // standard error
};

// Starts the filter as CUPS does, named after its queue, with standard input from `input` (a file
// name; "" makes a pipe whose writing end goes to *feed) and standard output and error into files
// of `dir`. A filter that could not be started has no process id.
inline SpawnChild FilterStart(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
                              const std::string& input, int* feed = nullptr)
{
    SpawnCommand command;
    command.args = {program};
    command.args.insert(command.args.end(), args.begin(), args.end());
    command.argv0 = "fax";
    int ends[2] = {-1, -1};
    if (input.empty() && pipe2(ends, O_CLOEXEC) != 0) return {};
    command.in = input.empty() ? SpawnDescriptor(ends[0]) : SpawnFile(input);
    command.out = SpawnFile(dir + "/out.fax");
    command.err = SpawnFile(dir + "/messages.txt");
    SpawnChild child;
    std::string error;
    if (!SpawnStart(command, &child, &error)) std::ofstream(dir + "/messages.txt") << error << "\n";
    if (input.empty()) {
        close(ends[0]);
        *feed = ends[1];
    }
    return child;
}

inline FilterRun FilterWait(SpawnChild* child, const std::string& dir)
{
    const SpawnResult ended = SpawnWait(child, 600);
    FilterRun run;
    run.status = ended.exited ? ended.code : -1;
    run.out = FileText(dir + "/out.fax");
    run.messages = FileText(dir + "/messages.txt");
    if (!ended.exited) run.messages += "[the filter " + SpawnResultText(ended) + "]\n";
    return run;
}

// Where the filter finds the raster: on standard input, in the file named by its last argument, or
// on standard input named by the argument "-".
enum FilterInput { kFilterStandardInput, kFilterFileArgument, kFilterDashArgument };

// The filter on a raster file.
inline FilterRun FilterRunOn(const std::string& program, const std::string& dir, const std::string& raster,
                             const std::string& options, FilterInput input = kFilterStandardInput)
{
    std::vector<std::string> args = {"42", "user", "title", "1", options};
    if (input == kFilterFileArgument) args.push_back(raster);
    if (input == kFilterDashArgument) args.push_back("-");
    SpawnChild child = FilterStart(program, dir, args, input == kFilterFileArgument ? "/dev/null" : raster);
    return FilterWait(&child, dir);
}
