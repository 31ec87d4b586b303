#pragma once
// What the bridge tests share: a fresh application to hand the bridge, a desktop with nothing but
// its version, and calls through the bridge whose answers are waited for.
#include <filesystem>
#include <memory>
#include <string>

#include "bridge/bridge.h"
#include "setup.h"

namespace quill::testing {

// A desktop that only knows its version: for bridge tests that reach no dialog, window or file.
class PlainHost final : public DesktopHost {
 public:
  std::string package_version() const override { return "1.0.0"; }
};

// A newly set up application whose data folder is `folder`/data; null, with the test failed,
// when it does not start.
std::shared_ptr<AppState> fresh_state(const std::filesystem::path& folder);

// One institute_call through the bridge, and its answer once it comes.
OpResult institute_call_answer(Bridge& bridge, const std::string& method, const Json& input);

// One command through the command handler beside a window that never changes, and its answer once
// it comes. `taken` tells whether the command was one the bridge knows; one it does not know
// answers "not taken".
OpResult command_answer(Bridge& bridge, const std::string& command, const Json& args, bool* taken = nullptr);

}  // namespace quill::testing
