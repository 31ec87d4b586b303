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
#include <sstream>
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
    // A move starts only from a press that is still held: a move begun after the button went up
    // would glue the window to the pointer until the next click.
    if (!press_.held) return {};
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
    if (pointer == nullptr || surface == nullptr) return std::unexpected(std::string("no pointer device"));
    GdkModifierType buttons{};
    gdk_device_get_state(pointer, surface, nullptr, &buttons);
    const guint mask = press_.button == 1 ? GDK_BUTTON1_MASK : press_.button == 2 ? GDK_BUTTON2_MASK : GDK_BUTTON3_MASK;
    if ((buttons & mask) == 0) {
      press_.held = false;
      return {};
    }
    press_.held = false;  // one press moves the window once
    gtk_window_begin_move_drag(window_, static_cast<gint>(press_.button), press_.x_root, press_.y_root, press_.time);
    return {};
  }
  // The view's own button events: the last press and whether it is still held.
  void pressed(const GdkEventButton& event) {
    if (event.type != GDK_BUTTON_PRESS) return;
    press_ = Press{true, event.button, static_cast<gint>(event.x_root), static_cast<gint>(event.y_root), event.time};
  }
  void released(const GdkEventButton& event) {
    if (event.button == press_.button) press_.held = false;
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
  struct Press {
    bool held = false;
    guint button = 0;
    gint x_root = 0;
    gint y_root = 0;
    guint32 time = GDK_CURRENT_TIME;
  };
  GtkWindow* window_;
  Press press_;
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
  // Test-only arguments: --automation lets WebDriver drive the window's own page; --print-to DIR
  // writes every printout as a PDF into DIR instead of showing the print dialog.
  bool automation = false;
  std::optional<std::filesystem::path> print_to;
  // Where the page's own device storage (local storage and the like) is kept between starts.
  std::filesystem::path web_storage;
  GtkApplication* app = nullptr;
  GtkWindow* window = nullptr;
  GtkWidget* view = nullptr;
  std::unique_ptr<GtkWindowControl> window_control;
  std::unique_ptr<Bridge> bridge;
  MainThread main_thread;
  std::vector<std::string> arguments;
  int exit_code = 0;
  // Replies of "toggleMaximize" held until the window manager has applied the change.
  std::vector<std::function<void()>> maximize_waiters;
  guint maximize_fallback = 0;
  std::vector<GtkWidget*> resize_edges;
  int printed = 0;  // printouts written under --print-to
};

void answer_maximize_waiters(Shell& shell);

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

// The page's own paper for what it is about to print, read from its print style rules: the
// unnamed page as the cascade leaves it, then a named page that a shown element asks for.
constexpr const char* kPaperScript = R"JS((() => {
  const printing = (list) => !list || list.length === 0 || /\b(print|all)\b/i.test(list.mediaText);
  const pages = new Map();
  const wanted = [];
  const visit = (rules) => {
    for (const rule of Array.from(rules)) {
      if (rule.type === CSSRule.MEDIA_RULE) {
        if (printing(rule.media)) visit(rule.cssRules);
      } else if (rule.type === CSSRule.PAGE_RULE) {
        const name = (rule.selectorText || '').replace(/^@page/i, '').trim();
        const entry = pages.get(name) || {};
        for (const key of ['size', 'margin-top', 'margin-right', 'margin-bottom', 'margin-left']) {
          const value = rule.style.getPropertyValue(key);
          if (value) entry[key] = value.trim();
        }
        pages.set(name, entry);
      } else if (rule.type === CSSRule.STYLE_RULE) {
        const page = rule.style.getPropertyValue('page');
        if (page && page !== 'auto') {
          try { if (document.querySelector(rule.selectorText)) wanted.push(page.trim()); } catch (e) {}
        }
      } else if (rule.cssRules) {
        visit(rule.cssRules);
      }
    }
  };
  for (const sheet of Array.from(document.styleSheets)) {
    if (sheet.disabled || !printing(sheet.media)) continue;
    try { visit(sheet.cssRules); } catch (e) {}
  }
  const named = wanted.map((name) => pages.get(name)).filter(Boolean).pop();
  return JSON.stringify(Object.assign({}, pages.get('') || {}, named || {}));
})())JS";

