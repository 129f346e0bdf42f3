// faxsheet end to end: it records the printer for the sheet, loads libvelmora.so, and prints
// the state the sheet saved.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "frontend/common/data_dir.h"
#include "frontend/common/fax_names.h"
#include "frontend/common/file_all.h"
#include "frontend/common/records.h"
#include "frontend/common/reg_value.h"
#include "frontend/common/text_rules.h"
#include "tests/frontend/coverprint/coverprint_fixture.h"
#include "tests/frontend/frontend_env.h"
#include "tools/common/child_spawn.h"

namespace {

// Runs a program of the sheet on Qt's offscreen platform with the environment changes given; its
// standard output (with its error output after it when asked for), and its exit status in
// `status` (-1 when it did not exit).
std::string RunProgram(const std::string& program, const std::vector<std::string>& arguments, int& status,
                       bool withErrors = false, const std::vector<std::string>& env = {})
{
    SpawnCommand command;
    command.args = {program};
    command.args.insert(command.args.end(), arguments.begin(), arguments.end());
    command.environment = {"QT_QPA_PLATFORM=offscreen", "ASAN_OPTIONS=detect_leaks=0"};
    command.environment.insert(command.environment.end(), env.begin(), env.end());
    command.in.kind = kSpawnNull;
    command.out.kind = kSpawnCapture;
    command.err.kind = withErrors ? kSpawnToOutput : kSpawnNull;
    const SpawnResult run = SpawnRun(command, 120);
    status = run.exited ? run.code : -1;
    return run.exited ? run.out : run.out + "\n[" + program + " " + SpawnResultText(run) + "]";
}

std::string RunFaxsheet(const std::vector<std::string>& arguments, int& status)
{
    return RunProgram(FAXSHEET_PROGRAM, arguments, status);
}

TEST(Faxsheet, ShowsTheSheetAndPrintsTheSavedState)
{
    FrontendEnv env;
    // What an earlier sheet saved for the prefix of libvelmora.so.
    const std::u16string key = FaxKeyName(u"VELMORA");
    CountValue count{};
    count.contactCount = 1;
    count.groupCount = 3;
    ASSERT_TRUE(RegValueWrite(HKEY_CURRENT_USER, key.c_str(), kValueCountPout, &count, sizeof count));
    CoverPageSettings settings{};
    settings.style = 2;
    settings.paperWidth = 2100;
    settings.paperHeight = 2970;
    settings.orientation = 1;
    FieldSet(settings.subject, u"Счёт");
    ASSERT_TRUE(RegValueWrite(HKEY_CURRENT_USER, key.c_str(), kValueCoverPagePout, &settings, sizeof settings));
    ContactRecord receiver{};
    FieldSet(receiver.name, u"Анна");
    FieldSet(receiver.fax, u"+7 495 000");
    WCHAR folder[1024];
    FaxDataDirGet(folder);
    const std::u16string receivers = std::u16string(folder) + u"VELMORAREC.DAT";
    ASSERT_TRUE(FileWriteAll(receivers.c_str(), GENERIC_WRITE, &receiver, sizeof receiver));

    int status = 0;
    const std::string output = RunFaxsheet({"Fax 1"}, status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("sheet for \"Fax 1\": cancelled, nothing saved (0)"), std::string::npos) << output;
    EXPECT_NE(output.find("1. Анна, fax +7 495 000"), std::string::npos) << output;
    EXPECT_NE(output.find("cover page: style 2, paper 2100 x 2970 (tenths of mm), orientation portrait"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("subject not shown: \"Счёт\""), std::string::npos) << output;
    EXPECT_NE(output.find("count: 1 receivers, 3 groups"), std::string::npos) << output;

    // The driver's record for the sheet: the printer and the library's folder.
    BYTE* driver = RegValueRead(HKEY_CURRENT_USER, key.c_str(), kValueDriverPath, sizeof(DriverPathValue));
    DriverPathValue value;
    RecordFromBytes(value, {driver, sizeof value});
    HeapFree(GetProcessHeap(), 0, driver);
    EXPECT_STREQ(value.printerName, "Fax 1");
    EXPECT_NE(std::string(value.driverFolder).find("/lib/"), std::string::npos);

    RunFaxsheet({}, status);
    EXPECT_NE(status, 0);  // no printer named
}

// The driver's record names the printer in code page 1251, the field's own encoding, as the sheet
// and Coverprint read it; a name that 1251 cannot hold is refused with a message.
TEST(Faxsheet, PrinterNameIsStoredInCodePage1251)
{
    FrontendEnv env;
    const std::u16string key = FaxKeyName(u"VELMORA");
    const auto storedName = [&] {
        BYTE* block = RegValueRead(HKEY_CURRENT_USER, key.c_str(), kValueDriverPath, sizeof(DriverPathValue));
        DriverPathValue value;
        RecordFromBytes(value, {block, sizeof value});
        HeapFree(GetProcessHeap(), 0, block);
        return std::string(value.printerName);
    };
    int status = 0;
    std::string output = RunFaxsheet({"Факс"}, status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(storedName(), "\xD4\xE0\xEA\xF1");  // "Факс" in code page 1251

    output = RunProgram(FAXSHEET_PROGRAM, {"Fax 传真"}, status, true);
    EXPECT_NE(status, 0) << output;
    EXPECT_NE(output.find("code page 1251"), std::string::npos) << output;
    EXPECT_EQ(storedName(), "\xD4\xE0\xEA\xF1");  // the earlier record stays
}

// A PNG file's width and height from its header, or 0 x 0 when it is none.
std::pair<uint32_t, uint32_t> PngSize(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 24 || !std::equal(signature, signature + 8, bytes.begin()) ||
        std::string(bytes.begin() + 12, bytes.begin() + 16) != "IHDR")
        return {0, 0};
    const auto be32 = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    return {be32(16), be32(20)};
}

// The demo's run: coversetup stores an address book and a cover page with a picture, faxsheet
// fills the send list as a person would, writes both pages as pictures and presses OK; what the
// sheet saved is the send list in send order.
TEST(Faxsheet, FilledSheetIsWrittenAndSaved)
{
    FrontendEnv env;
    const std::string picture = env.tmp() + "logo.bmp";
    {
        // 2 x 1 at 24 bits: two blue pixels and the row's padding.
        const unsigned char bmp[] = {'B', 'M', 62, 0, 0, 0, 0, 0, 0,    0,    54,   0,    0,    0,    40, 0, 0, 0,
                                     2,   0,   0,  0, 1, 0, 0, 0, 1,    0,    24,   0,    0,    0,    0,  0, 8, 0,
                                     0,   0,   0,  0, 0, 0, 0, 0, 0,    0,    0,    0,    0,    0,    0,  0, 0, 0,
                                     0,   0,   0,  0, 0, 0, 0, 0, 0xC0, 0x60, 0x20, 0xC0, 0x60, 0x20, 0,  0};
        std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(bmp), sizeof bmp);
    }
    int status = 0;
    const std::string setup = RunProgram(COVERSETUP_PROGRAM, {"--address-book", "--picture", picture}, status);
    ASSERT_EQ(status, 0) << setup;
    const std::string pages = env.file("pages");
    const std::string filled =
        RunProgram(FAXSHEET_PROGRAM, {"--fill", "Fax"}, status, false, {"FAXDRIVER_UI_SNAPSHOT=" + pages});
    EXPECT_EQ(status, 0) << filled;
    EXPECT_NE(filled.find("sheet for \"Fax\": OK (1)"), std::string::npos) << filled;
    // Contacts as added, the typed receiver, then the group's members in the address book's order.
    const char* receivers[] = {"1. Анна Смирнова", "2. Борис Орлов", "3. Дмитрий Соколов, fax +7495555-01-02",
                               "4. Глеб Морозов", "5. Дарья Волкова"};
    EXPECT_NE(filled.find("receivers: 5"), std::string::npos) << filled;
    for (const char* r : receivers) EXPECT_NE(filled.find(r), std::string::npos) << r << "\n" << filled;
    EXPECT_NE(filled.find("picture on: \"" + picture + "\""), std::string::npos) << filled;
    for (const char* name : {"/sheet-page1.png", "/sheet-page2.png"}) {
        const auto [width, height] = PngSize(pages + name);
        EXPECT_GT(width, 400u) << name;
        EXPECT_GT(height, 300u) << name;
    }
}

// A 1-bit BMP of width x height pixels whose two colours are both pure red.
void RedBmpWrite(const std::string& path, uint32_t width, uint32_t height)
{
    const uint32_t row = (width + 31) / 32 * 4, offset = 14 + 40 + 8, size = offset + row * height;
    std::vector<unsigned char> head(offset, 0);
    const auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) head[at + size_t(i)] = static_cast<unsigned char>(value >> (8 * i));
    };
    head[0] = 'B';
    head[1] = 'M';
    put(2, size);
    put(10, offset);
    put(14, 40);
    put(18, width);
    put(22, height);
    head[26] = 1;
    head[28] = 1;
    head[54 + 2] = head[58 + 2] = 0xFF;  // BGRx: red, twice
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    const std::vector<char> pixels(row, 0);
    for (uint32_t y = 0; y < height; ++y) out.write(pixels.data(), std::streamsize(row));
}

