#pragma once
// The command bridge: the page's two commands, the asynchronous layer that runs every
// institute_call as a task, and the hand-over of router work to the blocking pool.
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "app_state.h"
#include "bridge/database_backup.h"
#include "bridge/desktop_host.h"
#include "bridge/updates.h"
#include "context/app_context.h"
#include "core/result.h"
#include "security/google.h"
#include "security/prepare_step.h"

namespace quill {

// Window requests of the page-drawn title bar; each answers the platform's failure text on error.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  [[nodiscard]] virtual std::expected<bool, std::string> is_maximized() = 0;
  [[nodiscard]] virtual std::expected<bool, std::string> is_resizable() = 0;
  [[nodiscard]] virtual std::expected<void, std::string> start_drag() = 0;
  [[nodiscard]] virtual std::expected<void, std::string> minimize() = 0;
  [[nodiscard]] virtual std::expected<void, std::string> maximize() = 0;
  [[nodiscard]] virtual std::expected<void, std::string> unmaximize() = 0;
  [[nodiscard]] virtual std::expected<void, std::string> close() = 0;
};

// Answers WindowChromeStatus, null for "close", or an error text. Runs on the main thread.
[[nodiscard]] OpResult window_chrome(WindowControl& window, const std::string& action);

using Reply = std::function<void(OpResult)>;

struct BridgeOptions {
  // The operation router; empty means dispatch_operation.
  Dispatcher dispatcher;
  // The database backup; empty routines mean the database module's.
  BackupRoutines backup;
  // The build-time updater section and how the update client reaches the server.
  UpdaterConfig updater;
  UpdateClientOptions update_client;
  // Where Google sign-in reaches its peers: the build's configuration unless a test says otherwise.
  GoogleOptions google;
};

class Bridge {
 public:
  // `dispatcher` is the operation router; tests may put a stand-in in its place.
  Bridge(std::shared_ptr<AppState> state, std::shared_ptr<DesktopHost> host, Dispatcher dispatcher = {});
  Bridge(std::shared_ptr<AppState> state, std::shared_ptr<DesktopHost> host, BridgeOptions options);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Starts one institute_call as a task and returns at once. `reply` runs exactly once, on a
  // worker thread; the caller marshals it to wherever the page must be answered.
  void institute_call(std::string method, Json input, Reply reply);

  // The body of one institute_call task, answered synchronously (used by the task itself).
  void run_institute_call(const std::string& method, const Json& input, Reply reply);

  // Waits for every started task to finish; used at shutdown and by tests.
  void drain();

  AppState& state() { return *state_; }

 private:
  struct Pools;
  // Runs a job on the blocking pool and waits for its answer.
  [[nodiscard]] OpResult run_blocking(const std::string& task_name, const std::function<OpResult()>& job);

  std::shared_ptr<AppState> state_;
  std::shared_ptr<DesktopHost> host_;
  Dispatcher dispatcher_;
  // The router as the operations' own calls reach it, with what their route's step made of the
  // input; a stand-in dispatcher is given the input alone.
  std::function<OpResult(Repository&, const std::string&, const Json&, const PreparedInput&)> routed_;
  BackupRoutines backup_;
  UpdaterConfig updater_;
  UpdateClientOptions update_client_;
  GoogleOptions google_;
  std::unique_ptr<Pools> pools_;
};

// The shell's command handler: reads a command's arguments and starts it. Answers false when the
// command name is not one of the two; argument errors are answered through `reply`.
[[nodiscard]] bool handle_command(Bridge& bridge, WindowControl& window, const std::string& command, const Json& args,
                    const Reply& reply);

}  // namespace quill
