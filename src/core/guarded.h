#pragma once
// A value behind a blocking mutex that, like a poisoned lock, becomes unusable for good when a
// holder leaves by an exception: whatever the holder was changing may be half-done.
#include <exception>
#include <expected>
#include <memory>
#include <mutex>
#include <string>

namespace quill {

template <class T>
class Guarded {
 public:
  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

  class Lock {
   public:
    Lock(Lock&& other) noexcept = default;
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
      if (owner_ != nullptr && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) {
        owner_->poisoned_ = true;
      }
    }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }
    // Marks the value unusable; used where a failure is caught rather than unwound.
    void poison() { owner_->poisoned_ = true; }

   private:
    friend class Guarded;
    Lock(Guarded* owner, std::unique_lock<std::mutex> lock)
        : owner_(owner), lock_(std::move(lock)), exceptions_at_entry_(std::uncaught_exceptions()) {}
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
  };

  // Waits for the mutex; answers the fixed text when an earlier holder failed.
  [[nodiscard]] std::expected<Lock, std::string> lock(std::string_view poisoned_text) {
    std::unique_lock<std::mutex> held(mutex_);
    if (poisoned_) return std::unexpected(std::string(poisoned_text));
    return Lock(this, std::move(held));
  }

  [[nodiscard]] bool poisoned() const {
    std::lock_guard<std::mutex> held(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  T value_;
};

}  // namespace quill
