// pbmpagestojbg: the page races' lean alternative to our fax job. It reads raw PBM pages one after
// another, as Ghostscript writes a multi-page job to a pipe or a file (-sDEVICE=pbmraw), and codes
// each page with jbigkit's encoder in this one process, exactly as pbmtojbg codes one page with
// the same options: so a user who codes a job's pages with jbigkit pays one process start-up, not
// one a page, and gets pbmtojbg's bytes.
//   pbmpagestojbg [-q] [-s lines] [-m offset] [-p options] input|- output-pattern
// The pattern names each page's BIE by its number from 1 through printf ("page%03d.jbg").
// jbig.h declares its functions without C linkage of its own.
extern "C" {
#include <jbig.h>
}

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads a header number, skipping blanks and comments as pbmtojbg does; false at the end.
bool HeaderNumber(FILE* in, unsigned long* value)
{
    int c;
    while ((c = std::getc(in)) != EOF && !std::isdigit(c))
        if (c == '#')
            while ((c = std::getc(in)) != EOF && c != '\n' && c != '\r') {}
    if (c == EOF) return false;
    unsigned long v = 0;
    for (; c != EOF && std::isdigit(c); c = std::getc(in)) v = v * 10 + unsigned(c - '0');
    // The one blank after the height ends the header; the rows follow.
    *value = v;
    return true;
}

void DataOut(unsigned char* start, size_t length, void* file)
{
    std::fwrite(start, length, 1, static_cast<FILE*>(file));
}

int Usage()
{
    std::fprintf(stderr, "usage: pbmpagestojbg [-q] [-s lines] [-m offset] [-p options] input|- output-pattern\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    int layers = -1, maxOffset = -1, options = JBG_TPDON | JBG_TPBON | JBG_DPON;
    unsigned long stripeLines = 0;
    const char* input = nullptr;
    const char* pattern = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-q") layers = 0;
        else if (a == "-s" && i + 1 < argc) stripeLines = std::strtoul(argv[++i], nullptr, 10);
        else if (a == "-m" && i + 1 < argc) maxOffset = std::atoi(argv[++i]);
        else if (a == "-p" && i + 1 < argc) options = std::atoi(argv[++i]);
        else if (input == nullptr) input = argv[i];
        else if (pattern == nullptr) pattern = argv[i];
        else return Usage();
    }
    if (input == nullptr || pattern == nullptr) return Usage();
    FILE* in = std::strcmp(input, "-") == 0 ? stdin : std::fopen(input, "rb");
    if (in == nullptr) {
        std::perror(input);
        return 1;
    }
    std::vector<unsigned char> rows;
    int pages = 0;
    for (int c; (c = std::getc(in)) != EOF;) {
        if (std::isspace(c)) continue;
        unsigned long width = 0, height = 0;
        if (c != 'P' || std::getc(in) != '4' || !HeaderNumber(in, &width) || !HeaderNumber(in, &height) || width == 0 ||
            height == 0) {
            std::fprintf(stderr, "pbmpagestojbg: page %d is not a raw PBM page\n", pages + 1);
            return 1;
        }
        rows.resize(((width + 7) / 8) * size_t(height));
        if (std::fread(rows.data(), rows.size(), 1, in) != 1) {
            std::fprintf(stderr, "pbmpagestojbg: page %d ends early\n", pages + 1);
            return 1;
        }
        char name[4096];
        std::snprintf(name, sizeof name, pattern, ++pages);
        FILE* out = std::fopen(name, "wb");
        if (out == nullptr) {
            std::perror(name);
            return 1;
        }
        unsigned char* planes[1] = {rows.data()};
        jbg_enc_state state;
        jbg_enc_init(&state, width, height, 1, planes, DataOut, out);
        if (layers >= 0) jbg_enc_layers(&state, layers);
        else jbg_enc_lrlmax(&state, 640, 480);
        jbg_enc_lrange(&state, -1, -1);
        jbg_enc_options(&state, JBG_ILEAVE | JBG_SMID, options, stripeLines, maxOffset, -1);
        jbg_enc_out(&state);
        jbg_enc_free(&state);
        if (std::ferror(out) || std::fclose(out) != 0) {
            std::perror(name);
            return 1;
        }
    }
    if (pages == 0) {
        std::fprintf(stderr, "pbmpagestojbg: no page in %s\n", input);
        return 1;
    }
    return 0;
}
