#pragma once
// Application updates: the owner's status, check, download and install operations, the
// updater that talks to the update server, and the database copy taken before every install.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_state.h"
#include "bridge/database_backup.h"
#include "bridge/desktop_host.h"
#include "bridge/minisign.h"
#include "context/app_context.h"
#include "platform/unnamed_file.h"

namespace quill {

using VersionList = std::vector<std::uint64_t>;

// Leading lower-case "v"s dropped, then dot-separated decimal numbers (each may carry one "+");
// none for anything else.
[[nodiscard]] std::optional<VersionList> parse_version(std::string_view text);

// Numeric, pairwise from the first number; a longer list wins a tie.
[[nodiscard]] bool version_is_newer(const VersionList& received, const VersionList& installed);

// How the update client reaches the update server.
struct UpdateClientOptions {
  // PEM certificates trusted in place of the system's store: only a test build against a local
  // update server carries any; every other build leaves it empty.
  std::string trusted_ca_pem;
  // Connecting to the server, and each check from connecting until its answer is read.
  std::chrono::milliseconds timeout = std::chrono::seconds(20);
  // A package can take far longer than a check on a slow line, so its download is not held to
  // `timeout` as a whole: it fails when no bytes of it arrive for `stall`, and in any case after
  // `package_time`, which the largest package fits at about 12 KiB/s.
  std::chrono::milliseconds stall = std::chrono::seconds(20);
  std::chrono::milliseconds package_time = std::chrono::hours(6);
  // A check's answer is a few lines of JSON; anything longer is refused as it arrives.
  std::uint64_t largest_answer = 1024 * 1024;
  // A package longer than this is refused, at once when the server announces its length.
  std::uint64_t largest_package = std::uint64_t{256} * 1024 * 1024;
};

// A downloaded and verified package: a file without a name in the data folder, so nothing is
// left behind when the program ends, read back through its descriptor. Never held in memory.
class DownloadedUpdate {
 public:
  DownloadedUpdate(UnnamedFile file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
  int fd() const { return file_.fd(); }
  std::uint64_t size() const { return size_; }

 private:
  UnnamedFile file_;
  std::uint64_t size_;
};

// The updater of this platform: reads the configured endpoint for the targets "linux-x86_64"
// and "linux", downloads a package (the new executable) over HTTPS, verifies its minisign
// signature against the configured key and installs it over the running executable.
class Updater {
 public:
  using Progress = std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> total_length)>;

  [[nodiscard]] static std::expected<Updater, std::string> build(const UpdaterConfig& config, std::string installed_version,
                                                   UpdateClientOptions client);

  // A package newer than the installed version, none when there is none.
  [[nodiscard]] std::expected<std::optional<UpdatePackage>, std::string> check() const;

  // The package, written as it arrives to a file without a name in `folder` and verified
  // against the signature before it is handed back.
  [[nodiscard]] std::expected<std::shared_ptr<const DownloadedUpdate>, std::string> download(
      const UpdatePackage& package, const Progress& progress, const std::filesystem::path& folder) const;

  // Verifies the bytes again, then writes them beside `executable`, flushes them and renames
  // them over it. Nothing is changed when the signature does not match or the folder cannot be
  // written.
  [[nodiscard]] std::expected<void, std::string> install(const UpdatePackage& package, const DownloadedUpdate& downloaded,
                                           const std::filesystem::path& executable) const;
  [[nodiscard]] std::expected<void, std::string> install(const UpdatePackage& package, std::string_view bytes,
                                           const std::filesystem::path& executable) const;

 private:
  Updater() = default;
  std::string endpoint_;
  std::string installed_version_;
  MinisignPublicKey key_;
  UpdateClientOptions client_;
};

// The check of builds without updater configuration: whether the update server offers a newer
// version than `installed_version`.
struct ServerCheckResult {
  enum class Kind { NoNewerVersion, NewerVersion, Failed };
  Kind kind = Kind::Failed;
  std::string version;  // for NewerVersion: exactly as the server sent it
};
[[nodiscard]] ServerCheckResult check_update_server(const std::string& origin, const std::string& installed_version,
                                      const UpdateClientOptions& client);

// Copies the live database into "update-backups/before-update-<unix ms>.sqlite" beside the
// database file; holds the repository lock throughout and requires the owner.
[[nodiscard]] std::expected<void, std::string> backup_before_update(const std::shared_ptr<Guarded<Repository>>& repository,
                                                      const BackupRoutines& backup);

struct UpdateContext {
  std::shared_ptr<AppState> state;
  std::shared_ptr<DesktopHost> host;
  UpdaterConfig config;
  UpdateClientOptions client;
  BackupRoutines backup;
  BlockingRunner run_blocking;
};

// "updateStatus", "checkForUpdate", "downloadUpdate" and "installUpdate"; the input is never read.
[[nodiscard]] OpResult run_update_operation(const UpdateContext& context, const std::string& method);

}  // namespace quill
