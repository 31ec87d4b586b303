#pragma once
// A long reply handed to the page a part at a time. The window's script channel copies each
// message whole on the page's main thread, so a list of tens of megabytes sent at once stops the
// page drawing for most of a second; parts of about a megabyte each take a frame's worth, and the
// page draws between them while it asks for the next.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quill {

// Where a part of TEXT starting at FROM ends: LIMIT bytes on, moved back to the start of a UTF-8
// character so each part is valid text of its own; the end of TEXT when that comes first.
std::size_t reply_part_end(std::string_view text, std::size_t from, std::size_t limit);

class ReplyParts {
 public:
  using Clock = std::chrono::steady_clock;

  // One part as the page receives it: the text and the token that fetches the next part, 0 at
  // the last one.
  struct Part {
    std::string text;
    std::uint64_t next = 0;
  };

  // A reply the page has not asked about for this long is taken to be gone with its page (a
  // reload, a crash) and is let go.
  static constexpr std::chrono::seconds kForgottenAfter{120};

  explicit ReplyParts(std::size_t part_bytes) : part_bytes_(part_bytes) {}

  // Whether a reply this long goes in parts.
  bool needs_parts(std::size_t bytes) const { return bytes > part_bytes_; }

  // Keeps REPLY and answers its first part.
  Part start(std::string reply, Clock::time_point now = Clock::now());

  // The part that TOKEN fetches, or nothing when no such reply is kept. After the last part the
  // reply is let go; `released` then holds its size, for the caller to hand its memory back.
  std::optional<Part> next(std::uint64_t token, std::size_t* released = nullptr, Clock::time_point now = Clock::now());

  // Lets every kept reply go (the page that asked for them has gone) and answers their total size.
  std::size_t clear();

  std::size_t kept() const { return kept_.size(); }

 private:
  struct Kept {
    std::string text;
    std::size_t sent = 0;
    Clock::time_point touched;
  };
  Part take(std::uint64_t token, Kept& kept, Clock::time_point now);
  std::size_t forget_old(Clock::time_point now);

  std::size_t part_bytes_;
  std::uint64_t last_token_ = 0;
  std::map<std::uint64_t, Kept> kept_;
};

}  // namespace quill
