// The routers' shared table rules: bounds taken from the names themselves, so a name of any length
// that is in a table is found, and one that is not is turned away.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "core/route_table.h"

namespace quill {
namespace {

struct Route {
  std::string_view name;
  int served;
};

constexpr std::array<Route, 4> kRoutes{{
    {"enroll", 1},
    {"checkIn", 2},
    {"configureAttendancePin", 3},
    {"aNameLongerThanAnyTheRoutersServeToday", 4},
}};
constexpr NameLengths kLengths = name_lengths(kRoutes);
static_assert(kLengths.shortest == 6 && kLengths.longest == 38);
static_assert(names_are_distinct(kRoutes));
static_assert(!names_are_distinct(std::array<Route, 2>{{{"enroll", 1}, {"enroll", 2}}}));

TEST(RouteTable, EveryNameInTheTableIsFoundWhateverItsLength) {
  for (const Route& route : kRoutes) {
    const Route* found = find_route(kRoutes, kLengths, std::string(route.name));
    ASSERT_NE(found, nullptr) << route.name;
    EXPECT_EQ(found->served, route.served);
  }
}

TEST(RouteTable, OtherNamesAreNotFound) {
  for (const std::string& name : {std::string(), std::string("enrol"), std::string("Enroll"), std::string("checkin"),
                                 std::string("enroll\0", 7), std::string("configureAttendancePins"),
                                 std::string(39, 'a'), std::string("aNameLongerThanAnyTheRoutersServeToda")}) {
    EXPECT_EQ(find_route(kRoutes, kLengths, name), nullptr) << name;
  }
}

}  // namespace
}  // namespace quill