// The largest picture scale the sheet lets stand prints the picture whole: a 6000 x 6000 picture
// stored at 100 % does not fit, and the scale the sheet lowers it to, printed by Coverprint,
// gives a picture of scale x 6000 x 4 / 100 device pixels that lies inside the 3240-pixel page
// (at X 100 its right edge on the page's).
TEST(Faxsheet, TheLargestPictureScaleOfferedPrintsInsideThePage)
{
    FrontendEnv env;
    const std::string picture = env.tmp() + "large.bmp";
    RedBmpWrite(picture, 6000, 6000);
    int status = 0;
    const std::string setup = RunProgram(COVERSETUP_PROGRAM, {"--address-book", "--picture", picture}, status);
    ASSERT_EQ(status, 0) << setup;
    // The pages written as pictures: the cover page is opened, and its preview fits the picture.
    const std::string filled =
        RunProgram(FAXSHEET_PROGRAM, {"--fill", "Fax"}, status, false, {"FAXDRIVER_UI_SNAPSHOT=" + env.file("pages")});
    ASSERT_EQ(status, 0) << filled;
    BYTE* stored =
        RegValueRead(HKEY_CURRENT_USER, FaxKeyName(u"VELMORA").c_str(), kValueCoverPagePout, sizeof(CoverPageSettings));
    CoverPageSettings settings;
    RecordFromBytes(settings, {stored, sizeof settings});
    HeapFree(GetProcessHeap(), 0, stored);
    ASSERT_EQ(settings.orientation, 1);
    ASSERT_LT(settings.pictureScale, 100) << filled;
    ASSERT_GE(settings.pictureScale, 10) << filled;

    const std::string cover = RunProgram(COVERPRINT_PROGRAM, {}, status, true);
    ASSERT_EQ(status, 0) << cover;
    PageImage page;
    ASSERT_TRUE(PngRead(env.tmp() + "QUOBADAT/VELMORAFAXCP.WM", &page));
    ASSERT_EQ(page.width, 3240);
    const int drawn = int(settings.pictureScale * 6000 * 4 / 100.0);
    int red = 0, first = -1;
    for (int x = 0; x < page.width; ++x)
        if (page.At(x, drawn / 2) == 0xFF0000) {
            ++red;
            if (first < 0) first = x;
        }
    EXPECT_LE(drawn, page.width) << "scale " << settings.pictureScale;
    EXPECT_EQ(red, drawn) << "scale " << settings.pictureScale;
    EXPECT_EQ(first, page.width - drawn) << "scale " << settings.pictureScale;
}

