#pragma once
// The computer's own time zone as an IANA name.
#include <optional>
#include <string>
#include <string_view>

namespace quill {

// The zone the operating system is set to (/etc/localtime), or none when it cannot be told.
std::optional<std::string> system_time_zone_name();

// Whether two zone names are one zone: the same name, or an alias and the zone it stands for.
bool same_time_zone(std::string_view first, std::string_view second);

}  // namespace quill
