// How much processor the sign-in listener takes while a connection waits that it cannot accept:
// the process is out of descriptors and every connection it holds waits for the flow, so it has
// none to give up. Stated as its share of one processor over a second of wall clock, and as a
// ratio to its floor: the same listener with nothing to do over the same second. A listener that
// polled its socket in a loop would take the whole processor.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "security/loopback_listener.h"
#include "tests/support/descriptors.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kWindow = 1s;

int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// A connection to the port with one whole request sent, as a browser's.
int ask(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return -1;
  const std::string request = "GET /callback HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  [[maybe_unused]] const auto sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  return fd;
}

char receive(int fd) {
  char c = 0;
  return ::read(fd, &c, 1) == 1 ? c : '\0';
}

void tell(int fd, char c) { [[maybe_unused]] const auto written = ::write(fd, &c, 1); }

double seconds(const timeval& value) { return static_cast<double>(value.tv_sec) + value.tv_usec / 1e6; }

// The listener in a child process of its own, so the descriptor limit is its alone. With
// `starved`, it holds two requests unanswered and may open no further descriptor, while a third
// connection waits in its backlog. Answers the child's processor time over the window divided by
// the window, or a negative number when the scene could not be made.
double processor_share(bool starved) {
  int up[2];
  int down[2];
  if (::pipe(up) != 0 || ::pipe(down) != 0) return -1;
  const int port = free_port();
  const pid_t child = ::fork();
  if (child == 0) {
    auto listener = quill::LoopbackListener::bind("127.0.0.1", port);
    if (!listener) ::_exit(1);
    tell(up[1], 'b');
    std::vector<quill::LoopbackListener::Request> held;
    if (starved) {
      while (held.size() < 2) {
        auto next = (*listener)->next(10s);
        auto* request = std::get_if<quill::LoopbackListener::Request>(&next);
        if (request == nullptr) ::_exit(2);
        held.push_back(std::move(*request));
      }
      if (!quill::test::use_up_descriptors()) ::_exit(3);
      tell(up[1], 's');
      if (receive(down[0]) != 'g') ::_exit(4);
    }
    rusage before{};
    rusage after{};
    ::getrusage(RUSAGE_SELF, &before);
    std::this_thread::sleep_for(kWindow);
    ::getrusage(RUSAGE_SELF, &after);
    const double used = seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) -
                        seconds(before.ru_stime);
    const double share = used / std::chrono::duration<double>(kWindow).count();
    [[maybe_unused]] const auto written = ::write(up[1], &share, sizeof share);
    ::_exit(0);
  }
  ::close(up[1]);
  ::close(down[0]);
  std::vector<int> connections;
  double share = -1;
  if (receive(up[0]) == 'b') {
    bool ready = true;
    if (starved) {
      connections = {ask(port), ask(port)};
      ready = receive(up[0]) == 's';
      connections.push_back(ask(port));  // the one that waits
      tell(down[1], 'g');
    }
    if (ready && ::read(up[0], &share, sizeof share) != sizeof share) share = -1;
  }
  ::close(up[0]);
  ::close(down[1]);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  for (const int fd : connections) {
    if (fd >= 0) ::close(fd);
  }
  return share;
}

void BM_ListenerOutOfDescriptors(benchmark::State& state) {
  double idle = 0;
  double starved = 0;
  for (auto _ : state) {
    idle = processor_share(false);
    starved = processor_share(true);
  }
  if (idle < 0 || starved < 0) {
    state.SkipWithError("the listener's scene could not be made");
    return;
  }
  state.counters["idle_share"] = idle;
  state.counters["starved_share"] = starved;
  // A clock tick is the finest the kernel counts; an idle listener may take less.
  state.counters["ratio_to_idle"] = starved / std::max(idle, 0.001);
}
BENCHMARK(BM_ListenerOutOfDescriptors)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