struct Paper {
  double width_mm = 210;
  double height_mm = 297;
  double margins_mm[4] = {0, 0, 0, 0};  // top, right, bottom, left
  bool a4 = false;
};

// A CSS length in millimetres; none for what is not an absolute length.
std::optional<double> css_mm(const std::string& text) {
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return std::nullopt;
  const std::string unit(end);
  if (unit == "mm") return number;
  if (unit == "cm") return number * 10;
  if (unit == "in") return number * 25.4;
  if (unit == "pt") return number * 25.4 / 72;
  if (unit == "pc") return number * 25.4 / 6;
  if (unit == "px" || (unit.empty() && number == 0)) return number * 25.4 / 96;
  return std::nullopt;
}

// The page's rules as the script read them; none when the page declares no paper of its own.
std::optional<Paper> read_paper(const std::string& text) {
  const Json rules = Json::parse(text, nullptr, false);
  if (!rules.is_object() || !rules.contains("size") || !rules["size"].is_string()) return std::nullopt;
  Paper paper;
  std::vector<double> lengths;
  bool landscape = false;
  std::istringstream words(rules["size"].get<std::string>());
  for (std::string word; words >> word;) {
    if (g_ascii_strcasecmp(word.c_str(), "A4") == 0) {
      paper.a4 = true;
    } else if (g_ascii_strcasecmp(word.c_str(), "landscape") == 0) {
      landscape = true;
    } else if (auto length = css_mm(word)) {
      lengths.push_back(*length);
    }
  }
  if (!lengths.empty()) {
    paper.a4 = false;
    paper.width_mm = lengths[0];
    paper.height_mm = lengths.size() > 1 ? lengths[1] : lengths[0];
  } else if (!paper.a4) {
    return std::nullopt;
  }
  if (landscape) std::swap(paper.width_mm, paper.height_mm);
  const char* sides[] = {"margin-top", "margin-right", "margin-bottom", "margin-left"};
  for (int side = 0; side < 4; ++side) {
    if (rules.contains(sides[side]) && rules[sides[side]].is_string()) {
      paper.margins_mm[side] = css_mm(rules[sides[side]].get<std::string>()).value_or(0);
    }
  }
  return paper;
}

GtkPageSetup* page_setup_for(const Paper& paper) {
  GtkPageSetup* setup = gtk_page_setup_new();
  GtkPaperSize* size = paper.a4 && !(paper.width_mm > paper.height_mm)
                           ? gtk_paper_size_new(GTK_PAPER_NAME_A4)
                           : gtk_paper_size_new_custom("quillstead-page", "Page", paper.width_mm, paper.height_mm, GTK_UNIT_MM);
  gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_paper_size(setup, size);
  gtk_paper_size_free(size);
  gtk_page_setup_set_top_margin(setup, paper.margins_mm[0], GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, paper.margins_mm[1], GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, paper.margins_mm[2], GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, paper.margins_mm[3], GTK_UNIT_MM);
  return setup;
}

// On the main thread: prints the view's page on PAPER, through the dialog or, under --print-to,
// straight into a PDF file of that folder.
void print_on(Shell& shell, WebKitWebView* view, const std::optional<Paper>& paper) {
  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  if (paper) {
    GtkPageSetup* setup = page_setup_for(*paper);
    webkit_print_operation_set_page_setup(operation, setup);
    g_object_unref(setup);
  }
  if (shell.print_to) {
    const int number = ++shell.printed;
    const std::filesystem::path partial = *shell.print_to / ("print-" + std::to_string(number) + ".pdf.part");
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, "Print to File");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gchar* uri = g_filename_to_uri(partial.c_str(), nullptr, nullptr);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
    webkit_print_operation_set_print_settings(operation, settings);
    g_object_unref(settings);
    // The file takes its final name once it is complete, so a reader never sees half of it.
    auto* finished_name = new std::filesystem::path(partial);
    g_signal_connect_data(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* done, gpointer data) {
                            const auto* file = static_cast<std::filesystem::path*>(data);
                            std::error_code ignored;
                            std::filesystem::rename(*file, std::filesystem::path(*file).replace_extension(), ignored);
                            g_object_unref(done);
                          }), finished_name, +[](gpointer data, GClosure*) { delete static_cast<std::filesystem::path*>(data); },
                          G_CONNECT_DEFAULT);
    webkit_print_operation_print(operation);
    return;
  }
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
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
}

