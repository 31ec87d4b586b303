#pragma once
// What the benchmarks share: an installation of their own to measure against, and an end to the
// program when a step of setting it up fails.
#include <filesystem>
#include <memory>
#include <string>

#include "app_state.h"
#include "core/result.h"
#include "platform/clock.h"

namespace quill::bench {

// The owner's password in every benchmark's installation.
inline constexpr const char* kOwnerPassword = "correct horse battery";

// Ends the benchmark program, naming the step of its setting up that failed, unless `ok`.
void must(bool ok, const std::string& what);

// A newly set up installation in a folder of its own under the temp dir (named `name`, which the
// benchmark makes its own), removed with everything in it when this goes. Set up with the real
// clock unless given one.
class ScratchInstitute {
 public:
  explicit ScratchInstitute(const std::string& name, std::shared_ptr<const Clock> clock = nullptr);
  ~ScratchInstitute();
  ScratchInstitute(const ScratchInstitute&) = delete;
  ScratchInstitute& operator=(const ScratchInstitute&) = delete;

  AppState& state() { return *state_; }
  const std::shared_ptr<AppState>& shared_state() const { return state_; }

  // An operation through the operation router with the repository lock held, as the page's calls are.
  OpResult call(const std::string& method, const Json& input);
  // The owner's sign-up, as on the first start: "Owner", owner@example.com, kOwnerPassword.
  OpResult sign_up_owner();

 private:
  std::filesystem::path folder_;
  std::shared_ptr<AppState> state_;
};

}  // namespace quill::bench
