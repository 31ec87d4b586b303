#pragma once
// Instants as the system writes them: RFC 3339 in UTC with the offset "+00:00".
#include <chrono>
#include <cstdint>
#include <string>

namespace quill {

// Whole seconds carry no fraction; otherwise 3, 6 or 9 fraction digits, the fewest that are exact.
std::string rfc3339_utc(std::chrono::system_clock::time_point at);

// Whole Unix seconds, rounded towards the past.
std::int64_t unix_seconds(std::chrono::system_clock::time_point at);

}  // namespace quill
