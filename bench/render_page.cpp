// Whole pages as a user runs them, each side a new process from its start to coded bytes: faxrender
// renders a spool job through Rastrel and Pelvane to a fax job file, against Ghostscript rendering
// the same drawing from PostScript to 1-bit pages at 204 x 196 dpi, whose pages jbigkit codes with
// the options Pelvane gives its encoder (one stripe a page, typical prediction, two-line template,
// no adaptive pixel moves). Each job races two such anchors:
// - the lean alternative, the strongest: Ghostscript's pages in one stream, coded by jbigkit in one
//   process (pbmpagestojbg, the bench's own), through a pipe or through a file, whichever costs it
//   less; its bytes are pbmtojbg's, page for page, which the race checks before it times;
// - Ghostscript writing a file a page and jbigkit's pbmtojbg coding each in a process of its own
//   (`..._pbmtojbg_a_page`), as a user with the command-line tools would.
// Both jobs come from one description (page_jobs.h), with the same Liberation Sans on both sides.
// The jobs: a business letter of about 2,900 characters a page whose text commands have the page
// as their bounds, the same letter with each line's bounds its own, a form of rectangles, lines,
// polygons and a pie chart, a scanned photo stretched over the page (each page another crop of the
// scene), and a mixed page (the letter's text, a 400 x 300 crop of the scan shown twice its size,
// a pie chart and a table); each at 1 and at 20 pages. Start-up is part of every time, so the
// one-page races say what a one-page fax costs and the twenty-page ones how fast pages go.
//
// Each side is timed by the processor time of its processes (user and system), which a busy
// machine does not inflate; one core is the fair measure as both sides use one.
//
// Before timing, the first page of each side is decoded and the two are compared cell by cell
// (32 x 32 pixels): the ink must lie in the same places, within what hinting, the pixel rules
// and halftoning leave to each side. Each `_peak_memory` line is the peak resident memory of the
// lean alternative's processes (Ghostscript's and pbmpagestojbg's added up where a pipe runs them
// at once, the larger of the two where a file lies between them) over faxrender's.
//
// Then long letters against short ones, each page's five fonts taking turns down the page: one
// 476-page letter and 24 one-page letters against 25 20-page letters, so that both sides start 25
// processes and render 500 pages, at the default band budget and at 262,144 bytes; a ratio near 1
// is the same cost a page.
//
// Last, measures that are not races, each run only when selected: the peak memory of faxrender on
// a 20-page job (the sample's pages in turn) beside the peak of the same tool on a job without
// pages, the fixed overhead of libraries and start-up (the engine's configured budgets are printed
// with both; the 20-page job must stay within overhead + budgets, and the ratio is
// (overhead + budgets) / peak); and jobs of one costly path (a dashed stroke of curves a billion
// pixels off, a random polygon of 320,000 points filled), timed and measured three times each
// against a second and 64 MB.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/page_jobs.h"
#include "bench/peak_memory.h"
#include "bench/race.h"
#include "rastrel/ime.h"
#include "tests/support/costly_paths.h"
#include "tools/faxview/fax_job_parse.h"
#include "tools/faxview/fax_page_image.h"
#include "tools/spoolc/spool_text.h"

namespace {

using page_jobs::kHeight;
using page_jobs::kWidth;

std::vector<uint8_t> Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const void* bytes, size_t size)
{
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(bytes), std::streamsize(size));
}

// A raw PBM as Ghostscript writes it (a comment naming itself after the magic number).
bool ReadPbm(const std::string& path, FaxBitmap* page)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic >> std::ws;
    while (in.peek() == '#') in.ignore(1 << 16, '\n');
    in >> page->width >> page->height;
    in.get();
    page->rows.resize(size_t(page->height) * ((page->width + 7) / 8));
    in.read(reinterpret_cast<char*>(page->rows.data()), std::streamsize(page->rows.size()));
    return bool(in) && magic == "P4";
}

