#pragma once
// The computer's own time zone as an IANA name, and the one name the time zone database gives a
// zone that is also known by older aliases.
#include <optional>
#include <string>
#include <string_view>

namespace quill {

// The zone the operating system is set to (/etc/localtime), or none when it cannot be told;
// always the database's own name for it (see canonical_time_zone_name).
std::optional<std::string> system_time_zone_name();

// The zone database's own name for a zone: "Etc/UTC" for "UTC", "Asia/Kolkata" for
// "Asia/Calcutta"; any other name as it is. The browser, the zone files and a typed setting can
// spell one zone differently, while halls and classes compare their zones byte for byte, so every
// zone that is stored goes through here first.
std::string canonical_time_zone_name(std::string_view name);

}  // namespace quill
