#pragma once
// The one object shared by every command for the life of the process.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/guarded.h"
#include "core/result.h"
#include "db/repository.h"
#include "platform/clock.h"
#include "security/google_identity.h"

namespace quill {

class CallbackStop;
class DownloadedUpdate;

inline constexpr std::string_view kStateUnavailable = "Application state is unavailable. Restart the app.";

// A gate that is only ever try-locked: a second flow is refused at once instead of waiting.
class FlowGate {
 public:
  class Held {
   public:
    explicit Held(FlowGate* gate) : gate_(gate) {}
    Held(Held&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
    Held& operator=(Held&&) = delete;
    ~Held() {
      if (gate_ != nullptr) gate_->busy_.store(false);
    }

   private:
    FlowGate* gate_;
  };
  [[nodiscard]] std::optional<Held> try_lock() {
    bool expected = false;
    if (!busy_.compare_exchange_strong(expected, true)) return std::nullopt;
    return Held(this);
  }

 private:
  std::atomic<bool> busy_{false};
};

// An update package found by the updater's last check: what its download and install need.
struct UpdatePackage {
  std::string version;       // exactly as the update server sent it
  std::string download_url;
  std::string signature;     // Base64 text of the package's minisign signature file
};

// A verified Google account waiting, for at most 600 seconds, for the form that finishes its
// setup, link or recovery; stamped on the monotonic clock that later measures its age.
struct PendingGoogleSetup {
  GoogleIdentity identity;
  std::chrono::steady_clock::time_point stored_at;
  std::shared_ptr<const Clock> clock;
};

// A lock on the data folder held by an open descriptor of it; the system lets it go when the
// descriptor closes, also when the process ends in any way.
class FolderHold {
 public:
  FolderHold() = default;
  explicit FolderHold(int fd) : fd_(fd) {}
  FolderHold(FolderHold&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FolderHold& operator=(FolderHold&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~FolderHold() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
};

struct AppState {
  std::shared_ptr<Guarded<Repository>> repository;
  std::shared_ptr<std::mutex> update_status_mutex = std::make_shared<std::mutex>();
  Json update_status = Json::object();
  FlowGate update_gate;
  // Read and replaced only by a holder of update_gate.
  std::optional<UpdatePackage> pending_update;
  std::shared_ptr<const DownloadedUpdate> downloaded_update;
  FlowGate google_gate;
  // How cancelGoogleSignIn ends the browser flow that holds google_gate; empty between flows.
  Guarded<std::shared_ptr<CallbackStop>> google_stop;
  Guarded<std::optional<PendingGoogleSetup>> pending_google;
  bool migrated = false;
  // Where this start moved a write-ahead log (WAL) left beside the database that it did not replay;
  // empty when none.
  std::filesystem::path log_set_aside;
  // The data folder, held while the program runs so that a second program refuses to start on it.
  FolderHold data_folder_hold;
};

using RepositoryLock = Guarded<Repository>::Lock;

// The one way every operation takes the repository mutex.
[[nodiscard]] inline std::expected<RepositoryLock, std::string> lock_repository(AppState& state) {
  return state.repository->lock(kStateUnavailable);
}

}  // namespace quill
