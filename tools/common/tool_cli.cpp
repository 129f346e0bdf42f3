#include "tools/common/tool_cli.h"

#include <cstdio>
#include <cstring>

std::vector<option> ToolOptions(std::initializer_list<option> own)
{
    std::vector<option> all(own);
    all.push_back({"help", no_argument, nullptr, kToolHelp});
    all.push_back({"version", no_argument, nullptr, kToolVersion});
    all.push_back({nullptr, 0, nullptr, 0});
    return all;
}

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

int ToolOptionOther(const ToolUsage& usage, int result, char** argv)
{
    if (result == kToolHelp) return ToolHelp(usage);
    if (result == kToolVersion) return ToolVersion(usage);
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

int ToolArgumentsCheck(const ToolUsage& usage, int argc, char** argv, int wanted, const char* what)
{
    const int given = argc - optind;
    if (given < wanted) return ToolUsageError(usage, std::string("missing ") + what);
    if (given > wanted)
        return ToolUsageError(usage, std::string("an argument too many: ") + argv[optind + wanted] +
                                         (wanted == 0 ? "" : std::string(" after ") + what));
    return -1;
}

int ToolOutputCommandLine(const ToolUsage& usage, int argc, char** argv, const char** output)
{
    const std::vector<option> options = ToolOptions({});
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":", options.data(), nullptr)) != -1;)
        return ToolOptionOther(usage, c, argv);
    if (const int status = ToolArgumentsCheck(usage, argc, argv, 1, "the output file"); status >= 0) return status;
    *output = argv[optind];
    return -1;
}
