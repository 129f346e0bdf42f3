// The runner of child programs: how a child ended (an exit status apart from a signal, a time
// limit, a program that is not there), its arguments passed as they are with no shell between,
// and its streams: text fed in and both outputs captured at once without either side waiting on a
// full pipe, files, descriptors, its environment and working folder.
#include "tools/common/child_spawn.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

SpawnCommand Captured(std::vector<std::string> args)
{
    SpawnCommand command;
    command.args = std::move(args);
    command.in.kind = kSpawnNull;
    command.out.kind = kSpawnCapture;
    command.err.kind = kSpawnCapture;
    return command;
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ChildSpawn, ExitStatusAndSignalAreToldApart)
{
    const struct {
        const char* what;
        std::vector<std::string> args;
        bool exited;
        int code;
        int signal;
    } cases[] = {
        {"status 0", {"true"}, true, 0, 0},
        {"status 3", {"/bin/sh", "-c", "exit 3"}, true, 3, 0},
        {"status 143, not a signal", {"/bin/sh", "-c", "exit 143"}, true, 143, 0},
        {"killed by SIGTERM", {"/bin/sh", "-c", "kill -TERM $$"}, false, -1, SIGTERM},
        {"killed by SIGSEGV", {"/bin/sh", "-c", "kill -SEGV $$"}, false, -1, SIGSEGV},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SpawnResult run = SpawnRun(Captured(c.args), 30);
        ASSERT_TRUE(run.started) << run.error;
        EXPECT_EQ(run.exited, c.exited);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.signal, c.signal);
        EXPECT_FALSE(run.timedOut);
    }
    EXPECT_EQ(SpawnResultText(SpawnRun(Captured({"/bin/sh", "-c", "exit 3"}))), "exited with status 3");
    EXPECT_EQ(SpawnResultText(SpawnRun(Captured({"/bin/sh", "-c", "kill -TERM $$"}))),
              "was ended by signal 15 (Terminated)");
}

TEST(ChildSpawn, AMissingProgramIsNotStartedAndSaysWhy)
{
    for (const char* program : {"/nonexistent/folder/program", "no-such-program-on-the-path"}) {
        SCOPED_TRACE(program);
        const SpawnResult run = SpawnRun(Captured({program, "argument"}));
        EXPECT_FALSE(run.started);
        EXPECT_FALSE(run.exited);
        EXPECT_EQ(run.error, std::string("cannot run ") + program + ": No such file or directory");
        EXPECT_EQ(SpawnResultText(run), run.error);
    }
    std::string error;
    SpawnChild child;
    EXPECT_FALSE(SpawnStart(Captured({}), &child, &error));
    EXPECT_EQ(child.pid, -1);
}

// Each argument reaches the program as one, byte for byte: nothing splits, expands, globs or runs
// what a shell would.
TEST(ChildSpawn, ArgumentsPassAsTheyAreWithNoShell)
{
    const std::vector<std::string> args = {"a b;c", "$HOME", "*", "`id`", "$(id)", "x > y", "'quoted'", "", "\\n"};
    std::vector<std::string> command = {"printf", "[%s]"};
    command.insert(command.end(), args.begin(), args.end());
    const SpawnResult run = SpawnRun(Captured(command), 30);
    ASSERT_TRUE(SpawnSucceeded(run)) << SpawnResultText(run) << run.err;
    std::string expected;
    for (const std::string& a : args) expected += "[" + a + "]";
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");

    // The name the program sees as its own, apart from the file run (CUPS gives its filters the
    // queue's name).
    SpawnCommand named = Captured({"cat", "/proc/self/cmdline"});
    named.argv0 = "fax queue";
    const SpawnResult cmdline = SpawnRun(named, 30);
    EXPECT_EQ(cmdline.out, std::string("fax queue\0/proc/self/cmdline\0", 29));
}

