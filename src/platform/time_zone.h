#pragma once
// The computer's own time zone as an IANA name.
#include <optional>
#include <string>

namespace quill {

// The zone the operating system is set to (/etc/localtime), or none when it cannot be told.
std::optional<std::string> system_time_zone_name();

}  // namespace quill
