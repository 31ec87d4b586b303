/*
 * Gives a benchmark an application set up from nothing in its own folder, takes its operations
 * through the router under the repository lock, and deletes the folder at the end.
 */
#include "bench/support/scratch_institute.h"

#include <cstdio>
#include <cstdlib>

#include "router.h"
#include "setup.h"

namespace quill::bench {

void must(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "setup failed: %s\n", what.c_str());
    std::abort();
  }
}

ScratchInstitute::ScratchInstitute(const std::string& name, std::shared_ptr<const Clock> clock)
    : folder_(std::filesystem::temp_directory_path() / name) {
  // A folder left by an earlier run of the same name would otherwise carry its data into this one.
  std::filesystem::remove_all(folder_);
  SetupOptions options;
  options.data_folder = folder_;
  if (clock) options.clock = std::move(clock);
  auto state = setup_application(options);
  must(state.has_value(), state ? std::string() : state.error());
  state_ = *state;
}

ScratchInstitute::~ScratchInstitute() {
  // Let go of before the folder, so that this object no longer holds the application when its
  // files go.
  state_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

OpResult ScratchInstitute::call(const std::string& method, const Json& input) {
  auto repository = lock_repository(*state_);
  return dispatch_operation(**repository, method, input);
}

OpResult ScratchInstitute::sign_up_owner() {
  return call("signUp", {{"name", "Owner"}, {"email", "owner@example.com"}, {"password", kOwnerPassword}});
}

}  // namespace quill::bench
