#include "platform/time_zone.h"

#include <date/tz.h>

#include <exception>

namespace quill {

std::optional<std::string> system_time_zone_name() {
  try {
    const date::time_zone* zone = date::current_zone();
    if (zone == nullptr || zone->name().empty()) return std::nullopt;
    return zone->name();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace quill
