#include "security/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sodium.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <variant>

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

constexpr std::string_view kCsp =
    "default-src 'none'; img-src data:; style-src 'unsafe-inline'; script-src 'unsafe-inline'";

// The whole answer to one request: the page with its headers, or the head alone for HEAD.
std::string page_response(bool code_accepted, bool head_only) {
  const std::string body = render_callback_page(code_accepted);
  std::string out = code_accepted ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 400 Bad Request\r\n";
  out += "Content-Type: text/html; charset=utf-8\r\n";
  out += "Cache-Control: no-store\r\n";
  out += "Referrer-Policy: no-referrer\r\n";
  out += "Content-Security-Policy: ";
  out += kCsp;
  out += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  if (!head_only) out += body;
  return out;
}

// For what is not an HTTP request at all; it never reaches the waiting flow.
std::string plain_refusal(std::string_view status_line) {
  std::string out = "HTTP/1.1 ";
  out += status_line;
  out += "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  return out;
}

struct RequestLine {
  std::string method;
  std::string target;
};

[[nodiscard]] bool is_token_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// "METHOD SP target SP HTTP/1.x" with a visible, space-free target; none for anything else.
[[nodiscard]] std::optional<RequestLine> parse_request_line(std::string_view head) {
  const auto end = head.find('\n');
  std::string_view line = head.substr(0, end);
  if (line.ends_with('\r')) line.remove_suffix(1);
  const auto first = line.find(' ');
  if (first == std::string_view::npos || first == 0) return std::nullopt;
  const auto second = line.find(' ', first + 1);
  if (second == std::string_view::npos || second == first + 1) return std::nullopt;
  const std::string_view method = line.substr(0, first);
  const std::string_view target = line.substr(first + 1, second - first - 1);
  const std::string_view version = line.substr(second + 1);
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::nullopt;
  for (const char c : method) {
    if (!is_token_char(static_cast<unsigned char>(c))) return std::nullopt;
  }
  for (const char c : target) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return std::nullopt;
  }
  return RequestLine{std::string(method), std::string(target)};
}

// Where the head of a request ends (after its empty line), or npos while it is incomplete.
std::size_t head_end(std::string_view received) {
  const auto crlf = received.find("\r\n\r\n");
  const auto lf = received.find("\n\n");
  if (crlf == std::string_view::npos && lf == std::string_view::npos) return std::string_view::npos;
  if (lf == std::string_view::npos || (crlf != std::string_view::npos && crlf < lf)) return crlf + 4;
  return lf + 2;
}

enum class Outcome { None, Code, Failure };

struct Verdict {
  Outcome outcome = Outcome::None;
  std::string text;  // the code or the failure text
};

Verdict classify(const LoopbackListener::Request& request, const std::string& expected_state) {
  if (request.method != "GET") return {};
  // Any local program can reach the port: a target that is no URL gets the failure page like any
  // other stray request, and the browser's real callback can still come.
  const auto url = parse_url("http://127.0.0.1" + request.target);
  if (!url || url->path != "/callback") return {};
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
  std::weak_ptr<LoopbackListener::Shared> listener;
  std::uint64_t connection = 0;
  bool head_only = false;
  std::atomic<bool> answered{false};
};

// The listener's own small HTTP/1.1 server: one thread that polls the listening socket and every
// connection without ever blocking on one of them. Each connection must finish its request head
// within the deadline and is then held, without reading, until the waiting flow answers it; the
// answer is written as the socket takes it and the connection is closed. So no peer can hold
// the thread, keep the flow past its limit, or stand in the way of another connection.
struct LoopbackListener::Shared : std::enable_shared_from_this<LoopbackListener::Shared> {
  ListenerLimits limits;
  int listen_fd = -1;
  int wake_fd = -1;
  std::thread loop_thread;

  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<Request> queue;
  std::vector<std::pair<std::uint64_t, std::string>> answers;  // connection, response bytes
  bool closed = false;
  bool failed = false;
  bool interrupted = false;

  void wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_fd, &one, sizeof one);
  }

  ~Shared() {
    if (listen_fd >= 0) ::close(listen_fd);
    if (wake_fd >= 0) ::close(wake_fd);
  }

  void run();
};

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kAcceptsPerTurn = 16;
// Out of descriptors with none of our own to give up (or short of memory): the waiting connection
// stays in the backlog, so the listening socket stays readable; accepting waits this long (or
// until one of ours closes) instead of polling it in a busy loop.
constexpr auto kAcceptPause = std::chrono::milliseconds(200);

