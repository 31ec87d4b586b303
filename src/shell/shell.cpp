#include "shell/shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/command_json.h"
#include "core/reply_text.h"
#include "platform/paths.h"
#include "setup.h"
#include "shell/first_paint_probe.h"

namespace quill::shell {
namespace {

constexpr const char* kScheme = "quillstead";

// Taken before main runs, so the start-up probe measures the whole start.
const auto kProcessStart = std::chrono::steady_clock::now();
// QUILLSTEAD_STARTUP_PROBE makes the program report how long the page took to get its first
// answer from the native side, then quit; the start-up benchmark reads that line.
const bool kStartupProbe = std::getenv("QUILLSTEAD_STARTUP_PROBE") != nullptr;
constexpr const char* kOrigin = "quillstead://app";
constexpr const char* kChannel = "quillstead";
// The page talks to native code only through the script message channel, which no
// content-security-policy source names; this is the channel's own scheme.
constexpr const char* kIpcSources = "quillstead-ipc:";

class GtkWindowControl final : public WindowControl {
 public:
  explicit GtkWindowControl(GtkWindow* window) : window_(window) {}
  std::expected<bool, std::string> is_maximized() override { return gtk_window_is_maximized(window_) != FALSE; }
  std::expected<bool, std::string> is_resizable() override { return gtk_window_get_resizable(window_) != FALSE; }
  std::expected<void, std::string> start_drag() override {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (pointer == nullptr) return std::unexpected(std::string("no pointer device"));
    gint x = 0;
    gint y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window_, 1, x, y, GDK_CURRENT_TIME);
    return {};
  }
  std::expected<void, std::string> minimize() override {
    gtk_window_iconify(window_);
    return {};
  }
  std::expected<void, std::string> maximize() override {
    gtk_window_maximize(window_);
    return {};
  }
  std::expected<void, std::string> unmaximize() override {
    gtk_window_unmaximize(window_);
    return {};
  }
  std::expected<void, std::string> close() override {
    // Closing destroys the view that is delivering this command; let the reply go first.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer window) -> gboolean {
      gtk_window_close(GTK_WINDOW(window));
      return G_SOURCE_REMOVE;
    }, g_object_ref(window_), g_object_unref);
    return {};
  }

 private:
  GtkWindow* window_;
};

// Runs work on the main thread for a worker that waits for the answer. Once the event loop has
// ended, calls answer their fallback instead of waiting for a loop that no longer runs.
class MainThread {
 public:
  template <class T>
  T call(T fallback, std::function<T()> work) {
    auto* job = new Job<T>{this, std::move(work), {}};
    auto answer = job->promise.get_future();
    {
      std::lock_guard<std::mutex> held(mutex_);
      if (closed_) {
        delete job;
        return fallback;
      }
      ++pending_;
    }
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run<T>, job, nullptr);
    return answer.get();
  }

  // Runs the calls already handed over, so no worker is left waiting.
  void close() {
    {
      std::lock_guard<std::mutex> held(mutex_);
      closed_ = true;
    }
    while (true) {
      {
        std::lock_guard<std::mutex> held(mutex_);
        if (pending_ == 0) return;
      }
      g_main_context_iteration(nullptr, TRUE);
    }
  }

 private:
  template <class T>
  struct Job {
    MainThread* owner;
    std::function<T()> work;
    std::promise<T> promise;
  };

  template <class T>
  static gboolean run(gpointer data) {
    std::unique_ptr<Job<T>> job(static_cast<Job<T>*>(data));
    job->promise.set_value(job->work());
    std::lock_guard<std::mutex> held(job->owner->mutex_);
    --job->owner->pending_;
    return G_SOURCE_REMOVE;
  }

  std::mutex mutex_;
  bool closed_ = false;
  int pending_ = 0;
};

struct Shell {
  const AppContext* context = nullptr;
  GtkApplication* app = nullptr;
  GtkWindow* window = nullptr;
  GtkWidget* view = nullptr;
  std::unique_ptr<GtkWindowControl> window_control;
  std::unique_ptr<Bridge> bridge;
  MainThread main_thread;
  std::vector<std::string> arguments;
  int exit_code = 0;
};

