#include "tests/support/child_process.h"

#include <signal.h>

SpawnResult RunChild(const std::vector<std::string>& args, const ChildOptions& options)
{
    SpawnCommand command;
    if (options.fileSizeLimit >= 0) {
        // The limit is set by util-linux's prlimit in the child alone. The write past it then fails
        // with EFBIG instead of ending the tool: SIGXFSZ stays ignored through both programs.
        signal(SIGXFSZ, SIG_IGN);
        command.args = {"prlimit", "--fsize=" + std::to_string(options.fileSizeLimit), "--"};
    }
    command.args.insert(command.args.end(), args.begin(), args.end());
    for (const auto& [name, value] : options.env) command.environment.push_back(name + "=" + value);
    command.in.kind = options.input ? kSpawnText : kSpawnNull;
    if (options.input) command.text = *options.input;
    command.out = SpawnFile(options.stdoutPath);
    if (options.stdoutPath.empty()) command.out.kind = kSpawnCapture;
    command.err.kind = kSpawnCapture;
    return SpawnRun(command, options.seconds);
}
