#pragma once
#include "bridge/bridge.h"

namespace quill::testing {

// A window that answers every title-bar request and never changes: for tests that send
// institute_call through the command handler and need some window beside it.
struct StillWindow final : WindowControl {
  std::expected<bool, std::string> is_maximized() override { return false; }
  std::expected<bool, std::string> is_resizable() override { return true; }
  std::expected<void, std::string> start_drag() override { return {}; }
  std::expected<void, std::string> minimize() override { return {}; }
  std::expected<void, std::string> maximize() override { return {}; }
  std::expected<void, std::string> unmaximize() override { return {}; }
  std::expected<void, std::string> close() override { return {}; }
};

}  // namespace quill::testing
