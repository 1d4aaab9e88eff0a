// The window front door: GTK 3 with a WebKitGTK web view. The page is served from the embedded files
// under the custom scheme penvara://app/ (a stable origin, so its storage persists across runs), calls
// arrive through a script message handler with reply, and events are delivered by evaluating a small
// dispatch call in the page. The view shows nothing but that page (page_rules.hpp).
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <thread>

#include "platform/paths.hpp"
#include "platform/process_log.hpp"
#include "shell/assets.hpp"
#include "shell/front_door.hpp"
#include "shell/window/caret_blink.hpp"
#include "shell/window/close_guard.hpp"
#include "shell/window/gtk_dialogs.hpp"
#include "shell/window/local_file_scheme.hpp"
#include "shell/window/main_thread.hpp"
#include "shell/window/page_rules.hpp"
#include "platform/private_files.hpp"

namespace penvara::shell {
namespace {

constexpr const char* kHandlerName = "penvara";

class WindowShell final : public Shell {
public:
    WindowShell(GtkWindow* window, WebKitWebView* view) : window_(window), view_(view) {}

    void Emit(const std::string& name, const std::vector<std::string>& args) override {
        bridge::Json event = {{"name", name}, {"args", args}};
        std::string script = "window.__penvaraEvent && window.__penvaraEvent(" +
                             event.dump(-1, ' ', false, bridge::Json::error_handler_t::replace) + ")";
        PostToMain([this, script = std::move(script)] {
            webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        });
    }

    Result<std::string> FileDialog(const FileDialogOptions& options) override {
        return RunOnMain<Result<std::string>>([&] { return ShowFileDialog(window_, options); });
    }

    Result<std::string> MessageDialog(const MessageDialogOptions& options) override {
        return RunOnMain<Result<std::string>>([&] { return ShowMessageDialog(window_, options); });
    }

    void Quit() override {
        PostToMain([this] { gtk_window_close(window_); });
    }

    void OpenUrl(const std::string& url) override {
        PostToMain([url] { g_app_info_launch_default_for_uri(url.c_str(), nullptr, nullptr); });
    }

private:
    GtkWindow* window_;
    WebKitWebView* view_;
};

void ServeAsset(WebKitURISchemeRequest* request, gpointer) {
    if (ServeLocalFileRequest(request)) return;
    const Asset* asset = FindAsset(webkit_uri_scheme_request_get_path(request));
    if (!asset) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream =
        g_memory_input_stream_new_from_data(asset->data.data(), static_cast<gssize>(asset->data.size()), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->data.size()));
    std::string type(MediaType(asset->path));
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// What a page call needs: the bridge, and the view to tell whose page is calling.
struct PageBridge {
    bridge::Dispatcher* dispatcher = nullptr;
    WebKitWebView* view = nullptr;
};

// A page call: run it on the dispatcher and send the reply from the main thread, as WebKit requires. The
// message names no sender, so the view's current document stands for it: subframes can only hold the
// app's own documents (OnDecidePolicy).
gboolean OnCall(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* bridge = static_cast<PageBridge*>(data);
    const char* uri = webkit_web_view_get_uri(bridge->view);
    if (!uri || !IsAppPage(uri)) {
        platform::ProcessLog(std::string("refused a bridge call from ") + (uri ? uri : "an unknown page"));
        webkit_script_message_reply_return_error_message(reply, "refused");
        return TRUE;
    }
    char* text = jsc_value_to_string(value);
    std::string request = text ? text : "";
    g_free(text);
    auto* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    webkit_script_message_reply_ref(reply);
    bridge->dispatcher->Dispatch(std::move(request), [reply, context](std::string answer) {
        PostToMain([reply, context, answer = std::move(answer)] {
            JSCValue* result = jsc_value_new_string(context, answer.c_str());
            webkit_script_message_reply_return_value(reply, result);
            g_object_unref(result);
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    });
    return TRUE;
}

// Where a click, a script or a document may take the view: see JudgeNavigation. A new window is never
// opened; the main frame's document must be the app's page even when an app address redirects or
// serves something else (a local file's route).
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        if (webkit_response_policy_decision_is_main_frame_main_resource(response) && !(uri && IsAppPage(uri))) {
            platform::ProcessLog(std::string("refused to show ") + (uri ? uri : "a page without address"));
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool clicked = webkit_navigation_action_is_user_gesture(action) ||
                         webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    const Navigation verdict = JudgeNavigation(uri ? uri : "", clicked);
    if (verdict == Navigation::Follow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    if (verdict == Navigation::OpenOutside) static_cast<Shell*>(data)->OpenUrl(uri);
    else if (verdict == Navigation::Refuse) platform::ProcessLog(std::string("refused to go to ") + (uri ? uri : ""));
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Messages of the toolkit and the web view go to the process-wide log output like any library's.
GLogWriterOutput ForwardGLibLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    if (level & G_LOG_LEVEL_DEBUG) return G_LOG_WRITER_HANDLED;
    for (gsize i = 0; i < count; ++i) {
        if (g_strcmp0(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0)
            platform::ProcessLog(static_cast<const char*>(fields[i].value));
    }
    return G_LOG_WRITER_HANDLED;
}

void LogIfFailed(const Error& error) {
    if (error) platform::ProcessLog("web view storage: " + error.text);
}

WebKitWebContext* MakeWebContext() {
    const std::string home = platform::HomeDir().value;
    const char* xdgData = g_get_user_data_dir();
    const char* xdgCache = g_get_user_cache_dir();
    std::string dataDir = platform::JoinPath(xdgData ? xdgData : platform::JoinPath(home, ".local/share"), "penvara");
    std::string cacheDir = platform::JoinPath(xdgCache ? xdgCache : platform::JoinPath(home, ".cache"), "penvara");
    std::string cookies = platform::JoinPath(dataDir, "cookies.sqlite");
    LogIfFailed(platform::MakePrivateFolder(dataDir));
    LogIfFailed(platform::MakePrivateFolder(cacheDir));
    LogIfFailed(platform::MakePrivateDatabaseFile(cookies));
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", dataDir.c_str(),
                                                                     "base-cache-directory", cacheDir.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context), cookies.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    const std::string scheme(kAppScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), ServeAsset, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    return context;
}

// PENVARA_PAGE_SCRIPT names a script the app's own page runs once loaded (a measurement run), so that
// measuring code is handed in by the tool rather than shipped in the page.
void AddPageScript(WebKitUserContentManager* content) {
    const char* path = g_getenv("PENVARA_PAGE_SCRIPT");
    if (!path || !*path) return;
    gchar* source = nullptr;
    if (!g_file_get_contents(path, &source, nullptr, nullptr)) {
        platform::ProcessLog(std::string("cannot read the page script ") + path);
        return;
    }
    const std::string ownPages = std::string(kAppScheme) + "://*/*";
    const gchar* const allowed[] = {ownPages.c_str(), nullptr};
    WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, allowed, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    g_free(source);
}

WebKitWebView* MakeWebView(WebKitWebContext* context, PageBridge& bridge, const WindowOptions& options) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    AddPageScript(content);
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    bridge.view = view;
    g_signal_connect(content, "script-message-with-reply-received::penvara", G_CALLBACK(OnCall), &bridge);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, g_getenv("PENVARA_DEVTOOLS") != nullptr);
    GdkRGBA background{options.red / 255.0, options.green / 255.0, options.blue / 255.0,
                       options.alpha == 0 ? 0.0 : 1.0};
    webkit_web_view_set_background_color(view, &background);
    // The web view's own context menu stays off; the page draws its own.
    g_signal_connect(view, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                    gpointer) -> gboolean { return g_getenv("PENVARA_DEVTOOLS") == nullptr; }),
                     nullptr);
    return view;
}

void PaintWindow(GtkWidget* window, const WindowOptions& options) {
    char css[96];
    g_snprintf(css, sizeof css, "window { background-color: rgb(%d,%d,%d); }", options.red, options.green,
               options.blue);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

// The window is mapped once its page has loaded, so it opens drawn rather than blank while the web
// process starts and the page's scripts load; a page that never finishes loading still gets its window.
constexpr guint kShowAnywayMs = 3000;

struct WindowShowing {
    GtkWidget* window = nullptr;
    guint fallback = 0;
};

void ShowOnce(WindowShowing* showing) {
    if (showing->fallback == 0) return;
    g_source_remove(showing->fallback);
    showing->fallback = 0;
    gtk_widget_show(showing->window);
}

void ShowWhenLoaded(WebKitWebView* view, WindowShowing* showing) {
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_FINISHED) ShowOnce(static_cast<WindowShowing*>(data));
                     }),
                     showing);
    showing->fallback = g_timeout_add(
        kShowAnywayMs,
        +[](gpointer data) -> gboolean {
            auto* showing = static_cast<WindowShowing*>(data);
            showing->fallback = 0;
            gtk_widget_show(showing->window);
            return G_SOURCE_REMOVE;
        },
        showing);
}

}  // namespace

