#pragma once
// The loopback end of the Google sign-in redirect: a small HTTP server on 127.0.0.1 that holds
// the browser's requests until the waiting flow has looked at them, and the task that waits for
// the one callback carrying the expected state.
#include <chrono>
#include <expected>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "security/url.h"

namespace quill {

// One request as the browser sent it, waiting for its answer.
class CallbackExchange;

class LoopbackListener {
 public:
  // Binds `host`:`port` at once, so no early callback is lost, and starts accepting connections
  // on a thread of its own. The error is the system's reason.
  static std::expected<std::unique_ptr<LoopbackListener>, std::string> bind(const std::string& host, int port);
  // Stops listening; a request still waiting is answered with the failure page.
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  struct Request {
    std::string method;
    std::string target;  // as sent on the request line
    std::shared_ptr<CallbackExchange> exchange;
  };
  struct Idle {};
  struct Failed {};
  // The next received request, none within `wait`, or the report that listening failed.
  std::variant<Request, Idle, Failed> next(std::chrono::milliseconds wait);
  // Answers one request with the result page; the outcome stands whether or not it is delivered.
  static void answer(const Request& request, bool code_accepted);

  struct Shared;

 private:
  LoopbackListener();
  std::shared_ptr<Shared> shared_;
};

struct CallbackTiming {
  std::chrono::milliseconds limit = std::chrono::seconds(120);
  std::chrono::milliseconds slice = std::chrono::milliseconds(500);
};

// The authorization code, or one of the listener's failure texts.
using CallbackResult = std::expected<std::string, std::string>;

// Waits for the callback that carries `expected_state`, answering every request on the way.
CallbackResult callback_listener(LoopbackListener& listener, const std::string& expected_state,
                                 const CallbackTiming& timing = {});

// Runs callback_listener as a task of its own, which owns the listener and closes it at the end.
// A task that fails rethrows from the future's get().
std::future<CallbackResult> spawn_callback_listener(std::unique_ptr<LoopbackListener> listener,
                                                    std::string expected_state, CallbackTiming timing = {});

// Every value of the pairs named `name`, byte for byte, in their order.
std::vector<std::string> query_param(const FormPairs& pairs, std::string_view name);

// The self-contained result page shown in the browser.
std::string render_callback_page(bool code_accepted);

}  // namespace quill
