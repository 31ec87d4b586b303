// How long other operations wait while the core does slow work for someone else: the median time
// of listStudents through the command bridge on an idle core, during a hostile upload (a teacher's
// proof whose cross-reference the reader must rebuild, the checker's processor limit long), and
// during PIN checks (the key derivation that every typed check-in runs), each reported as a ratio
// to the idle median of the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_state.h"
#include "bench/support/scratch_institute.h"
#include "bridge/bridge.h"
#include "db/settings.h"
#include "db/sql.h"
#include "security/crypto.h"
#include "setup.h"

namespace {

using quill::Json;
using quill::OpResult;

constexpr const char* kPin = "482913";
constexpr int kSamples = 40;

using quill::bench::must;

class NoHost final : public quill::DesktopHost {
 public:
  std::string package_version() const override { return "1.0.0"; }
};

std::string base64(const std::string& bytes) {
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();
  return text;
}

// A one-page document followed by comment lines: the reader rebuilds its cross-reference in time
// that grows with the square of the size.
std::string hostile_proof() {
  QPDF pdf;
  pdf.emptyPDF();
  pdf.addPage(pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>")), true);
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  std::string text(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  const std::string comment = "% a comment line that the reader must scan again and again\n";
  while (text.size() + comment.size() < 9'000'000) text += comment;
  return text;
}

class Core {
 public:
  Core() {
    {
      auto repository = quill::lock_repository(institute_.state());
      must(repository.has_value(), "lock");
      sqlite3* db = (*repository)->db();
      must(quill::execute(db, "INSERT INTO users(id,name,email,password_salt,password_hash,role,created_at) "
                              "VALUES('owner','Owner','owner@example.com','','','owner','')")
               .has_value(),
           "user");
      (*repository)->session = Json{{"id", "owner"}, {"role", "owner"}, {"name", "Owner"}};
      const auto salt = quill::random_bytes(16);
      must(salt.has_value(), "salt");
      const auto key = quill::scrypt_pin(kPin, *salt);
      must(key.has_value(), "pin key");
      must(quill::set_setting(db, "attendance_pin_salt", quill::hex_lower(*salt)).has_value(), "pin salt");
      must(quill::set_setting(db, "attendance_pin_hash", quill::hex_lower(*key)).has_value(), "pin hash");
    }
    bridge_ = std::make_unique<quill::Bridge>(institute_.shared_state(), std::make_shared<NoHost>());
    for (int n = 0; n < 200; ++n) must(call("addStudent", {{"name", "Student " + std::to_string(n)}}).has_value(), "student");
  }
  OpResult call(const std::string& method, const Json& input) {
    auto promise = std::make_shared<std::promise<OpResult>>();
    auto answer = promise->get_future();
    bridge_->institute_call(method, input, [promise](OpResult result) { promise->set_value(std::move(result)); });
    return answer.get();
  }

  // Median seconds of listStudents over kSamples calls.
  double median_list() {
    std::vector<double> seconds;
    for (int n = 0; n < kSamples; ++n) {
      const auto start = std::chrono::steady_clock::now();
      must(call("listStudents", Json::object()).has_value(), "listStudents");
      seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(seconds.begin(), seconds.begin() + kSamples / 2, seconds.end());
    return seconds[kSamples / 2];
  }

  // The median while `load` runs over and over on `threads` threads.
  double median_during(int threads, const std::function<void()>& load) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int n = 0; n < threads; ++n) {
      workers.emplace_back([&] {
        while (!stop.load()) load();
      });
    }
    // Let the load reach its slow part first.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double median = median_list();
    stop.store(true);
    for (std::thread& worker : workers) worker.join();
    return median;
  }

 private:
  quill::bench::ScratchInstitute institute_{"quill-contention-bench-" + std::to_string(::getpid())};
  // Ends before the installation it serves.
  std::unique_ptr<quill::Bridge> bridge_;
};

void BM_OtherOperationsDuringSlowWork(benchmark::State& state) {
  Core core;
  const std::string proof = base64(hostile_proof());
  const Json teacher = {{"name", "Teacher"},
                        {"email", "t@example.com"},
                        {"phone", "+94771234567"},
                        {"phoneCountry", "LK"},
                        {"qualifications", Json::array({{{"title", "BSc"}, {"proof", {{"data", proof}, {"name", "p.pdf"}}}}})}};
  for (auto _ : state) {
    const double idle = core.median_list();
    const double upload = core.median_during(1, [&] { (void)core.call("addTeacher", teacher); });
    const double pin = core.median_during(2, [&] { (void)core.call("unlockWorkspace", {{"pin", kPin}}); });
    state.counters["idle_median_ms"] = idle * 1000;
    state.counters["upload_median_ms"] = upload * 1000;
    state.counters["pin_median_ms"] = pin * 1000;
    state.counters["upload_ratio"] = upload / idle;
    state.counters["pin_ratio"] = pin / idle;
  }
}
BENCHMARK(BM_OtherOperationsDuringSlowWork)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
