#include "tests/support/program_under_test.h"

#include <cstdlib>
#include <list>
#include <mutex>
#include <string>

namespace {

// Texts handed out, kept for the process's life (a list never moves its elements).
const char* Kept(std::string text)
{
    static std::mutex lock;
    static std::list<std::string> kept;
    std::lock_guard<std::mutex> held(lock);
    for (const std::string& k : kept)
        if (k == text) return k.c_str();
    return kept.emplace_back(std::move(text)).c_str();
}

const char* OtherBuild()
{
    const char* build = std::getenv("FAX_PROGRAMS_BUILD");
    return build != nullptr && *build != '\0' ? build : nullptr;
}

}  // namespace

const char* ProgramUnderTest(const char* built)
{
    const char* build = OtherBuild();
    if (build == nullptr) return built;
    const std::string path(built);
    const size_t slash = path.rfind('/');
    return Kept(std::string(build) + "/bin/" + (slash == std::string::npos ? path : path.substr(slash + 1)));
}

const char* BuildUnderTest(const char* built)
{
    const char* build = OtherBuild();
    return build == nullptr ? built : Kept(build);
}
