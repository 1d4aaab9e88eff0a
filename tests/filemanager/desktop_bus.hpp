#pragma once
// A private session bus (a real dbus-daemon) with a stand-in desktop file manager on it that records
// the items it was asked to show.
#include <sys/types.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>

namespace penvara::testing {

class DesktopBus {
public:
    // Starts the daemon, puts the stand-in on it and points DBUS_SESSION_BUS_ADDRESS at it.
    DesktopBus();
    ~DesktopBus();

    bool Started() const { return daemon_ > 0 && !address_.empty(); }
    std::vector<std::string> ShownItems();

private:
    static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* params, GDBusMethodInvocation* invocation, gpointer self);

    pid_t daemon_ = -1;
    std::string address_;
    GDBusConnection* conn_ = nullptr;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    std::mutex mu_;
    std::vector<std::string> shown_;
};

}  // namespace penvara::testing