// On the main thread.
std::optional<SaveChoice> run_save_dialog(Shell& shell, const SaveDialogRequest& request) {
  if (shell.window == nullptr) return std::nullopt;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(request.title.c_str(), shell.window,
                                                             GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, request.default_name.c_str());
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, request.filter_name.c_str());
  gtk_file_filter_add_pattern(filter, ("*." + request.filter_extension).c_str());
  gtk_file_chooser_add_filter(chooser, filter);
  std::optional<SaveChoice> choice;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    choice = SaveChoice{};
    if (GFile* file = gtk_file_chooser_get_file(chooser); file != nullptr) {
      if (char* path = g_file_get_path(file); path != nullptr) {
        choice->path = std::filesystem::path(path);
        g_free(path);
      }
      g_object_unref(file);
    }
  }
  g_object_unref(dialog);
  return choice;
}

// On the main thread: the print dialog runs from its own idle callback, so the caller has its
// answer without waiting for the dialog or the printer.
gboolean run_print_dialog(gpointer data) {
  auto* view = WEBKIT_WEB_VIEW(data);
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  const auto response =
      webkit_print_operation_run_dialog(operation, gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr);
  if (response == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
    // Printing goes on after the dialog; the operation lives until it has finished.
    g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* done, gpointer) {
                       g_object_unref(done);
                     }), nullptr);
  } else {
    g_object_unref(operation);
  }
  return G_SOURCE_REMOVE;
}

class ShellHost final : public DesktopHost {
 public:
  // The program's path is read once at start-up: once an update has been renamed over the
  // file, the running process's own link names the replaced file as deleted.
  explicit ShellHost(Shell& shell) : shell_(shell) {
    std::error_code error;
    executable_ = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) executable_ = std::unexpected(error.message());
  }
  std::string package_version() const override { return std::string(shell_.context->config.version); }

  std::optional<SaveChoice> save_dialog(const SaveDialogRequest& request) override {
    return shell_.main_thread.call<std::optional<SaveChoice>>(std::nullopt, [this, &request] {
      return run_save_dialog(shell_, request);
    });
  }

  bool has_main_window() override {
    return shell_.main_thread.call<bool>(false, [this] { return shell_.window != nullptr; });
  }

  std::expected<void, std::string> print_main_window() override {
    using Answer = std::expected<void, std::string>;
    return shell_.main_thread.call<Answer>(std::unexpected(std::string("window unavailable")), [this]() -> Answer {
      if (shell_.window == nullptr || shell_.view == nullptr) return std::unexpected(std::string("window unavailable"));
      g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run_print_dialog, g_object_ref(shell_.view), g_object_unref);
      return {};
    });
  }

  std::expected<void, std::string> open_with_system(const std::filesystem::path& file) override {
    using Answer = std::expected<void, std::string>;
    return shell_.main_thread.call<Answer>(std::unexpected(std::string("the opener is unavailable")), [&]() -> Answer {
      GError* error = nullptr;
      gchar* uri = g_filename_to_uri(file.c_str(), nullptr, &error);
      if (uri == nullptr || !gtk_show_uri_on_window(shell_.window, uri, GDK_CURRENT_TIME, &error)) {
        g_free(uri);
        std::string text = error != nullptr ? error->message : "the file could not be opened";
        if (error != nullptr) g_error_free(error);
        return std::unexpected(text);
      }
      g_free(uri);
      return {};
    });
  }

  std::expected<void, std::string> open_url(const std::string& url) override {
    using Answer = std::expected<void, std::string>;
    return shell_.main_thread.call<Answer>(std::unexpected(std::string("the opener is unavailable")), [&]() -> Answer {
      GError* error = nullptr;
      if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error) != FALSE) return {};
      std::string text = error != nullptr ? error->message : "the link could not be opened";
      if (error != nullptr) g_error_free(error);
      return std::unexpected(text);
    });
  }

  void focus_main_window() override {
    shell_.main_thread.call<bool>(false, [this] {
      if (shell_.window != nullptr) gtk_window_present(shell_.window);
      return true;
    });
  }

  std::expected<std::filesystem::path, std::string> local_data_folder() override {
    const AppFolders folders = resolve_app_folders();
    if (!folders.local) return std::unexpected(std::string("unknown path"));
    return *folders.local / std::string(shell_.context->config.identifier);
  }

  std::expected<std::filesystem::path, std::string> executable_path() override { return executable_; }

  std::expected<void, std::string> restart() override {
    auto executable = executable_path();
    if (!executable) return std::unexpected(executable.error());
    // Give the single-instance name back first, so the new program becomes the primary
    // instance instead of handing itself over to this one.
    if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(shell_.app)); bus != nullptr) {
      const std::string name(shell_.context->config.identifier);
      GVariant* released = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", "ReleaseName",
                                                       g_variant_new("(s)", name.c_str()), nullptr,
                                                       G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
      if (released != nullptr) g_variant_unref(released);
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    std::vector<char*> argv;
    for (std::string& argument : shell_.arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(executable->c_str(), argv.data());
    return std::unexpected(std::system_category().message(errno));
  }

 private:
  Shell& shell_;
  std::expected<std::filesystem::path, std::string> executable_;
};

