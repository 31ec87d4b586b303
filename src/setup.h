#pragma once
// The setup step: prepares the data folder, the database and the shared state before the page
// is served. Any failure is a message text that ends start-up.
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app_state.h"
#include "context/app_context.h"
#include "platform/clock.h"

namespace quill {

struct SetupOptions {
  // The folder holding institute.sqlite (the roaming folder joined with the identifier).
  std::filesystem::path data_folder;
  // The roaming folder itself, where an older installation may have left its data; none skips
  // the one-time import.
  std::optional<std::filesystem::path> roaming_folder;
  std::shared_ptr<const Clock> clock = system_clock();
  std::string package_version = "1.0.0";
  UpdaterConfig updater;
  // Whether this start holds the data folder for as long as its state lives, refusing to start
  // while another process holds it. Programs do; tests that start twice in one process do not.
  bool hold_data_folder = false;
};

// The options of a normal start: folders from the platform layer, the real clock.
[[nodiscard]] std::expected<SetupOptions, std::string> default_setup_options(const AppContext& context);

[[nodiscard]] std::expected<std::shared_ptr<AppState>, std::string> setup_application(const SetupOptions& options);

}  // namespace quill
