/*
 * Starts the GTK application, builds its one window and gives the bridge a host through which it
 * reaches the desktop. run_shell() owns the Shell on its stack, and the signal handlers and
 * ShellHost hold its address, so it has to outlive the event loop and the bridge. on_activate()
 * builds the window, prepares the application state and the bridge, and loads the page last. Host
 * calls that touch GTK widgets go through MainThread, which runs them on the loop and makes the
 * caller wait for the answer. A failed start leaves its exit code in the Shell for run_shell() to
 * return.
 */
#include "shell/shell.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/paths.h"
#include "setup.h"
#include "shell/shell_internal.h"

namespace quill::shell {

const std::chrono::steady_clock::time_point kProcessStart = std::chrono::steady_clock::now();
// Only the variable's presence counts, so setting it to 0 turns the probe on as well.
const bool kStartupProbe = std::getenv("QUILLSTEAD_STARTUP_PROBE") != nullptr;

namespace {

// Answers the bridge's requests to the desktop. The first argument of each main_thread.call() is
// the answer given once the loop has been closed.
class ShellHost final : public DesktopHost {
 public:
  // The program's path is read once at start-up: once an update has been renamed over the
  // file, the running process's own link names the replaced file as deleted.
  explicit ShellHost(Shell& shell) : shell_(shell) {
    std::error_code error;
    executable_ = std::filesystem::read_symlink("/proc/self/exe", error);
    // The failure is kept rather than raised: executable_path() and restart() report it when they
    // are asked.
    if (error) executable_ = std::unexpected(error.message());
  }
  std::string package_version() const override { return std::string(shell_.context->config.version); }

  [[nodiscard]] std::optional<SaveChoice> save_dialog(const SaveDialogRequest& request) override {
    // The request can be captured by reference because call() returns only after the work has run,
    // or without running it at all.
    return shell_.main_thread.call<std::optional<SaveChoice>>(std::nullopt, [this, &request] {
      return run_save_dialog(shell_, request);
    });
  }

  [[nodiscard]] bool has_main_window() override {
    // The window pointer is cleared by the "destroy" handler on the main thread, so it is read
    // there too.
    return shell_.main_thread.call<bool>(false, [this] { return shell_.window != nullptr; });
  }

  [[nodiscard]] std::expected<void, std::string> print_main_window() override {
    using Answer = std::expected<void, std::string>;
    return shell_.main_thread.call<Answer>(std::unexpected(std::string("window unavailable")), [this]() -> Answer {
      if (shell_.window == nullptr || shell_.view == nullptr) return std::unexpected(std::string("window unavailable"));
      // Success means that printing was started, not that it finished: start_print() returns while
      // the page's script is still being evaluated.
      start_print(shell_);
      return {};
    });
  }

  [[nodiscard]] std::expected<void, std::string> open_with_system(const std::filesystem::path& file) override {
    using Answer = std::expected<void, std::string>;
    return shell_.main_thread.call<Answer>(std::unexpected(std::string("the opener is unavailable")), [&]() -> Answer {
      // The handler is looked up first: with none registered for the type, nothing would open
      // and the user would never know.
      GFile* target = g_file_new_for_path(file.c_str());
      GError* error = nullptr;
      GAppInfo* handler = g_file_query_default_handler(target, nullptr, &error);
      bool launched = false;
      // The launch is tried only when the lookup found a handler, so error is still null when it
      // is passed a second time, as GLib requires.
      if (handler != nullptr) {
        GList* files = g_list_append(nullptr, target);
        GdkAppLaunchContext* launch = shell_.window != nullptr
                                          ? gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(shell_.window)))
                                          : nullptr;
        launched = g_app_info_launch(handler, files, launch != nullptr ? G_APP_LAUNCH_CONTEXT(launch) : nullptr, &error) != FALSE;
        if (launch != nullptr) g_object_unref(launch);
        // Frees the list alone; the file in it is borrowed and is released by the unref of target
        // below.
        g_list_free(files);
        g_object_unref(handler);
      }
      g_object_unref(target);
      if (launched) return {};
      // The message belongs to the GError, so it is copied before the error is freed.
      std::string text = error != nullptr ? error->message : "the file could not be opened";
      if (error != nullptr) g_error_free(error);
      return std::unexpected(text);
    });
  }

  [[nodiscard]] std::expected<void, std::string> open_url(const std::string& url) override {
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
    // call() stores the work's result in a promise with set_value(), which needs a value; the bool
    // serves only that and is ignored.
    shell_.main_thread.call<bool>(false, [this] {
      if (shell_.window != nullptr) gtk_window_present(shell_.window);
      return true;
    });
  }

  [[nodiscard]] std::expected<std::filesystem::path, std::string> local_data_folder() override {
    // Only builds the path, by adding the application's identifier to the user's local folder;
    // nothing is created here.
    const AppFolders folders = resolve_app_folders();
    if (!folders.local) return std::unexpected(std::string("unknown path"));
    return *folders.local / std::string(shell_.context->config.identifier);
  }

  [[nodiscard]] std::expected<std::filesystem::path, std::string> executable_path() override { return executable_; }