// One pending reply to the page; delivered on the main thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  std::string payload;
  bool app_info = false;  // the start-up probe stops at the page's appInfo reply
};

gboolean deliver_reply(gpointer data) {
  std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
  JSCValue* value = jsc_value_new_string(pending->js, pending->payload.c_str());
  webkit_script_message_reply_return_value(pending->reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->js);
  if (kStartupProbe && pending->app_info) {
    const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kProcessStart);
    std::printf("app-info-reply-ms %.1f\n", elapsed.count());
    std::fflush(stdout);
    g_application_quit(g_application_get_default());
  }
  return G_SOURCE_REMOVE;
}

// The page's invoke script unwraps {"ok":…} / {"error":…} so a failure rejects with the plain text.
// The result is written into the envelope's text as it stands: wrapping it in a JSON object first
// would copy the whole tree, tens of megabytes for a large report.
std::string envelope(const OpResult& result) { return reply_envelope(result); }

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), {}};
  auto answer = [pending](const OpResult& result) {
    pending->payload = envelope(result);
    g_idle_add(deliver_reply, pending);
  };
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  bool too_deep = false;
  const Json message = parse_command_json(text != nullptr ? text : "", &too_deep);
  g_free(text);
  if (too_deep) {
    answer(error_result(std::string(kCommandTooDeep)));
    return TRUE;
  }
  if (!message.is_object() || !message.contains("command") || !message["command"].is_string()) {
    answer(error_result("malformed command message"));
    return TRUE;
  }
  const std::string command = message["command"].get<std::string>();
  const Json args = message.contains("args") ? message["args"] : Json::object();
  pending->app_info = command == "institute_call" && args.is_object() && args.value("method", Json()) == "appInfo";
  if (!shell->bridge) {
    answer(error_result(std::string(kStateUnavailable)));
    return TRUE;
  }
  if (!handle_command(*shell->bridge, *shell->window_control, command, args, answer)) {
    answer(error_result("command " + command + " not found"));
  }
  return TRUE;
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const auto* shell = static_cast<Shell*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = lookup_asset(*shell->context, path != nullptr ? path : "", kIpcSources);
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize length = asset->body.size();
  GBytes* bytes = g_bytes_new(asset->body.data(), length);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
  if (asset->content_security_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy", asset->content_security_policy->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string target = uri != nullptr ? uri : "";
    const std::string own = std::string(kOrigin) + "/";
    if (target.rfind(own, 0) != 0) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  // The camera is the one device the page may use (card scanning); nothing else is granted.
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_video_device(media) && !webkit_user_media_permission_is_for_audio_device(media)) {
      webkit_permission_request_allow(request);
      return TRUE;
    }
  }
  webkit_permission_request_deny(request);
  return TRUE;
}

GtkWidget* create_view(Shell& shell) {
  WebKitWebContext* web_context = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(web_context, kScheme, serve_asset, &shell, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (std::string_view source : shell.context->assets.shell_scripts) {
    const std::string text(source);
    WebKitUserScript* script = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  // The probe also reports the page's first paint; as "first-paint" it quits there.
  if (kStartupProbe) {
    const bool quit = std::string_view(std::getenv("QUILLSTEAD_STARTUP_PROBE")) == "first-paint";
    add_first_paint_probe(content, kProcessStart, quit ? +[] { g_application_quit(g_application_get_default()); } : nullptr);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kChannel, nullptr);
  g_signal_connect(content, "script-message-with-reply-received::quillstead", G_CALLBACK(on_script_message), &shell);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                            content, nullptr));
  g_object_unref(content);
  g_object_unref(web_context);

  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
#ifdef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#else
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  return view;
}

