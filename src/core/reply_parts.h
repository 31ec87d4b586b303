#pragma once
// A long reply handed to the page a part at a time. The window's script channel copies each
// message whole on the page's main thread, so a list of tens of megabytes sent at once stops the
// page drawing for most of a second; parts of about a megabyte each take a frame's worth, and the
// page draws between them while it asks for the next.
#include <chrono>
#include <cstddef>
#include <functional>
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

  // One part as the page receives it. Every part names its reply (the token), its own place and
  // how many there are, so a reader that is handed anything but the next part, or fewer parts than
  // the reply has, can tell and fail rather than read a shorter text as if it were the whole.
  struct Part {
    std::string text;
    std::string token;      // empty for a reply that came whole
    std::size_t index = 0;  // this part's place, from 0
    std::size_t count = 1;  // how many parts the reply comes in
  };

  // A reply the page has not asked about for this long is taken to be gone with its page (a
  // reload, a crash) and is let go.
  static constexpr std::chrono::seconds kForgottenAfter{120};

  explicit ReplyParts(std::size_t part_bytes) : part_bytes_(part_bytes) {}

  // Whether a reply this long goes in parts.
  [[nodiscard]] bool needs_parts(std::size_t bytes) const { return bytes > part_bytes_; }

  // Keeps REPLY and answers its first part. The token is drawn from the system's secure random
  // source: whoever can name a kept reply can take its parts, so no token may be guessed from
  // another. Should that source fail, the reply goes whole.
  Part start(std::string reply, Clock::time_point now = Clock::now());

  // Part INDEX of the reply TOKEN names, or nothing when no such reply is kept. Only the part
  // after the last one handed out is answered: a part asked for twice, or out of its turn, means
  // someone else is reading the same reply, so the reply is let go and its reader's next request
  // fails too. After the last part, or on such a refusal, `released` holds the size let go, for
  // the caller to hand its memory back.
  [[nodiscard]] std::optional<Part> next(std::string_view token, std::size_t index, std::size_t* released = nullptr,
                           Clock::time_point now = Clock::now());

  // Lets every kept reply go (the page that asked for them has gone) and answers their total size.
  std::size_t clear();

  std::size_t kept() const { return kept_.size(); }

 private:
  struct Kept {
    std::string text;
    std::size_t sent = 0;   // bytes handed out
    std::size_t parts = 0;  // parts handed out
    std::size_t count = 0;
    Clock::time_point touched;
  };
  Part take(const std::string& token, Kept& kept, Clock::time_point now) const;
  std::size_t forget_old(Clock::time_point now);

  std::size_t part_bytes_;
  std::map<std::string, Kept, std::less<>> kept_;
};

}  // namespace quill