Error RunWindow(const WindowOptions& options, bridge::Dispatcher& dispatcher, const Hooks& hooks) {
    if (!gtk_init_check(nullptr, nullptr)) return Error("cannot open the display");
    g_log_set_writer_func(ForwardGLibLog, nullptr, nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
    PaintWindow(window, options);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    // TERM (a logout, a service manager) and INT end the main loop, so the shut-down hook still runs and
    // stops what the program started, as closing the window does.
    for (int signal : {SIGTERM, SIGINT})
        g_unix_signal_add(
            signal,
            [](gpointer) -> gboolean {
                gtk_main_quit();
                return G_SOURCE_REMOVE;
            },
            nullptr);

    WebKitWebContext* context = MakeWebContext();
    PageBridge bridge{&dispatcher, nullptr};
    WebKitWebView* view = MakeWebView(context, bridge, options);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    GuardWindowClose(GTK_WINDOW(window), view);
    RestCaretWhenIdle(view);

    WindowShell shell(GTK_WINDOW(window), view);
    g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), static_cast<Shell*>(&shell));
    // PENVARA_PAGE_FRAGMENT lets a tool hand the page a request (a measurement run) without another build.
    std::string pageUrl(kAppPageUrl);
    if (const char* fragment = g_getenv("PENVARA_PAGE_FRAGMENT"); fragment && *fragment)
        pageUrl += (fragment[0] == '#' ? "" : "#") + std::string(fragment);
    WindowShowing showing{window};
    ShowWhenLoaded(view, &showing);
    gtk_widget_show(GTK_WIDGET(view));
    webkit_web_view_load_uri(view, pageUrl.c_str());
    std::thread startup([&shell, &hooks] { hooks.startup(&shell); });

    gtk_main();
    // The start-up task uses the shell, which ends with this function; it never waits for the main loop.
    startup.join();
    hooks.shutdown(&shell);
    g_object_unref(context);
    return {};
}

}  // namespace penvara::shell
