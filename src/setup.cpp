#include "setup.h"

#include <sys/stat.h>

#include <system_error>

#include "platform/paths.h"

namespace quill {

std::expected<SetupOptions, std::string> default_setup_options(const AppContext& context) {
  const AppFolders folders = resolve_app_folders();
  if (!folders.roaming) return std::unexpected(std::string("failed to get app data dir: unknown path"));
  SetupOptions options;
  options.data_folder = *folders.roaming / std::string(context.config.identifier);
  options.roaming_folder = folders.roaming;
  options.package_version = std::string(context.config.version);
  options.updater = context.config.updater;
  return options;
}

std::expected<std::shared_ptr<AppState>, std::string> setup_application(const SetupOptions& options) {
  std::error_code ec;
  std::filesystem::create_directories(options.data_folder, ec);
  if (ec) return std::unexpected(ec.message());
  ::chmod(options.data_folder.c_str(), 0700);

  Repository repository;
  repository.database_path = options.data_folder / "institute.sqlite";
  repository.clock = options.clock;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(repository.database_path.c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  repository.connection.reset(raw);
  if (rc != SQLITE_OK) return std::unexpected(std::string(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
  ::chmod(repository.database_path.c_str(), 0600);

  auto state = std::make_shared<AppState>();
  state->repository = std::make_shared<Guarded<Repository>>(std::move(repository));
  const bool configured = !options.updater.pubkey.empty() && !options.updater.endpoint.empty();
  state->update_status = Json{{"availableVersion", ""}, {"configured", configured}, {"message", ""},
                              {"percent", 0},           {"phase", "idle"},         {"version", options.package_version}};
  return state;
}

}  // namespace quill