// Where the two pages' ink differs, cell by cell: the sum over 32 x 32 cells of the difference of
// their black pixel counts over the sum of the larger count; 0 is the same ink in every cell.
double CellDifference(const FaxBitmap& a, const FaxBitmap& b, long* inkA, long* inkB)
{
    constexpr uint32_t kCell = 32;
    const uint32_t columns = (kWidth + kCell - 1) / kCell, rows = (kHeight + kCell - 1) / kCell;
    std::vector<long> ca(size_t(columns) * rows), cb(ca.size());
    const auto count = [&](const FaxBitmap& page, std::vector<long>& cells, long* ink) {
        const size_t stride = (page.width + 7) / 8;
        for (uint32_t y = 0; y < std::min<uint32_t>(page.height, kHeight); ++y)
            for (uint32_t x = 0; x < std::min<uint32_t>(page.width, kWidth); ++x)
                if (page.rows[y * stride + x / 8] & (0x80 >> (x % 8))) {
                    ++cells[(y / kCell) * columns + x / kCell];
                    ++*ink;
                }
    };
    count(a, ca, inkA);
    count(b, cb, inkB);
    long differ = 0, larger = 0;
    for (size_t i = 0; i < ca.size(); ++i) {
        differ += std::labs(ca[i] - cb[i]);
        larger += std::max(ca[i], cb[i]);
    }
    return larger == 0 ? 0 : double(differ) / double(larger);
}

// jbigkit's options for a page as Pelvane codes it: one stripe a page, typical prediction,
// two-line template, no adaptive pixel moves (pbmtojbg's -q -s 2292 -m 0 -p 72).
std::vector<std::string> JbigOptions() { return {"-q", "-s", std::to_string(kHeight), "-m", "0", "-p", "72"}; }

struct Sides {
    std::string dir, spool, fax, ps;
    int pages = 0;
    double tolerance = 0.25;  // of CellDifference
    long oursPeak = 0, theirsPeak = 0;
    // Peaks are read in rounds of their own after the timed ones, each program started by GNU
    // time: a program the bench forks itself counts the bench's resident pages in its peak.
    bool ownPeaks = false;
    // The lean alternative reads Ghostscript's pages from a pipe, or from the file Ghostscript
    // wrote: whichever costs it less (LeanChoose).
    bool leanPipe = true;
    bool leanChosen = false;
    std::string checked;  // empty once Compare found both sides alike, else what differed

