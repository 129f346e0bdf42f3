// The fax queue's filter against the filter before it in CUPS's chain, each a whole process on the
// same 20-page job: rastertofax turning the job's raster into a fax job, against Ghostscript's
// gstoraster rasterising the job (as pdftopdf handed it on) for the fax queue's PPD, which is what
// cupsfilter and cupsd run before our filter. The job is a PDF of 20 A4 pages: letters, forms and
// photos in turn. Both inputs are made once before the rounds by CUPS's own chain (cupsfilter with
// the queue's PPD), so each side is timed on what it is given in a real job.
//
// Each side is timed by the processor time of its processes (user and system), which a busy
// machine does not inflate. This race is kept as information, not a goal: the serial JBIG coding
// of the screened photos alone keeps our step above a third of the rasteriser's time. Before
// timing, ours must make a whole fax job of 20 pages from the raster.
//
// The second race is the filter's measure, what a user waits for: the chain as CUPS runs it,
// gstoraster writing into a pipe that rastertofax reads, against gstoraster writing into a pipe
// that is only drained, each timed by the clock on two cores (one for each program). A ratio of 1
// means our step adds nothing to the chain's time; the goal is at least 0.85. Both inputs are made
// for the queue as install-queue makes it: fitted into the printable area (print-scaling=fit).
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/race.h"
#include "tools/common/child_spawn.h"
#include "tools/faxview/fax_job_parse.h"

namespace {

constexpr int kPages = 20;

std::string LetterPage(int seed)
{
    std::string ps = "/Helvetica findfont 11 scalefont setfont\n";
    const char* words[] = {"fax",  "letter", "the",  "of",       "meeting", "Tuesday", "invoice",
                           "paid", "and",    "page", "delivery", "we",      "your",    "order"};
    for (int line = 0; line < 46; ++line) {
        std::string text;
        for (int w = 0; w < 11; ++w) text += std::string(words[(line * 7 + w * 3 + seed) % 14]) + " ";
        ps += "72 " + std::to_string(770 - line * 15) + " moveto (" + text + ") show\n";
    }
    return ps + "/Helvetica-Bold findfont 22 scalefont setfont 72 790 moveto (Letter " + std::to_string(seed) +
           ") show\nshowpage\n";
}

std::string FormPage(int seed)
{
    std::string ps = "0 setgray 2 setlinewidth 50 50 495 742 rectstroke\n0.5 setlinewidth\n";
    for (int row = 0; row < 30; ++row) ps += "50 " + std::to_string(100 + row * 20) + " moveto 545 0 rlineto stroke\n";
    for (int col = 0; col < 6; ++col)
        ps += std::to_string(130 + col * 80 + seed % 5) + " 100 moveto 0 580 rlineto stroke\n";
    ps += "0.8 setgray 60 720 475 50 rectfill 0 setgray\n/Helvetica findfont 9 scalefont setfont\n";
    for (int row = 0; row < 29; ++row)
        for (int col = 0; col < 6; ++col)
            ps += std::to_string(56 + col * 80) + " " + std::to_string(106 + row * 20) + " moveto (" +
                  std::to_string(row * 31 + col * 7 + seed) + ".00) show\n";
    return ps + "showpage\n";
}

std::string PhotoPage(int seed)
{
    std::string hex;
    char two[3];
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 400; ++x) {
            const double d = std::hypot(x - 160.0 - seed, y - 180.0) / 320.0;
            const double v = std::clamp(0.95 - 0.8 * d + 0.1 * std::sin(x / 9.0) * std::cos(y / 13.0), 0.0, 1.0);
            std::snprintf(two, sizeof two, "%02x", static_cast<int>(v * 255));
            hex += two;
            if (x % 40 == 39) hex += "\n";
        }
    return "gsave 47 121 translate 500 625 scale 400 500 8 [400 0 0 -500 0 500] {currentfile 800 string "
           "readhexstring pop} image\n" +
           hex + "\ngrestore\nshowpage\n";
}

