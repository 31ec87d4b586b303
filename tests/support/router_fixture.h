#pragma once
// Drives the real operation router over a database file in a temp folder, as the page would:
// call(method, input) answers exactly what the page would receive.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>

#include "app_state.h"
#include "core/result.h"
#include "platform/clock.h"
#include "support/temp_dir.h"

namespace quill::testing {

// Wall and monotonic time both stand still until a test moves them.
class TestClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return wall_; }
  std::chrono::steady_clock::time_point monotonic() const override { return steady_; }
  void set_now(std::chrono::system_clock::time_point at) { wall_ = at; }
  // Moves both clocks on together, as real time does.
  void advance(std::chrono::nanoseconds by) {
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
    steady_ += by;
  }

 private:
  // 2026-03-04T05:06:07Z
  std::chrono::system_clock::time_point wall_{std::chrono::seconds(1772600767)};
  std::chrono::steady_clock::time_point steady_{std::chrono::hours(1000)};
};

class RouterFixture : public ::testing::Test {
 protected:
  RouterFixture();

  // One router call with the repository lock held, as the blocking task makes it.
  OpResult call(const std::string& method, const Json& input = nullptr);
  // The call's value; fails the test when it answers an error.
  Json ok(const std::string& method, const Json& input = nullptr);
  // The call's error text; fails the test when it answers a value.
  std::string refused(const std::string& method, const Json& input = nullptr);

  // The first owner (signed in afterwards) and a staff account (not signed in).
  Json sign_up_owner(const std::string& email = "owner@example.com", const std::string& password = kPassword);
  Json add_staff(const std::string& email = "staff@example.com", const std::string& password = kPassword);
  Json sign_in(const std::string& email, const std::string& password = kPassword);
  // The owner sets the shared PIN.
  void configure_pin(const std::string& pin = "246810", const std::string& password = kPassword);

  // Ends the process's state and starts again on the same folder (the remembered user comes back;
  // the in-memory sign-in counters do not).
  void restart();

  // Direct access for arranging rows and checking what was stored.
  sqlite3* db();
  std::string setting(const std::string& key);  // "<none>" when the key has no row
  long long count(const std::string& table);

  static constexpr const char* kPassword = "correct horse battery";

  TempDir dir_;
  std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
  std::shared_ptr<AppState> state_;

 private:
  void start();
};

}  // namespace quill::testing