    ~Sides()
    {
        for (const std::string& f : {spool, fax, ps, AllPages()}) std::remove(f.c_str());
        for (int i = 1; i <= pages; ++i) {
            std::remove(Pbm(i).c_str());
            std::remove((Pbm(i) + ".jbg").c_str());
            std::remove(LeanBie(i).c_str());
        }
        rmdir(dir.c_str());
    }
    std::string Pbm(int page) const
    {
        char name[32];
        std::snprintf(name, sizeof name, "/page%03d.pbm", page);
        return dir + name;
    }
    std::string AllPages() const { return dir + "/pages.pbm"; }
    std::string LeanPattern() const { return dir + "/lean%03d.jbg"; }
    std::string LeanBie(int page) const
    {
        char name[32];
        std::snprintf(name, sizeof name, "/lean%03d.jbg", page);
        return dir + name;
    }
    std::vector<std::string> Ghostscript(const std::string& output) const
    {
        return {"gs",
                "-q",
                "-dSAFER",
                "-dBATCH",
                "-dNOPAUSE",
                "-sDEVICE=pbmraw",
                "-r204x196",
                "-g" + std::to_string(kWidth) + "x" + std::to_string(kHeight),
                "-sOutputFile=" + output,
                ps};
    }
    bool Run(const std::vector<std::string>& command, long* peak)
    {
        return ownPeaks ? RunProcessOwnPeak(command, dir + "/peak.txt", peak) : RunProcess(command, peak);
    }
    bool Ours()
    {
        oursPeak = 0;
        return Run({FAXRENDER_PATH, "-q", "-n", "5550100", "-o", fax, spool}, &oursPeak);
    }
    // Ghostscript writes a PBM file a page, and pbmtojbg codes each in a process of its own.
    bool TheirsPerPage()
    {
        theirsPeak = 0;
        if (!Run(Ghostscript(dir + "/page%03d.pbm"), &theirsPeak)) return false;
        for (int i = 1; i <= pages; ++i) {
            std::vector<std::string> command = {"pbmtojbg"};
            for (const std::string& o : JbigOptions()) command.push_back(o);
            command.insert(command.end(), {Pbm(i), Pbm(i) + ".jbg"});
            if (!Run(command, &theirsPeak)) return false;
        }
        return true;
    }
    // The lean alternative: Ghostscript's pages, all in one stream, coded by jbigkit in one
    // process (pbmpagestojbg). Through a pipe both run at once, so the peak is the sum of theirs;
    // through a file one after the other, so the larger.
    bool TheirsLean()
    {
        theirsPeak = 0;
        std::vector<std::string> code = {PBMPAGESTOJBG_PATH};
        for (const std::string& o : JbigOptions()) code.push_back(o);
        code.insert(code.end(), {leanPipe ? "-" : AllPages(), LeanPattern()});
        if (!leanPipe) return Run(Ghostscript(AllPages()), &theirsPeak) && Run(code, &theirsPeak);
        long peaks[2] = {0, 0};
        const bool ok = RunPipeline(Ghostscript("-"), code, peaks, ownPeaks ? dir + "/peak.txt" : std::string());
        theirsPeak = peaks[0] + peaks[1];
        return ok;
    }
    // Whether the lean alternative takes less processor time reading a pipe or a file: the
    // median of five runs each, taking turns.
    void LeanChoose()
    {
        if (leanChosen) return;
        leanChosen = true;
        std::vector<double> times[2];
        for (int round = 0; round < 5; ++round)
            for (const bool pipe : {true, false}) {
                leanPipe = pipe;
                const double before = race_detail::ChildrenSeconds();
                TheirsLean();
                times[pipe ? 0 : 1].push_back(race_detail::ChildrenSeconds() - before);
            }
        const double piped = RaceQuantile(times[0], 0.5), filed = RaceQuantile(times[1], 0.5);
        leanPipe = piped <= filed;
        std::printf("%s: the lean alternative takes %.1f ms through a pipe, %.1f ms through a file: %s\n", dir.c_str(),
                    piped * 1e3, filed * 1e3, leanPipe ? "the pipe" : "the file");
    }
    // All three once: the lean alternative's pages must be pbmtojbg's byte for byte, and our first
    // page must put its ink where Ghostscript's does.
    std::string Compare()
    {
        if (leanChosen) return checked;  // the other race of this job compared them already
        if (!Ours()) return "faxrender failed";
        if (!TheirsPerPage()) return "Ghostscript (gs) or pbmtojbg failed";
        for (const bool pipe : {true, false}) {
            leanPipe = pipe;
            if (!TheirsLean())
                return std::string("Ghostscript or pbmpagestojbg failed through a ") + (pipe ? "pipe" : "file");
            for (int i = 1; i <= pages; ++i) {
                const std::vector<uint8_t> one = Slurp(Pbm(i) + ".jbg");
                if (one.empty()) return "Ghostscript made fewer pages";
                if (Slurp(LeanBie(i)) != one)
                    return "pbmpagestojbg's page " + std::to_string(i) + " differs from pbmtojbg's";
                std::remove(LeanBie(i).c_str());
            }
        }
        FaxJob job;
        std::string error;
        const std::vector<uint8_t> bytes = Slurp(fax);
        if (!FaxJobParse(bytes, &job, &error)) return "the fax job does not parse: " + error;
        if (int(job.pages.size()) != pages) return "the fax job has " + std::to_string(job.pages.size()) + " pages";
        std::vector<FaxBitmap> ours;
        if (job.pages[0].images.empty() || !FaxBieDecode(job.pages[0].images[0].bie, &ours, &error) || ours.empty())
            return "our first page does not decode: " + error;
        FaxBitmap theirs;
        if (!ReadPbm(Pbm(1), &theirs)) return "Ghostscript's first page does not read";
        long inkOurs = 0, inkTheirs = 0;
        const double differ = CellDifference(ours[0], theirs, &inkOurs, &inkTheirs);
        std::printf(
            "%s: first page ink %ld pixels ours, %ld Ghostscript's; cells differ by %.3f of their ink; "
            "pbmpagestojbg's %d pages are pbmtojbg's\n",
            dir.c_str(), inkOurs, inkTheirs, differ, pages);
        if (differ > tolerance) return "the first pages differ by " + std::to_string(differ) + " of their ink";
        LeanChoose();
        checked.clear();
        return {};
    }
};

