// queryDirectory over 100,000 students (first page, a middle page, a name search) and one
// sign-in, each through the operation router with the repository lock held as the page's calls are.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app_state.h"
#include "db/sql.h"
#include "router.h"
#include "setup.h"

namespace {

using quill::Json;

constexpr int kStudents = 100'000;
constexpr const char* kPassword = "correct horse battery";

class Institute {
 public:
  Institute() {
    folder_ = std::filesystem::temp_directory_path() / ("quill-directory-bench-" + std::to_string(::getpid()));
    quill::SetupOptions options;
    options.data_folder = folder_;
    auto state = quill::setup_application(options);
    if (!state) {
      std::fprintf(stderr, "setup failed: %s\n", state.error().c_str());
      std::abort();
    }
    state_ = *state;
    call("signUp", {{"name", "Owner"}, {"email", "owner@example.com"}, {"password", kPassword}});
    auto repository = quill::lock_repository(*state_);
    sqlite3* db = (*repository)->db();
    quill::execute_script(db, "BEGIN");
    static const char* first_names[] = {"Amal", "Nimal", "Kasun", "Dilini", "Tharushi", "Ravi", "Sahan", "Ishara"};
    for (int i = 0; i < kStudents; ++i) {
      const std::string id = std::to_string(1'000'000 + i);
      quill::execute(db,
                     "INSERT INTO students(id,name,card_code,created_at,active) VALUES(?,?,?,'2026-01-01T00:00:00+00:00',?)",
                     {id, std::string(first_names[i % 8]) + " Perera " + id, "CARD" + id, std::int64_t{i % 10 != 0}});
    }
    quill::execute_script(db, "COMMIT");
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

 private:
  std::filesystem::path folder_;
  std::shared_ptr<quill::AppState> state_;
};

Institute& institute() {
  static Institute shared;
  return shared;
}

void run_query(benchmark::State& state, const Json& input) {
  Institute& data = institute();
  for (auto _ : state) {
    auto page = data.call("queryDirectory", input);
    if (!page) {
      state.SkipWithError(page.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(page);
  }
}

void BM_DirectoryFirstPage(benchmark::State& state) {
  run_query(state, {{"entity", "students"}, {"pageSize", 50}, {"page", 1}});
}
void BM_DirectoryMiddlePage(benchmark::State& state) {
  run_query(state, {{"entity", "students"}, {"pageSize", 50}, {"page", kStudents / 50 / 2}});
}
void BM_DirectorySearch(benchmark::State& state) {
  run_query(state, {{"entity", "students"}, {"pageSize", 20}, {"search", "dilini perera 10"}, {"status", "active"}});
}

void BM_SignIn(benchmark::State& state) {
  Institute& data = institute();
  for (auto _ : state) {
    auto profile = data.call("signIn", {{"email", "owner@example.com"}, {"password", kPassword}});
    if (!profile) {
      state.SkipWithError(profile.error().c_str());
      return;
    }
  }
}

BENCHMARK(BM_DirectoryFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectoryMiddlePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectorySearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignIn)->Unit(benchmark::kMillisecond);

}  // namespace