// On the main thread: reads the page's paper, then prints; the caller has its answer at once.
void start_print(Shell& shell) {
  webkit_web_view_evaluate_javascript(
      WEBKIT_WEB_VIEW(shell.view), kPaperScript, -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* view = WEBKIT_WEB_VIEW(source);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, nullptr);
        std::optional<Paper> paper;
        if (value != nullptr && jsc_value_is_string(value)) {
          char* text = jsc_value_to_string(value);
          paper = read_paper(text);
          g_free(text);
        }
        if (value != nullptr) g_object_unref(value);
        print_on(*static_cast<Shell*>(data), view, paper);
      },
      &shell);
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
      start_print(shell_);
      return {};
    });
  }

  std::expected<void, std::string> open_with_system(const std::filesystem::path& file) override {
    using Answer = std::expected<void, std::string>;
    return shell_.main_thread.call<Answer>(std::unexpected(std::string("the opener is unavailable")), [&]() -> Answer {
      // The handler is looked up first: with none registered for the type, nothing would open
      // and the user would never know.
      GFile* target = g_file_new_for_path(file.c_str());
      GError* error = nullptr;
      GAppInfo* handler = g_file_query_default_handler(target, nullptr, &error);
      bool launched = false;
      if (handler != nullptr) {
        GList* files = g_list_append(nullptr, target);
        GdkAppLaunchContext* launch = shell_.window != nullptr
                                          ? gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(shell_.window)))
                                          : nullptr;
        launched = g_app_info_launch(handler, files, launch != nullptr ? G_APP_LAUNCH_CONTEXT(launch) : nullptr, &error) != FALSE;
        if (launch != nullptr) g_object_unref(launch);
        g_list_free(files);
        g_object_unref(handler);
      }
      g_object_unref(target);
      if (launched) return {};
      std::string text = error != nullptr ? error->message : "the file could not be opened";
      if (error != nullptr) g_error_free(error);
      return std::unexpected(text);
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
  // A maximise or restore is answered once the window manager has applied it, so the page's
  // button shows the new state at once; a manager that ignores the request gets a second's grace.
  if (command == "window_chrome" && args.is_object() && args.value("action", Json()) == "toggleMaximize" &&
      shell->window != nullptr) {
    const bool before = gtk_window_is_maximized(shell->window) != FALSE;
    handle_command(*shell->bridge, *shell->window_control, command, args, [shell, before, answer](const OpResult& result) {
      if (!result || shell->window == nullptr || (gtk_window_is_maximized(shell->window) != FALSE) != before ||
          !result->is_object() || !result->value("resizable", false)) {
        answer(result);
        return;
      }
      shell->maximize_waiters.push_back([shell, answer] { answer(window_chrome(*shell->window_control, "status")); });
      if (shell->maximize_fallback == 0) {
        shell->maximize_fallback = g_timeout_add(1000, +[](gpointer data) -> gboolean {
          auto* shell = static_cast<Shell*>(data);
          shell->maximize_fallback = 0;
          answer_maximize_waiters(*shell);
          return G_SOURCE_REMOVE;
        }, shell);
      }
    });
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

// The right-click menu offers no navigation: going back or reloading would throw away what is
// typed and leave the page. What is left (editing in text fields, copying a selection) stays.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  std::vector<WebKitContextMenuItem*> dropped;
  for (GList* each = webkit_context_menu_get_items(menu); each != nullptr; each = each->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(each->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
        dropped.push_back(item);
        break;
      default:
        break;
    }
  }
  for (WebKitContextMenuItem* item : dropped) webkit_context_menu_remove(menu, item);
  // Separators left at either end or next to each other go too.
  bool previous_separator = true;
  std::vector<WebKitContextMenuItem*> separators;
  for (GList* each = webkit_context_menu_get_items(menu); each != nullptr; each = each->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(each->data);
    const bool separator = webkit_context_menu_item_is_separator(item) != FALSE;
    if (separator && (previous_separator || each->next == nullptr)) separators.push_back(item);
    previous_separator = separator;
  }
  for (WebKitContextMenuItem* item : separators) webkit_context_menu_remove(menu, item);
  // An empty menu is not shown at all.
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

// The mark the program carries (the sign-in result page's icon) is the window's icon too.
const unsigned char kWindowIcon[] = {
#include "security/callback_logo.inc"
};

void set_window_icon(GtkWindow* window) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  if (gdk_pixbuf_loader_write(loader, kWindowIcon, sizeof kWindowIcon, nullptr) != FALSE &&
      gdk_pixbuf_loader_close(loader, nullptr) != FALSE) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader); icon != nullptr) gtk_window_set_icon(window, icon);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

