// The faxview tool against jbigkit's jbgtopbm on the same page: faxview reads a fax job of one
// page and writes the page as a PBM file (--pbm), jbgtopbm reads the page's bare JBIG image entity
// and writes its PBM. Both decode with jbigkit, so the race is what faxview adds around the
// decoder: starting, reading the job's lines and chunks, writing the file. Pages: an 8 x 8 page
// (where the whole run is the start of the process) and a text page of the fax size. Each side is
// a whole process timed by its processor time; the two PBM files must hold the same pixels, and
// the peak resident memory of each (jbgtopbm's over faxview's) is read in rounds of its own.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/peak_memory.h"
#include "bench/race.h"
#include "tests/support/jbig_oracle.h"
#include "tests/support/jbig_pages.h"

namespace {

std::vector<uint8_t> Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// A fax job of one page holding `bie` in chunks of at most 32,768 bytes, as the fax module writes.
std::string FaxJobOf(const std::vector<uint8_t>& bie, const JbigImage& page)
{
    std::string job = "\x1b%-12345X@PJL\r\n@PJL SET FAXCOUNT = 0\r\n@PJL SET PAGESTATUS = START\r\n";
    job += "@PJL SET PAPERWIDTH = " + std::to_string(page.width) +
           "\r\n@PJL SET PAPERLENGTH = " + std::to_string(page.height) + "\r\n@PJL SET RESOLUTION = 196\r\n";
    for (size_t at = 0; at < bie.size(); at += 32768) {
        const size_t take = std::min<size_t>(32768, bie.size() - at);
        job += "@PJL SET IMAGELEN = " + std::to_string(take) + "\r\n";
        job.append(reinterpret_cast<const char*>(bie.data() + at), take);
    }
    return job + "@PJL SET PAGESTATUS = END\r\n@PJL EOJ\r\n\x1b%-12345X\r\n";
}

// The pixels of a raw PBM file, whatever blanks its header has.
bool PbmPixels(const std::vector<uint8_t>& file, JbigImage* image)
{
    size_t at = 2;
    uint32_t numbers[2] = {0, 0};
    for (uint32_t& n : numbers) {
        while (at < file.size() && (file[at] == ' ' || file[at] == '\n' || file[at] == '\r' || file[at] == '\t')) ++at;
        if (at == file.size() || file[at] < '0' || file[at] > '9') return false;
        while (at < file.size() && file[at] >= '0' && file[at] <= '9') n = n * 10 + uint32_t(file[at++] - '0');
    }
    ++at;  // the one blank before the rows
    image->width = numbers[0];
    image->height = numbers[1];
    const size_t bytes = size_t(image->height) * ((image->width + 7) / 8);
    if (file.size() < 2 || file[0] != 'P' || file[1] != '4' || at > file.size() || file.size() - at != bytes)
        return false;
    image->rows.assign(file.begin() + ptrdiff_t(at), file.end());
    return true;
}

struct Files {
    std::string dir;
    JbigImage page;
    explicit Files(JbigImage image) : page(std::move(image))
    {
        char pattern[] = "/tmp/bench_faxview_XXXXXX";
        dir = mkdtemp(pattern) ? pattern : "/tmp";
        // jbigkit's own bytes, with the options the fax module gives its encoder (one stripe).
        const std::vector<uint8_t> bie = JbigkitEncode(page, page.height, true);
        Write(Bie(), std::string(bie.begin(), bie.end()));
        Write(Job(), FaxJobOf(bie, page));
    }
    ~Files()
    {
        for (const std::string& f : {Bie(), Job(), Ours(), Theirs()}) std::remove(f.c_str());
        rmdir(dir.c_str());
    }
    std::string Bie() const { return dir + "/page.bie"; }
    std::string Job() const { return dir + "/page.fax"; }
    std::string Ours() const { return dir + "/ours-001.pbm"; }
    std::string Theirs() const { return dir + "/theirs.pbm"; }
    std::vector<std::string> OursCommand() const { return {FAXVIEW_PATH, "--pbm", "-o", dir + "/ours", Job()}; }
    std::vector<std::string> TheirsCommand() const { return {"/usr/bin/jbgtopbm", Bie(), Theirs()}; }
};

void AddViewRaces(const std::string& name, JbigImage (*make)())
{
    AddRace(name + "_time", "jbgtopbm", [name, make] {
        auto files = std::make_shared<Files>(make());
        RaceSides race{[files] { PeakMemoryKib(files->OursCommand()); },
                       [files] { PeakMemoryKib(files->TheirsCommand()); },
                       [files] {
                           if (PeakMemoryKib(files->OursCommand()) < 0) return std::string("faxview failed");
                           if (PeakMemoryKib(files->TheirsCommand()) < 0) return std::string("jbgtopbm failed");
                           JbigImage ours, theirs;
                           if (!PbmPixels(Slurp(files->Ours()), &ours) || !PbmPixels(Slurp(files->Theirs()), &theirs))
                               return std::string("a PBM file does not read");
                           if (ours.rows != theirs.rows || ours.rows != files->page.rows)
                               return std::string("the decoded pages differ");
                           return std::string();
                       },
                       [files, name] {
                           std::vector<double> ratios;
                           long ours = 0, theirs = 0;
                           for (int round = 0; round < 5; ++round) {
                               ours = OwnPeakMemoryKib(files->OursCommand(), files->dir + "/peak.txt");
                               theirs = OwnPeakMemoryKib(files->TheirsCommand(), files->dir + "/peak.txt");
                               if (ours > 0 && theirs > 0) ratios.push_back(double(theirs) / double(ours));
                           }
                           std::printf("%s: peak memory %ld KiB faxview, %ld KiB jbgtopbm (last round)\n", name.c_str(),
                                       ours, theirs);
                           ReportRatio(name + "_peak_memory", "jbgtopbm", ratios,
                                       ratios.empty() ? "a tool failed" : "");
                       }};
        // Both sides are whole processes: their processor time, not the clock of a busy machine.
        race.childProcessorTime = true;
        return race;
    });
}

}  // namespace

int main(int argc, char** argv)
{
    AddViewRaces("small_page", [] {
        JbigImage page;
        page.width = page.height = 8;
        page.rows = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
        return page;
    });
    AddViewRaces("text_page", [] { return MakeTextPage(1728, 2292, 1); });
    return RaceMain(argc, argv);
}
