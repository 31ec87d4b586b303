// Time from process start to the page's appInfo answer from the native side, and the peak
// resident memory of the window process; beside it, the floor: a minimal WebKitGTK window
// (startup_floor_window, built beside this benchmark) loading one page that sends one message.
// Needs a display and a session bus; under Xvfb, with WEBKIT_DISABLE_COMPOSITING_MODE=1 and
// LIBGL_ALWAYS_SOFTWARE=1 set:
//   xvfb-run -a dbus-run-session -- build/startup_bench --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string beside_me(const char* name) {
  return (std::filesystem::canonical("/proc/self/exe").parent_path() / name).string();
}

std::string program_path() {
  if (const char* explicit_path = std::getenv("QUILLSTEAD_PROGRAM")) return explicit_path;
  return beside_me("quillstead");
}

// Starts `program` until it prints "app-info-reply-ms N"; each iteration is one fresh process.
void run_until_app_info(benchmark::State& state, const std::string& program) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no DISPLAY");
    return;
  }
  const std::string home = std::filesystem::temp_directory_path() / ("quill-bench-" + std::to_string(::getpid()));
  double total_ms = 0;
  long peak_kib = 0;
  for (auto _ : state) {
    int out[2];
    if (::pipe(out) != 0) {
      state.SkipWithError("pipe failed");
      return;
    }
    const pid_t child = ::fork();
    if (child == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::setenv("QUILLSTEAD_STARTUP_PROBE", "1", 1);
      ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
      ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
      ::setenv("NO_AT_BRIDGE", "1", 1);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    FILE* reader = ::fdopen(out[0], "r");
    char line[128] = {};
    double ms = 0;
    while (std::fgets(line, sizeof line, reader) != nullptr) {
      if (std::sscanf(line, "app-info-reply-ms %lf", &ms) == 1) break;
    }
    std::fclose(reader);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (ms <= 0) {
      state.SkipWithError("the program gave no app-info-reply-ms line");
      return;
    }
    total_ms += ms;
    peak_kib = std::max(peak_kib, usage.ru_maxrss);
    state.SetIterationTime(ms / 1000.0);
  }
  std::filesystem::remove_all(home);
  state.counters["app_info_ms"] = total_ms / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = static_cast<double>(peak_kib) / 1024.0;
}

void BM_StartToAppInfo(benchmark::State& state) { run_until_app_info(state, program_path()); }
void BM_StartToAppInfoFloor(benchmark::State& state) { run_until_app_info(state, beside_me("startup_floor_window")); }

// Run with --benchmark_enable_random_interleaving=true so that both see the same machine load.
BENCHMARK(BM_StartToAppInfo)->UseManualTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToAppInfoFloor)->UseManualTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace
