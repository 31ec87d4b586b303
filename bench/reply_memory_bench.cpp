// The native memory that twenty student lists over 100,000 fully filled-in students leave behind,
// read through the command bridge as the page reads the list after every save: each reply's
// envelope is written, handed over, freed and its memory released, as the harness and the shell
// do. Each figure stands beside its floor from the same run: the resident size and the peak after
// the twentieth read beside their levels after the first, and the resident size once idle beside
// the level before any read.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <future>
#include <memory>
#include <string>

#include "app_state.h"
#include "bench/support/scratch_institute.h"
#include "bridge/bridge.h"
#include "core/reply_text.h"
#include "db/sql.h"

namespace {

using quill::Json;
using quill::OpResult;
using quill::bench::must;

constexpr int kStudents = 100'000;
constexpr int kReads = 20;
constexpr double kMiB = 1024.0 * 1024.0;

class NoHost final : public quill::DesktopHost {
 public:
  std::string package_version() const override { return "1.0.0"; }
};

// A figure of /proc/self/status in bytes ("VmRSS", "VmHWM").
double status_bytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) * 1024.0;
  }
  must(false, "no " + key + " in /proc/self/status");
  return 0;
}

// Starts a new peak from the present resident size.
void reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  must(!clear.fail(), "resetting the peak resident size");
}

class Office {
 public:
  Office() {
    must(institute_.sign_up_owner().has_value(), "owner");
    {
      auto repository = quill::lock_repository(institute_.state());
      must(repository.has_value(), "lock");
      sqlite3* db = (*repository)->db();
      must(quill::execute_script(db, "BEGIN").has_value(), "begin");
      for (int i = 0; i < kStudents; ++i) {
        const std::string n = std::to_string(1'000'000 + i);
        must(quill::execute(db,
                            "INSERT INTO students(id,name,phone,phone_country,email,date_of_birth,address,guardian_name,"
                            "guardian_phone,guardian_phone_country,card_code,created_at,updated_at) "
                            "VALUES(?,?,?,'LK',?,'2012-05-17','12 Temple Road, Kandy',?,?,'LK',?,"
                            "'2026-01-01T00:00:00+00:00','2026-01-01T00:00:00+00:00')",
                            {"student-" + n, "Student " + n, "+9477" + n, "student" + n + "@example.com",
                             "Guardian " + n, "+9471" + n, "CARD" + n})
                 .has_value(),
             "student");
      }
      must(quill::execute_script(db, "COMMIT").has_value(), "commit");
    }
    bridge_ = std::make_unique<quill::Bridge>(institute_.shared_state(), std::make_shared<NoHost>());
  }

  // One list read as the page makes it: answered on the bridge's pool, written as the reply's
  // envelope, handed over, then freed and released. Answers the envelope's size.
  std::size_t read_list() {
    auto promise = std::make_shared<std::promise<OpResult>>();
    auto answer = promise->get_future();
    bridge_->institute_call("listStudents", Json::object(),
                            [promise](OpResult result) { promise->set_value(std::move(result)); });
    std::string envelope;
    {
      const OpResult result = answer.get();
      must(result.has_value(), "listStudents");
      envelope = quill::reply_envelope(result);
    }
    benchmark::DoNotOptimize(envelope.data());
    const std::size_t bytes = envelope.size();
    std::string().swap(envelope);
    quill::release_reply_memory(bytes);
    return bytes;
  }

 private:
  quill::bench::ScratchInstitute institute_{"quill-reply-memory-bench-" + std::to_string(::getpid())};
  // Ends before the installation it serves.
  std::unique_ptr<quill::Bridge> bridge_;
};

void BM_TwentyStudentListsLeaveNoMemoryBehind(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Office office;
    // The floor for the idle figure: what the program holds before any list, the seeding's
    // freed memory given back first so that it hides nothing.
    malloc_trim(0);
    const double before = status_bytes("VmRSS");
    state.ResumeTiming();

    double rss_first = 0, peak_first = 0, rss_last = 0, peak_last = 0, peak_most = 0;
    std::size_t reply = 0;
    for (int n = 1; n <= kReads; ++n) {
      reset_peak();
      reply = office.read_list();
      const double rss = status_bytes("VmRSS");
      const double peak = status_bytes("VmHWM");
      if (n == 1) {
        rss_first = rss;
        peak_first = peak;
      }
      rss_last = rss;
      peak_last = peak;
      peak_most = std::max(peak_most, peak);
    }
    state.PauseTiming();
    const double idle = status_bytes("VmRSS");
    state.ResumeTiming();

    state.counters["reply_MiB"] = static_cast<double>(reply) / kMiB;
    state.counters["rss_before_MiB"] = before / kMiB;
    state.counters["rss_first_MiB"] = rss_first / kMiB;
    state.counters["rss_20th_MiB"] = rss_last / kMiB;
    state.counters["rss_20th_over_first"] = rss_last / rss_first;
    state.counters["peak_first_MiB"] = peak_first / kMiB;
    state.counters["peak_20th_MiB"] = peak_last / kMiB;
    state.counters["peak_most_over_first"] = peak_most / peak_first;
    state.counters["idle_MiB"] = idle / kMiB;
    state.counters["idle_over_before"] = idle / before;
    state.counters["idle_above_before_MiB"] = (idle - before) / kMiB;
  }
}
BENCHMARK(BM_TwentyStudentListsLeaveNoMemoryBehind)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