enum class Phase { Reading, Waiting, Writing, Draining };

struct Connection {
  int fd = -1;
  Phase phase = Phase::Reading;
  SteadyClock::time_point deadline;
  std::string received;
  std::string out;
  std::size_t written = 0;
};

struct IncompleteHead {};
// What the bytes received so far make of a request: more must come, its request line, or the
// refusal it is answered with.
using HeadCheck = std::variant<IncompleteHead, RequestLine, std::string>;

HeadCheck check_head(std::string_view received, std::size_t largest_head) {
  const std::size_t end = head_end(received);
  if (end == std::string_view::npos) {
    if (received.size() > largest_head) return plain_refusal("431 Request Header Fields Too Large");
    return IncompleteHead{};
  }
  if (end > largest_head) return plain_refusal("431 Request Header Fields Too Large");
  auto line = parse_request_line(received);
  if (!line) return plain_refusal("400 Bad Request");
  return std::move(*line);
}

// True while a read would only block; the connection is looked at again on the next turn.
[[nodiscard]] bool would_block(ssize_t result) {
  return result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

enum class Turn { Again, Closed, Failed };

// The listener thread's own state, which nothing else touches: its connections by acceptance
// order and what the last poll saw. Each turn takes the flow's answers, closes what is past its
// deadline, polls, serves the connections that are ready and only then accepts new ones.
class ListenerLoop {
 public:
  explicit ListenerLoop(LoopbackListener::Shared& shared) : shared_(shared) {}
  void run();

 private:
  using Connections = std::map<std::uint64_t, Connection>;
  enum class Polled { Ready, Interrupted, Failed };

  Turn turn();
  bool take_answers();
  SteadyClock::time_point close_expired(SteadyClock::time_point now);
  Polled poll_all(SteadyClock::time_point now, SteadyClock::time_point soonest);
  void serve_ready();
  void read_request(Connections::iterator at);
  void hand_over(std::uint64_t id, Connection& connection, RequestLine line);
  void write_answer(Connections::iterator at);
  void drain(Connections::iterator at);
  void accept_new();
  bool connection_waiting() const;
  bool evict_oldest_reader();
  void start_writing(Connection& connection, std::string response) const;
  Connections::iterator close_connection(Connections::iterator at);
  void finish(bool listening_failed);

  LoopbackListener::Shared& shared_;
  Connections connections_;
  std::uint64_t next_id_ = 1;
  SteadyClock::time_point accept_paused_until_ = SteadyClock::time_point::min();
  // The wake-up descriptor, the listening socket, then the connections named in polled_ids_.
  std::vector<pollfd> polled_;
  std::vector<std::uint64_t> polled_ids_;
};

void ListenerLoop::run() {
  Turn last = Turn::Again;
  while (last == Turn::Again) last = turn();
  finish(last == Turn::Failed);
}

Turn ListenerLoop::turn() {
  if (!take_answers()) return Turn::Closed;
  const auto now = SteadyClock::now();
  switch (poll_all(now, close_expired(now))) {
    case Polled::Interrupted: return Turn::Again;
    case Polled::Failed: return Turn::Failed;
    case Polled::Ready: break;
  }
  if ((polled_[0].revents & POLLIN) != 0) {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read_count = ::read(shared_.wake_fd, &count, sizeof count);
  }
  if ((polled_[1].revents & (POLLERR | POLLNVAL)) != 0) return Turn::Failed;
  serve_ready();
  // A few at a time, after the connections already open have been served: a flood of new
  // connections cannot push out one whose request is already waiting to be read.
  if ((polled_[1].revents & POLLIN) != 0) accept_new();
  return Turn::Again;
}

// Starts writing each answer the flow has given since the last turn; false once the listener
// is closed.
bool ListenerLoop::take_answers() {
  std::vector<std::pair<std::uint64_t, std::string>> answered;
  {
    std::lock_guard<std::mutex> held(shared_.mutex);
    if (shared_.closed) return false;
    answered.swap(shared_.answers);
  }
  for (auto& [id, response] : answered) {
    const auto found = connections_.find(id);
    if (found != connections_.end() && found->second.phase == Phase::Waiting) {
      start_writing(found->second, std::move(response));
    }
  }
  return true;
}

// Connections past their deadline are closed, whatever they are still sending. Answers when the
// next deadline falls, at most a second away.
SteadyClock::time_point ListenerLoop::close_expired(SteadyClock::time_point now) {
  auto soonest = now + std::chrono::seconds(1);
  for (auto at = connections_.begin(); at != connections_.end();) {
    if (at->second.phase != Phase::Waiting && at->second.deadline <= now) {
      at = close_connection(at);
      continue;
    }
    if (at->second.phase != Phase::Waiting) soonest = std::min(soonest, at->second.deadline);
    ++at;
  }
  return soonest;
}

ListenerLoop::Polled ListenerLoop::poll_all(SteadyClock::time_point now, SteadyClock::time_point soonest) {
  polled_.clear();
  polled_ids_.clear();
  polled_.push_back({shared_.wake_fd, POLLIN, 0});
  const bool accepting = accept_paused_until_ <= now;
  if (!accepting) soonest = std::min(soonest, accept_paused_until_);
  polled_.push_back({shared_.listen_fd, static_cast<short>(accepting ? POLLIN : 0), 0});
  for (const auto& [id, connection] : connections_) {
    short events = 0;
    if (connection.phase == Phase::Reading || connection.phase == Phase::Draining) events = POLLIN;
    if (connection.phase == Phase::Writing) events = POLLOUT;
    if (events == 0) continue;
    polled_.push_back({connection.fd, events, 0});
    polled_ids_.push_back(id);
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(soonest - now).count();
  if (::poll(polled_.data(), polled_.size(), static_cast<int>(std::max<long long>(wait, 0))) >= 0) return Polled::Ready;
  return errno == EINTR ? Polled::Interrupted : Polled::Failed;
}

void ListenerLoop::serve_ready() {
  for (std::size_t i = 2; i < polled_.size(); ++i) {
    if (polled_[i].revents == 0) continue;
    const auto found = connections_.find(polled_ids_[i - 2]);
    if (found == connections_.end()) continue;
    switch (found->second.phase) {
      case Phase::Reading: read_request(found); break;
      case Phase::Writing: write_answer(found); break;
      case Phase::Draining: drain(found); break;
      case Phase::Waiting: break;
    }
  }
}

// Reads what has come of the request head, within its bound; a whole head is checked and either
// refused here or handed to the flow.
void ListenerLoop::read_request(Connections::iterator at) {
  Connection& connection = at->second;
  char buffer[4096];
  const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
  if (would_block(n)) return;
  if (n <= 0) {
    close_connection(at);
    return;
  }
  connection.received.append(buffer, static_cast<std::size_t>(n));
  HeadCheck head = check_head(connection.received, shared_.limits.largest_head);
  if (std::holds_alternative<IncompleteHead>(head)) return;
  connection.received.clear();
  if (auto* refusal = std::get_if<std::string>(&head)) {
    start_writing(connection, std::move(*refusal));
    return;
  }
  hand_over(at->first, connection, std::move(std::get<RequestLine>(head)));
}

// The connection is held, without reading, until the flow answers its request.
void ListenerLoop::hand_over(std::uint64_t id, Connection& connection, RequestLine line) {
  auto exchange = std::make_shared<CallbackExchange>();
  exchange->listener = shared_.weak_from_this();
  exchange->connection = id;
  exchange->head_only = line.method == "HEAD";
  connection.phase = Phase::Waiting;
  {
    std::lock_guard<std::mutex> held(shared_.mutex);
    shared_.queue.push_back(
        LoopbackListener::Request{std::move(line.method), std::move(line.target), std::move(exchange)});
  }
  shared_.arrived.notify_all();
}

void ListenerLoop::write_answer(Connections::iterator at) {
  Connection& connection = at->second;
  const ssize_t n = ::send(connection.fd, connection.out.data() + connection.written,
                           connection.out.size() - connection.written, MSG_NOSIGNAL);
  if (would_block(n)) return;
  if (n < 0) {
    close_connection(at);
    return;
  }
  connection.written += static_cast<std::size_t>(n);
  if (connection.written == connection.out.size()) {
    // The rest of what the peer sent (a request body, say) is read and dropped until it
    // closes, so the answer is not lost to a reset.
    ::shutdown(connection.fd, SHUT_WR);
    connection.phase = Phase::Draining;
    connection.out.clear();
  }
}

void ListenerLoop::drain(Connections::iterator at) {
  char buffer[4096];
  const ssize_t n = ::recv(at->second.fd, buffer, sizeof buffer, 0);
  if (would_block(n)) return;
  if (n <= 0) close_connection(at);
}

void ListenerLoop::accept_new() {
  for (int taken = 0; taken < kAcceptsPerTurn; ++taken) {
    const int fd = ::accept4(shared_.listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      if (error == EINTR || error == ECONNABORTED) continue;
      // Out of descriptors: the oldest unfinished connection gives its own up for the next.
      if (error == EMFILE || error == ENFILE) {
        // The system says so whether or not a connection is waiting: with none, giving up a
        // connection (the one just accepted, as like as not) would gain nothing.
        if (!connection_waiting()) return;
        if (evict_oldest_reader()) continue;
      }
      // Any other want of resources leaves the connection waiting in the backlog as well.
      if (error != EAGAIN && error != EWOULDBLOCK) accept_paused_until_ = SteadyClock::now() + kAcceptPause;
      return;
    }
    if (connections_.size() >= shared_.limits.most_connections && !evict_oldest_reader()) {
      ::close(fd);
      continue;
    }
    Connection connection;
    connection.fd = fd;
    connection.deadline = SteadyClock::now() + shared_.limits.request_deadline;
    connections_.emplace(next_id_++, std::move(connection));
  }
}

bool ListenerLoop::connection_waiting() const {
  pollfd listening{shared_.listen_fd, POLLIN, 0};
  return ::poll(&listening, 1, 0) > 0 && (listening.revents & POLLIN) != 0;
}

// Makes room by closing the oldest connection that has not finished its request.
bool ListenerLoop::evict_oldest_reader() {
  for (auto at = connections_.begin(); at != connections_.end(); ++at) {
    // The map is ordered by acceptance, so the first one found is the oldest.
    if (at->second.phase == Phase::Reading || at->second.phase == Phase::Draining) {
      close_connection(at);
      return true;
    }
  }
  return false;
}

void ListenerLoop::start_writing(Connection& connection, std::string response) const {
  connection.phase = Phase::Writing;
  connection.out = std::move(response);
  connection.written = 0;
  connection.deadline = SteadyClock::now() + shared_.limits.request_deadline;
}

ListenerLoop::Connections::iterator ListenerLoop::close_connection(Connections::iterator at) {
  ::close(at->second.fd);
  // A descriptor is free again, so accepting need not wait out its pause.
  accept_paused_until_ = SteadyClock::time_point::min();
  return connections_.erase(at);
}

void ListenerLoop::finish(bool listening_failed) {
  // Requests still waiting get the failure page when the socket takes it at once.
  std::vector<std::pair<std::uint64_t, std::string>> last_answers;
  {
    std::lock_guard<std::mutex> held(shared_.mutex);
    last_answers.swap(shared_.answers);
    if (listening_failed && !shared_.closed) shared_.failed = true;
  }
  for (auto& [id, response] : last_answers) {
    const auto found = connections_.find(id);
    if (found != connections_.end() && found->second.phase == Phase::Waiting) {
      [[maybe_unused]] const auto sent = ::send(found->second.fd, response.data(), response.size(), MSG_NOSIGNAL);
    }
  }
  for (auto& [id, connection] : connections_) ::close(connection.fd);
  connections_.clear();
  // The port is free again as soon as the listener ends, not when its last exchange is dropped.
  ::close(shared_.listen_fd);
  shared_.listen_fd = -1;
  shared_.arrived.notify_all();
}

}  // namespace

void LoopbackListener::Shared::run() { ListenerLoop(*this).run(); }

LoopbackListener::LoopbackListener() : shared_(std::make_shared<Shared>()) {}

std::expected<std::unique_ptr<LoopbackListener>, std::string> LoopbackListener::bind(const std::string& host, int port,
                                                                                     ListenerLimits limits) {
  std::unique_ptr<LoopbackListener> listener(new LoopbackListener());
  Shared& shared = *listener->shared_;
  shared.limits = limits;
  const auto refused = [&](int error) {
    return std::unexpected("cannot listen on " + host + ":" + std::to_string(port) + ": " +
                           std::system_category().message(error));
  };
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (port <= 0 || port > 65535 || ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return refused(EINVAL);
  shared.listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (shared.listen_fd < 0) return refused(errno);
  // Plain address reuse only: a second listener must never share the port with this one.
  const int yes = 1;
  ::setsockopt(shared.listen_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (::bind(shared.listen_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return refused(errno);
  if (::listen(shared.listen_fd, SOMAXCONN) != 0) return refused(errno);
  shared.wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (shared.wake_fd < 0) return refused(errno);
  shared.loop_thread = std::thread([&shared] { shared.run(); });
  return listener;
}

LoopbackListener::~LoopbackListener() {
  std::deque<Request> unanswered;
  {
    std::lock_guard<std::mutex> held(shared_->mutex);
    unanswered.swap(shared_->queue);
  }
  for (const Request& request : unanswered) answer(request, false);
  {
    std::lock_guard<std::mutex> held(shared_->mutex);
    shared_->closed = true;
  }
  shared_->wake();
  if (shared_->loop_thread.joinable()) shared_->loop_thread.join();
}

std::variant<LoopbackListener::Request, LoopbackListener::Idle, LoopbackListener::Failed> LoopbackListener::next(
    std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> held(shared_->mutex);
  shared_->arrived.wait_for(held, wait,
                            [this] { return !shared_->queue.empty() || shared_->failed || shared_->interrupted; });
  if (shared_->interrupted) return Idle{};
  if (!shared_->queue.empty()) {
    Request request = std::move(shared_->queue.front());
    shared_->queue.pop_front();
    return request;
  }
  if (shared_->failed) return Failed{};
  return Idle{};
}

void LoopbackListener::interrupt() {
  {
    std::lock_guard<std::mutex> held(shared_->mutex);
    shared_->interrupted = true;
  }
  shared_->arrived.notify_all();
}

void LoopbackListener::answer(const Request& request, bool code_accepted) {
  CallbackExchange& exchange = *request.exchange;
  if (exchange.answered.exchange(true)) return;
  const auto shared = exchange.listener.lock();
  if (!shared) return;
  {
    std::lock_guard<std::mutex> held(shared->mutex);
    shared->answers.emplace_back(exchange.connection, page_response(code_accepted, exchange.head_only));
  }
  shared->wake();
}

void CallbackStop::request() {
  std::lock_guard<std::mutex> held(mutex_);
  requested_ = true;
  // Called under the lock, so a listener that has just cleared its wake-up is never woken.
  if (wake_) wake_();
}

bool CallbackStop::requested() const {
  std::lock_guard<std::mutex> held(mutex_);
  return requested_;
}

void CallbackStop::on_request(std::function<void()> wake) {
  std::lock_guard<std::mutex> held(mutex_);
  wake_ = std::move(wake);
}

CallbackResult callback_listener(LoopbackListener& listener, const std::string& expected_state,
                                 const CallbackTiming& timing, const std::shared_ptr<CallbackStop>& stop) {
  struct Wakeup {
    const std::shared_ptr<CallbackStop>& stop;
    ~Wakeup() {
      if (stop) stop->on_request(nullptr);
    }
  } wakeup{stop};
  if (stop) stop->on_request([&listener] { listener.interrupt(); });
  const auto deadline = std::chrono::steady_clock::now() + timing.limit;
  while (true) {
    if (stop && stop->requested()) return std::unexpected(std::string(kCallbackCancelled));
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      return std::unexpected(std::string("Google sign-in timed out. Please try again."));
    }
    // Never waits past the limit, so the flow ends at it whatever arrives.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    auto next = listener.next(std::min(timing.slice, left));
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
                                                    std::string expected_state, CallbackTiming timing,
                                                    std::shared_ptr<CallbackStop> stop) {
  return std::async(std::launch::async,
                    [listener = std::move(listener), expected_state = std::move(expected_state), timing,
                     stop = std::move(stop)]() mutable {
                      auto result = callback_listener(*listener, expected_state, timing, stop);
                      listener.reset();  // the port is given back before the result is
                      return result;
                    });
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
