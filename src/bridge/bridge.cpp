/*
 * Carries the page's commands to the code that answers them. Window actions run at once on the
 * calling thread, while an institute_call becomes a task on the runtime pool. That task passes the
 * workspace gate, then either serves the method itself or posts it to the blocking pool, where the
 * router runs under the repository lock. Tasks use the Bridge through a plain pointer, so it must
 * outlive them, and its destructor waits for them.
 */
#include "bridge/bridge.h"

#include <utility>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <exception>
#include <future>

#include "bridge/command_json.h"
#include "bridge/google_operations.h"
#include "bridge/prepared_checks.h"
#include "core/operation_names.h"
#include "core/prepared_work.h"
#include "core/utf8.h"
#include "bridge/desktop_operations.h"
#include "router.h"

namespace quill {

namespace asio = boost::asio;

OpResult window_chrome(WindowControl& window, const std::string& action) {
  // Asks the window anew at each call, so an answer given after an action reports the state the
  // window has by then.
  auto status = [&window]() -> OpResult {
    auto maximized = window.is_maximized();
    if (!maximized) return error_result(maximized.error());
    auto resizable = window.is_resizable();
    if (!resizable) return error_result(resizable.error());
    return Json{{"maximized", *maximized}, {"resizable", *resizable}, {"windows", true}};
  };
  auto then_status = [&](std::expected<void, std::string> done) -> OpResult {
    if (!done) return error_result(done.error());
    return status();
  };
  if (action == "status") return status();
  if (action == "drag") return then_status(window.start_drag());
  if (action == "minimize") return then_status(window.minimize());
  if (action == "toggleMaximize") {
    auto resizable = window.is_resizable();
    if (!resizable) return error_result(resizable.error());
    // A window that cannot be resized is left as it is, and the answer is its status, not an
    // error.
    if (*resizable) {
      auto maximized = window.is_maximized();
      if (!maximized) return error_result(maximized.error());
      auto done = *maximized ? window.unmaximize() : window.maximize();
      if (!done) return error_result(done.error());
    }
    return status();
  }
  if (action == "close") {
    auto done = window.close();
    if (!done) return error_result(done.error());
    // No status is read after a close, since the window may already be gone.
    return Json(nullptr);
  }
  return error_result("Unknown window action.");
}

struct Bridge::Pools {
  // Runtime workers run the tasks themselves; the blocking pool runs router work so a slow
  // database operation never holds up a task that waits on a dialog or the network.
  asio::thread_pool runtime{4};
  asio::thread_pool blocking{8};
};

namespace {

// The router with the steps' work, or a stand-in given the input alone.
std::function<OpResult(Repository&, const std::string&, const Json&, const PreparedInput&)> routed_by(
    Dispatcher stand_in) {
  if (!stand_in) return dispatch_prepared_operation;
  return [stand_in = std::move(stand_in)](Repository& repository, const std::string& method, const Json& input,
                                          const PreparedInput&) { return stand_in(repository, method, input); };
}

}  // namespace

Bridge::Bridge(std::shared_ptr<AppState> state, std::shared_ptr<DesktopHost> host, Dispatcher dispatcher)
    : Bridge(std::move(state), std::move(host), BridgeOptions{std::move(dispatcher), {}, {}, {}, {}}) {}

// Members are initialised in the order the class declares them, so dispatcher_ copies
// options.dispatcher before routed_ moves it away; swapping the two declarations would leave
// dispatcher_ with a moved-from function. The backup routines are taken as a pair: if either one
// is empty, both come from database_backup_routines().
Bridge::Bridge(std::shared_ptr<AppState> state, std::shared_ptr<DesktopHost> host, BridgeOptions options)
    : state_(std::move(state)),
      host_(std::move(host)),
      dispatcher_(options.dispatcher ? options.dispatcher : Dispatcher(dispatch_operation)),
      routed_(routed_by(std::move(options.dispatcher))),
      backup_(options.backup.backup_to_file && options.backup.run_backup_task ? std::move(options.backup)
                                                                               : database_backup_routines()),
      updater_(std::move(options.updater)),
      update_client_(std::move(options.update_client)),
      google_(std::move(options.google)),
      pools_(std::make_unique<Pools>()) {}

Bridge::~Bridge() { drain(); }

// The runtime pool is joined first because its tasks post work to the blocking pool and may wait
// for the answer. In the other order, a job posted after the blocking threads had ended would
// never run, and the runtime task waiting for it would never finish. Joining ends the threads for
// good, so no institute_call may follow a drain.
void Bridge::drain() {
  pools_->runtime.join();
  pools_->blocking.join();
}

void Bridge::institute_call(std::string method, Json input, Reply reply) {
  asio::post(pools_->runtime, [this, method = std::move(method), input = std::move(input),
                               reply = std::move(reply)]() mutable { run_institute_call(method, input, std::move(reply)); });
}

namespace {

// Gives a fault the wording the page receives: for the message disk full and the default task, the
// text is: task institute_call panicked with message "disk full".
std::string panic_text(const char* what, std::string_view task = "institute_call") {
  return "task " + std::string(task) + " panicked with message \"" + what + "\"";
}

// One router call with the facts of the raw input that the parsed input cannot hold.
template <typename Route, typename... Prepared>
OpResult dispatch_with(const Route& route, Repository& repository, const std::string& method, const Json& input,
                       const std::vector<std::string>& repeated, const Prepared&... prepared) {
  // The names travel on the shared repository, so the caller must hold its lock for the whole
  // call. Forget clears them on return and also when the route throws; otherwise the next call
  // would find the repeated members of this one.
  repository.repeated_input_members = repeated;
  struct Forget {
    Repository& repository;
    ~Forget() { repository.repeated_input_members.clear(); }
  } forget{repository};
  return route(repository, method, input, prepared...);
}

}  // namespace

// Blocks the calling thread until the job has finished, so it must not be called from a
// blocking-pool thread: with all eight waiting like that, none would be left to run their jobs. An
// exception is caught on the pool thread and becomes an error result, so the waiting caller still
// gets an answer.
OpResult Bridge::run_blocking(const std::string& task_name, const std::function<OpResult()>& job) {
  auto promise = std::make_shared<std::promise<OpResult>>();
  auto answer = promise->get_future();
  asio::post(pools_->blocking, [promise, job, task_name] {
    try {
      promise->set_value(job());
    } catch (const std::exception& failure) {
      promise->set_value(error_result(panic_text(failure.what(), task_name)));
    } catch (...) {
      promise->set_value(error_result(panic_text("unknown failure", task_name)));
    }
  });
  return answer.get();
}

// Works as a chain of branches in which each one replies and returns, so the order of the tests
// decides who serves a method and whatever matches none falls through to the router.
void Bridge::run_institute_call(const std::string& method, const Json& marked_input, Reply reply) {
  // Repetition marks of the raw text come off here, so no operation ever sees them.
  Json input = marked_input;
  const std::vector<std::string> repeated = take_repeat_marks(input);

  // Front checks: the workspace-lock gate applies to every name before it is looked at.
  {
    // The braces release the lock before the branches below run. The appInfo and
    // completeInitialSetup branches take it again on this same thread.
    auto repository = lock_repository(*state_);
    if (!repository) return reply(error_result(repository.error()));
    if (auto refusal = workspace_gate_refusal(**repository, method)) return reply(error_result(*refusal));
  }

  if (method == operation::kAppInfo) {
    auto repository = lock_repository(*state_);
    if (!repository) return reply(error_result(repository.error()));
    if (!(*repository)->session) return reply(error_result("Sign in to continue."));
    Json info{{"development", false}, {"migrated", state_->migrated}, {"version", host_->package_version()}};
    // Only a start that did not replay a log left beside the database says so.
    if (!state_->log_set_aside.empty()) info["logSetAside"] = lossy_utf8(state_->log_set_aside.string());
    return reply(std::move(info));
  }

  const BlockingRunner blocking = [this](std::string task_name, std::function<OpResult()> job) {
    return run_blocking(task_name, job);
  };
  // The operations served here wait on the desktop or the network; a fault inside one ends only
  // that call.
  const auto serve = [&](const auto& operation) {
    // The result is complete before reply is called, and reply stands outside the try, so an
    // exception thrown by reply itself cannot lead to a second answer.
    OpResult result = [&]() -> OpResult {
      try {
        return operation();
      } catch (const std::exception& failure) {
        return error_result(panic_text(failure.what()));
      }
    }();
    reply(std::move(result));
  };
  const auto desktop = [&] { return DesktopContext{state_, host_, dispatcher_, backup_, blocking}; };
  if (method == "backup") return serve([&] { return back_up_database(desktop(), input); });
  if (method == "openAttachment") return serve([&] { return open_attachment(desktop(), input); });
  if (method == "exportAcademicCsv") return serve([&] { return export_academic_csv(desktop(), input); });
  if (method == "printCard" || method == "printReceipt" || method == "printAcademicReport") {
    return serve([&] { return print_main_window(desktop(), method, input); });
  }
  if (method == "updateStatus" || method == "checkForUpdate" || method == "downloadUpdate" ||
      method == "installUpdate") {
    return serve([&] {
      return run_update_operation(UpdateContext{state_, host_, updater_, update_client_, backup_, blocking}, method);
    });
  }
  if (is_google_operation(method)) {
    return serve([&] {
      const GoogleDesktop google_desktop{[this](const std::string& url) { return host_->open_url(url); },
                                         [this] { host_->focus_main_window(); }, host_->package_version()};
      return run_google_operation(*state_, method, input, google_, google_desktop);
    });
  }

  // Runs the plain router on this runtime worker, without the preparation step that other router
  // calls get, and keeps the repository locked until the operation returns.
  if (method == "completeInitialSetup") {
    OpResult result = [&]() -> OpResult {
      auto repository = lock_repository(*state_);
      if (!repository) return error_result(repository.error());
      try {
        return dispatch_with(dispatcher_, **repository, method, input, repeated);
      } catch (const std::exception& failure) {
        // The operation may have stopped halfway through a change to the repository, so it is
        // marked while the lock is still held.
        repository->poison();
        return error_result(panic_text(failure.what()));
      }
    }();
    return reply(std::move(result));
  }

  // Every other name goes to the router on the blocking pool, holding its own reference to the
  // shared state so the task outlives nothing it needs.
  asio::post(pools_->blocking, [state = state_, routed = routed_, method, input = std::move(input), repeated,
                                reply = std::move(reply)] {
    OpResult result = [&]() -> OpResult {
      // Declared outside both try blocks so that it spans the preparation and the operation that
      // uses its results.
      const PreparedWorkScope kept;
      PreparedInput prepared;
      try {
        // Done before the lock is taken, so other calls can use the repository while this work
        // runs.
        prepared = prepare_outside_lock(*state, method, input);
      } catch (const std::exception&) {
        // Whatever failed here fails again, in order, inside the operation.
        prepared.reset();
        prepared_work().clear();
      }
      auto repository = lock_repository(*state);
      if (!repository) return error_result(repository.error());
      try {
        return dispatch_with(routed, **repository, method, input, repeated, prepared);
      } catch (const std::exception& failure) {
        // Only a throw under the lock poisons the repository; one during the preparation above
        // happened before this task held it, and is merely dropped.
        repository->poison();
        return error_result(panic_text(failure.what()));
      } catch (...) {
        repository->poison();
        return error_result(panic_text("unknown failure"));
      }
    }();
    // By now the inner function has returned and released the repository lock, so a slow reply
    // does not hold up other calls.
    reply(std::move(result));
  });
}

// True means the name was recognised, even when its arguments were refused. A window action has
// been answered by the time this returns, whereas an institute_call has only been queued and its
// reply comes later from a worker thread.
bool handle_command(Bridge& bridge, WindowControl& window, const std::string& command, const Json& args,
                    const Reply& reply) {
  if (command == "window_chrome") {
    const auto action = args.is_object() ? args.find("action") : args.end();
    if (!args.is_object() || action == args.end() || !action->is_string()) {
      reply(error_result("invalid args `action` for command `window_chrome`: command window_chrome missing required key action"));
      return true;
    }
    reply(window_chrome(window, action->get<std::string>()));
    return true;
  }
  if (command == "institute_call") {
    const auto method = args.is_object() ? args.find("method") : args.end();
    if (!args.is_object() || method == args.end() || !method->is_string()) {
      reply(error_result("invalid args `method` for command `institute_call`: command institute_call missing required key method"));
      return true;
    }
    const auto input = args.find("input");
    // A missing input is passed on as null rather than refused here, so a method that needs none
    // can be called by its name alone.
    bridge.institute_call(method->get<std::string>(), input == args.end() ? Json(nullptr) : *input, reply);
    return true;
  }
  // The reply has not been called in this case, so answering an unknown command is left to the
  // caller.
  return false;
}

}  // namespace quill