// A child that writes a megabyte to each output while it is fed a megabyte: each of the three
// pipes fills many times over, and the run still ends.
TEST(ChildSpawn, BothOutputsAreCapturedWhileTheInputIsFed)
{
    SpawnCommand command = Captured({"/bin/sh", "-c", "head -c 1000000 /dev/zero >&2; cat; echo done >&2"});
    command.in.kind = kSpawnText;
    for (int i = 0; command.text.size() < 1000000; ++i) command.text += std::to_string(i) + "\n";
    const SpawnResult run = SpawnRun(command, 60);
    ASSERT_TRUE(SpawnSucceeded(run)) << SpawnResultText(run);
    EXPECT_EQ(run.out, command.text);
    ASSERT_EQ(run.err.size(), 1000000u + 5);
    EXPECT_EQ(run.err.substr(1000000), "done\n");
    EXPECT_GT(run.usage.ru_maxrss, 0);
}

// A child that stops reading its input early ends as it would under a shell, and neither it nor
// the caller is ended by SIGPIPE; a child whose output pipe is closed gets SIGPIPE at its default
// even though the caller ignores it.
TEST(ChildSpawn, PipesThatCloseEndOnlyTheChild)
{
    SpawnCommand head = Captured({"head", "-c", "10"});
    head.in.kind = kSpawnText;
    head.text.assign(4 << 20, 'x');
    const SpawnResult early = SpawnRun(head, 60);
    EXPECT_TRUE(SpawnSucceeded(early)) << SpawnResultText(early);
    EXPECT_EQ(early.out, std::string(10, 'x'));

    const auto old = signal(SIGPIPE, SIG_IGN);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    SpawnCommand yes = Captured({"yes"});
    yes.out = SpawnDescriptor(ends[1]);
    const SpawnResult broken = SpawnRun(yes, 60);
    close(ends[1]);
    signal(SIGPIPE, old);
    EXPECT_FALSE(broken.exited);
    EXPECT_EQ(broken.signal, SIGPIPE);
}

TEST(ChildSpawn, AChildPastItsTimeIsKilledAndSaysSo)
{
    const auto start = std::chrono::steady_clock::now();
    const SpawnResult run = SpawnRun(Captured({"sleep", "30"}), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.timedOut);
    EXPECT_FALSE(run.exited);
    EXPECT_EQ(run.signal, SIGKILL);
    EXPECT_EQ(SpawnResultText(run), "ran past its time and was killed");
}

TEST(ChildSpawn, EnvironmentFolderAndFilesAreTheCommands)
{
    ScratchDir dir;
    setenv("CHILD_SPAWN_GONE", "1", 1);
    SpawnCommand env = Captured({"env"});
    env.environment = {"CHILD_SPAWN_SET=a b;c", "CHILD_SPAWN_GONE"};
    const SpawnResult vars = SpawnRun(env, 30);
    unsetenv("CHILD_SPAWN_GONE");
    EXPECT_NE(vars.out.find("\nCHILD_SPAWN_SET=a b;c\n"), std::string::npos) << vars.out;
    EXPECT_EQ(vars.out.find("CHILD_SPAWN_GONE"), std::string::npos) << vars.out;
    EXPECT_NE(vars.out.find("\nPATH="), std::string::npos) << "the rest is the caller's";

    SpawnCommand pwd = Captured({"pwd", "-P"});
    pwd.directory = dir.path().string();
    EXPECT_EQ(SpawnRun(pwd, 30).out, std::filesystem::canonical(dir.path()).string() + "\n");

    // Standard output into a file, standard error after it; standard input from a file.
    std::ofstream(dir.file("in.txt")) << "from the file\n";
    SpawnCommand both = Captured({"/bin/sh", "-c", "cat; echo to error >&2"});
    both.in = SpawnFile(dir.file("in.txt"));
    both.out = SpawnFile(dir.file("out.txt"));
    both.err.kind = kSpawnToOutput;
    const SpawnResult files = SpawnRun(both, 30);
    EXPECT_TRUE(SpawnSucceeded(files)) << SpawnResultText(files);
    EXPECT_EQ(files.out, "");
    EXPECT_EQ(FileText(dir.file("out.txt")), "from the file\nto error\n");

    // A file that cannot be had is told before anything runs.
    SpawnCommand missing = Captured({"true"});
    missing.in = SpawnFile(dir.file("none.txt"));
    const SpawnResult notRun = SpawnRun(missing);
    EXPECT_FALSE(notRun.started);
    EXPECT_EQ(notRun.error, "cannot open " + dir.file("none.txt") + ": No such file or directory");
}

}  // namespace
