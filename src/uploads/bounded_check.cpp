#include "uploads/bounded_check.h"

#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

extern char** environ;

namespace quill {
namespace {

constexpr int kCheckerOutOfMemory = 4;

constexpr std::string_view kPdfRefused = "INVALID_PDF: Invalid or encrypted PDF.";
constexpr std::string_view kImageRefused = "INVALID_IMAGE: Image exceeds decoding limits.";
constexpr std::string_view kPdfOutOfTime = "CHECK_TIMEOUT: The document could not be checked in time. Try again.";
constexpr std::string_view kImageOutOfTime = "CHECK_TIMEOUT: The image could not be checked in time. Try again.";
constexpr std::string_view kNoChecker =
    "CHECKER_UNAVAILABLE: The file checker could not be started, so the file was not accepted.";

std::unexpected<std::string> refused_for(std::string_view kind) {
  return std::unexpected(std::string(kind == "pdf" ? kPdfRefused : kImageRefused));
}

std::unexpected<std::string> out_of_time_for(std::string_view kind) {
  return std::unexpected(std::string(kind == "pdf" ? kPdfOutOfTime : kImageOutOfTime));
}

void put_u64(std::string& out, std::uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::optional<std::uint64_t> take_u64(std::string_view& in) {
  if (in.size() < 8) return std::nullopt;
  std::uint64_t value = 0;
  for (int at = 0; at < 8; ++at) value = (value << 8) | static_cast<unsigned char>(in[static_cast<std::size_t>(at)]);
  in.remove_prefix(8);
  return value;
}

std::optional<Bytes> take_bytes(std::string_view& in) {
  auto length = take_u64(in);
  if (!length || *length > in.size()) return std::nullopt;
  Bytes bytes(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(*length));
  in.remove_prefix(*length);
  return bytes;
}

// The answer as the checker writes it: "E" and the refusal text, "P" for an accepted PDF, or "I"
// and the content and thumbnail PNGs, each with its length.
std::string encode_answer(const std::expected<CheckedUpload, std::string>& checked) {
  if (!checked) return "E" + checked.error();
  if (!checked->thumbnail) return "P";
  std::string out = "I";
  put_u64(out, checked->content.size());
  out.append(checked->content.begin(), checked->content.end());
  put_u64(out, checked->thumbnail->size());
  out.append(checked->thumbnail->begin(), checked->thumbnail->end());
  return out;
}

std::optional<std::expected<CheckedUpload, std::string>> decode_answer(std::string_view in, Bytes& file,
                                                                       std::string_view kind) {
  if (in.empty()) return std::nullopt;
  const char tag = in.front();
  in.remove_prefix(1);
  if (tag == 'E') return std::unexpected(std::string(in));
  if (tag == 'P' && kind == "pdf" && in.empty()) {
    return CheckedUpload{std::string(kPdfMime), std::move(file), std::nullopt};
  }
  if (tag == 'I' && kind != "pdf") {
    auto content = take_bytes(in);
    auto thumbnail = take_bytes(in);
    if (!content || !thumbnail || !in.empty()) return std::nullopt;
    return CheckedUpload{std::string(kPngMime), std::move(*content), std::move(*thumbnail)};
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> checker_program(std::string_view kind) {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  auto program = self.parent_path() / (kind == "pdf" ? kPdfCheckerProgramName : kCheckerProgramName);
  if (::access(program.c_str(), X_OK) != 0) return std::nullopt;
  return program;
}

// Writes everything unless the deadline passes first: a checker that stops reading never holds
// the caller. A write given up for the time sets `past_deadline` (the clock read afterwards can
// still fall short of the deadline by the part of a millisecond that the wait rounds away).
bool send_until(int fd, const char* data, std::size_t size, std::chrono::steady_clock::time_point deadline,
                bool& past_deadline) {
  while (size > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      past_deadline = true;
      return false;
    }
    pollfd waiting{fd, POLLOUT, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) past_deadline = true;
    if (ready <= 0) return false;
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

struct Child {
  pid_t pid = -1;
  int socket = -1;
};

std::optional<Child> start_checker(const std::filesystem::path& program) {
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, sockets[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, sockets[1], STDOUT_FILENO);
  // The codec's worker threads each reserve address space; one is enough for one file, and keeps
  // the memory limit about the file rather than about the machine's core count.
  // A large document makes the PDF reader build millions of small objects, and on a virtual
  // machine the kernel's fault for each fresh 4 KiB page of them cost more than the reading
  // itself: a document of 28,000 pages took 28,000 faults and 1.7 s. The allocator's heap in
  // transparent huge pages takes one fault for 2 MiB, and the same document 0.8 s.
  std::vector<std::string> environment{"VIPS_CONCURRENCY=1", "MALLOC_ARENA_MAX=2",
                                       "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"};
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!text.starts_with("VIPS_") && !text.starts_with("MALLOC_") && !text.starts_with("LD_") &&
        !text.starts_with("GLIBC_TUNABLES=")) {
      environment.emplace_back(text);
    }
  }
  std::vector<char*> env_pointers;
  for (std::string& text : environment) env_pointers.push_back(text.data());
  env_pointers.push_back(nullptr);
  std::string program_text = program.string();
  char* argv[] = {program_text.data(), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program_text.c_str(), &actions, nullptr, argv, env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(sockets[1]);
  if (spawned != 0) {
    ::close(sockets[0]);
    return std::nullopt;
  }
  return Child{pid, sockets[0]};
}

// Reads the child's whole answer until it closes its end or the deadline passes.
std::optional<std::string> read_answer(int fd, std::chrono::steady_clock::time_point deadline, bool& past_deadline) {
  std::string answer;
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      past_deadline = true;
      return std::nullopt;
    }
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      past_deadline = true;
      return std::nullopt;
    }
    if (ready < 0) return std::nullopt;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return answer;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

CheckerLimits checker_limits_for(std::string_view kind) {
  CheckerLimits limits;
  if (kind == "pdf") {
    limits.cpu_seconds = kPdfCheckerCpuSeconds;
    limits.deadline_ms = kPdfCheckerDeadlineMs;
  }
  return limits;
}

std::expected<CheckedUpload, std::string> check_file_bounded(Bytes file, std::string_view kind) {
  return check_file_bounded(std::move(file), kind, checker_limits_for(kind));
}

std::expected<CheckedUpload, std::string> check_file_bounded(Bytes file, std::string_view kind,
                                                             const CheckerLimits& limits, CheckerEnd* ended) {
  CheckerEnd end = CheckerEnd::NotStarted;
  struct Report {
    CheckerEnd& end;
    CheckerEnd* ended;
    ~Report() {
      if (ended != nullptr) *ended = end;
    }
  } report{end, ended};
  // Reading the file here instead would hand a hostile file this process's memory and time.
  const auto program = limits.program.empty() ? checker_program(kind) : std::optional(limits.program);
  if (!program) return std::unexpected(std::string(kNoChecker));
  // The deadline counts from before the checker starts: its start on a busy machine is part of
  // the wait, and the deadline leaves room for it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.deadline_ms);
  auto child = start_checker(*program);
  if (!child) return std::unexpected(std::string(kNoChecker));

  const std::string header = std::string(kind) + " " + std::to_string(limits.memory_bytes) + " " +
                             std::to_string(limits.cpu_seconds) + "\n";
  std::optional<std::string> answer;
  bool past_deadline = false;
  if (send_until(child->socket, header.data(), header.size(), deadline, past_deadline) &&
      send_until(child->socket, reinterpret_cast<const char*>(file.data()), file.size(), deadline, past_deadline) &&
      ::shutdown(child->socket, SHUT_WR) == 0) {
    answer = read_answer(child->socket, deadline, past_deadline);
  } else if (std::chrono::steady_clock::now() >= deadline) {
    past_deadline = true;
  }
  ::close(child->socket);
  // A checker past its deadline (or one that broke off) is ended; its exit is always collected.
  if (!answer) ::kill(child->pid, SIGKILL);
  int status = 0;
  while (::waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
  }
  const bool exited_cleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!answer || !exited_cleanly) {
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) {
      end = CheckerEnd::PastProcessorTime;
    } else if (past_deadline) {
      end = CheckerEnd::PastDeadline;
    } else if (answer && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
      // Not ended here: the hard processor-time limit, a second after the soft one.
      end = CheckerEnd::PastProcessorTime;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kCheckerOutOfMemory) {
      end = CheckerEnd::PastMemory;
    } else {
      end = CheckerEnd::BrokeOff;
    }
    if (end == CheckerEnd::PastDeadline) return out_of_time_for(kind);
    return refused_for(kind);
  }
  end = CheckerEnd::Answered;
  auto decoded = decode_answer(*answer, file, kind);
  if (!decoded) {
    end = CheckerEnd::BrokeOff;
    return refused_for(kind);
  }
  return std::move(*decoded);
}

int run_file_checker(FileCheck check) {
  // The first line, read a byte at a time so that nothing of the file is read before the limits hold.
  std::string line;
  for (char c = 0; line.size() < 200;) {
    const ssize_t got = ::read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 3;
    if (c == '\n') break;
    line.push_back(c);
  }
  char kind_text[32] = {};
  unsigned long memory_bytes = 0;
  unsigned cpu_seconds = 0;
  if (std::sscanf(line.c_str(), "%31s %lu %u", kind_text, &memory_bytes, &cpu_seconds) != 3) return 3;
  const std::string kind = kind_text;
  const rlimit memory{memory_bytes, memory_bytes};
  const rlimit cpu{cpu_seconds, cpu_seconds + 1};
  if ((kCheckerBoundsMemory && ::setrlimit(RLIMIT_AS, &memory) != 0) || ::setrlimit(RLIMIT_CPU, &cpu) != 0) return 2;
  // No core file for a checker that a hostile file brought down.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);

  // Most of a checker's processor time for a large valid file is the kernel handing it fresh memory
  // page by page, not the reading of the file: each page the process touches for the first time
  // costs a fault. So the file is read once, straight into a buffer that never moves (no copy, no
  // growth), and memory the reader frees is kept for its next allocations instead of being given
  // back and faulted in again. The address-space bound still holds all of it.
  ::mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
  ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  ::mallopt(M_TOP_PAD, 16 * 1024 * 1024);
  constexpr std::size_t kLongestRequest = kLargestPdfFile + 64;
  Bytes file;
  file.reserve(kLongestRequest + 1);
  std::uint8_t buffer[65536];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return 3;
    if (got == 0) break;
    if (static_cast<std::size_t>(got) > kLongestRequest - file.size()) return 3;
    file.insert(file.end(), buffer, buffer + got);
  }

  std::string answer;
  try {
    answer = encode_answer(check(std::move(file), kind));
  } catch (const std::bad_alloc&) {
    return kCheckerOutOfMemory;
  }
  return send_all(STDOUT_FILENO, answer.data(), answer.size()) ? 0 : 5;
}

}  // namespace quill