// What gstoraster finds in its environment under cupsd: the queue's PPD and the types it converts.
const std::vector<std::string> kGstorasterEnv = {"PPD=" FAX_PPD, "CONTENT_TYPE=application/vnd.cups-pdf",
                                                 "FINAL_CONTENT_TYPE=application/vnd.cups-raster"};

// A program with its standard output to `out`, its error discarded and the environment changes
// `env` made; true when it exits with 0.
bool RunToFile(const std::vector<std::string>& args, const std::string& out, const std::vector<std::string>& env)
{
    SpawnCommand command;
    command.args = args;
    command.environment = env;
    command.in.kind = kSpawnNull;
    command.out = SpawnFile(out);
    command.err.kind = kSpawnNull;
    return SpawnSucceeded(SpawnRun(command));
}

// The chain as CUPS runs it: gstoraster on the PDF for the queue writing into a pipe that `reader`
// reads, the reader's output to `out`, both on two cores, the bench's own and the one before it
// (or the bench's alone on a machine of one core); true when both exit with 0.
bool ChainOnTwoCores(const std::string& pdf, const std::vector<std::string>& reader, const std::string& out)
{
    cpu_set_t own;
    CPU_ZERO(&own);
    if (sched_getaffinity(0, sizeof own, &own) != 0) return false;
    int core = 0;
    while (core < CPU_SETSIZE && !CPU_ISSET(core, &own)) ++core;
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    cpu_set_t two;
    CPU_ZERO(&two);
    CPU_SET(core, &two);
    if (cores > 1) CPU_SET(static_cast<int>((core + cores - 1) % cores), &two);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    SpawnCommand writer;
    writer.args = {"/usr/lib/cups/filter/gstoraster", "1", "user", "title", "1", "", pdf};
    writer.environment = kGstorasterEnv;
    writer.in.kind = kSpawnNull;
    writer.out = SpawnDescriptor(ends[1]);
    writer.err.kind = kSpawnNull;
    SpawnCommand drain;
    drain.args = reader;
    drain.in = SpawnDescriptor(ends[0]);
    drain.out = SpawnFile(out);
    drain.err.kind = kSpawnNull;
    // A child starts on the cores of the thread that starts it.
    sched_setaffinity(0, sizeof two, &two);
    SpawnChild first, second;
    std::string error;
    const bool started = SpawnStart(writer, &first, &error) && SpawnStart(drain, &second, &error);
    sched_setaffinity(0, sizeof own, &own);
    close(ends[0]);
    close(ends[1]);
    const bool written = first.pid > 0 && SpawnSucceeded(SpawnWait(&first));
    const bool read = second.pid > 0 && SpawnSucceeded(SpawnWait(&second));
    return started && written && read;
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Job {
    std::string dir, ps, pdf, cupsPdf, raster, fax;
    ~Job()
    {
        for (const std::string& f : {ps, pdf, cupsPdf, raster, fax}) std::remove(f.c_str());
        rmdir(dir.c_str());
    }
};

// The 20-page job through CUPS's chain up to each side's input: pdftopdf's PDF for the rasteriser,
// its raster for ours. Null with *error when a step fails.
std::shared_ptr<Job> JobMake(std::string* error)
{
    auto job = std::make_shared<Job>();
    char pattern[] = "/tmp/bench_rastertofax_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        *error = "no scratch folder";
        return nullptr;
    }
    job->dir = pattern;
    job->ps = job->dir + "/job.ps";
    job->pdf = job->dir + "/job.pdf";
    job->cupsPdf = job->dir + "/job.cups.pdf";
    job->raster = job->dir + "/job.ras";
    job->fax = job->dir + "/job.fax";
    {
        std::ofstream ps(job->ps);
        ps << "%!PS-Adobe-3.0\n<< /PageSize [595 842] >> setpagedevice\n";
        for (int p = 0; p < kPages; ++p) ps << (p % 3 == 0 ? LetterPage(p) : p % 3 == 1 ? FormPage(p) : PhotoPage(p));
    }
    const std::string ppd = FAX_PPD;
    if (!RunToFile({"ps2pdf", "-dAutoRotatePages=/None", job->ps, job->pdf}, "/dev/null", {}) ||
        !RunToFile({"cupsfilter", "-p", ppd, "-o", "print-scaling=fit", "-m", "application/vnd.cups-pdf", job->pdf},
                   job->cupsPdf, {}) ||
        !RunToFile({"cupsfilter", "-p", ppd, "-o", "print-scaling=fit", "-m", "application/vnd.cups-raster", job->pdf},
                   job->raster, {})) {
        *error = "ps2pdf or cupsfilter failed";
        return nullptr;
    }
    return job;
}

