#include "bridge/prepared_checks.h"

#include "router.h"

namespace quill {

PreparedInput prepare_outside_lock(AppState& state, const std::string& method, const Json& input) {
  const PrepareStep step = prepare_step(method);
  if (step == nullptr) return {};
  {
    auto repository = lock_repository(state);
    if (!repository) return {};
    // Strangers are refused by the router at once; none of their work is done ahead.
    if (!(*repository)->session) return {};
  }
  const BriefLook look = [&state](const std::function<void(Repository&)>& read) {
    auto repository = lock_repository(state);
    if (repository && (*repository)->session) read(**repository);
  };
  return step(input, look);
}

}  // namespace quill