// The frameless window's edges and corners: thin areas over the page's border that show the
// resize cursors and start a resize from a press. They step aside while the window is maximised.
void add_resize_edges(Shell& shell, GtkOverlay* overlay) {
  constexpr int kEdge = 5;
  constexpr int kCorner = 14;
  struct Edge {
    GdkWindowEdge edge;
    GtkAlign horizontal;
    GtkAlign vertical;
    int width;
    int height;
    const char* cursor;
  };
  // Edges first, corners after, so a corner sits above the two edges it joins.
  const Edge edges[] = {
      {GDK_WINDOW_EDGE_NORTH, GTK_ALIGN_FILL, GTK_ALIGN_START, -1, kEdge, "n-resize"},
      {GDK_WINDOW_EDGE_SOUTH, GTK_ALIGN_FILL, GTK_ALIGN_END, -1, kEdge, "s-resize"},
      {GDK_WINDOW_EDGE_WEST, GTK_ALIGN_START, GTK_ALIGN_FILL, kEdge, -1, "w-resize"},
      {GDK_WINDOW_EDGE_EAST, GTK_ALIGN_END, GTK_ALIGN_FILL, kEdge, -1, "e-resize"},
      {GDK_WINDOW_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START, kCorner, kCorner, "nw-resize"},
      {GDK_WINDOW_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START, kCorner, kCorner, "ne-resize"},
      {GDK_WINDOW_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END, kCorner, kCorner, "sw-resize"},
      {GDK_WINDOW_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END, kCorner, kCorner, "se-resize"},
  };
  for (const Edge& edge : edges) {
    GtkWidget* area = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(area), FALSE);
    gtk_widget_set_halign(area, edge.horizontal);
    gtk_widget_set_valign(area, edge.vertical);
    gtk_widget_set_size_request(area, edge.width, edge.height);
    g_object_set_data(G_OBJECT(area), "quillstead-edge", GINT_TO_POINTER(static_cast<int>(edge.edge)));
    g_object_set_data_full(G_OBJECT(area), "quillstead-cursor", g_strdup(edge.cursor), g_free);
    g_signal_connect(area, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                       GdkWindow* surface = gtk_widget_get_window(widget);
                       auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "quillstead-cursor"));
                       GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(widget), name);
                       if (surface != nullptr && cursor != nullptr) gdk_window_set_cursor(surface, cursor);
                       if (cursor != nullptr) g_object_unref(cursor);
                     }), nullptr);
    g_signal_connect(area, "button-press-event", G_CALLBACK(+[](GtkWidget* widget, GdkEventButton* event, gpointer data) -> gboolean {
                       auto* shell = static_cast<Shell*>(data);
                       if (event->type != GDK_BUTTON_PRESS || event->button != 1 || shell->window == nullptr) return FALSE;
                       const auto side = static_cast<GdkWindowEdge>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "quillstead-edge")));
                       gtk_window_begin_resize_drag(shell->window, side, static_cast<gint>(event->button),
                                                    static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
                       return TRUE;
                     }), &shell);
    gtk_overlay_add_overlay(overlay, area);
    shell.resize_edges.push_back(area);
  }
}