// The job of one kind and length, made once for the races that share it (the lean race and the
// page-by-page race run one after the other): its files go when the next job replaces it.
std::shared_ptr<Sides> JobSides(page_jobs::Kind kind, int pages, std::string* error)
{
    static std::shared_ptr<Sides> last;
    static std::pair<page_jobs::Kind, int> lastJob;
    if (last && lastJob == std::make_pair(kind, pages)) return last;
    last.reset();
    if (page_jobs::SansAdvances().empty()) {
        *error = "Liberation Sans is not installed";
        return nullptr;
    }
    auto sides = std::make_shared<Sides>();
    char pattern[] = "/tmp/bench_render_page_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        *error = "no scratch folder";
        return nullptr;
    }
    sides->dir = pattern;
    sides->spool = sides->dir + "/job.spl";
    sides->fax = sides->dir + "/job.fax";
    sides->ps = sides->dir + "/job.ps";
    sides->pages = pages;
    sides->checked = "not compared";
    // Each side makes its own black and white of the photo's greys, and ours is the darker.
    sides->tolerance = kind == page_jobs::Kind::photo || kind == page_jobs::Kind::mixed ? 0.4 : 0.25;
    {
        const page_jobs::Job job = page_jobs::MakeJob(kind, pages);
        const std::vector<uint8_t> spool = SpoolTextCompile(job.spoolText);
        WriteFile(sides->spool, spool.data(), spool.size());
        WriteFile(sides->ps, job.postScript.data(), job.postScript.size());
    }
    // The twenty-page photo job alone is about 200 MB of text while it is built.
    BenchResidentTrim();
    last = sides;
    lastJob = {kind, pages};
    return sides;
}

// Races faxrender on a job against the lean alternative (lean) or against Ghostscript and a
// pbmtojbg process a page; the lean race also reads both sides' peaks.
void AddPageRace(const std::string& name, page_jobs::Kind kind, int pages, bool lean)
{
    const std::string anchor = lean ? "ghostscript+jbigkit_one_process" : "ghostscript+pbmtojbg_a_page";
    AddRace(
        name, anchor,
        [name, anchor, kind, pages, lean] {
            std::string error;
            const std::shared_ptr<Sides> sides = JobSides(kind, pages, &error);
            if (!sides) return RaceSides{[] {}, [] {}, [error] { return error; }};
            const auto theirs = [sides, lean] { lean ? sides->TheirsLean() : sides->TheirsPerPage(); };
            RaceSides race{[sides] { sides->Ours(); }, theirs,
                           [sides] {
                               const std::string differs = sides->Compare();
                               // The first pages compared and the coded job read whole are given back.
                               BenchResidentTrim();
                               return differs;
                           }};
            if (lean)
                race.after = [sides, name, anchor] {
                    sides->ownPeaks = true;
                    std::vector<long> oursPeaks, theirsPeaks;
                    for (int round = 0; round < 3; ++round) {
                        if (sides->Ours()) oursPeaks.push_back(sides->oursPeak);
                        if (sides->TheirsLean()) theirsPeaks.push_back(sides->theirsPeak);
                    }
                    sides->ownPeaks = false;
                    std::vector<double> ratios;
                    for (size_t i = 0; i < std::min(oursPeaks.size(), theirsPeaks.size()); ++i)
                        ratios.push_back(double(theirsPeaks[i]) / double(oursPeaks[i]));
                    std::printf("%s: peak memory %ld KiB ours, %ld KiB Ghostscript's and jbigkit's (last round)\n",
                                name.c_str(), sides->oursPeak, sides->theirsPeak);
                    ReportRatio(name + "_peak_memory", anchor, ratios,
                                ratios.empty() ? "a side failed in every round" : "");
                };
            race.childProcessorTime = true;
            return race;
        },
        pages == 1 ? race_detail::kRounds : 7);
}

