// The tools' output files against a shared folder: a symbolic link that another user planted at
// the output name or on the way to it, in a folder others can write to, is refused; links that
// the user made or that lie in a folder only its owner writes are followed. Another user's FIFO or
// file at the name is refused, the user's own FIFO is written only while someone reads it, and an
// output is open to no one else until it is whole; a new output gets the process's umask without
// the umask being changed on the way.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/watchdog.h"
#include "tools/common/tool_output.h"

// Every umask call of the process is counted: setting it, even for a moment, changes the mode of
// files other threads create meanwhile.
namespace {
std::atomic<int> gUmaskCalls{0};
}
extern "C" mode_t umask(mode_t mask)
{
    ++gUmaskCalls;
    static auto real = reinterpret_cast<mode_t (*)(mode_t)>(dlsym(RTLD_NEXT, "umask"));
    return real(mask);
}

namespace {

namespace fs = std::filesystem;

// The folder's names, sorted: a temporary file left behind shows here.
std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Write(const std::string& path, const std::string& text, std::string* error)
{
    ToolOutput out;
    if (!ToolOutputOpen(path, -1, &out, error)) return false;
    std::fputs(text.c_str(), out.file);
    return ToolOutputCommit(&out, error);
}

class ToolOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/tool-output-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir;
};

constexpr uid_t kOther = 54321;

// Every link on the way to the output is judged as a link at its name is: at the name, at a folder
// of the path, or one hop of a chain.
TEST_F(ToolOutputTest, ALinkOfAnotherUserInAFolderOthersWriteIsRefused)
{
    if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    const std::string victims = dir + "/victim", victim = victims + "/notes.fax";
    const std::string shared = dir + "/shared", own = dir + "/own";
    ASSERT_TRUE(fs::create_directory(victims) && fs::create_directory(shared) && fs::create_directory(own));
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(own.c_str(), 0755), 0);
    const struct {
        const char* what;
        std::string link;
        std::string to;
        uid_t owner;
        std::string output;  // written through the link
        bool followed;
    } cases[] = {
        {"another user's link in a sticky folder all can write", shared + "/job.fax", victim, kOther,
         shared + "/job.fax", false},
        {"the user's own link there", shared + "/mine.fax", victim, geteuid(), shared + "/mine.fax", true},
        {"another user's link in a folder only its owner writes", own + "/job.fax", victim, kOther, own + "/job.fax",
         true},
        {"a chain through another user's link in the shared folder", own + "/chain.fax", shared + "/hop", geteuid(),
         own + "/chain.fax", false},
        {"another user's link to a folder, in the shared folder", shared + "/faxes", victims, kOther,
         shared + "/faxes/notes.fax", false},
        {"the same, named relative to it", shared + "/faxes", victims, kOther, shared + "/../shared/faxes/notes.fax",
         false},
        {"the user's own link to a folder there", shared + "/my-faxes", victims, geteuid(),
         shared + "/my-faxes/notes.fax", true},
        {"a link to a folder inside another user's linked folder", own + "/deeper", shared + "/faxes/.", geteuid(),
         own + "/deeper/notes.fax", false},
        {"another user's link to a folder where only its owner writes", own + "/faxes", "../victim", kOther,
         own + "/faxes/notes.fax", true},
    };
    ASSERT_EQ(symlink(victim.c_str(), (shared + "/hop").c_str()), 0);
    ASSERT_EQ(lchown((shared + "/hop").c_str(), kOther, kOther), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream(victim) << "notes";
        }
        if (!fs::is_symlink(c.link)) {
            ASSERT_EQ(symlink(c.to.c_str(), c.link.c_str()), 0);
            ASSERT_EQ(lchown(c.link.c_str(), c.owner, c.owner), 0);
        }
        std::string error;
        const bool written = Write(c.output, "fax job", &error);
        EXPECT_EQ(written, c.followed) << error;
        EXPECT_EQ(FileText(victim), c.followed ? "fax job" : "notes");
        if (!c.followed) {
            EXPECT_NE(error.find("is a symbolic link of another user"), std::string::npos) << error;
        }
        EXPECT_TRUE(fs::is_symlink(c.link)) << "the link itself stays";
        EXPECT_EQ(Listing(victims), std::vector<std::string>{"notes.fax"}) << "no temporary file is left";
    }
}

// A FIFO opened for reading without waiting for a writer; what a tool wrote is read back once the
// output is closed.
struct FifoReader {
    explicit FifoReader(const std::string& path) : fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~FifoReader() { close(fd); }
    std::string Drain() const
    {
        std::string got;
        char piece[4096];
        for (ssize_t n; (n = read(fd, piece, sizeof piece)) > 0;) got.append(piece, static_cast<size_t>(n));
        return got;
    }
    int fd;
};