// Replies held for a maximise or restore are answered with the status as it now stands.
void answer_maximize_waiters(Shell& shell) {
  if (shell.maximize_fallback != 0) {
    g_source_remove(shell.maximize_fallback);
    shell.maximize_fallback = 0;
  }
  auto waiters = std::move(shell.maximize_waiters);
  shell.maximize_waiters.clear();
  for (auto& waiter : waiters) waiter();
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  const bool maximized = (event->new_window_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) != 0;
  for (GtkWidget* edge : shell->resize_edges) gtk_widget_set_visible(edge, !maximized);
  if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) != 0) answer_maximize_waiters(*shell);
  return FALSE;
}

// The content process ended without being asked: the page is loaded again in a new one and
// says so; the native side and its data carry on as they were.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const auto* shell = static_cast<Shell*>(data);
  const std::string page = std::string(kOrigin) + "/" + std::string(shell->context->config.window.page) + "?recovered=1";
  webkit_web_view_load_uri(view, page.c_str());
}

// WebDriver's session asks for a browsing context: it is the one window's own view.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(shell->context->config.product_name).c_str());
  unsigned major = 0;
  unsigned minor = 0;
  unsigned micro = 0;
  std::sscanf(std::string(shell->context->config.version).c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                     auto* shell = static_cast<Shell*>(data);
                     return shell->view != nullptr ? WEBKIT_WEB_VIEW(shell->view) : nullptr;
                   }), shell);
}

GtkWidget* create_view(Shell& shell) {
  // The page's device storage survives restarts in its own private folder of the user's data.
  const std::string storage = (shell.web_storage / "data").string();
  const std::string cache = (shell.web_storage / "cache").string();
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", storage.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  if (shell.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), &shell);
  }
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
                                            content, "is-controlled-by-automation", shell.automation ? TRUE : FALSE,
                                            nullptr));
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
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  // The view asks to close when its WebDriver session ends: that is the one window closing.
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                     auto* shell = static_cast<Shell*>(data);
                     if (shell->window != nullptr) gtk_window_close(shell->window);
                   }), &shell);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &shell);
  // The title bar's drag starts from the press that is still held on the view.
  g_signal_connect(view, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) -> gboolean {
                     auto* shell = static_cast<Shell*>(data);
                     if (shell->window_control) shell->window_control->pressed(*event);
                     return FALSE;
                   }), &shell);
  g_signal_connect(view, "button-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) -> gboolean {
                     auto* shell = static_cast<Shell*>(data);
                     if (shell->window_control) shell->window_control->released(*event);
                     return FALSE;
                   }), &shell);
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

// A folder only the user can read; an existing one is narrowed to the user too.
std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(folder.string() + ": " + error.message());
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, error);
  if (error) return std::unexpected(folder.string() + ": " + error.message());
  return {};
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

  // The setup step runs before the page can deliver its first command.
  auto options = default_setup_options(*shell->context);
  if (!options) return fail_startup(*shell, options.error());
  auto state = setup_application(*options);
  if (!state) return fail_startup(*shell, state.error());
  shell->web_storage = options->data_folder / "web-storage";
  if (auto made = make_private_folder(shell->web_storage); !made) return fail_startup(*shell, made.error());
  BridgeOptions bridge_options;
  bridge_options.updater = shell->context->config.updater;
  bridge_options.update_client.trusted_ca_pem = std::string(shell->context->config.update_trusted_ca);
  shell->bridge = std::make_unique<Bridge>(*state, std::make_shared<ShellHost>(*shell), std::move(bridge_options));

  GtkWidget* view = create_view(*shell);
  paint_theme_background(window, view);
  shell->view = view;
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<Shell*>(data)->view = nullptr;
                   }), shell);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), view);
  if (!config.decorations) add_resize_edges(*shell, GTK_OVERLAY(overlay));
  gtk_container_add(GTK_CONTAINER(window), overlay);
  // After GTK's own handler, so the window already reports its new state.
  g_signal_connect_after(window, "window-state-event", G_CALLBACK(on_window_state), shell);
  set_window_icon(shell->window);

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
  for (std::size_t i = 1; i < shell.arguments.size(); ++i) {
    if (shell.arguments[i] == "--automation") shell.automation = true;
    if (shell.arguments[i] == "--print-to" && i + 1 < shell.arguments.size()) shell.print_to = shell.arguments[++i];
  }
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
