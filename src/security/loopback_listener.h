#pragma once
// The loopback end of the Google sign-in redirect: a small HTTP server on 127.0.0.1 that holds
// the browser's requests until the waiting flow has looked at them, and the task that waits for
// the one callback carrying the expected state.
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/url.h"

namespace quill {

// One request as the browser sent it, waiting for its answer.
class CallbackExchange;

// What one connection may cost the listener. A browser sends its request at once on a fresh
// connection, so the defaults are generous for it and short for anything that holds a connection
// open without finishing a request.
struct ListenerLimits {
  // From the connection's acceptance to the end of its request head; also bounds the writing
  // of the answer. A connection past it is closed, whatever it is still sending.
  std::chrono::milliseconds request_deadline = std::chrono::seconds(10);
  // The request line and headers together; a longer head is refused.
  std::size_t largest_head = 16 * 1024;
  // Open connections at once; a new one beyond it closes the oldest that has not finished its
  // request, so idle connections can never keep the real callback out.
  std::size_t most_connections = 128;
};

class LoopbackListener {
 public:
  // Binds `host`:`port` at once, so no early callback is lost, and starts accepting connections
  // on a thread of its own. The error is the system's reason.
  [[nodiscard]] static std::expected<std::unique_ptr<LoopbackListener>, std::string> bind(const std::string& host, int port,
                                                                            ListenerLimits limits = {});
  // Stops listening and closes every connection at once; a request still waiting is answered
  // with the failure page when its connection can take it without waiting.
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
  // Ends a next() that is waiting now, and every later one, with Idle at once.
  void interrupt();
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

// Lets the program end a waiting sign-in flow (the person cancelled it in the program). One per
// flow; a request made before the listener starts waiting ends it as soon as it starts.
class CallbackStop {
 public:
  void request();
  [[nodiscard]] bool requested() const;
  // The listener's way to be woken by a request; replaced by the next call, cleared with none.
  void on_request(std::function<void()> wake);

 private:
  mutable std::mutex mutex_;
  bool requested_ = false;
  std::function<void()> wake_;
};

inline constexpr std::string_view kCallbackCancelled = "Google sign-in was cancelled. Please try again.";

// Waits for the callback that carries `expected_state`, answering every request on the way. A
// stop request ends the wait with the cancellation text.
[[nodiscard]] CallbackResult callback_listener(LoopbackListener& listener, const std::string& expected_state,
                                 const CallbackTiming& timing = {}, const std::shared_ptr<CallbackStop>& stop = {});

// Runs callback_listener as a task of its own, which owns the listener and closes it at the end.
// A task that fails rethrows from the future's get().
std::future<CallbackResult> spawn_callback_listener(std::unique_ptr<LoopbackListener> listener,
                                                    std::string expected_state, CallbackTiming timing = {},
                                                    std::shared_ptr<CallbackStop> stop = {});

// Every value of the pairs named `name`, byte for byte, in their order.
std::vector<std::string> query_param(const FormPairs& pairs, std::string_view name);

// The self-contained result page shown in the browser.
std::string render_callback_page(bool code_accepted);

}  // namespace quill
