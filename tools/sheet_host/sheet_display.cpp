#include "tools/sheet_host/sheet_display.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    for (size_t from = 0; from <= text.size();) {
        size_t end = text.find(separator, from);
        if (end == std::string::npos) end = text.size();
        if (end > from) parts.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return parts;
}

// Whether Qt can find the platform's plugin (its file name): in the folders the environment
// names, or in the folder of the Qt this was built with. When that folder is not there either (a
// Qt moved elsewhere), nothing is known and the plugin is taken as present.
bool PluginPresent(const std::string& file)
{
    std::vector<std::string> folders = Split(Environment("QT_QPA_PLATFORM_PLUGIN_PATH"), ':');
    for (const std::string& folder : Split(Environment("QT_PLUGIN_PATH"), ':'))
        folders.push_back(folder + "/platforms");
    for (const std::string& folder : folders)
        if (Exists(folder + "/" + file)) return true;
    const std::string own = QT_PLATFORM_PLUGINS;
    return !Exists(own) || Exists(own + "/" + file);
}

// X as Qt's xcb plugin reaches it: libxcb with DISPLAY and the user's authority file.
std::string XDisplayProblem()
{
    const std::string display = Environment("DISPLAY");
    if (display.empty()) return "DISPLAY is not set";
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb) return "libxcb, which Qt reaches X through, is not installed";
    struct Connection;
    using Connect = Connection* (*)(const char*, int*);
    using HasError = int (*)(Connection*);
    using Disconnect = void (*)(Connection*);
    const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    std::string problem;
    if (!connect || !hasError || !disconnect) {
        problem = "libxcb lacks its connection functions";
    } else {
        // A connection that failed is still an object of libxcb's, released the same way.
        Connection* connection = connect(nullptr, nullptr);
        if (hasError(connection) != 0) problem = "the X display \"" + display + "\" does not answer";
        disconnect(connection);
    }
    dlclose(xcb);
    return problem;
}

// Wayland as libwayland-client reaches it: a socket handed down, or WAYLAND_DISPLAY (default
// "wayland-0") in XDG_RUNTIME_DIR unless it is a path of its own.
std::string WaylandProblem()
{
    if (!Environment("WAYLAND_SOCKET").empty()) return {};
    std::string name = Environment("WAYLAND_DISPLAY");
    if (name.empty()) name = "wayland-0";
    std::string path = name;
    if (name[0] != '/') {
        const std::string runtime = Environment("XDG_RUNTIME_DIR");
        if (runtime.empty()) return "XDG_RUNTIME_DIR, where the Wayland socket \"" + name + "\" lies, is not set";
        path = runtime + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return "the Wayland socket's path is too long: " + path;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool answered = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return answered ? std::string() : "no Wayland compositor answers at " + path;
}

// Why the platform cannot open a window; empty when it can.
std::string PlatformProblem(const std::string& platform)
{
    if (platform == "xcb") {
        if (!PluginPresent("libqxcb.so")) return "Qt's X plugin (libqxcb.so) is not installed";
        return XDisplayProblem();
    }
    if (platform.rfind("wayland", 0) == 0) {
        const std::string plugin = platform == "wayland" ? "libqwayland-generic.so" : "libq" + platform + ".so";
        if (!PluginPresent(plugin)) return "Qt's Wayland plugin (" + plugin + ") is not installed";
        return WaylandProblem();
    }
    return {};
}

}  // namespace

bool SheetDisplayUsable(std::string* why)
{
    std::vector<std::string> platforms;
    const std::string chosen = Environment("QT_QPA_PLATFORM");
    if (!chosen.empty()) {
        for (const std::string& entry : Split(chosen, ';')) platforms.push_back(entry.substr(0, entry.find(':')));
    } else {
        if (std::getenv("WAYLAND_DISPLAY") || Environment("XDG_SESSION_TYPE") == "wayland")
            platforms.push_back("wayland");
        platforms.push_back("xcb");
    }
    std::string problems;
    for (const std::string& platform : platforms) {
        const std::string problem = PlatformProblem(platform);
        if (problem.empty()) return true;
        problems += (problems.empty() ? "" : "; ") + problem;
    }
    *why = problems.empty() ? "QT_QPA_PLATFORM names no platform" : problems;
    return false;
}