// The letter with five fonts a page: each page defines them all, and its lines take them in turn,
// so every font is drawn again after the other four, as in a letter of headings, body and notes.
std::string FiveFontLetter(const std::string& letter)
{
    static const char* const faces[5][2] = {{"Liberation Sans", "400"},
                                            {"Liberation Sans", "700"},
                                            {"Liberation Serif", "400"},
                                            {"DejaVu Sans Mono", "400"},
                                            {"DejaVu Sans", "400"}};
    std::istringstream in(letter);
    std::string out, line;
    int next = 0;
    while (std::getline(in, line)) {
        if (line.rfind("font_log id=201 ", 0) == 0) {
            for (int f = 0; f < 5; ++f)
                out += "font_log id=" + std::to_string(201 + f) + " height=-30 weight=" + faces[f][1] +
                       " italic=0 face=\"" + faces[f][0] + "\"\n";
            continue;
        }
        if (line.rfind("cmd_text ", 0) == 0) {
            const size_t at = line.find(" font=201 ");
            if (at != std::string::npos) line.replace(at, 10, " font=" + std::to_string(201 + next++ % 5) + " ");
        }
        out += line + "\n";
    }
    return out;
}

// A long letter costs per page what a short one does. Each side starts 25 processes (faxrender
// with its libraries and its first font) and renders 500 pages: ours one 476-page letter and 24
// one-page letters, the anchor 25 20-page letters; so the ratio is the cost of a long job's later
// pages against pages 1 to 20, at the default band budget or at a small one. A cost per page that
// grew with the page number (fonts opened or made again and again, a budget that thrashes) makes
// ours the slower side.
void AddLongJobRace(const std::string& name, const char* bandMemory)
{
    AddRace(
        name, "letter_20_pages_x25",
        [bandMemory] {
            if (page_jobs::SansAdvances().empty())
                return RaceSides{[] {}, [] {}, [] { return std::string("Liberation Sans is not installed"); }};
            char pattern[] = "/tmp/bench_long_job_XXXXXX";
            if (mkdtemp(pattern) == nullptr)
                return RaceSides{[] {}, [] {}, [] { return std::string("no scratch folder"); }};
            const std::string dir = pattern;
            for (const int pages : {476, 20, 1}) {
                const page_jobs::Job job = page_jobs::MakeJob(page_jobs::Kind::letterLineBounds, pages);
                const std::vector<uint8_t> spool = SpoolTextCompile(FiveFontLetter(job.spoolText));
                WriteFile(dir + "/" + std::to_string(pages) + ".spl", spool.data(), spool.size());
            }
            const auto command = [dir, bandMemory](int pages) {
                std::vector<std::string> c = {FAXRENDER_PATH, "-q", "-n", "5550100"};
                if (bandMemory != nullptr) c.insert(c.end(), {"--band-memory", bandMemory});
                c.insert(c.end(), {"-o", dir + "/out" + std::to_string(pages) + ".fax",
                                   dir + "/" + std::to_string(pages) + ".spl"});
                return c;
            };
            auto failed = std::make_shared<bool>(false);
            RaceSides race{
                [command, failed] {
                    long peak = 0;
                    if (!RunProcess(command(476), &peak)) *failed = true;
                    for (int i = 0; i < 24; ++i)
                        if (!RunProcess(command(1), &peak)) *failed = true;
                },
                [command, failed] {
                    long peak = 0;
                    for (int i = 0; i < 25; ++i)
                        if (!RunProcess(command(20), &peak)) *failed = true;
                },
                [failed] { return *failed ? std::string("faxrender failed") : std::string(); },
                [dir] {
                    for (const char* f : {"/476.spl", "/20.spl", "/1.spl", "/out476.fax", "/out20.fax", "/out1.fax"})
                        std::remove((dir + f).c_str());
                    rmdir(dir.c_str());
                }};
            race.childProcessorTime = true;
            return race;
        },
        3);
}

