// Adding 10,000 students one save at a time (each its own transaction, as the page makes them)
// and listing all of them, through the operation router with the repository lock held.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app_state.h"
#include "bench/support/scratch_institute.h"

namespace {

using quill::Json;

// Also the factor of the rate counter and the length the listing must come back with.
constexpr int kStudents = 10'000;

// The label keeps the two benchmarks' folders apart within one run and the process id keeps
// simultaneous runs apart, which matters because the base class empties its folder before setting
// up.
class Institute : public quill::bench::ScratchInstitute {
 public:
  explicit Institute(const std::string& label)
      : ScratchInstitute("quill-students-bench-" + label + "-" + std::to_string(::getpid())) {
    sign_up_owner();
  }

  // What the student form sends for a fully filled-in student.
  quill::OpResult add(int i) {
    const std::string n = std::to_string(i);
    // Adding 1'000'000 keeps the phone numbers equally long: i = 0 gives +94771000000 and i = 9999
    // gives +94771009999.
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
    // The destructor deletes the folder, so it runs here with the clock stopped and not at the end
    // of the timed loop body.
    state.PauseTiming();
    data.reset();
    state.ResumeTiming();
  }
  // kIsRate divides by the measured time: 10,000 students in 4 seconds come out as 2,500.
  state.counters["students_per_second"] =
      benchmark::Counter(static_cast<double>(kStudents) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AddTenThousandStudents)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ListTenThousandStudents(benchmark::State& state) {
  // The library may call this function several times while it settles the iteration count. Statics
  // make the filling happen once, and a failed filling is remembered too.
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
    // Comparing the size makes a shortened list an error instead of a fast result.
    if (!listed || listed->size() != static_cast<std::size_t>(kStudents)) {
      state.SkipWithError("listStudents did not answer every student");
      return;
    }
    benchmark::DoNotOptimize(listed);
  }
}
BENCHMARK(BM_ListTenThousandStudents)->Unit(benchmark::kMillisecond);

}  // namespace
