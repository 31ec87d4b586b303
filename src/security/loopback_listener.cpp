#include "security/loopback_listener.h"

#include <httplib.h>
#include <sodium.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace quill {
namespace {

const unsigned char kLogoPng[] = {
#include "security/callback_logo.inc"
};

constexpr std::string_view kPageTemplate = R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="dark light">
<title>{{TITLE}} · Quillstead</title>
<link rel="icon" type="image/png" href="data:image/png;base64,{{ICON}}">
<style>
:root{--canvas:#111722;--card:#1b2431;--border:#303b4b;--text:#e8edf5;--muted:#9aa8ba;--accent:#3b82f6;--ok:#34d399;--bad:#fb7185}
@media (prefers-color-scheme: light){:root{--canvas:#eef3f9;--card:#ffffff;--border:#dbe3ee;--text:#1c2a3d;--muted:#5b6b80;--accent:#2463eb;--ok:#047857;--bad:#be123c}}
*{box-sizing:border-box}
html,body{height:100%;margin:0}
body{display:flex;align-items:center;justify-content:center;padding:24px;background:var(--canvas);color:var(--text);font:14px/1.5 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif}
main{width:100%;max-width:380px;padding:32px 28px 22px;text-align:center;background:var(--card);border:1px solid var(--border);border-radius:18px;box-shadow:0 18px 48px rgba(0,0,0,.28)}
.tile{width:60px;height:60px;margin:0 auto 14px;display:flex;align-items:center;justify-content:center;border:1px solid var(--border);border-radius:16px;background:var(--canvas)}
.tile img{width:38px;height:38px}
.brand{margin:0 0 12px;font-size:11px;letter-spacing:.12em;text-transform:uppercase;color:var(--muted)}
.badge{display:inline-block;margin:0 0 10px;padding:3px 12px;border-radius:999px;font-size:12px;font-weight:600;color:var(--ok);border:1px solid var(--ok);background:color-mix(in srgb,var(--ok) 14%,transparent)}
main.error .badge{color:var(--bad);border-color:var(--bad);background:color-mix(in srgb,var(--bad) 14%,transparent)}
h1{margin:0 0 8px;font-size:21px;line-height:1.3}
.message{max-width:300px;margin:0 auto 20px;font-size:13px;color:var(--muted)}
button{width:100%;min-height:42px;border:0;border-radius:10px;background:var(--accent);color:#fff;font:inherit;font-weight:600;cursor:pointer}
button:disabled{opacity:.6;cursor:default}
footer{display:flex;align-items:center;justify-content:center;gap:6px;margin-top:16px;font-size:11px;color:var(--muted)}
footer svg{width:13px;height:13px}
</style>
</head>
<body>
<main class="{{STATUS}}">
<div class="tile"><img src="data:image/png;base64,{{ICON}}" alt=""></div>
<p class="brand">Ulvara · Quillstead</p>
<p class="badge">{{BADGE}}</p>
<h1>{{TITLE}}</h1>
<p class="message">{{MESSAGE}}</p>
<button id="close" type="button">Close this tab</button>
<footer><svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true" focusable="false"><path d="M12 3l7 3v5c0 4.5-3 8.3-7 10-4-1.7-7-5.5-7-10V6z"/></svg><span>Secure desktop sign-in</span></footer>
</main>
<script>
try{history.replaceState(null,"","/callback")}catch(e){}
document.getElementById("close").addEventListener("click",function(){var b=this;window.close();setTimeout(function(){b.textContent="You can close this tab now";b.disabled=true},250)});
</script>
</body>
</html>
)html";

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

std::string logo_base64() {
  std::string out(sodium_base64_encoded_len(sizeof kLogoPng, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), kLogoPng, sizeof kLogoPng, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// Plain address reuse only: a second listener must never share the port with this one.
void reuse_address_only(int socket) {
  int yes = 1;
  setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void write_page(httplib::Response& response, bool code_accepted) {
  response.status = code_accepted ? 200 : 400;
  response.set_header("Cache-Control", "no-store");
  response.set_header("Referrer-Policy", "no-referrer");
  response.set_header("Content-Security-Policy",
                      "default-src 'none'; img-src data:; style-src 'unsafe-inline'; script-src 'unsafe-inline'");
  response.set_content(render_callback_page(code_accepted), "text/html; charset=utf-8");
}

enum class Outcome { None, Code, Failure };

struct Verdict {
  Outcome outcome = Outcome::None;
  std::string text;  // the code or the failure text
};

Verdict classify(const LoopbackListener::Request& request, const std::string& expected_state) {
  if (request.method != "GET") return {};
  const auto url = parse_url("http://127.0.0.1" + request.target);
  if (!url) return {Outcome::Failure, "Invalid callback"};
  if (url->path != "/callback") return {};
  const FormPairs pairs = form_urldecode(url->query.value_or(""));
  const auto states = query_param(pairs, "state");
  if (states.size() != 1 || states.front() != expected_state) return {};
  if (!query_param(pairs, "error").empty())
    return {Outcome::Failure, "Google sign-in was cancelled. Please try again."};
  const auto codes = query_param(pairs, "code");
  if (codes.size() == 1 && !codes.front().empty()) return {Outcome::Code, codes.front()};
  return {Outcome::Failure, "Google did not return an authorization code."};
}

}  // namespace

class CallbackExchange {
 public:
  std::promise<bool> answer;  // whether the code was accepted
};

struct LoopbackListener::Shared {
  httplib::Server server;
  std::thread accept_thread;
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<Request> queue;
  bool closed = false;
  bool failed = false;
  std::atomic<bool> accept_ended{false};
};

LoopbackListener::LoopbackListener() : shared_(std::make_shared<Shared>()) {}

std::expected<std::unique_ptr<LoopbackListener>, std::string> LoopbackListener::bind(const std::string& host,
                                                                                     int port) {
  std::unique_ptr<LoopbackListener> listener(new LoopbackListener());
  Shared& shared = *listener->shared_;
  shared.server.set_socket_options(reuse_address_only);
  // One request per connection: a browser's idle keep-alive connection must not hold a worker.
  shared.server.set_keep_alive_max_count(1);
  shared.server.set_pre_routing_handler([&shared](const httplib::Request& request, httplib::Response& response) {
    auto exchange = std::make_shared<CallbackExchange>();
    auto accepted = exchange->answer.get_future();
    {
      std::lock_guard<std::mutex> held(shared.mutex);
      if (shared.closed) {
        write_page(response, false);
        return httplib::Server::HandlerResponse::Handled;
      }
      shared.queue.push_back(Request{request.method, request.target, std::move(exchange)});
    }
    shared.arrived.notify_all();
    bool code_accepted = false;
    try {
      code_accepted = accepted.get();
    } catch (const std::exception&) {
      code_accepted = false;
    }
    write_page(response, code_accepted);
    return httplib::Server::HandlerResponse::Handled;
  });
  if (!shared.server.bind_to_port(host, port)) {
    return std::unexpected("cannot listen on " + host + ":" + std::to_string(port));
  }
  shared.accept_thread = std::thread([&shared] {
    shared.server.listen_after_bind();
    shared.accept_ended = true;
    {
      std::lock_guard<std::mutex> held(shared.mutex);
      if (!shared.closed) shared.failed = true;
    }
    shared.arrived.notify_all();
  });
  return listener;
}

LoopbackListener::~LoopbackListener() {
  std::deque<Request> unanswered;
  {
    std::lock_guard<std::mutex> held(shared_->mutex);
    shared_->closed = true;
    unanswered.swap(shared_->queue);
  }
  for (const Request& request : unanswered) answer(request, false);
  if (!shared_->accept_thread.joinable()) return;
  // Stopping a server that has not started its accept loop yet would be lost, and the loop would
  // then never end.
  while (!shared_->server.is_running() && !shared_->accept_ended) std::this_thread::yield();
  shared_->server.stop();
  shared_->accept_thread.join();
}

std::variant<LoopbackListener::Request, LoopbackListener::Idle, LoopbackListener::Failed> LoopbackListener::next(
    std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> held(shared_->mutex);
  shared_->arrived.wait_for(held, wait, [this] { return !shared_->queue.empty() || shared_->failed; });
  if (!shared_->queue.empty()) {
    Request request = std::move(shared_->queue.front());
    shared_->queue.pop_front();
    return request;
  }
  if (shared_->failed) return Failed{};
  return Idle{};
}

void LoopbackListener::answer(const Request& request, bool code_accepted) {
  try {
    request.exchange->answer.set_value(code_accepted);
  } catch (const std::future_error&) {
    // Already answered.
  }
}

CallbackResult callback_listener(LoopbackListener& listener, const std::string& expected_state,
                                 const CallbackTiming& timing) {
  const auto deadline = std::chrono::steady_clock::now() + timing.limit;
  while (true) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return std::unexpected(std::string("Google sign-in timed out. Please try again."));
    }
    auto next = listener.next(timing.slice);
    if (std::holds_alternative<LoopbackListener::Failed>(next)) {
      return std::unexpected(std::string("Callback listener failed"));
    }
    auto* request = std::get_if<LoopbackListener::Request>(&next);
    if (request == nullptr) continue;
    const Verdict verdict = classify(*request, expected_state);
    LoopbackListener::answer(*request, verdict.outcome == Outcome::Code);
    if (verdict.outcome == Outcome::Code) return verdict.text;
    if (verdict.outcome == Outcome::Failure) return std::unexpected(verdict.text);
  }
}

std::future<CallbackResult> spawn_callback_listener(std::unique_ptr<LoopbackListener> listener,
                                                    std::string expected_state, CallbackTiming timing) {
  return std::async(std::launch::async, [listener = std::move(listener), expected_state = std::move(expected_state),
                                         timing]() { return callback_listener(*listener, expected_state, timing); });
}

std::vector<std::string> query_param(const FormPairs& pairs, std::string_view name) {
  std::vector<std::string> values;
  for (const auto& [key, value] : pairs) {
    if (key == name) values.push_back(value);
  }
  return values;
}

std::string render_callback_page(bool code_accepted) {
  std::string page(kPageTemplate);
  replace_all(page, "{{STATUS}}", code_accepted ? "success" : "error");
  replace_all(page, "{{BADGE}}", code_accepted ? "Authentication complete" : "Sign-in not completed");
  replace_all(page, "{{TITLE}}", code_accepted ? "Signed in with Google" : "Google sign-in didn\u2019t finish");
  replace_all(page, "{{MESSAGE}}",
              code_accepted ? "Your Google account is confirmed. You can close this browser tab and return to "
                              "Quillstead to finish signing in."
                            : "This sign-in response was not accepted or has expired. Close this tab, return to "
                              "Quillstead and try again.");
  replace_all(page, "{{ICON}}", logo_base64());
  return page;
}

}  // namespace quill
