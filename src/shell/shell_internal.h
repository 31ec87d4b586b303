#pragma once
// What the shell's files share: the one window's state, the work handed to the main thread, and
// the functions each file offers the others. Only the shell includes this.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "context/app_context.h"
#include "core/reply_parts.h"

namespace quill::shell {

inline constexpr const char* kScheme = "quillstead";
inline constexpr const char* kOrigin = "quillstead://app";
inline constexpr const char* kChannel = "quillstead";
// The page talks to native code only through the script message channel, which no
// content-security-policy source names; this is the channel's own scheme.
inline constexpr const char* kIpcSources = "quillstead-ipc:";
// The page's invoke script asks for the next part of a long reply with this command.
inline constexpr std::string_view kReplyPartCommand = "reply_part";
inline constexpr std::string_view kReplyGone = "The reply is no longer available. Try again.";
// About a frame's worth of copying on the page's side for each part.
inline constexpr std::size_t kReplyPartBytes = std::size_t{1} << 20;

// Taken before main runs, so the start-up probe measures the whole start.
extern const std::chrono::steady_clock::time_point kProcessStart;
// QUILLSTEAD_STARTUP_PROBE makes the program report how long the page took to get its first
// answer from the native side, then quit; the start-up benchmark reads that line.
extern const bool kStartupProbe;

class GtkWindowControl final : public WindowControl {
 public:
  explicit GtkWindowControl(GtkWindow* window) : window_(window) {}
  [[nodiscard]] std::expected<bool, std::string> is_maximized() override { return gtk_window_is_maximized(window_) != FALSE; }
  [[nodiscard]] std::expected<bool, std::string> is_resizable() override { return gtk_window_get_resizable(window_) != FALSE; }
  [[nodiscard]] std::expected<void, std::string> start_drag() override {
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
  [[nodiscard]] std::expected<void, std::string> minimize() override {
    gtk_window_iconify(window_);
    return {};
  }
  [[nodiscard]] std::expected<void, std::string> maximize() override {
    gtk_window_maximize(window_);
    return {};
  }
  [[nodiscard]] std::expected<void, std::string> unmaximize() override {
    gtk_window_unmaximize(window_);
    return {};
  }
  [[nodiscard]] std::expected<void, std::string> close() override {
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

// The theme ("light" or "dark") and language the page last showed; empty or "en" until told.
struct PageLook {
  std::string theme;
  std::string language = "en";
};

// Texts the shell shows itself, in the page's language.
enum class LookText {
  Cancel,
  Ok,
  WindowControls,
  MinimizeWindow,
  MaximizeWindow,
  RestoreWindow,
  CloseWindow,
  StoppedHeading,
  StoppedWhy,
  StoppedWhatNow,
};

// Each part below belongs to the file named with it; other files touch it only through that
// file's functions.

// chrome.cpp: the frameless window's resize edges and the "toggleMaximize" replies held until the
// window manager has applied the change.
struct Chrome {
  std::vector<GtkWidget*> resize_edges;
  std::vector<std::function<void()>> maximize_waiters;
  guint maximize_fallback = 0;
};

// printing.cpp: where printouts go under --print-to, and the print settings offered again.
struct Printing {
  // Test-only: --print-to DIR writes every printout as a PDF into DIR instead of showing the
  // print dialog.
  std::optional<std::filesystem::path> print_to;
  int printed = 0;  // printouts written under --print-to
  // The last print settings (printer, print-to-file choice) are offered again for the rest of
  // the run; each printout keeps its own paper.
  GtkPrintSettings* print_settings = nullptr;
};

// web_view.cpp: closing asks the page first whether anything unsaved may be dropped; once it has
// answered yes (or the automation session ends the window) the close goes through.
struct Closing {
  bool confirmed = false;
  bool asking = false;
};

// web_view.cpp: when the content process ended unasked recently; past a few in a short time the
// page is no longer loaded again.
struct Crashes {
  std::vector<std::chrono::steady_clock::time_point> times;
  bool stopped = false;  // the plain page is shown instead
};

struct Shell {
  const AppContext* context = nullptr;
  // Test-only: --automation lets WebDriver drive the window's own page.
  bool automation = false;
  // Where the page's own device storage (local storage and the like) is kept between starts.
  std::filesystem::path web_storage;
  // The page's look, and the file it is kept in between starts.
  PageLook look;
  std::filesystem::path look_file;
  // GTK's theme in the page's variant, over GTK's own for the whole screen while they differ.
  GtkStyleProvider* theme_variant = nullptr;
  GtkApplication* app = nullptr;
  GtkWindow* window = nullptr;
  GtkWidget* view = nullptr;
  std::unique_ptr<GtkWindowControl> window_control;
  std::unique_ptr<Bridge> bridge;
  MainThread main_thread;
  std::vector<std::string> arguments;
  int exit_code = 0;
  Chrome chrome;
  Printing printing;
  Closing closing;
  Crashes crashes;
  // Long replies whose later parts the page has yet to ask for.
  ReplyParts reply_parts{kReplyPartBytes};
};

// chrome.cpp: the frameless window's edges, icon, background and maximise answers.
void add_resize_edges(Shell& shell, GtkOverlay* overlay);
// Holds `waiter` until the window manager has applied a maximise or restore, or a second has
// passed for one that ignores it.
void await_maximize(Chrome& chrome, std::function<void()> waiter);
// `data` is the window's Chrome.
gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data);
void set_window_icon(GtkWindow* window);
void paint_theme_background(const Shell& shell);

// page_look.cpp: the theme and language the page last showed, kept between starts.
PageLook read_page_look(const std::filesystem::path& file);
void watch_page_look(Shell& shell, WebKitUserContentManager* content);
// Whether the page shows (or, never told, will show) the dark theme.
[[nodiscard]] bool dark_look(const PageLook& look);
// Draws the program's own boxes (questions, file and print dialogs) in the page's theme.
void follow_page_theme(Shell& shell);
const char* look_text(const PageLook& look, LookText which);
// Marks every label in `widget` (its inner ones included) as text in the page's language.
void speak_page_language(GtkWidget* widget, const PageLook& look);

// web_view.cpp: the web view on the embedded page and everything it is wired to.
GtkWidget* create_view(Shell& shell);
// Whether the window may close now; otherwise the page has been asked and closes it on a yes.
gboolean on_delete_window(GtkWidget*, GdkEvent*, gpointer data);

// dialogs.cpp: the page's alerts and confirmations in the program's own box.
void connect_script_dialogs(Shell& shell, GtkWidget* view);

// page_channel.cpp: the page's commands and their replies.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data);

// printing.cpp: prints the page on the paper it asks for; on the main thread.
void start_print(Shell& shell);

// files.cpp: the save dialog (on the main thread), the upload choosers, and where both start.
[[nodiscard]] std::optional<SaveChoice> run_save_dialog(Shell& shell, const SaveDialogRequest& request);
std::filesystem::path documents_folder();
void connect_file_choosers(GtkWidget* view);

}  // namespace quill::shell
