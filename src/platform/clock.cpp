/*
 * Hands every caller the same clock object, built on first use.
 */
#include "platform/clock.h"

namespace quill {

std::shared_ptr<const Clock> system_clock() {
  static const auto clock = std::make_shared<const SystemClock>();
  return clock;
}

}  // namespace quill
