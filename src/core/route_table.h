#pragma once
// A router's table of operation names, and what every router derives from it: the shortest and
// longest name (so a name of another length is turned away before any comparison) and the route
// that serves a name. The bounds are computed from the table when it is compiled, so a name added
// later, of any length, is always reached.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace quill {

struct NameLengths {
  std::size_t shortest;
  std::size_t longest;
};

// Each Route has a `name` (std::string_view).
template <typename Route, std::size_t N>
[[nodiscard]] constexpr NameLengths name_lengths(const std::array<Route, N>& routes) {
  static_assert(N > 0, "a router serves at least one name");
  NameLengths lengths{routes[0].name.size(), routes[0].name.size()};
  for (const Route& route : routes) {
    lengths.shortest = std::min(lengths.shortest, route.name.size());
    lengths.longest = std::max(lengths.longest, route.name.size());
  }
  return lengths;
}

// True when no name stands twice in the table, where the second would never be reached.
template <typename Route, std::size_t N>
[[nodiscard]] constexpr bool names_are_distinct(const std::array<Route, N>& routes) {
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t j = i + 1; j < N; ++j) {
      if (routes[i].name == routes[j].name) return false;
    }
  }
  return true;
}

// The route serving `name`, or none. `lengths` is name_lengths(routes), computed once by the caller.
template <typename Route, std::size_t N>
[[nodiscard]] constexpr const Route* find_route(const std::array<Route, N>& routes, NameLengths lengths, std::string_view name) {
  if (name.size() < lengths.shortest || name.size() > lengths.longest) return nullptr;
  for (const Route& route : routes) {
    if (route.name.size() == name.size() && route.name == name) return &route;
  }
  return nullptr;
}

}  // namespace quill
