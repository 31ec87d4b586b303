#include "platform/time_zone.h"

#include <date/tz.h>

#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>

namespace quill {
namespace {

// Alias -> zone, from the link lines ("L Etc/UTC UTC") of the compiled zone source the operating
// system ships beside its zone files. Without that file every name stands for itself.
const std::map<std::string, std::string, std::less<>>& zone_links() {
  static std::map<std::string, std::string, std::less<>> links;
  static std::once_flag loaded;
  std::call_once(loaded, [] {
    std::ifstream source("/usr/share/zoneinfo/tzdata.zi");
    std::string line;
    while (std::getline(source, line)) {
      if (line.size() < 2 || line[0] != 'L' || line[1] != ' ') continue;
      std::istringstream fields(line.substr(2));
      std::string target;
      std::string alias;
      if (fields >> target >> alias) links.emplace(std::move(alias), std::move(target));
    }
  });
  return links;
}

}  // namespace

const date::time_zone* known_zone(std::string_view name) {
  if (name == "localtime" || name == "posixrules") return nullptr;
  try {
    return date::locate_zone(name);
  } catch (const std::exception&) {
    return nullptr;  // the database throws for a name it does not hold
  }
}

std::string canonical_time_zone_name(std::string_view name) {
  const auto& links = zone_links();
  const auto found = links.find(name);
  return found == links.end() ? std::string(name) : found->second;
}

std::optional<std::string> system_time_zone_name() {
  try {
    const date::time_zone* zone = date::current_zone();
    if (zone == nullptr || zone->name().empty()) return std::nullopt;
    return canonical_time_zone_name(zone->name());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace quill
