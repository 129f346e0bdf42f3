#include "tools/common/tool_cli.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>

int ToolHelp(const ToolUsage& usage)
{
    std::fputs(usage.synopsis, stdout);
    std::fputs(usage.details, stdout);
    return 0;
}

int ToolVersion(const ToolUsage& usage)
{
    std::printf("%s %s\n", usage.name, FAX_VERSION);
    return 0;
}

int ToolUsageError(const ToolUsage& usage, const std::string& why)
{
    if (!why.empty()) std::fprintf(stderr, "%s: %s\n", usage.name, why.c_str());
    std::fputs(usage.synopsis, stderr);
    std::fprintf(stderr, "(%s --help says more)\n", usage.name);
    return kToolUsageStatus;
}

int ToolOptionRefused(const ToolUsage& usage, int result, char** argv)
{
    // A short option is told by its letter (it may sit in a cluster such as -qz); a long one by
    // the word the user wrote, which getopt has stepped past.
    const bool shortOption = optopt > 0 && optopt <= 0xff;
    std::string option =
        shortOption ? std::string("-") + char(optopt) : std::string(optind > 0 ? argv[optind - 1] : "");
    if (!shortOption) option = option.substr(0, option.find('='));
    if (result == ':') return ToolUsageError(usage, option + " needs a value");
    if (!shortOption && optopt != 0) return ToolUsageError(usage, option + " takes no value");
    return ToolUsageError(usage, "unknown option " + option);
}