// The page's background in the theme WebKit will give it (dark when GTK asks for a dark theme),
// painted by the view until the page's own first paint, so the window never flashes off-white.
void paint_theme_background(GtkWidget* window, GtkWidget* view) {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  if (settings != nullptr) {
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
  }
  // GTK_THEME overrides the setting's theme name, as in "Adwaita-dark" or "Adwaita:dark".
  const char* forced = g_getenv("GTK_THEME");
  const char* theme = forced != nullptr && *forced != '\0' ? forced : theme_name;
  const bool dark = prefer_dark != FALSE ||
                    (theme != nullptr && (g_str_has_suffix(theme, "-dark") || g_str_has_suffix(theme, ":dark")));
  g_free(theme_name);
  // --page-bg of the light and dark themes (web/src/app/theme.css).
  const char* background = dark ? "#1e232d" : "#eaf0f7";
  GdkRGBA colour{};
  gdk_rgba_parse(&colour, background);
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &colour);
  // The window itself too, for the frames before the view first draws.
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rule = std::string("window { background-color: ") + background + "; }";
  if (gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr) != FALSE) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  g_object_unref(css);
}

void fail_startup(Shell& shell, const std::string& message) {
  std::fprintf(stderr, "Could not start Quillstead: %s\n", message.c_str());
  std::fflush(stderr);
  shell.exit_code = 101;
  if (shell.window != nullptr) gtk_widget_destroy(GTK_WIDGET(shell.window));
  shell.window = nullptr;
  g_application_quit(G_APPLICATION(shell.app));
}

void on_activate(GtkApplication* app, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->window != nullptr) {
    // A second start was handed over to this instance: show and focus the one window.
    gtk_widget_show(GTK_WIDGET(shell->window));
    gtk_window_present_with_time(shell->window, GDK_CURRENT_TIME);
    return;
  }
  if (shell->exit_code != 0) return;

  const MainWindowConfig& config = shell->context->config.window;
  GtkWidget* window = gtk_application_window_new(app);
  shell->window = GTK_WINDOW(window);
  gtk_widget_set_name(window, std::string(config.label).c_str());
  gtk_window_set_title(shell->window, std::string(config.title).c_str());
  gtk_window_set_decorated(shell->window, config.decorations ? TRUE : FALSE);
  gtk_window_set_default_size(shell->window, static_cast<int>(config.width), static_cast<int>(config.height));
  GdkGeometry hints{};
  hints.min_width = config.min_width;
  hints.min_height = config.min_height;
  gtk_window_set_geometry_hints(shell->window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (config.centred) gtk_window_set_position(shell->window, GTK_WIN_POS_CENTER);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<Shell*>(data)->window = nullptr;
                   }), shell);
  shell->window_control = std::make_unique<GtkWindowControl>(shell->window);

  GtkWidget* view = create_view(*shell);
  paint_theme_background(window, view);
  shell->view = view;
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<Shell*>(data)->view = nullptr;
                   }), shell);
  gtk_container_add(GTK_CONTAINER(window), view);

  // The setup step runs before the page can deliver its first command.
  auto options = default_setup_options(*shell->context);
  if (!options) return fail_startup(*shell, options.error());
  auto state = setup_application(*options);
  if (!state) return fail_startup(*shell, state.error());
  BridgeOptions bridge_options;
  bridge_options.updater = shell->context->config.updater;
  shell->bridge = std::make_unique<Bridge>(*state, std::make_shared<ShellHost>(*shell), std::move(bridge_options));

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (std::string(kOrigin) + "/" + std::string(config.page)).c_str());
  gtk_widget_show_all(window);
  gtk_window_present(shell->window);
}

}  // namespace

int run_shell(const AppContext& context, int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("Could not start Quillstead: cannot open display\n", stderr);
    return 101;
  }
  Shell shell;
  shell.context = &context;
  shell.arguments.assign(argv, argv + argc);
  shell.app = gtk_application_new(std::string(context.config.identifier).c_str(), G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(shell.app, "activate", G_CALLBACK(on_activate), &shell);
  // Arguments of a second start are never acted on, so none reach GApplication.
  char* program[] = {argv[0], nullptr};
  const int status = g_application_run(G_APPLICATION(shell.app), 1, program);
  shell.main_thread.close();
  shell.bridge.reset();
  g_object_unref(shell.app);
  return shell.exit_code != 0 ? shell.exit_code : status;
}

}  // namespace quill::shell