struct SampleJobText {
    std::string head;  // everything before the first page: header, forms
    std::vector<std::string> pages;  // page_begin .. page_end, each with its resources
    std::string tail;  // job_end
};

SampleJobText SampleJobSplit(const std::string& text)
{
    SampleJobText parts;
    std::istringstream in(text);
    std::string line, page;
    bool inPage = false;
    while (std::getline(in, line)) {
        if (line.rfind("page_begin", 0) == 0) inPage = true;
        if (inPage) {
            page += line + "\n";
            if (line.rfind("page_end", 0) == 0) {
                parts.pages.push_back(page);
                page.clear();
                inPage = false;
            }
        } else if (line.rfind("job_end", 0) == 0) {
            parts.tail += line + "\n";
        } else if (parts.pages.empty()) {
            parts.head += line + "\n";
        }
    }
    return parts;
}

// The peak memory of faxrender on a 20-page job against the fixed overhead plus the budgets.
// The budgets the engine takes when its options block leaves them zero: it writes them into the
// block before it reads the stream, so a call on an empty stream and no output module learns them.
RenderOptions EngineDefaultBudgets()
{
    RenderOptions options{};
    const ImeReadCallback nothing = [](void*, void*, uint32_t, uint32_t* got) -> BOOL {
        *got = 0;
        return TRUE;
    };
    ImeRender(nullptr, 0, nullptr, nullptr, &options, nullptr, nullptr, nullptr, nothing, nullptr, nullptr);
    return options;
}

void TwentyPageJobPeakMemory(const std::string& sample)
{
    const SampleJobText parts = SampleJobSplit(sample);
    std::string twenty = parts.head;
    for (int page = 0; page < 20; ++page) twenty += parts.pages[size_t(page) % parts.pages.size()];
    twenty += parts.tail;
    char pattern[] = "/tmp/bench_render_peak_XXXXXX";
    if (mkdtemp(pattern) == nullptr || parts.pages.empty()) {
        ReportRatio("twenty_page_job_peak_memory", "overhead+budgets", {}, "no scratch folder or no sample pages");
        return;
    }
    const std::string dir = pattern, big = dir + "/twenty.spl", none = dir + "/none.spl", out = dir + "/out.fax";
    const auto write = [](const std::string& path, const std::vector<uint8_t>& bytes) {
        WriteFile(path, bytes.data(), bytes.size());
    };
    write(big, SpoolTextCompile(twenty));
    write(none, SpoolTextCompile(parts.head + parts.tail));
    const RenderOptions options = EngineDefaultBudgets();
    const uint64_t budgets = uint64_t(options.bandMemory) + options.deviceMemoryLimit + options.memoryLimit +
                             options.streamBuffer + options.textureBytes;
    std::vector<double> ratios;
    long overhead = -1, peak = -1;
    for (int round = 0; round < 5; ++round) {
        overhead = PeakMemoryKib({FAXRENDER_PATH, "-q", "-n", "1", "-o", out, none});
        peak = PeakMemoryKib({FAXRENDER_PATH, "-q", "-n", "1", "-o", out, big});
        if (overhead > 0 && peak > 0) ratios.push_back((double(overhead) + double(budgets) / 1024) / double(peak));
    }
    for (const std::string& f : {big, none, out}) std::remove(f.c_str());
    rmdir(dir.c_str());
    std::printf(
        "twenty_page_job: peak %ld KiB; fixed overhead (a job without pages) %ld KiB; budgets %llu KiB "
        "(bands %u, resources %u + %u, stream %u, textures %u bytes); above the overhead %ld KiB\n",
        peak, overhead, static_cast<unsigned long long>(budgets / 1024), options.bandMemory, options.deviceMemoryLimit,
        options.memoryLimit, options.streamBuffer, options.textureBytes, peak - overhead);
    ReportRatio("twenty_page_job_peak_memory", "overhead+budgets", ratios, ratios.empty() ? "faxrender failed" : "");
}

