// A PDF through CUPS's own chain and our filter, without a daemon: cupsfilter with the fax queue's
// PPD rasterises a three-page PDF (text, a vector form, a photo) as CUPS would for the queue,
// rastertofax turns the raster into a fax job, jbigkit decodes its pages, and each page is compared
// with the same PDF rasterised independently (poppler's pdftoppm; CUPS's chain here runs
// Ghostscript) at the same resolution in grey, made 1-bit at half darkness.
// (pdftoppm's own 1-bit mode draws strokes of any width as hairlines, so it is not used.)
// CUPS rasterises only the PPD's printable area; the fax page is the whole paper centred on the
// fax line, white outside that area. The pages here are the paper's own size, so cupsfilter's
// scaling leaves them as they are and they are compared inside the printable area.
//
// What may differ, and why:
// - Text and the form are black on white. The two rasterisers decide edge pixels of glyphs and
//   lines each their own way (hinting, the pixel rule of fills), and CUPS's raster carries the
//   anti-aliased grey of those edges, which the fax module's screen turns black or white: edges
//   move by a pixel or so, and thin lines come out a pixel or two wider. CUPS's raster also
//   starts at the printable area's edge, which falls inside a pixel: up to a pixel off the
//   reference's grid. So at most 3 % of those pages' pixels differ (measured: 2.5 % of the text
//   page, 1.8 % of the form), and their shares of black pixels differ by at most 0.025
//   (measured: 0.0004 and 0.017). At standard resolution a pixel is twice as tall, so an edge's
//   pixels are a larger share of the page: at most 5 % (measured: 2.7 % of the text page, 4.5 %
//   of the form).
// - The photo's greys are screened by the fax module, so its pixels are not comparable one by one
//   with any other rendering. Its darkness is: over blocks of 16 x 16 pixels (2 mm), the block's
//   share of black pixels in the fax against its mean darkness in the grey reference differs by
//   at most 0.15 in any block and by at most 0.02 on average over the page (measured: 0.075 and
//   0.003).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/jbig_oracle.h"
#include "tests/support/program_under_test.h"
#include "tests/support/scratch_dir.h"
#include "tests/tools/cups/raster_files.h"
#include "tools/common/child_spawn.h"
#include "tools/faxview/fax_job_parse.h"

namespace {

std::string TextPage()
{
    std::string ps = "/Helvetica findfont 11 scalefont setfont\n";
    const char* words[] = {"fax", "letter", "the", "of", "meeting", "Tuesday", "invoice", "paid", "and", "page"};
    for (int line = 0; line < 46; ++line) {
        std::string text;
        for (int w = 0; w < 11; ++w) text += std::string(words[(line * 7 + w * 3) % 10]) + " ";
        ps += "72 " + std::to_string(770 - line * 15) + " moveto (" + text + ") show\n";
    }
    ps += "/Helvetica-Bold findfont 22 scalefont setfont 72 790 moveto (A letter by fax) show\n";
    return ps + "showpage\n";
}

std::string FormPage()
{
    std::string ps = "0 setgray 2 setlinewidth 50 50 495 742 rectstroke\n0.5 setlinewidth\n";
    for (int row = 0; row < 30; ++row) ps += "50 " + std::to_string(100 + row * 20) + " moveto 545 0 rlineto stroke\n";
    for (int col = 0; col < 6; ++col) ps += std::to_string(130 + col * 80) + " 100 moveto 0 580 rlineto stroke\n";
    ps += "3 setlinewidth 60 700 moveto 535 700 lineto stroke\n";
    ps += "60 720 200 50 rectfill\n1 setgray 70 730 40 30 rectfill 0 setgray\n";
    ps += "[6 3] 0 setdash 1 setlinewidth 60 80 moveto 535 80 lineto stroke [] 0 setdash\n";
    ps += "300 740 moveto 400 790 lineto 500 740 lineto closepath fill\n";
    return ps + "showpage\n";
}

// A photo of 200 x 250 grey samples (a round light falling off, and shade), drawn 400 x 500
// points: about 100 samples an inch, like a scan.
std::string PhotoPage()
{
    std::string hex;
    char two[3];
    for (int y = 0; y < 250; ++y)
        for (int x = 0; x < 200; ++x) {
            const double d = std::hypot(x - 80.0, y - 90.0) / 160.0;
            const double v = std::clamp(0.95 - 0.8 * d + 0.1 * std::sin(x / 9.0) * std::cos(y / 13.0), 0.0, 1.0);
            std::snprintf(two, sizeof two, "%02x", static_cast<int>(v * 255));
            hex += two;
            if (x % 40 == 39) hex += "\n";
        }
    return "gsave 97 200 translate 400 500 scale 200 250 8 [200 0 0 -250 0 250] {currentfile 400 string "
           "readhexstring pop} image\n" +
           hex + "\ngrestore\n0.5 setgray 97 100 400 60 rectfill\nshowpage\n";
}

// Runs a program with its standard output into `output` (captured when empty) and its standard
// error captured. Returns what it wrote to a captured standard output when it exits with 0, else
// "FAILED: " with how it ended and what it said.
std::string RunTool(const std::vector<std::string>& args, const std::string& output = "")
{
    SpawnCommand command;
    command.args = args;
    command.in.kind = kSpawnNull;
    command.out = SpawnFile(output);
    if (output.empty()) command.out.kind = kSpawnCapture;
    command.err.kind = kSpawnCapture;
    const SpawnResult run = SpawnRun(command, 300);
    if (SpawnSucceeded(run)) return run.out;
    return "FAILED: " + args[0] + " " + SpawnResultText(run) + "\n" + run.err;
}

struct GreyImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // 0 black .. 255 white
    uint8_t at(uint32_t x, uint32_t y) const { return pixels[size_t{y} * width + x]; }
};