// What stands at the output's name in a folder others can write to decides where the output goes:
// another user's FIFO or file is refused (that user would read what is written), the user's own
// FIFO is written only when someone reads it, and the file written is open to no one else until
// it is whole.
TEST_F(ToolOutputTest, WhatStandsAtTheNameInASharedFolderDecides)
{
    const bool root = geteuid() == 0;
    if (!root) std::printf("the cases of another user's FIFO and file need root and are left out\n");
    const mode_t umaskWas = ::umask(022);
    const struct {
        const char* what;
        char stands;  // F a FIFO, f a regular file of mode 0666 written "earlier", - nothing
        bool others;  // another user's
        bool reader;  // someone reads the FIFO
        const char* refused;  // what the error says, or nullptr when written
        mode_t mode;  // of the written file
    } cases[] = {
        {"another user's FIFO that someone reads", 'F', true, true, "is a FIFO of another user (uid 54321)", 0},
        {"another user's file of mode 0666", 'f', true, false, "is a file of another user (uid 54321)", 0},
        {"the user's FIFO that someone reads", 'F', false, true, nullptr, 0},
        {"the user's FIFO that no one reads", 'F', false, false, "is a FIFO with no reader", 0},
        {"the user's file of mode 0666", 'f', false, false, nullptr, 0666},
        {"nothing", '-', false, false, nullptr, 0644},
    };
    for (const mode_t folderMode : {mode_t(01777), mode_t(0777)}) {
        const std::string shared = dir + "/shared-" + std::to_string(folderMode);
        ASSERT_TRUE(fs::create_directory(shared));
        ASSERT_EQ(chmod(shared.c_str(), folderMode), 0);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (folderMode & S_ISVTX ? ", sticky folder" : ", folder not sticky"));
            if (c.others && !root) continue;
            const std::string path = shared + "/job.fax";
            if (c.stands == 'F') {
                ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
            }
            if (c.stands == 'f') {
                std::ofstream(path) << "earlier";
                ASSERT_EQ(chmod(path.c_str(), 0666), 0);
            }
            if (c.others) {
                ASSERT_EQ(chown(path.c_str(), kOther, kOther), 0);
            }
            std::optional<FifoReader> reader;
            if (c.reader) reader.emplace(path);
            std::string error;
            ToolOutput out;
            bool opened = false;
            {
                Watchdog dog(20);
                WatchdogWait wait("the test", std::string("the output to open over ") + c.what);
                opened = ToolOutputOpen(path, -1, &out, &error);
            }
            EXPECT_EQ(opened, c.refused == nullptr) << error;
            if (!opened) {
                EXPECT_NE(error.find(c.refused), std::string::npos) << error;
                EXPECT_NE(error.find(path), std::string::npos) << error;
                if (reader) {
                    EXPECT_EQ(reader->Drain(), "") << "another user's FIFO got the output";
                }
                if (c.stands == 'f') {
                    EXPECT_EQ(FileText(path), "earlier");
                }
                fs::remove(path);
                continue;
            }
            std::fputs("fax job", out.file);
            ASSERT_EQ(std::fflush(out.file), 0);
            if (c.stands != 'F') {
                // While it is written, the output is a file that only the user can open.
                const std::vector<std::string> names = Listing(shared);
                const auto temporary = std::find_if(names.begin(), names.end(), [](const std::string& name) {
                    return name.starts_with(".job.fax.");
                });
                ASSERT_NE(temporary, names.end());
                struct stat written {};
                ASSERT_EQ(stat((shared + "/" + *temporary).c_str(), &written), 0);
                EXPECT_EQ(written.st_mode & 07777, 0600u);
            }
            ASSERT_TRUE(ToolOutputCommit(&out, &error)) << error;
            if (c.stands == 'F') {
                EXPECT_EQ(reader->Drain(), "fax job");
            } else {
                EXPECT_EQ(FileText(path), "fax job");
                struct stat written {};
                ASSERT_EQ(stat(path.c_str(), &written), 0);
                EXPECT_EQ(written.st_mode & 07777, c.mode);
            }
            out = ToolOutput{};
            EXPECT_EQ(Listing(shared), std::vector<std::string>{"job.fax"}) << "no temporary file is left";
            fs::remove(path);
        }
    }
    ::umask(umaskWas);
}

TEST_F(ToolOutputTest, ANewOutputTakesTheUmaskWithoutChangingIt)
{
    for (mode_t mask : {mode_t(022), mode_t(027), mode_t(077)}) {
        SCOPED_TRACE(mask);
        const mode_t previous = ::umask(mask);
        const std::string path = dir + "/new-" + std::to_string(mask);
        const int before = gUmaskCalls;
        std::string error;
        ASSERT_TRUE(Write(path, "x", &error)) << error;
        EXPECT_EQ(gUmaskCalls - before, 0) << "the umask was set while writing";
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
        // A replaced output keeps the mode it had.
        ASSERT_EQ(chmod(path.c_str(), 0604), 0);
        ASSERT_TRUE(Write(path, "y", &error)) << error;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0604u);
        ::umask(previous);
    }
}

}  // namespace
