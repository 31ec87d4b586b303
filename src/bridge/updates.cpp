/*
 * Runs the owner's update operations and the network and file work behind them. Progress and
 * outcome go into a status object in the shared state under its own mutex, so it can be read while
 * a long step runs, and an update gate lets one check, download or install run at a time. With an
 * updater configured, the steps build on each other: a check leaves the pending package, a
 * download needs it and leaves a verified file, and an install needs both, then copies the
 * database, replaces the executable and restarts. Without one, only a plain version check against
 * the server is open.
 */
#include "bridge/updates.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <span>
#include <system_error>

#include "core/url.h"
#include "db/settings.h"
#include "platform/https_client.h"
#include "platform/whole_file.h"
#include "security/owner_gate.h"

namespace quill {
namespace {

// Tried in this order. The second name is asked only when the first gave no usable answer, such as
// a 404, so the more exact name wins.
constexpr std::array<std::string_view, 2> kTargets{"linux-x86_64", "linux"};
constexpr std::string_view kArch = "x86_64";
// Ends in a slash because the target is appended straight to it.
constexpr std::string_view kServerPath = "/api/software/updates/institute/stable/";

constexpr std::string_view kBusy = "An update operation is already running.";
constexpr std::string_view kNotConfigured = "Updates are not configured in this build.";
constexpr std::string_view kUpdateFailed = "Update failed. Check your connection or contact your administrator.";
constexpr std::string_view kCannotCheck = "Cannot check updates. Check your connection and try again.";
constexpr std::string_view kLatest = "You have the latest version.";
constexpr std::string_view kAvailable = "An update is available.";

// ---- HTTPS requests ----

const std::vector<std::string> kJsonHeaders{"ngrok-skip-browser-warning: true", "Accept: application/json",
                                            "User-Agent: quillstead-updater"};
// The same headers without the JSON Accept, since a package is the executable itself.
const std::vector<std::string> kPackageHeaders{"ngrok-skip-browser-warning: true", "User-Agent: quillstead-updater"};

std::string system_text(int error) { return std::system_category().message(error); }

// 20000 ms reads "20 seconds", while 1500 ms is not a whole number of seconds and reads "1500
// milliseconds".
std::string duration_text(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " seconds";
  return std::to_string(duration.count()) + " milliseconds";
}

// One GET through the program's HTTPS client, its failure in the updater's words: `too_large` for
// a body past its bound.
[[nodiscard]] std::expected<HttpReply, HttpFailure> https_get(const HttpsRequest& request, const UpdateClientOptions& client,
                                                const std::string& too_large) {
  auto https = HttpsClient::make(client.trusted_ca_pem);
  if (!https) return std::unexpected(HttpFailure{HttpFailure::Kind::Client, "The HTTPS client could not be created."});
  auto reply = https->send(request);
  if (reply) return reply;
  // Only the text is rewritten. The other members stay as they came, because check_update_server
  // still reads status_received from the failure.
  HttpFailure failure = std::move(reply.error());
  switch (failure.kind) {
    case HttpFailure::Kind::TooLarge:
      failure.text = too_large;
      break;
    case HttpFailure::Kind::Stalled:
      // Reads request.stall without a test, so this kind must come only from a request that set
      // it. Checks leave it unset; a download sets it when the option is above zero.
      failure.text = "The update download timed out: no data arrived for " + duration_text(*request.stall) + ".";
      break;
    case HttpFailure::Kind::File:
      failure.text = "The update could not be saved: " + system_text(failure.error);
      break;
    // These two keep the text the client gave them.
    case HttpFailure::Kind::Client:
    case HttpFailure::Kind::Transport:
      break;
  }
  return std::unexpected(std::move(failure));
}

// Only exact multiples are shortened: 1048576 reads "1 MiB", 1500000 stays "1500000 bytes".
std::string mebibytes(std::uint64_t bytes) {
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// Must quote the same bound that check_request puts into largest_body, or the message would name a
// limit that was not applied.
std::string answer_too_large(const UpdateClientOptions& client) {
  return "The update server's answer is longer than " + mebibytes(client.largest_answer) + ".";
}

// A check: one connect time-out and one for the whole request, a bounded answer kept in memory.
HttpsRequest check_request(std::string url, const UpdateClientOptions& client) {
  HttpsRequest request;
  request.url = std::move(url);
  request.headers = kJsonHeaders;
  request.largest_body = client.largest_answer;
  request.whole_time = client.timeout;
  request.connect_time = client.timeout;
  return request;
}

// The file's bytes, mapped for reading; the mapping goes with the object.
class MappedFile {
 public:
  explicit MappedFile(const DownloadedUpdate& file) : size_(static_cast<std::size_t>(file.size())) {
    // mmap refuses a length of zero, so an empty file is left unmapped with no error, and bytes()
    // gives an empty view.
    if (size_ == 0) return;
    void* at = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, file.fd(), 0);
    if (at == MAP_FAILED) {
      // Saved at once, before another call can change errno. A failed mapping also gives an empty
      // view, so callers must ask error() before they use bytes().
      error_ = errno;
      return;
    }
    data_ = at;
    ::madvise(data_, size_, MADV_SEQUENTIAL);
  }
  ~MappedFile() {
    // data_ is set only after a successful mapping, so an empty file or a failed mapping has
    // nothing to undo.
    if (data_ != nullptr) ::munmap(data_, size_);
  }
  // A copy would unmap the same range a second time.
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  int error() const { return error_; }
  // The view borrows the mapping and must not be used after this object is gone.
  std::string_view bytes() const {
    return data_ == nullptr ? std::string_view() : std::string_view(static_cast<const char*>(data_), size_);
  }

 private:
  void* data_ = nullptr;
  std::size_t size_;
  int error_ = 0;
};

std::span<const unsigned char> as_bytes(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// The search goes on behind the inserted text, so a replacement that itself contains `from` is not
// expanded again. `from` must not be empty: an empty text is found at every position and the loop
// would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Text of nothing but white space becomes empty, which Updater::build then treats as no endpoint
// at all.
std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// An address the HTTPS client can reach: read by the shared URL parser (the one curl itself
// applies), with the scheme "https". An address the parser refuses could not be fetched either.
[[nodiscard]] bool https_address(std::string_view url) {
  const auto parts = parse_url(url);
  return parts && parts->scheme == "https";
}

// The address the configured endpoint names for one target: its placeholders filled in.
std::string check_address(std::string_view endpoint, std::string_view target, const std::string& installed_version) {
  // With version 1.2.0 and the first target, a path "{{target}}/{{arch}}/{{current_version}}"
  // becomes "linux-x86_64/x86_64/1.2.0". A placeholder the endpoint does not use changes nothing.
  std::string url = replace_all(std::string(endpoint), "{{target}}", target);
  url = replace_all(url, "{{arch}}", kArch);
  return replace_all(url, "{{current_version}}", installed_version);
}

// A received version must be exactly three numbers; the installed one may have any count.
[[nodiscard]] std::optional<bool> newer_than_installed(const std::string& received, const std::string& installed) {
  const auto received_list = parse_version(received);
  // "v1.2.3" passes, "1.2" does not. The empty answer means "cannot be compared", which callers
  // must tell apart from false, "not newer".
  if (!received_list || received_list->size() != 3) return std::nullopt;
  const auto installed_list = parse_version(installed);
  if (!installed_list) return std::nullopt;
  return version_is_newer(*received_list, *installed_list);
}

// Writes the new program beside the old one and renames it over it, so the folder holds either
// the old or the new file whole at every moment.
[[nodiscard]] std::expected<void, std::string> replace_executable(std::string_view bytes, const std::filesystem::path& executable) {
  struct stat info {};
  // The old program must exist, since the new file takes over its permissions.
  if (::stat(executable.c_str(), &info) != 0) return std::unexpected(system_text(errno));
  // Open to its owner alone until it is complete; the final mode is given to finish_file_beside
  // below.
  auto beside = create_file_beside(executable, 0600);
  if (!beside) {
    const int error = beside.error();
    // These three errors mean the folder itself refuses a new file, which the user can act on, so
    // the message names the folder. Other errors keep the system's text.
    if (error == EACCES || error == EPERM || error == EROFS) {
      // A bare file name has an empty parent path, so the current folder is named instead.
      const std::filesystem::path folder = executable.has_parent_path() ? executable.parent_path() : ".";
      return std::unexpected("The update cannot be installed because the program's folder " + folder.string() +
                             " is not writable.");
    }
    return std::unexpected(system_text(error));
  }
  // The mask drops the file-type bits and keeps the permissions with the set-id and sticky bits:
  // 0100755 becomes 0755.
  if (auto replaced = finish_file_beside(*beside, executable, bytes, info.st_mode & 07777); !replaced) {
    return std::unexpected(system_text(replaced.error()));
  }
  return {};
}

// ---- status ----

Json status_copy(AppState& state) {
  std::lock_guard<std::mutex> held(*state.update_status_mutex);
  return state.update_status;
}

// `change` runs with the status mutex held, so it must stay short and must not call status_copy or
// configured: they lock the same mutex, which is not recursive.
template <class Change>
void change_status(AppState& state, Change change) {
  std::lock_guard<std::mutex> held(*state.update_status_mutex);
  change(state.update_status);
}

// A "configured" member that is absent or not a boolean counts as false.
[[nodiscard]] bool configured(AppState& state) {
  std::lock_guard<std::mutex> held(*state.update_status_mutex);
  const auto found = state.update_status.find("configured");
  return found != state.update_status.end() && found->is_boolean() && found->get<bool>();
}

// Splits a failure in two: the status shows the general message, while the caller of the operation
// gets the particular one. Other members, such as the percentage, stay as they were.
[[nodiscard]] OpResult failure_step(AppState& state, std::string failure) {
  change_status(state, [](Json& status) {
    status["phase"] = "error";
    status["message"] = kUpdateFailed;
  });
  return error_result(std::move(failure));
}

// Runs with the update gate held by run_update_operation. That gate, not the status mutex, keeps
// other operations away from pending_update and downloaded_update.
[[nodiscard]] OpResult updater_check(const UpdateContext& context) {
  AppState& state = *context.state;
  const std::string phase = status_copy(state).value("phase", "");
  // A package that is downloaded or being installed is kept. Going on would overwrite the phase
  // and drop the downloaded file at the end of this method.
  if (phase == "ready" || phase == "installing") return status_copy(state);
  change_status(state, [](Json& status) { status["phase"] = "checking"; });

  auto updater = Updater::build(context.config, context.host->package_version(), context.client);
  if (!updater) return failure_step(state, updater.error());
  auto found = updater->check();
  if (!found) return failure_step(state, found.error());
  // Must come before the move below, since it still reads the version out of `found`. The outer
  // test in the lambda asks whether there is a package; failure was dealt with above.
  change_status(state, [&](Json& status) {
    if (*found) {
      status["phase"] = "available";
      status["availableVersion"] = (*found)->version;
      status["message"] = kAvailable;
    } else {
      status["phase"] = "current";
      status["availableVersion"] = "";
      status["message"] = kLatest;
    }
  });
  // Both change together, because a downloaded file belongs to the package of the check before it.
  // A failed check has already returned and leaves both untouched.
  state.pending_update = std::move(*found);
  state.downloaded_update.reset();
  return status_copy(state);
}

// Changes only the status and never sets pending_update. A failed check is still answered with the
// status, in phase "error", rather than with an error result.
[[nodiscard]] OpResult server_check(const UpdateContext& context) {
  AppState& state = *context.state;
  // The request is finished before the status mutex is taken, so a slow server does not hold up
  // readers of the status.
  const ServerCheckResult result =
      check_update_server(update_origin(context.config), context.host->package_version(), context.client);
  change_status(state, [&](Json& status) {
    switch (result.kind) {
      case ServerCheckResult::Kind::NewerVersion:
        status["phase"] = "available";
        status["message"] = kAvailable;
        status["availableVersion"] = result.version;
        break;
      case ServerCheckResult::Kind::NoNewerVersion:
        status["phase"] = "current";
        status["message"] = kLatest;
        break;
      case ServerCheckResult::Kind::Failed:
        status["phase"] = "error";
        status["message"] = kCannotCheck;
        break;
    }
  });
  return status_copy(state);
}

[[nodiscard]] OpResult download_update(const UpdateContext& context) {
  AppState& state = *context.state;
  if (!state.pending_update) return error_result("Check for an available update first.");
  // The address came from the server's answer. It is tested before the status changes, so a
  // refusal leaves the phase as it was.
  if (!https_address(state.pending_update->download_url)) {
    return error_result("Update downloads must use HTTPS.");
  }
  change_status(state, [](Json& status) {
    status["phase"] = "downloading";
    status["percent"] = 0;
  });

  auto updater = Updater::build(context.config, context.host->package_version(), context.client);
  if (!updater) return failure_step(state, updater.error());
  // Captured by reference in the progress callback, so it must live until the download returns.
  std::uint64_t received = 0;
  const Updater::Progress progress = [&state, &received](std::size_t length, std::optional<std::uint64_t> total) {
    received += length;
    // With no announced length, or one of zero, there is nothing to divide by and the percentage
    // stays at 0.
    if (!total || *total == 0) return;
    // 3 MiB of 8 MiB is 37.5, shown as 38. The cap keeps the value at 100 if more arrives than was
    // announced.
    const double percent =
        std::round(std::min(static_cast<double>(received) / static_cast<double>(*total) * 100.0, 100.0));
    change_status(state, [percent](Json& status) { status["percent"] = percent; });
  };
  std::filesystem::path folder;
  {
    // Locked just long enough to read the path, so database operations can go on during the
    // download.
    auto repository = lock_repository(state);
    if (!repository) return error_result(repository.error());
    folder = (*repository)->database_path.parent_path();
  }
  // A database path without a folder part means the current folder.
  if (folder.empty()) folder = ".";
  auto downloaded = updater->download(*state.pending_update, progress, folder);
  if (!downloaded) return failure_step(state, downloaded.error());

  // Set only once the signature has matched; the phase "ready" that follows makes a later check
  // leave this file alone.
  state.downloaded_update = std::move(*downloaded);
  change_status(state, [](Json& status) {
    status["phase"] = "ready";
    status["message"] = "Ready to restart and install.";
    status["percent"] = 100;
  });
  return status_copy(state);
}

[[nodiscard]] OpResult install_update(const UpdateContext& context) {
  AppState& state = *context.state;
  if (!state.pending_update || !state.downloaded_update) return error_result("Download an update first.");

  // The database copy comes first, while nothing has changed yet. The task holds its own copies of
  // the repository pointer and the routines, not references into this call.
  auto copied = context.run_blocking("backup_before_update", [repository = state.repository,
                                                              backup = context.backup]() -> OpResult {
    auto done = backup_before_update(repository, backup);
    if (!done) return error_result(done.error());
    return Json(true);
  });
  // Returned without failure_step, so the phase stays as it was and the install can be tried again
  // with the same download.
  if (!copied) return copied;

  change_status(state, [](Json& status) { status["phase"] = "installing"; });
  auto updater = Updater::build(context.config, context.host->package_version(), context.client);
  if (!updater) return failure_step(state, updater.error());
  auto executable = context.host->executable_path();
  if (!executable) return failure_step(state, executable.error());
  auto installed = updater->install(*state.pending_update, *state.downloaded_update, *executable);
  if (!installed) return failure_step(state, installed.error());
  // Held across the restart, so no database operation is half-way through when this process is
  // replaced; a poisoned lock does not stand in the way of the restart that clears it.
  auto quiet = lock_repository(state);
  auto restarted = context.host->restart();
  // The new executable is already in place here; only the restart has failed.
  if (!restarted) return failure_step(state, restarted.error());
  return Json(nullptr);  // only a stand-in host returns from a restart
}

}  // namespace

// "v1.+2.3" gives 1, 2, 3. "1.2-beta", "1..2" and an empty text give none.
std::optional<VersionList> parse_version(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  VersionList numbers;
  while (true) {
    const auto dot = text.find('.');
    // Without a further dot, substr takes all that is left.
    std::string_view piece = text.substr(0, dot);
    if (piece.starts_with('+')) piece.remove_prefix(1);
    // Catches "1..2", a trailing dot as in "1.", and a lone "+".
    if (piece.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : piece) {
      if (c < '0' || c > '9') return std::nullopt;
      const auto digit = static_cast<std::uint64_t>(c - '0');
      // Tested before multiplying, as unsigned overflow would wrap silently into a small number.
      // With value 1844674407370955161 the digit 5 still fits, being the largest 64-bit number,
      // and 6 is refused.
      if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
    }
    numbers.push_back(value);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return numbers;
}

bool version_is_newer(const VersionList& received, const VersionList& installed) {
  return std::lexicographical_compare(installed.begin(), installed.end(), received.begin(), received.end());
}

// The only way to get an Updater, as the constructor is private, so the other methods can rely on
// an HTTPS endpoint and a decoded key. It makes no request, and each operation builds its own.
std::expected<Updater, std::string> Updater::build(const UpdaterConfig& config, std::string installed_version,
                                                   UpdateClientOptions client) {
  const std::string endpoint = trim(config.endpoint);
  if (endpoint.empty()) return std::unexpected(std::string("No update endpoint is configured."));
  // Checked as the addresses it makes: a placeholder may stand anywhere, even in the host name.
  for (const std::string_view target : kTargets) {
    if (!https_address(check_address(endpoint, target, installed_version))) {
      return std::unexpected(std::string("The update endpoint must use HTTPS."));
    }
  }
  auto key = decode_minisign_public_key(trim(config.pubkey));
  if (!key) return std::unexpected(key.error());
  Updater updater;
  updater.endpoint_ = endpoint;
  updater.installed_version_ = std::move(installed_version);
  updater.key_ = *key;
  updater.client_ = std::move(client);
  return updater;
}

// Three outcomes: an error text, an empty optional for "nothing newer", or a package. A request
// that fails ends the check at once; only a 404 moves on to the next target.
std::expected<std::optional<UpdatePackage>, std::string> Updater::check() const {
  for (const std::string_view target : kTargets) {
    auto reply = https_get(check_request(check_address(endpoint_, target, installed_version_), client_), client_,
                           answer_too_large(client_));
    if (!reply) return std::unexpected(reply.error().text);
    if (reply->status == 404) continue;
    // No content is the server's way to say there is no update, so this is a success without a
    // package.
    if (reply->status == 204) return std::nullopt;
    if (reply->status < 200 || reply->status > 299) {
      return std::unexpected("The update server answered with status " + std::to_string(reply->status) + ".");
    }
    // Parsing without exceptions: a malformed body becomes a value that is not an object, so every
    // text_member call gives none and the error below covers it.
    const Json release = Json::parse(reply->body, nullptr, false);
    const auto text_member = [&release](const char* name) -> std::optional<std::string> {
      if (!release.is_object()) return std::nullopt;
      const auto found = release.find(name);
      if (found == release.end() || !found->is_string()) return std::nullopt;
      return found->get<std::string>();
    };
    const auto version = text_member("version");
    const auto download_url = text_member("url");
    const auto signature = text_member("signature");
    // All three are required before the versions are compared, even if the release turns out not
    // to be newer.
    if (!version || !download_url || !signature) {
      return std::unexpected(std::string("The update server's answer is not a valid release."));
    }
    const auto newer = newer_than_installed(*version, installed_version_);
    if (!newer) return std::unexpected("The update server sent an invalid version: " + *version);
    // A release that is not newer than the installed program is never offered: no downgrade.
    if (!*newer) return std::nullopt;
    return UpdatePackage{*version, *download_url, *signature};
  }
  return std::unexpected(std::string("The update server has no release for this platform."));
}

// The file is handed out only after its signature has matched; each earlier return drops it.
std::expected<std::shared_ptr<const DownloadedUpdate>, std::string> Updater::download(
    const UpdatePackage& package, const Progress& progress, const std::filesystem::path& folder) const {
  if (!https_address(package.download_url)) {
    return std::unexpected(std::string("Update downloads must use HTTPS."));
  }
  // A package can take far longer than a check on a slow line: held to the wait between bytes
  // and a far longer bound for the whole, and written as it arrives to a file without a name,
  // so nothing of a failed download is left behind.
  HttpsRequest request;
  request.url = package.download_url;
  request.headers = kPackageHeaders;
  request.progress = progress;
  request.largest_body = client_.largest_package;
  request.body_folder = folder;
  request.whole_time = client_.package_time;
  request.connect_time = client_.timeout;
  // A stall of zero or less switches this limit off and leaves the connect and whole-request
  // limits.
  if (client_.stall.count() > 0) request.stall = client_.stall;
  auto reply =
      https_get(request, client_, "The update package is larger than " + mebibytes(client_.largest_package) + ".");
  if (!reply) return std::unexpected(reply.error().text);
  if (reply->status < 200 || reply->status > 299) {
    return std::unexpected("The update download answered with status " + std::to_string(reply->status) + ".");
  }
  // Compared only when the server announced a length; a cut-off transfer is then reported as such
  // rather than as a bad signature.
  if (reply->announced_length && reply->received != *reply->announced_length) {
    return std::unexpected(std::string("The update download does not have the announced size."));
  }
  auto downloaded = std::make_shared<DownloadedUpdate>(std::move(*reply->file), reply->received);
  const MappedFile mapped(*downloaded);
  if (mapped.error() != 0) return std::unexpected("The update could not be read back: " + system_text(mapped.error()));
  // Checks the bytes as read back from the file, so a fault in writing them is caught too.
  auto verified = verify_minisign(key_, package.signature, as_bytes(mapped.bytes()));
  if (!verified) return std::unexpected(verified.error());
  return downloaded;
}

std::expected<void, std::string> Updater::install(const UpdatePackage& package, const DownloadedUpdate& downloaded,
                                                  const std::filesystem::path& executable) const {
  const MappedFile mapped(downloaded);
  // Without this test a failed mapping would pass for an empty package and be reported as a
  // signature failure.
  if (mapped.error() != 0) return std::unexpected("The update could not be read back: " + system_text(mapped.error()));
  return install(package, mapped.bytes(), executable);
}

std::expected<void, std::string> Updater::install(const UpdatePackage& package, std::string_view bytes,
                                                  const std::filesystem::path& executable) const {
  // Does not rely on the check made at download time. A mismatch returns before anything is
  // written beside the executable.
  auto verified = verify_minisign(key_, package.signature, as_bytes(bytes));
  if (!verified) return std::unexpected(verified.error());
  return replace_executable(bytes, executable);
}

// Needs no key and no package address, since it only reports a version. Every kind of failure
// becomes the same Failed result, without a text.
ServerCheckResult check_update_server(const std::string& origin, const std::string& installed_version,
                                      const UpdateClientOptions& client) {
  const ServerCheckResult failed{ServerCheckResult::Kind::Failed, {}};
  std::optional<HttpReply> taken;
  for (const std::string_view target : kTargets) {
    std::string url = origin;
    // For version 1.2.0 the first round asks for "linux-x86_64/x86_64/1.2.0" below the server
    // path.
    url.append(kServerPath).append(target).append("/").append(kArch).append("/").append(installed_version);
    auto reply = https_get(check_request(url, client), client, answer_too_large(client));
    // A failure before any status tries the next target; one while the body is read (too long,
    // too slow) ends the check.
    if (!reply && reply.error().status_received) return failed;
    if (!reply || reply->status == 404) continue;
    if (reply->status == 204) return ServerCheckResult{ServerCheckResult::Kind::NoNewerVersion, {}};
    // Any status other than 404 and 204 settles the search, so a 500 is not followed by the second
    // target; it fails the range test below.
    taken = std::move(*reply);
    break;
  }
  // `taken` is empty when each target answered 404 or failed before a status.
  if (!taken || taken->status < 200 || taken->status > 299) return failed;
  const Json body = Json::parse(taken->body, nullptr, false);
  if (!body.is_object()) return failed;
  const auto version = body.find("version");
  if (version == body.end() || !version->is_string()) return failed;
  const auto newer = newer_than_installed(version->get<std::string>(), installed_version);
  if (!newer) return failed;
  if (!*newer) return ServerCheckResult{ServerCheckResult::Kind::NoNewerVersion, {}};
  return ServerCheckResult{ServerCheckResult::Kind::NewerVersion, version->get<std::string>()};
}

std::expected<void, std::string> backup_before_update(const std::shared_ptr<Guarded<Repository>>& repository,
                                                      const BackupRoutines& backup) {
  auto locked = repository->lock(kStateUnavailable);
  if (!locked) return std::unexpected(locked.error());
  Repository& held = **locked;
  // Asked again although run_update_operation did so, because the lock was released in between.
  // Here it stays held until the copy is done.
  if (auto owner = require_owner(held); !owner) return std::unexpected(owner.error());
  const std::filesystem::path folder = held.database_path.parent_path();
  if (folder.empty()) return std::unexpected(std::string("Invalid database path."));
  const std::filesystem::path copies = folder / "update-backups";
  std::error_code error;
  // A folder that already exists is no error, so later backups share it.
  std::filesystem::create_directories(copies, error);
  if (error) return std::unexpected(error.message());
  // The time in the name keeps copies of different installs apart, to the millisecond.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(held.clock->now().time_since_epoch()).count();
  return backup.backup_to_file(held, copies / ("before-update-" + std::to_string(millis) + ".sqlite"));
}

// Every method, even reading the status, requires the owner. The block releases the repository
// lock before the gate is tried, since download and install take that lock again while holding the
// gate.
OpResult run_update_operation(const UpdateContext& context, const std::string& method) {
  AppState& state = *context.state;
  {
    auto repository = lock_repository(state);
    if (!repository) return error_result(repository.error());
    if (auto owner = require_owner(**repository); !owner) return error_result(owner.error());
  }
  // Must stand before the general refusal of builds without configuration, as this check is the
  // one operation they can run besides reading the status.
  if (method == "checkForUpdate" && !configured(state)) {
    // try_lock refuses a second operation at once instead of queuing it. The gate object lives
    // until the return, so it covers the whole check.
    auto gate = state.update_gate.try_lock();
    if (!gate) return error_result(std::string(kBusy));
    change_status(state, [](Json& status) { status["phase"] = "checking"; });
    return server_check(context);
  }
  // Answered without the gate, so progress can be followed while a download holds it.
  if (method == "updateStatus") return status_copy(state);
  if (!configured(state)) return error_result(std::string(kNotConfigured));
  auto gate = state.update_gate.try_lock();
  if (!gate) return error_result(std::string(kBusy));
  if (method == "checkForUpdate") return updater_check(context);
  if (method == "downloadUpdate") return download_update(context);
  if (method == "installUpdate") return install_update(context);
  return failure_step(state, "Unknown update operation.");
}

}  // namespace quill
