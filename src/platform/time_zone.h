#pragma once
// The computer's own time zone as an IANA name, the one name the time zone database gives a
// zone that is also known by older aliases, and the one rule for which names are zones at all.
#include <optional>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace quill {

// The zone of the IANA time zone database with exactly this name (letter case included), or none.
// The system folder the database is read from also holds "localtime" and "posixrules", links that
// follow whatever zone the computer is set to: a class, hall, billing month or setting kept in one
// would move whenever the computer's zone does, so they are not zones here. Every check of a zone
// name that comes from outside (a form, a setting, a stored row) goes through here.
[[nodiscard]] const date::time_zone* known_zone(std::string_view name);

// The zone the operating system is set to (/etc/localtime), or none when it cannot be told;
// always the database's own name for it (see canonical_time_zone_name).
[[nodiscard]] std::optional<std::string> system_time_zone_name();

// The zone database's own name for a zone: "Etc/UTC" for "UTC", "Asia/Kolkata" for
// "Asia/Calcutta"; any other name as it is. The browser, the zone files and a typed setting can
// spell one zone differently, while halls and classes compare their zones byte for byte, so every
// zone that is stored goes through here first.
[[nodiscard]] std::string canonical_time_zone_name(std::string_view name);

}  // namespace quill