  // Replaces the running program with the one at the path read at start-up, passing on the saved
  // arguments. On success execv() does not return, so no destructor runs and a return from this
  // method always carries an error.
  [[nodiscard]] std::expected<void, std::string> restart() override {
    auto executable = executable_path();
    if (!executable) return std::unexpected(executable.error());
    // Give the single-instance name back first, so the new program becomes the primary
    // instance instead of handing itself over to this one.
    if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(shell_.app)); bus != nullptr) {
      const std::string name(shell_.context->config.identifier);
      // Waits two seconds at most. The outcome is not checked, so a bus that does not answer
      // delays the restart but does not prevent it.
      GVariant* released = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", "ReleaseName",
                                                       g_variant_new("(s)", name.c_str()), nullptr,
                                                       G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
      if (released != nullptr) g_variant_unref(released);
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    // execv() wants an array of pointers that ends in null. The pointers lead into
    // shell_.arguments, which stays untouched until the call.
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

// A folder only the user can read; an existing one is narrowed to the user too.
[[nodiscard]] std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder) {
  std::error_code error;
  // A folder that already exists is no error here, so later starts go on to the permissions as
  // well.
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(folder.string() + ": " + error.message());
  // replace sets the mode to exactly 0700, whatever the umask gave a new folder; adding the
  // owner's bits would leave those of group and others in place.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, error);
  if (error) return std::unexpected(folder.string() + ": " + error.message());
  return {};
}

// Ends the run from within on_activate(). The exit code is set before the loop is told to quit,
// since run_shell() reads it once the loop has returned.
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
  // After a failed start the window is null again, so without this test another activation would
  // begin building a second one.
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
  // GDK_HINT_MIN_SIZE tells GTK which fields of hints are filled in; the others are ignored.
  gtk_window_set_geometry_hints(shell->window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (config.centred) gtk_window_set_position(shell->window, GTK_WIN_POS_CENTER);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_window), shell);
  // Every later test of shell->window relies on this: once the widget is gone, host calls find
  // null instead of a stale pointer.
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
  shell->look_file = shell->web_storage / "page-look";
  // Read before the view is made, because the background and the theme set up below start from
  // this look.
  shell->look = read_page_look(shell->look_file);
  BridgeOptions bridge_options;
  bridge_options.updater = shell->context->config.updater;
  bridge_options.update_client.trusted_ca_pem = std::string(shell->context->config.update_trusted_ca);
  // The host keeps a reference to the Shell, so the bridge that holds it is reset in run_shell()
  // while the Shell still exists.
  shell->bridge = std::make_unique<Bridge>(*state, std::make_shared<ShellHost>(*shell), std::move(bridge_options));

  GtkWidget* view = create_view(*shell);
  shell->view = view;
  paint_theme_background(*shell);
  follow_page_theme(*shell);
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<Shell*>(data)->view = nullptr;
                   }), shell);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), view);
  // Without decorations the window manager draws no borders to drag, so the shell lays its own
  // over the view.
  if (!config.decorations) add_resize_edges(*shell, GTK_OVERLAY(overlay));
  gtk_container_add(GTK_CONTAINER(window), overlay);
  // After GTK's own handler, so the window already reports its new state.
  g_signal_connect_after(window, "window-state-event", G_CALLBACK(on_window_state), &shell->chrome);
  set_window_icon(shell->window);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (std::string(kOrigin) + "/" + std::string(config.page)).c_str());
  gtk_widget_show_all(window);
  gtk_window_present(shell->window);
}

}  // namespace

int run_shell(const AppContext& context, int argc, char** argv) {
  // Unlike gtk_init(), this returns false when no display can be opened, which leaves room for a
  // message and an exit code.
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("Could not start Quillstead: cannot open display\n", stderr);
    return 101;
  }
  Shell shell;
  shell.context = &context;
  // Copied after gtk_init_check(), which takes the options it handles itself out of argv.
  // restart() hands this list to the new program.
  shell.arguments.assign(argv, argv + argc);
  // Starts at 1 to skip the program's name. "--print-to" also consumes the word after it, and as
  // the last argument it has no effect.
  for (std::size_t i = 1; i < shell.arguments.size(); ++i) {
    if (shell.arguments[i] == "--automation") shell.automation = true;
    if (shell.arguments[i] == "--print-to" && i + 1 < shell.arguments.size()) shell.printing.print_to = shell.arguments[++i];
  }
  // The identifier doubles as the name on the session bus that makes a second start reach this
  // instance; restart() releases the same name.
  shell.app = gtk_application_new(std::string(context.config.identifier).c_str(), G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(shell.app, "activate", G_CALLBACK(on_activate), &shell);
  // Arguments of a second start are never acted on, so none reach GApplication.
  char* program[] = {argv[0], nullptr};
  const int status = g_application_run(G_APPLICATION(shell.app), 1, program);
  // The loop has ended, so work still queued by waiting threads is run here and later calls get
  // their fallback. This comes before the bridge is destroyed.
  shell.main_thread.close();
  shell.bridge.reset();
  if (shell.printing.print_settings != nullptr) g_object_unref(shell.printing.print_settings);
  g_object_unref(shell.app);
  // The shell's own code goes first, because the loop's status does not tell that a start ended
  // through fail_startup().
  return shell.exit_code != 0 ? shell.exit_code : status;
}

}  // namespace quill::shell