// A job of one costly path (tests/support/costly_paths.h), rendered whole three times: the
// processor time and peak resident memory of faxrender, against the aim of a second and 64 MB
// (ratios above 1 are within it). Geometric dashed pens are stroked by the platform's GDI, the
// cosmetic ones by the engine.
void CostlyPathJob(const std::string& name, const std::string& text)
{
    char pattern[] = "/tmp/bench_costly_paths_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        ReportRatio(name + "_time", "one_second", {}, "no scratch folder");
        return;
    }
    const std::string dir = pattern, spool = dir + "/job.spl", out = dir + "/out.fax";
    const std::vector<uint8_t> bytes = SpoolTextCompile(text);
    WriteFile(spool, bytes.data(), bytes.size());
    std::vector<double> seconds, peaks, timeRatios, memoryRatios;
    bool failed = false;
    for (int round = 0; round < 3 && !failed; ++round) {
        long peak = 0;
        const double before = race_detail::ChildrenSeconds();
        failed = !RunProcess({FAXRENDER_PATH, "-q", "-n", "1", "-o", out, spool}, &peak);
        const double spent = race_detail::ChildrenSeconds() - before;
        seconds.push_back(spent);
        peaks.push_back(double(peak) / 1024);
        timeRatios.push_back(1.0 / std::max(spent, 1e-6));
        memoryRatios.push_back(64.0 / std::max(double(peak) / 1024, 1e-6));
    }
    std::printf("%s: %zu spool bytes;", name.c_str(), bytes.size());
    for (size_t i = 0; i < seconds.size(); ++i) std::printf(" %.2f s %.1f MB;", seconds[i], peaks[i]);
    std::printf("%s\n", failed ? " faxrender failed" : "");
    ReportRatio(name + "_time", "one_second", failed ? std::vector<double>{} : timeRatios,
                failed ? "faxrender failed" : "");
    ReportRatio(name + "_peak_memory", "64_MB", failed ? std::vector<double>{} : memoryRatios,
                failed ? "faxrender failed" : "");
    for (const std::string& f : {spool, out}) std::remove(f.c_str());
    rmdir(dir.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    using page_jobs::Kind;
    for (const auto& [name, kind] :
         {std::pair<const char*, Kind>{"letter_page_bounds", Kind::letterPageBounds},
          std::pair<const char*, Kind>{"letter_line_bounds", Kind::letterLineBounds},
          std::pair<const char*, Kind>{"form", Kind::form}, std::pair<const char*, Kind>{"photo", Kind::photo},
          std::pair<const char*, Kind>{"mixed", Kind::mixed}})
        for (const int pages : {1, 20}) {
            const std::string race = std::string(name) + (pages == 1 ? "_1_page" : "_20_pages");
            AddPageRace(race, kind, pages, true);
            AddPageRace(race + "_pbmtojbg_a_page", kind, pages, false);
        }
    AddLongJobRace("letter_500_pages_per_page", nullptr);
    AddLongJobRace("letter_500_pages_per_page_at_262144", "262144");
    AddMeasure("twenty_page_job_peak_memory", [] {
        std::ifstream in(SAMPLES_DIR "/sample_job.txt", std::ios::binary);
        TwentyPageJobPeakMemory(std::string(std::istreambuf_iterator<char>(in), {}));
    });
    AddMeasure("far_dashed_curves_300_geometric",
               [] { CostlyPathJob("far_dashed_curves_300_geometric", costly_paths::FarDashedCurvesJob(300, true)); });
    AddMeasure("far_dashed_curves_300_cosmetic",
               [] { CostlyPathJob("far_dashed_curves_300_cosmetic", costly_paths::FarDashedCurvesJob(300, false)); });
    AddMeasure("wide_dashed_curves_600_geometric",
               [] { CostlyPathJob("wide_dashed_curves_600_geometric", costly_paths::WideDashedCurvesJob(600)); });
    AddMeasure("random_polygon_320k_points_filled", [] {
        CostlyPathJob("random_polygon_320k_points_filled", costly_paths::RandomFilledPolygonJob(320000));
    });
    return RaceMain(argc, argv);
}
