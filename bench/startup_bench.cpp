// Time from process start to the page's appInfo answer from the native side, and the peak
// resident memory of the window process; beside it, the floor: a minimal WebKitGTK window
// (startup_floor_window, built beside this benchmark) loading one page that sends one message.
// The page asks for appInfo as the last step of opening a workspace, so the program starts with
// a remembered session of an owner whose first-login details are in: the figure is the whole
// road from process start to an open workspace, which the floor's one message does not walk.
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

#include "app_state.h"
#include "context/app_context.h"
#include "router.h"
#include "setup.h"

namespace {

std::string beside_me(const char* name) {
  return (std::filesystem::canonical("/proc/self/exe").parent_path() / name).string();
}

std::string program_path() {
  if (const char* explicit_path = std::getenv("QUILLSTEAD_PROGRAM")) return explicit_path;
  return beside_me("quillstead");
}

// Gives the data folder under HOME an owner who is signed in (the session is remembered) and has
// finished the first-login details, as the program finds it on an ordinary day.
bool seed_signed_in_owner(const std::string& home, std::string& failure) {
  ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  auto options = quill::default_setup_options(quill::generated_context());
  if (!options) {
    failure = options.error();
    return false;
  }
  auto state = quill::setup_application(*options);
  if (!state) {
    failure = state.error();
    return false;
  }
  auto repository = quill::lock_repository(**state);
  if (!repository) {
    failure = repository.error();
    return false;
  }
  const std::pair<const char*, quill::Json> steps[] = {
      {"signUp", {{"name", "Olivia Owner"}, {"email", "owner@example.com"}, {"password", "correct horse battery"}}},
      {"completeInitialSetup",
       {{"phone", "+94771234567"}, {"phoneCountry", "LK"}, {"country", "LK"}, {"businessType", "Tuition"}, {"address", ""}}},
  };
  for (const auto& [method, input] : steps) {
    auto answer = quill::dispatch_operation(**repository, method, input);
    if (!answer) {
      failure = std::string(method) + ": " + answer.error();
      return false;
    }
  }
  return true;
}

// Starts `program` (with `page_argument` as `--page FILE` when given) until it prints
// "app-info-reply-ms N"; each iteration is one fresh process.
void run_until_app_info(benchmark::State& state, const std::string& program, const std::string& page_argument = {}) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no DISPLAY");
    return;
  }
  const std::string home = std::filesystem::temp_directory_path() / ("quill-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(home);
  std::string failure;
  if (!seed_signed_in_owner(home, failure)) {
    state.SkipWithError(("could not seed the data folder: " + failure).c_str());
    return;
  }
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
      if (page_argument.empty()) {
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      } else {
        ::execl(program.c_str(), program.c_str(), "--page", page_argument.c_str(), static_cast<char*>(nullptr));
      }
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
// The same window loading the one-form page drawn by React (bench/page_floor, built beside this
// benchmark into bench-page-floor/): what React's script and first draw add to the floor.
void BM_StartToAppInfoReactFloor(benchmark::State& state) {
  run_until_app_info(state, beside_me("startup_floor_window"), beside_me("bench-page-floor/index.html"));
}

// Run with --benchmark_enable_random_interleaving=true so that both see the same machine load.
BENCHMARK(BM_StartToAppInfo)->UseManualTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToAppInfoFloor)->UseManualTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToAppInfoReactFloor)->UseManualTime()->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace
