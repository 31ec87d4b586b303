// Adding 10,000 students one save at a time (each its own transaction, as the page makes them)
// and listing all of them, through the operation router with the repository lock held.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app_state.h"
#include "router.h"
#include "setup.h"

namespace {

using quill::Json;

constexpr int kStudents = 10'000;

class Institute {
 public:
  explicit Institute(const std::string& label) {
    folder_ = std::filesystem::temp_directory_path() /
              ("quill-students-bench-" + label + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    quill::SetupOptions options;
    options.data_folder = folder_;
    auto state = quill::setup_application(options);
    if (!state) {
      std::fprintf(stderr, "setup failed: %s\n", state.error().c_str());
      std::abort();
    }
    state_ = *state;
    call("signUp", {{"name", "Owner"}, {"email", "owner@example.com"}, {"password", "correct horse battery"}});
  }
  ~Institute() {
    state_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  quill::OpResult call(const std::string& method, const Json& input) {
    auto repository = quill::lock_repository(*state_);
    return quill::dispatch_operation(**repository, method, input);
  }

  // What the student form sends for a fully filled-in student.
  quill::OpResult add(int i) {
    const std::string n = std::to_string(i);
    return call("addStudent", {{"name", "Student " + n},
                               {"email", "student" + n + "@example.com"},
                               {"phone", "+9477" + std::to_string(1'000'000 + i)},
                               {"phoneCountry", "LK"},
                               {"dateOfBirth", "2012-05-17"},
                               {"address", "12 Temple Road, Kandy"},
                               {"guardianName", "Guardian " + n},
                               {"guardianPhone", "+9471" + std::to_string(1'000'000 + i)},
                               {"guardianPhoneCountry", "LK"}});
  }

 private:
  std::filesystem::path folder_;
  std::shared_ptr<quill::AppState> state_;
};

void BM_AddTenThousandStudents(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto data = std::make_unique<Institute>("add");
    state.ResumeTiming();
    for (int i = 0; i < kStudents; ++i) {
      auto added = data->add(i);
      if (!added) {
        state.SkipWithError(added.error().c_str());
        return;
      }
    }
    state.PauseTiming();
    data.reset();
    state.ResumeTiming();
  }
  state.counters["students_per_second"] =
      benchmark::Counter(static_cast<double>(kStudents) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AddTenThousandStudents)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ListTenThousandStudents(benchmark::State& state) {
  static Institute data("list");
  static const bool filled = [] {
    for (int i = 0; i < kStudents; ++i) {
      if (!data.add(i)) return false;
    }
    return true;
  }();
  if (!filled) {
    state.SkipWithError("could not add the students");
    return;
  }
  for (auto _ : state) {
    auto listed = data.call("listStudents", nullptr);
    if (!listed || listed->size() != static_cast<std::size_t>(kStudents)) {
      state.SkipWithError("listStudents did not answer every student");
      return;
    }
    benchmark::DoNotOptimize(listed);
  }
}
BENCHMARK(BM_ListTenThousandStudents)->Unit(benchmark::kMillisecond);

}  // namespace