// A PGM file (P5, 8 bits) from pdftoppm.
bool PgmRead(const std::string& bytes, GreyImage* image)
{
    unsigned w = 0, h = 0, max = 0;
    if (std::sscanf(bytes.c_str(), "P5 %u %u %u", &w, &h, &max) != 3 || max != 255) return false;
    if (bytes.size() < size_t{w} * h) return false;
    image->width = w;
    image->height = h;
    image->pixels.assign(bytes.end() - static_cast<long>(size_t{w} * h), bytes.end());
    return true;
}

bool Black(const JbigImage& image, uint32_t x, uint32_t y)
{
    return (image.rows[size_t{y} * ((image.width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
}

// The PPD's printable areas (ImageableArea), in points from the paper's lower left.
struct PrintableArea {
    double left, bottom, right, top;
};
constexpr PrintableArea kA4Area{20.30, 21.68, 574.70, 813.68};
constexpr PrintableArea kLetterArea{28.80, 19.68, 583.20, 763.68};

// The pixels the printable area covers, wholly or in part, of a page rasterised at 204 x dpiY from
// its top left.
struct PixelArea {
    int64_t x0, y0, x1, y1;
};
PixelArea AreaPixels(const PrintableArea& a, double pageHeight, uint32_t dpiY)
{
    const auto px = [](double points, double dpi, double (*whole)(double)) {
        return static_cast<int64_t>(whole(points * dpi / 72));
    };
    return {px(a.left, 204, std::floor), px(pageHeight - a.top, dpiY, std::floor), px(a.right, 204, std::ceil),
            px(pageHeight - a.bottom, dpiY, std::ceil)};
}

struct PdfJob {
    const char* what;
    int pageW, pageH;  // points
    std::vector<std::string> options;  // the queue's options, as the print dialog gives them
    uint32_t dpiY;
    double share;  // of text and form pixels that may differ
    std::vector<std::string> pages;  // PostScript of each page; the last of a grey job is the photo
    bool photoLast;
    PrintableArea area;
};

void Check(const PdfJob& c)
{
    ScratchDir dir;
    const std::string ps = dir.file("doc.ps"), pdf = dir.file("doc.pdf"), raster = dir.file("doc.ras");
    {
        std::ofstream out(ps);
        out << "%!PS-Adobe-3.0\n<< /PageSize [" << c.pageW << " " << c.pageH << "] >> setpagedevice\n";
        for (const std::string& page : c.pages) out << page;
    }
    ASSERT_EQ(RunTool({"ps2pdf", "-dAutoRotatePages=/None", ps, pdf}), "");

    // CUPS's chain for the queue up to our filter, as cupsfilter runs it for the PPD.
    std::vector<std::string> cupsfilter = {"cupsfilter", "-p", FAX_PPD, "-m", "application/vnd.cups-raster"};
    cupsfilter.insert(cupsfilter.end(), c.options.begin(), c.options.end());
    cupsfilter.push_back(pdf);
    ASSERT_EQ(RunTool(cupsfilter, raster), "");
    const FilterRun run = FilterRunOn(RASTERTOFAX_PROGRAM, dir.path(), raster, "phone=5550100");
    ASSERT_EQ(run.status, 0) << run.messages;
    FaxJob job;
    std::string error;
    ASSERT_TRUE(FaxJobParse(std::span(reinterpret_cast<const uint8_t*>(run.out.data()), run.out.size()), &job, &error))
        << error;
    EXPECT_TRUE(job.ended);
    EXPECT_EQ(job.numbers, std::vector<std::string>{"5550100"});
    ASSERT_EQ(job.pages.size(), c.pages.size());

    const int count = static_cast<int>(c.pages.size());
    for (int p = 1; p <= count; ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        JbigImage fax;
        GreyImage reference;
        ASSERT_EQ(job.pages[p - 1].images.size(), 1u);
        ASSERT_TRUE(JbigkitDecode(job.pages[p - 1].images[0].bie, fax));
        const std::string pgm = RunTool({"pdftoppm", "-gray", "-rx", "204", "-ry", std::to_string(c.dpiY), "-f",
                                         std::to_string(p), "-l", std::to_string(p), pdf});
        ASSERT_TRUE(PgmRead(pgm, &reference)) << pgm.substr(0, 200);
        ASSERT_EQ(fax.width, 1728u);
        // The paper is centred on the fax line (Letter's 3 outer pixels each side past its ends),
        // and the rows both have are compared, inside the printable area; outside it the fax is
        // white.
        const int64_t left = (1728 - int64_t{reference.width}) / 2;
        const PixelArea area = AreaPixels(c.area, c.pageH, c.dpiY);
        const uint32_t height = std::min(fax.height, reference.height);
        EXPECT_LE(std::max(fax.height, reference.height) - height, 1u);
        uint64_t differ = 0, inkFax = 0, inkReference = 0, outside = 0, compared = 0;
        for (uint32_t y = 0; y < height; ++y) {
            const bool rowIn = y >= area.y0 && y < area.y1;
            for (uint32_t fx = 0; fx < 1728; ++fx) {
                const int64_t x = int64_t{fx} - left;
                const bool in = rowIn && x >= area.x0 && x < area.x1 && x >= 0 && x < int64_t{reference.width};
                const bool a = Black(fax, fx, y);
                if (!in) {
                    outside += a;
                    continue;
                }
                const bool b = reference.at(static_cast<uint32_t>(x), y) < 128;
                differ += a != b;
                inkFax += a;
                inkReference += b;
                ++compared;
            }
        }
        const double pixels = double(compared);
        EXPECT_EQ(outside, 0u);  // nothing outside the printable area
        // A page that lost its content would still be "close" to an almost white reference.
        EXPECT_GT(inkReference, pixels * 0.02);
        EXPECT_EQ(job.pages[p - 1].resolution, c.dpiY);
        if (p < count || !c.photoLast) {
            EXPECT_NEAR(double(inkFax) / pixels, double(inkReference) / pixels, 0.025);
            EXPECT_LE(differ / pixels, c.share) << differ << " of " << pixels << " pixels differ";
            continue;
        }
        constexpr uint32_t kBlock = 16;
        double worst = 0, sum = 0;
        int blocks = 0;
        for (int64_t by = area.y0; by + kBlock <= std::min<int64_t>(area.y1, height); by += kBlock)
            for (int64_t bx = area.x0; bx + kBlock <= area.x1; bx += kBlock) {
                double a = 0, b = 0;
                for (int64_t y = by; y < by + kBlock; ++y)
                    for (int64_t x = bx; x < bx + kBlock; ++x) {
                        a += Black(fax, static_cast<uint32_t>(left + x), static_cast<uint32_t>(y));
                        b += (255 - reference.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y))) / 255.0;
                    }
                const double d = std::abs(a - b) / double(kBlock * kBlock);
                worst = std::max(worst, d);
                sum += d;
                ++blocks;
            }
        EXPECT_LE(worst, 0.15);
        EXPECT_LE(sum / blocks, 0.02);
    }
}

TEST(CupsPdf, EachPageMatchesThePdfRasterisedIndependently)
{
    ASSERT_TRUE(JbigkitAvailable());
    const PdfJob jobs[] = {
        {"A4, fine, greys (the queue's defaults)",
         595,
         842,
         {},
         196,
         0.03,
         {TextPage(), FormPage(), PhotoPage()},
         true,
         kA4Area},
        {"Letter, standard, black and white",
         612,
         792,
         {"-o", "PageSize=Letter", "-o", "Resolution=204x98dpi", "-o", "ColorModel=Black"},
         98,
         0.05,
         {TextPage(), FormPage()},
         false,
         kLetterArea},
    };
    for (const PdfJob& c : jobs) {
        SCOPED_TRACE(c.what);
        Check(c);
    }
}

// A plain text file is laid out by CUPS's text converter inside the printable area the PPD
// declares, so the fax page has margins as a printer's page has, on both papers.
TEST(CupsPdf, TextGetsThePrintableAreasMargins)
{
    ASSERT_TRUE(JbigkitAvailable());
    ScratchDir dir;
    const std::string text = dir.file("note.txt"), raster = dir.file("note.ras");
    {
        std::ofstream out(text);
        for (int line = 0; line < 120; ++line)
            out << "Line " << line
                << " of a note faxed from a shell, long enough to reach the right margin of the page.\n";
    }
    const struct {
        const char* size;
        PrintableArea area;
        double width, height;
    } papers[] = {{"A4", kA4Area, 595, 842}, {"Letter", kLetterArea, 612, 792}};
    for (const auto& paper : papers) {
        SCOPED_TRACE(paper.size);
        ASSERT_EQ(RunTool({"cupsfilter", "-p", FAX_PPD, "-m", "application/vnd.cups-raster", "-o",
                           std::string("PageSize=") + paper.size, text},
                          raster),
                  "");
        const FilterRun run = FilterRunOn(RASTERTOFAX_PROGRAM, dir.path(), raster, "phone=5550100");
        ASSERT_EQ(run.status, 0) << run.messages;
        FaxJob job;
        std::string error;
        ASSERT_TRUE(
            FaxJobParse(std::span(reinterpret_cast<const uint8_t*>(run.out.data()), run.out.size()), &job, &error))
            << error;
        ASSERT_GE(job.pages.size(), 1u);
        JbigImage fax;
        ASSERT_TRUE(JbigkitDecode(job.pages[0].images[0].bie, fax));
        uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX;
        uint64_t ink = 0;
        for (uint32_t y = 0; y < fax.height; ++y)
            for (uint32_t x = 0; x < fax.width; ++x)
                if (Black(fax, x, y)) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    ++ink;
                }
        ASSERT_GT(ink, 10000u);
        const PixelArea area = AreaPixels(paper.area, paper.height, 196);
        const int64_t left = (1728 - std::lround(paper.width * 204 / 72)) / 2;
        // The text starts inside the printable area, not at the paper's edge.
        EXPECT_GE(int64_t{x0}, left + area.x0 - 1);
        EXPECT_GE(int64_t{y0}, area.y0 - 1);
    }
}

// The PPD passes CUPS's own check without a warning but the filter's absence from this machine's
// CUPS (the test command does not install it): Letter is the standard size CUPS and IPP know.
TEST(CupsPdf, ThePpdPassesCupsCheckWithStandardSizes)
{
    SpawnCommand command;
    command.args = {"cupstestppd", "-W", "all", FAX_PPD};
    command.in.kind = kSpawnNull;
    command.out.kind = kSpawnCapture;
    command.err.kind = kSpawnToOutput;
    const SpawnResult run = SpawnRun(command, 60);
    ASSERT_TRUE(SpawnSucceeded(run)) << SpawnResultText(run) << "\n" << run.out;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("WARN") != std::string::npos) {
            EXPECT_NE(line.find("Missing cupsFilter file"), std::string::npos) << line;
        }
    }
}

}  // namespace
