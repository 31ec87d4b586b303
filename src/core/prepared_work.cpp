/*
 * Stores results in a per-thread list and searches it in order, so the first of two entries with
 * equal tag and argument wins.
 */
#include "core/prepared_work.h"

#include <functional>

namespace quill {

void PreparedWork::put(std::string_view tag, std::string_view argument, std::any result) {
  entries_.push_back(
      Entry{std::string(tag), std::hash<std::string_view>{}(argument), std::string(argument), std::move(result)});
}

// The pointer refers into the vector: a later put or clear can invalidate it.
const std::any* PreparedWork::find(std::string_view tag, std::string_view argument) const {
  const std::size_t hash = std::hash<std::string_view>{}(argument);
  for (const Entry& entry : entries_) {
    if (entry.hash == hash && entry.tag == tag && entry.argument == argument) return &entry.result;
  }
  return nullptr;
}

PreparedWork& prepared_work() {
  thread_local PreparedWork work;
  return work;
}

}  // namespace quill
