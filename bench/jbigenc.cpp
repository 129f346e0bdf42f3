// The jbigenc tool against jbigkit's pbmtojbg on the same PBM files with the same options (one
// stripe, LRLTWO, typical prediction, MX 0): a text page drawn here, a letter that Ghostscript
// renders to a PBM at fax resolution, a blank A4 page, an 8 x 8 page (where the whole run is the
// start of the process) and a tall blank page (a long receipt roll). Peak memory of each whole process (anchor / ours, from wait4) and the processor
// time of each run, taking turns; the two outputs must decode to the same page (their bytes may
// differ by the zero bytes our coder's flush leaves before a stripe's end).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/peak_memory.h"
#include "bench/race.h"
#include "tests/support/jbig_oracle.h"
#include "tests/support/jbig_pages.h"

namespace {

struct Files {
    std::string dir, pbm, ours, theirs;
    uint32_t height;
    explicit Files(const std::string& name, const JbigImage& page) : height(page.height)
    {
        char pattern[] = "/tmp/bench_jbigenc_XXXXXX";
        dir = mkdtemp(pattern) ? pattern : "/tmp";
        pbm = dir + "/" + name + ".pbm";
        ours = dir + "/ours.bie";
        theirs = dir + "/theirs.bie";
        const std::vector<uint8_t> bytes = PbmWrite(page);
        std::ofstream(pbm, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ~Files()
    {
        for (const std::string& f : {pbm, ours, theirs}) std::remove(f.c_str());
        rmdir(dir.c_str());
    }
    std::vector<std::string> OursCommand() const { return {JBIGENC_PATH, pbm, ours}; }
    std::vector<std::string> TheirsCommand() const
    {
        return {"/usr/bin/pbmtojbg", "-q", "-s", std::to_string(height), "-m", "0", "-p", "72", pbm, theirs};
    }
    long Ours() { return PeakMemoryKib(OursCommand()); }
    long Theirs() { return PeakMemoryKib(TheirsCommand()); }
    // Peaks of the programs alone: a program the bench forks itself counts the bench's pages.
    long OursPeak() { return OwnPeakMemoryKib(OursCommand(), dir + "/peak.txt"); }
    long TheirsPeak() { return OwnPeakMemoryKib(TheirsCommand(), dir + "/peak.txt"); }
};

std::vector<uint8_t> Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A page of a letter in 11 pt sans serif, about 2,900 characters, rendered by Ghostscript to a raw
// PBM at 204 x 196 dpi on the A4 fax page, as a host that prints through Ghostscript gets it.
JbigImage GhostscriptTextPage()
{
    static const char* const kWords[] = {"the",     "invoice", "number", "of",       "delivery", "please",
                                         "account", "payment", "order",  "received", "we",       "regards",
                                         "your",    "2026",    "March",  "office",   "and",      "terms"};
    std::string ps = "%!PS\n/Helvetica findfont 11 scalefont setfont\n";
    uint32_t seed = 1;
    for (int line = 0; line < 48; ++line) {
        std::string text;
        while (text.size() < 60) {
            seed = seed * 1103515245u + 12345u;
            text += std::string(text.empty() ? "" : " ") + kWords[(seed >> 16) % std::size(kWords)];
        }
        ps += "60 " + std::to_string(780 - line * 15) + " moveto (" + text + ") show\n";
    }
    ps += "showpage\n";
    char pattern[] = "/tmp/bench_jbigenc_gs_XXXXXX";
    const std::string dir = mkdtemp(pattern) ? pattern : "/tmp";
    const std::string psPath = dir + "/letter.ps", pbmPath = dir + "/letter.pbm";
    std::ofstream(psPath) << ps;
    JbigImage page;
    if (PeakMemoryKib({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pbmraw", "-r204x196",
                       "-g1728x2292", "-sOutputFile=" + pbmPath, psPath}) >= 0) {
        // P4, a comment line, the size, then the rows.
        std::ifstream in(pbmPath, std::ios::binary);
        std::string magic, line;
        std::getline(in, magic);
        while (in.peek() == '#') std::getline(in, line);
        in >> page.width >> page.height;
        in.get();
        page.rows.resize(size_t(page.height) * ((page.width + 7) / 8));
        in.read(reinterpret_cast<char*>(page.rows.data()), std::streamsize(page.rows.size()));
        if (!in) page = JbigImage{};
    }
    std::remove(psPath.c_str());
    std::remove(pbmPath.c_str());
    rmdir(dir.c_str());
    return page;
}

void AddToolRaces(const std::string& name, JbigImage (*make)())
{
    AddRace(name + "_time", "pbmtojbg", [name, make] {
        auto files = std::make_shared<Files>(name, make());
        RaceSides race{[files] { files->Ours(); }, [files] { files->Theirs(); },
                       [files, name] {
                           if (files->Ours() < 0 || files->Theirs() < 0) return std::string("a tool failed");
                           JbigImage a, b;
                           if (!JbigkitDecode(Slurp(files->ours), a) || !JbigkitDecode(Slurp(files->theirs), b))
                               return std::string("an output does not decode");
                           if (a.rows != b.rows) return std::string("decoded pages");
                           // Peak memory, taking turns too.
                           std::vector<double> ratios;
                           for (int round = 0; round < 5; ++round) {
                               const long ours = files->OursPeak(), theirs = files->TheirsPeak();
                               if (ours > 0 && theirs > 0) ratios.push_back(double(theirs) / double(ours));
                           }
                           ReportRatio(name + "_peak_memory", "pbmtojbg", ratios);
                           return std::string();
                       }};
        // Both sides are whole processes: their processor time, not the clock of a busy machine.
        race.childProcessorTime = true;
        return race;
    });
}

}  // namespace

int main(int argc, char** argv)
{
    AddToolRaces("text_page", [] { return MakeTextPage(1728, 2200, 1); });
    AddToolRaces("ghostscript_text_page", GhostscriptTextPage);
    AddToolRaces("blank_a4_page", [] { return MakeWhitePage(1728, 2292); });
    AddToolRaces("small_page", [] {
        JbigImage page;
        page.width = page.height = 8;
        page.rows = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
        return page;
    });
    AddToolRaces("tall_blank_page", [] { return MakeWhitePage(1728, 40000); });
    return RaceMain(argc, argv);
}
