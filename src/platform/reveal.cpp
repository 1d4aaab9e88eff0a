#include "platform/reveal.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include <gio/gio.h>

#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"

extern char** environ;

namespace penvara::platform {
namespace {

// A file manager that is started on demand by the bus may take a moment to answer.
constexpr int kShowItemsTimeoutMs = 10000;

bool ShowItemsOverBus(const std::string& absolutePath) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    gchar* uri = g_filename_to_uri(absolutePath.c_str(), nullptr, nullptr);
    bool shown = false;
    if (uri) {
        const gchar* uris[] = {uri, nullptr};
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs,
            nullptr, &error);
        shown = reply != nullptr;
        if (reply) g_variant_unref(reply);
        if (error) g_error_free(error);
        g_free(uri);
    }
    g_object_unref(bus);
    return shown;
}

// Starts the program and reaps it in the background once it ends.
Error StartDetached(const std::string& program, const std::string& arg) {
    auto resolved = LookPath(program);
    if (!resolved.ok()) return resolved.error;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(arg.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, resolved.value.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return "fork/exec " + resolved.value + ": " + SystemErrorText(rc);
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

}  // namespace

Error RevealInFileManager(const std::string& path) {
    if (Error e = CheckPathText(path)) return e;
    std::error_code ec;
    std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec) absolute = path;
    if (absolute.size() > 1 && absolute.back() == kPathSeparator) absolute.pop_back();
    if (ShowItemsOverBus(absolute)) return {};
    return StartDetached("xdg-open", DirName(absolute));
}

}  // namespace penvara::platform
