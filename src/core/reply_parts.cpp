#include "core/reply_parts.h"

#include <utility>

namespace quill {

std::size_t reply_part_end(std::string_view text, std::size_t from, std::size_t limit) {
  if (from >= text.size() || text.size() - from <= limit) return text.size();
  std::size_t end = from + limit;
  // Back past continuation bytes to the start of the character the limit falls inside; a part
  // never comes out empty, even for a limit shorter than one character.
  while (end > from && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  if (end == from) {
    end = from + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return end;
}

ReplyParts::Part ReplyParts::take(std::uint64_t token, Kept& kept, Clock::time_point now) {
  const std::size_t end = reply_part_end(kept.text, kept.sent, part_bytes_);
  Part part{kept.text.substr(kept.sent, end - kept.sent), 0};
  kept.sent = end;
  kept.touched = now;
  if (end < kept.text.size()) part.next = token;
  return part;
}

std::size_t ReplyParts::forget_old(Clock::time_point now) {
  std::size_t released = 0;
  std::erase_if(kept_, [&](const auto& entry) {
    if (now - entry.second.touched < kForgottenAfter) return false;
    released += entry.second.text.size();
    return true;
  });
  return released;
}

ReplyParts::Part ReplyParts::start(std::string reply, Clock::time_point now) {
  forget_old(now);
  const std::uint64_t token = ++last_token_;
  Kept& kept = kept_[token];
  kept.text = std::move(reply);
  Part part = take(token, kept, now);
  if (part.next == 0) kept_.erase(token);
  return part;
}

std::optional<ReplyParts::Part> ReplyParts::next(std::uint64_t token, std::size_t* released, Clock::time_point now) {
  if (released != nullptr) *released = forget_old(now);
  const auto found = kept_.find(token);
  if (found == kept_.end()) return std::nullopt;
  Part part = take(token, found->second, now);
  if (part.next == 0) {
    if (released != nullptr) *released += found->second.text.size();
    kept_.erase(found);
  }
  return part;
}

std::size_t ReplyParts::clear() {
  std::size_t released = 0;
  for (const auto& entry : kept_) released += entry.second.text.size();
  kept_.clear();
  return released;
}

}  // namespace quill
