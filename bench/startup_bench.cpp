// Time from process start to the page's appInfo answer from the native side, and the peak
// resident memory of the window process; beside it, the floor: a minimal WebKitGTK window
// (startup_floor_window, built beside this benchmark) loading one page that sends one message.
// The page asks for appInfo as the last step of opening a workspace, so the program starts with
// a remembered session of an owner whose first-login details are in: the figure is the whole
// road from process start to an open workspace, which the floor's one message does not walk.
//
// BM_StartToFirstPaint: time from process start to the first frame with the page's own screen on
// it (its first contentful paint), on a signed-out start, beside the same figure of the floor
// window's one-line page; the two are started in turn, so both see the same machine, and the
// benchmark states the ratio of their medians (target: at most 1.2).
//
// Needs a display and a session bus; under Xvfb, with WEBKIT_DISABLE_COMPOSITING_MODE=1 and
// LIBGL_ALWAYS_SOFTWARE=1 set:
//   xvfb-run -a dbus-run-session -- build/startup_bench --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
// finished the first-login details, as the program finds it on an ordinary day; with
// `signed_out`, that owner has signed out since, so the program starts on the sign-in screen.
bool seed_owner(const std::string& home, std::string& failure, bool signed_out = false) {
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
  if (signed_out) {
    auto answer = quill::dispatch_operation(**repository, "signOut", quill::Json());
    if (!answer) {
      failure = "signOut: " + answer.error();
      return false;
    }
  }
  return true;
}

// Starts `program` with `arguments` once, on the data folder under HOME, and answers the figure
// of the first line that starts with `key` (none when the program ends without one); the
// child's peak resident memory is raised into `peak_kib`.
std::optional<double> start_once(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::string& home, const char* probe, const std::string& key, long& peak_kib) {
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::setenv("QUILLSTEAD_STARTUP_PROBE", probe, 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  FILE* reader = ::fdopen(out[0], "r");
  char line[128] = {};
  std::optional<double> figure;
  const std::string format = key + " %lf";
  while (std::fgets(line, sizeof line, reader) != nullptr) {
    double ms = 0;
    if (std::sscanf(line, format.c_str(), &ms) == 1 && ms > 0) {
      figure = ms;
      break;
    }
  }
  std::fclose(reader);
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  peak_kib = std::max(peak_kib, usage.ru_maxrss);
  return figure;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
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
  if (!seed_owner(home, failure)) {
    state.SkipWithError(("could not seed the data folder: " + failure).c_str());
    return;
  }
  std::vector<std::string> arguments;
  if (!page_argument.empty()) arguments = {"--page", page_argument};
  double total_ms = 0;
  long peak_kib = 0;
  for (auto _ : state) {
    const auto ms = start_once(program, arguments, home, "1", "app-info-reply-ms", peak_kib);
    if (!ms) {
      state.SkipWithError("the program gave no app-info-reply-ms line");
      return;
    }
    total_ms += *ms;
    state.SetIterationTime(*ms / 1000.0);
  }
  std::filesystem::remove_all(home);
  state.counters["app_info_ms"] = total_ms / static_cast<double>(state.iterations());
  state.counters["peak_rss_MiB"] = static_cast<double>(peak_kib) / 1024.0;
}

// Each iteration starts the program on a signed-out start and the floor window, in turn (which
// goes first alternates), each until its first contentful paint. The iteration's time is the
// program's; the counters are both medians, their ratio, and the median of the ratios of the
// runs made one after the other (which follows a load that changes during the run more closely).
void BM_StartToFirstPaint(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no DISPLAY");
    return;
  }
  const std::string home = std::filesystem::temp_directory_path() / ("quill-bench-paint-" + std::to_string(::getpid()));
  std::filesystem::remove_all(home);
  std::string failure;
  if (!seed_owner(home, failure, /*signed_out=*/true)) {
    state.SkipWithError(("could not seed the data folder: " + failure).c_str());
    return;
  }
  const std::string program = program_path();
  const std::string floor = beside_me("startup_floor_window");
  std::vector<double> own;
  std::vector<double> floors;
  long peak_kib = 0;
  long floor_peak_kib = 0;
  for (auto _ : state) {
    std::optional<double> program_ms;
    std::optional<double> floor_ms;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == (own.size() % 2 == 0)) {
        program_ms = start_once(program, {}, home, "first-paint", "first-paint-ms", peak_kib);
      } else {
        floor_ms = start_once(floor, {"--first-paint"}, home, "first-paint", "first-paint-ms", floor_peak_kib);
      }
    }
    if (!program_ms || !floor_ms) {
      state.SkipWithError(program_ms ? "the floor window gave no first-paint-ms line"
                                     : "the program gave no first-paint-ms line");
      return;
    }
    own.push_back(*program_ms);
    floors.push_back(*floor_ms);
    state.SetIterationTime(*program_ms / 1000.0);
  }
  std::filesystem::remove_all(home);
  state.counters["first_paint_ms"] = median(own);
  state.counters["floor_ms"] = median(floors);
  state.counters["ratio"] = median(own) / median(floors);
  std::vector<double> pairs;
  for (std::size_t i = 0; i < own.size(); ++i) pairs.push_back(own[i] / floors[i]);
  state.counters["pair_ratio"] = median(pairs);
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
// Its floor runs inside it, interleaved run by run.
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Iterations(10)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace
