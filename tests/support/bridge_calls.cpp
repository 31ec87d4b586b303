/*
 * Turns the bridge's callback answers into return values: the callback fulfils a promise while the
 * calling thread waits on its future.
 */
#include "support/bridge_calls.h"

#include <gtest/gtest.h>

#include <future>

#include "support/still_window.h"

namespace quill::testing {

std::shared_ptr<AppState> fresh_state(const std::filesystem::path& folder) {
  SetupOptions options;
  options.data_folder = folder / "data";
  auto state = setup_application(options);
  EXPECT_TRUE(state.has_value()) << (state ? "" : state.error());
  return state ? *state : nullptr;
}

OpResult institute_call_answer(Bridge& bridge, const std::string& method, const Json& input) {
  // The callback and this function share the promise, so it outlives whichever finishes first; if
  // no answer ever comes, get() waits without end.
  auto promise = std::make_shared<std::promise<OpResult>>();
  auto answer = promise->get_future();
  bridge.institute_call(method, input, [promise](OpResult result) { promise->set_value(std::move(result)); });
  return answer.get();
}

OpResult command_answer(Bridge& bridge, const std::string& command, const Json& args, bool* taken) {
  StillWindow window;
  auto promise = std::make_shared<std::promise<OpResult>>();
  auto answer = promise->get_future();
  const bool was_taken =
      handle_command(bridge, window, command, args, [promise](OpResult result) { promise->set_value(std::move(result)); });
  if (taken != nullptr) *taken = was_taken;
  // The future is waited on only for a taken command, since otherwise nothing here shows that the
  // callback will run.
  if (!was_taken) return error_result("not taken");
  return answer.get();
}

}  // namespace quill::testing
