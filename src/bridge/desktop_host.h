#pragma once
// What the bridge needs of the desktop around it. The GTK shell provides the real window, dialogs
// and opener; the harness and the tests provide stand-ins.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

// A native save-file dialog with one filter; the extension is given without a dot.
struct SaveDialogRequest {
  std::string title;
  std::string default_name;
  std::string filter_name;
  std::string filter_extension;
};

// The entry the user chose in a save dialog. A choice that is not a local file (a remote
// location offered by the platform's chooser) has no path.
struct SaveChoice {
  std::optional<std::filesystem::path> path;
};

class DesktopHost {
 public:
  virtual ~DesktopHost() = default;
  virtual std::string package_version() const = 0;

  // Blocks until the user closes the dialog; none when the user cancelled. Never called on the
  // thread that runs the desktop's event loop.
  [[nodiscard]] virtual std::optional<SaveChoice> save_dialog(const SaveDialogRequest& /*request*/) { return std::nullopt; }

  // Whether the window "main" exists now.
  [[nodiscard]] virtual bool has_main_window() { return false; }

  // Hands the main window's page to the platform's print dialog and returns without waiting
  // for printing to finish; answers the platform's text when it refuses.
  [[nodiscard]] virtual std::expected<void, std::string> print_main_window() {
    return std::unexpected(std::string("printing is not available"));
  }

  // Opens a local file with the default application registered for its type.
  [[nodiscard]] virtual std::expected<void, std::string> open_with_system(const std::filesystem::path& /*file*/) {
    return std::unexpected(std::string("no system opener is available"));
  }

  // Opens a link with the default handler for its scheme (for https, the system browser).
  [[nodiscard]] virtual std::expected<void, std::string> open_url(const std::string& /*url*/) {
    return std::unexpected(std::string("no system opener is available"));
  }

  // Asks the main window for the keyboard focus; nothing happens without a window.
  virtual void focus_main_window() {}

  // The user's local application-data folder joined with the application identifier.
  [[nodiscard]] virtual std::expected<std::filesystem::path, std::string> local_data_folder() {
    return std::unexpected(std::string("unknown path"));
  }

  // The file of the running program, which an installed update replaces.
  [[nodiscard]] virtual std::expected<std::filesystem::path, std::string> executable_path() {
    return std::unexpected(std::string("unknown path"));
  }

  // Starts the program anew in place of this process. In the program it does not return on
  // success; stand-ins return to their caller.
  [[nodiscard]] virtual std::expected<void, std::string> restart() {
    return std::unexpected(std::string("restarting is not available"));
  }
};

// The operation router's signature; tests may put a stand-in in its place.
using Dispatcher = std::function<OpResult(Repository&, const std::string&, const Json&)>;

// Runs a job on the runtime's blocking pool and waits for its answer. A job that ends by a
// fault is answered with the runtime's description of it.
using BlockingRunner = std::function<OpResult(std::string task_name, std::function<OpResult()> job)>;

}  // namespace quill