// Another local user makes the shared data folder first, open to all, with the receivers file a
// symlink to one of the victim's files: pressing OK must neither overwrite that file nor use the
// folder, and coversetup refuses to store its address book there.
TEST(Faxsheet, AnotherUsersDataFolderIsNeverWrittenThrough)
{
    FrontendEnv env;
    const std::string folder = env.tmp() + "QUOBADAT";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    }
    const std::string victim = env.file("victim.txt");
    std::ofstream(victim) << "the victim's own file";
    ASSERT_EQ(symlink(victim.c_str(), (folder + "/VELMORAREC.DAT").c_str()), 0);

    int status = 0;
    RunProgram(COVERSETUP_PROGRAM, {"--address-book"}, status);
    EXPECT_NE(status, 0);
    const std::string filled =
        RunProgram(FAXSHEET_PROGRAM, {"--fill", "Fax"}, status, false, {"FAXDRIVER_UI_SNAPSHOT=" + env.file("pages")});
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the victim's own file") << filled;
    EXPECT_FALSE(std::filesystem::exists(folder + "/VELMORAUSER.DAT"));
}

// A display that cannot be opened is said, and nothing is shown: Qt would end faxsheet on it.
TEST(Faxsheet, AnXDisplayThatDoesNotAnswerIsSaid)
{
    FrontendEnv env;
    int status = 0;
    const std::string output = RunProgram(FAXSHEET_PROGRAM, {"Fax"}, status, true,
                                          {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DISPLAY=:99"});
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("faxsheet: no display for the sheet (the X display \":99\" does not answer)"),
              std::string::npos)
        << output;
}

}  // namespace