void AddFilterRace()
{
    AddRace("twenty_page_pdf", "gstoraster", [] {
        std::string error;
        const std::shared_ptr<Job> job = JobMake(&error);
        if (!job) return RaceSides{[] {}, [] {}, [error] { return error; }};
        const std::vector<std::string>& env = kGstorasterEnv;
        const std::string gstoraster = "/usr/lib/cups/filter/gstoraster";
        RaceSides race{
            [job] {
                RunToFile({RASTERTOFAX_PATH, "1", "user", "title", "1", "phone=5550100", job->raster}, job->fax, {});
            },
            [job, env, gstoraster] {
                RunToFile({gstoraster, "1", "user", "title", "1", "", job->cupsPdf}, "/dev/null", env);
            },
            [job, env, gstoraster] {
                if (!RunToFile({gstoraster, "1", "user", "title", "1", "", job->cupsPdf}, "/dev/null", env))
                    return std::string("gstoraster failed");
                if (!RunToFile({RASTERTOFAX_PATH, "1", "user", "title", "1", "phone=5550100", job->raster}, job->fax,
                               {}))
                    return std::string("rastertofax failed");
                std::ifstream in(job->fax, std::ios::binary);
                const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
                FaxJob fax;
                std::string error;
                if (!FaxJobParse(bytes, &fax, &error)) return "the fax job does not parse: " + error;
                if (!fax.ended || fax.pages.size() != kPages)
                    return "the fax job has " + std::to_string(fax.pages.size()) + " pages";
                return std::string();
            }};
        race.childProcessorTime = true;
        return race;
    });
}

void AddChainRace()
{
    AddRace("twenty_page_chain", "gstoraster_drained", [] {
        std::string error;
        const std::shared_ptr<Job> job = JobMake(&error);
        if (!job) return RaceSides{[] {}, [] {}, [error] { return error; }};
        const std::vector<std::string> ours = {RASTERTOFAX_PATH, "1", "user", "title", "1", "phone=5550100"};
        return RaceSides{[job, ours] { ChainOnTwoCores(job->cupsPdf, ours, job->fax); },
                         [job] { ChainOnTwoCores(job->cupsPdf, {"cat"}, "/dev/null"); },
                         [job, ours] {
                             // The chain's fax job must be the one made from the raster file.
                             const std::string fromFile = job->fax + ".file";
                             if (!ChainOnTwoCores(job->cupsPdf, ours, job->fax)) return std::string("the chain failed");
                             if (!RunToFile({RASTERTOFAX_PATH, "1", "user", "title", "1", "phone=5550100", job->raster},
                                            fromFile, {}))
                                 return std::string("rastertofax failed");
                             const bool same = FileBytes(job->fax) == FileBytes(fromFile);
                             std::remove(fromFile.c_str());
                             return same ? std::string() : std::string("the chain's fax job differs from the file's");
                         }};
    });
}

}  // namespace

int main(int argc, char** argv)
{
    AddFilterRace();
    AddChainRace();
    return RaceMain(argc, argv);
}
