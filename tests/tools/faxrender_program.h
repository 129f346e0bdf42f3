// faxrender run as a program, for the tests of its feeds and failures.
#pragma once

#include <string>
#include <vector>

#include "tests/support/child_process.h"

// Runs faxrender with the arguments (an empty one left out); returns its exit status (-1 when it did
// not exit) and adds what it said on both outputs to *messages.
inline int RunFaxRender(const std::vector<std::string>& arguments, std::string* messages)
{
    std::vector<std::string> args = {FAXRENDER_PROGRAM};
    for (const std::string& a : arguments)
        if (!a.empty()) args.push_back(a);
    const SpawnResult run = RunChild(args);
    *messages += run.out + run.err;
    if (!run.exited) *messages += "\n[faxrender " + SpawnResultText(run) + "]";
    return ChildStatus(run);
}
