#include "bridge/bridge.h"

#include <utility>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <exception>

#include "router.h"
#include "security/workspace_gate.h"

namespace quill {

namespace asio = boost::asio;

OpResult window_chrome(WindowControl& window, const std::string& action) {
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

Bridge::Bridge(std::shared_ptr<AppState> state, std::shared_ptr<DesktopHost> host, Dispatcher dispatcher)
    : state_(std::move(state)),
      host_(std::move(host)),
      dispatcher_(dispatcher ? std::move(dispatcher) : Dispatcher(dispatch_operation)),
      pools_(std::make_unique<Pools>()) {}

Bridge::~Bridge() { drain(); }

void Bridge::drain() {
  pools_->runtime.join();
  pools_->blocking.join();
}

void Bridge::institute_call(std::string method, Json input, Reply reply) {
  asio::post(pools_->runtime, [this, method = std::move(method), input = std::move(input),
                               reply = std::move(reply)]() mutable { run_institute_call(method, input, std::move(reply)); });
}

namespace {

std::string panic_text(const char* what) {
  return std::string("task institute_call panicked with message \"") + what + "\"";
}

}  // namespace

void Bridge::run_institute_call(const std::string& method, const Json& input, Reply reply) {
  // Front checks: the workspace-lock gate applies to every name before it is looked at.
  {
    auto repository = lock_repository(*state_);
    if (!repository) return reply(error_result(repository.error()));
    if (auto refusal = workspace_lock_gate(**repository, method)) return reply(error_result(*refusal));
  }

  if (method == "appInfo") {
    auto repository = lock_repository(*state_);
    if (!repository) return reply(error_result(repository.error()));
    if (!(*repository)->session) return reply(error_result("Sign in to continue."));
    return reply(Json{{"development", false}, {"migrated", state_->migrated}, {"version", host_->package_version()}});
  }

  if (method == "completeInitialSetup") {
    OpResult result = [&]() -> OpResult {
      auto repository = lock_repository(*state_);
      if (!repository) return error_result(repository.error());
      try {
        return dispatcher_(**repository, method, input);
      } catch (const std::exception& failure) {
        repository->poison();
        return error_result(panic_text(failure.what()));
      }
    }();
    return reply(std::move(result));
  }

  // Every other name goes to the router on the blocking pool, holding its own reference to the
  // shared state so the task outlives nothing it needs.
  asio::post(pools_->blocking, [state = state_, dispatcher = dispatcher_, method, input, reply = std::move(reply)] {
    OpResult result = [&]() -> OpResult {
      auto repository = lock_repository(*state);
      if (!repository) return error_result(repository.error());
      try {
        return dispatcher(**repository, method, input);
      } catch (const std::exception& failure) {
        repository->poison();
        return error_result(panic_text(failure.what()));
      } catch (...) {
        repository->poison();
        return error_result(panic_text("unknown failure"));
      }
    }();
    reply(std::move(result));
  });
}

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
    bridge.institute_call(method->get<std::string>(), input == args.end() ? Json(nullptr) : *input, reply);
    return true;
  }
  return false;
}

}  // namespace quill
