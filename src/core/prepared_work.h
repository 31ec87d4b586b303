#pragma once
// Results of slow, pure work (checking an upload, reading a camera frame, deriving the PIN's key)
// that the caller of an operation computes before it takes the repository lock. The operation,
// running next on the same thread under the lock, takes the result instead of computing it again,
// so other operations do not wait for that work; an operation called without it (or for other
// arguments) computes it itself, with the same outcome.
#include <any>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quill {

class PreparedWork {
 public:
  // Keeps `result` for the work named `tag` on the argument text `argument`. The text is copied.
  void put(std::string_view tag, std::string_view argument, std::any result);
  // The kept result for exactly this tag and argument text, or null.
  const std::any* find(std::string_view tag, std::string_view argument) const;
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    std::string tag;
    std::size_t hash;
    std::string argument;
    std::any result;
  };
  std::vector<Entry> entries_;
};

// This thread's prepared work.
PreparedWork& prepared_work();

// The result of `tag` on `argument` as `T`, taken from this thread's prepared work when it holds
// one, otherwise computed by `compute`.
template <class T, class Compute>
T prepared_or(std::string_view tag, std::string_view argument, Compute&& compute) {
  if (const std::any* ready = prepared_work().find(tag, argument)) {
    if (const T* value = std::any_cast<T>(ready)) return *value;
  }
  return std::forward<Compute>(compute)();
}

// Empties this thread's prepared work when it leaves scope, so nothing outlives its operation.
class PreparedWorkScope {
 public:
  PreparedWorkScope() = default;
  PreparedWorkScope(const PreparedWorkScope&) = delete;
  PreparedWorkScope& operator=(const PreparedWorkScope&) = delete;
  ~PreparedWorkScope() { prepared_work().clear(); }
};

}  // namespace quill
