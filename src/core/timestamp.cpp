/*
 * Splits an instant into a calendar day and a time of day with the date library and prints both as
 * text, or reduces it to a count of seconds.
 */
#include "core/timestamp.h"

#include <cstdio>

#include <date/date.h>

namespace quill {

std::string rfc3339_utc(std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  const auto nanos = time_point_cast<nanoseconds>(at);
  // Floor, not truncation, keeps the time of day from going negative before 1970: one second
  // before the epoch is 1969-12-31 at 23:59:59.
  const auto day = date::floor<date::days>(nanos);
  const date::year_month_day ymd(day);
  const date::hh_mm_ss<nanoseconds> time(nanos - day);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  std::string out = text;
  const long long fraction = time.subseconds().count();
  if (fraction != 0) {
    char digits[32];
    // The fraction counts nanoseconds: 120'000'000 prints as ".120", 250'000 as ".000250" and
    // 1'500 as ".000001500".
    if (fraction % 1'000'000 == 0) {
      std::snprintf(digits, sizeof digits, ".%03lld", fraction / 1'000'000);
    } else if (fraction % 1'000 == 0) {
      std::snprintf(digits, sizeof digits, ".%06lld", fraction / 1'000);
    } else {
      std::snprintf(digits, sizeof digits, ".%09lld", fraction);
    }
    out += digits;
  }
  return out + "+00:00";
}

std::int64_t unix_seconds(std::chrono::system_clock::time_point at) {
  return std::chrono::floor<std::chrono::seconds>(at.time_since_epoch()).count();
}

}  // namespace quill
