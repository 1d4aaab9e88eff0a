#include "platform/reveal.hpp"

#include <filesystem>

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

}  // namespace

Error RevealInFileManager(const std::string& path) {
    if (Error e = CheckPathText(path)) return e;
    std::error_code ec;
    std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec) absolute = path;
    if (absolute.size() > 1 && absolute.back() == kPathSeparator) absolute.pop_back();
    if (ShowItemsOverBus(absolute)) return {};
    return StartDetached("xdg-open", {DirName(absolute)});
}

}  // namespace penvara::platform
