#pragma once
// Where the application keeps its files. On this platform the "roaming" application-data folder
// is the XDG data home and the "local" one the XDG cache home.
#include <filesystem>
#include <optional>

namespace quill {

struct AppFolders {
  // The user's roaming application-data folder; none when it cannot be determined.
  std::optional<std::filesystem::path> roaming;
  // The user's local application-data folder; none when it cannot be determined.
  std::optional<std::filesystem::path> local;
};

// Reads XDG_DATA_HOME / XDG_CACHE_HOME, falling back to $HOME/.local/share and $HOME/.cache.
// Relative XDG values are ignored, as the XDG rules require.
AppFolders resolve_app_folders();

// A fixed data folder (the harness's --data-dir): the database lives directly in it and no
// legacy roaming folder is consulted.
struct DataLocation {
  std::filesystem::path data_folder;
  std::optional<std::filesystem::path> roaming;  // for the one-time import of an older folder
};

}  // namespace quill
