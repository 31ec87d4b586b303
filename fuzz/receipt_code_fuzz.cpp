// Receipt codes as typed or scanned at the desk: "ULVARA-RECEIPT:1:<installation>:<payment>" or a
// receipt number, looked up in a real database that holds one payment. Any code is answered with
// the receipt or a refusal text, never with a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app_state.h"
#include "db/sql.h"
#include "fees/receipts.h"
#include "setup.h"

namespace {

// Fixed, so that seeds in the corpus can name this installation and this payment.
constexpr const char* kInstallation = "0d5e3c1a-7b2f-4e8d-9a61-3f4c2b1e0a97";
constexpr const char* kPayment = "5b8f0e2c-1d4a-4c3b-8e7f-6a9d0c1b2e3f";

std::filesystem::path folder;
std::shared_ptr<quill::AppState> state;

void fail_setup(const std::string& why) {
  std::fprintf(stderr, "receipt code fuzzing could not start: %s\n", why.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/quillstead-receipt-fuzz-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) fail_setup("no temporary folder");
  folder = pattern;
  std::atexit([] {
    state.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  quill::SetupOptions options;
  options.data_folder = folder / "data";
  auto started = quill::setup_application(options);
  if (!started) fail_setup(started.error());
  state = *started;
  auto repository = quill::lock_repository(*state);
  if (!repository) fail_setup(repository.error());
  sqlite3* db = (*repository)->db();
  // One stored payment, written directly: only its receipt is read back.
  const std::string receipt = std::string(R"({"id":")") + kPayment +
                              R"(","receipt_number":"R-5B8F0E2C","month":"2026-03","received_on":"2026-03-04"})";
  for (const auto& [sql, params] : std::vector<std::pair<std::string, quill::SqlParams>>{
           {"UPDATE settings SET value=? WHERE key='installation_id'", {std::string(kInstallation)}},
           {"PRAGMA foreign_keys=OFF", {}},
           {"INSERT INTO fee_payments(id,charge_id,request_id,request_payload,amount_minor,method,reference,"
            "received_on,created_at,created_by,receipt_number,receipt_json) "
            "VALUES(?,'c','r','{}',5000,'cash','','2026-03-04','2026-03-04T00:00:00+00:00','u','R-5B8F0E2C',?)",
            {std::string(kPayment), receipt}},
       }) {
    if (auto done = quill::execute(db, sql, params); !done) fail_setup(sql + ": " + done.error().message);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string code(reinterpret_cast<const char*>(data), size);
  quill::Json input{{"code", code}};
  // The page's input reaches the core as parsed JSON, so its texts are always valid UTF-8.
  try {
    (void)input.dump();
  } catch (const quill::Json::type_error&) {
    return 0;
  }
  auto repository = quill::lock_repository(*state);
  if (!repository) std::abort();
  (void)quill::lookup_receipt(**repository, input);
  return 0;
}
