#include "platform/reveal.hpp"

#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include <gio/gio.h>

#include "platform/files.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"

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
        GVariant* reply =
            g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                                        nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr, &error);
        shown = reply != nullptr;
        if (reply) g_variant_unref(reply);
        if (error) g_error_free(error);
        g_free(uri);
    }
    g_object_unref(bus);
    return shown;
}

// xdg-open ends at once with a failure when nothing can open folders; one that found a handler may stay
// while the handler runs. A short wait tells the two apart; a longer run is reaped in the background.
constexpr auto kHandlerVerdict = std::chrono::seconds(3);

// Starts the program; its failure when it ends within the verdict time, else nothing.
Error StartAndAwaitVerdict(const std::string& program, const std::string& arg) {
    SpawnOptions options;
    options.discardOutput = true;
    auto child = Spawn(program, {arg}, options);
    if (!child.Ok()) return child.error;
    auto outcome = std::make_shared<std::promise<Error>>();
    auto verdict = outcome->get_future();
    std::thread([pid = child.value.pid, outcome] { outcome->set_value(WaitExit(pid)); }).detach();
    if (verdict.wait_for(kHandlerVerdict) != std::future_status::ready) return {};
    Error ended = verdict.get();
    return ended ? Error(program + ": " + ended.text) : Error();
}

}  // namespace

Error RevealInFileManager(const std::string& path) {
    if (Error e = CheckPathText(path)) return e;
    std::error_code ec;
    std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec) absolute = path;
    if (absolute.size() > 1 && absolute.back() == kPathSeparator) absolute.pop_back();
    if (ShowItemsOverBus(absolute)) return {};
    return StartAndAwaitVerdict("xdg-open", DirName(absolute));
}

}  // namespace penvara::platform
