#include "core/reply_parts.h"

#include <openssl/rand.h>

#include <utility>

namespace quill {
namespace {

// 128 random bits as hexadecimal, or nothing when the secure source fails.
std::optional<std::string> random_token() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return std::nullopt;
  static constexpr char digits[] = "0123456789abcdef";
  std::string token;
  token.reserve(sizeof bytes * 2);
  for (const unsigned char byte : bytes) {
    token.push_back(digits[byte >> 4]);
    token.push_back(digits[byte & 0x0f]);
  }
  return token;
}

}  // namespace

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

ReplyParts::Part ReplyParts::take(const std::string& token, Kept& kept, Clock::time_point now) const {
  const std::size_t end = reply_part_end(kept.text, kept.sent, part_bytes_);
  Part part{kept.text.substr(kept.sent, end - kept.sent), token, kept.parts, kept.count};
  kept.sent = end;
  kept.parts += 1;
  kept.touched = now;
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
  // The count is known before the first part goes, so the reader knows when it has them all.
  std::size_t count = 0;
  for (std::size_t at = 0; at < reply.size(); at = reply_part_end(reply, at, part_bytes_)) ++count;
  auto token = count > 1 ? random_token() : std::nullopt;
  if (!token || kept_.contains(*token)) return Part{std::move(reply), {}, 0, 1};
  Kept& kept = kept_[*token];
  kept.text = std::move(reply);
  kept.count = count;
  return take(*token, kept, now);
}

std::optional<ReplyParts::Part> ReplyParts::next(std::string_view token, std::size_t index, std::size_t* released,
                                                 Clock::time_point now) {
  std::size_t let_go = forget_old(now);
  const auto found = kept_.find(token);
  std::optional<Part> part;
  if (found != kept_.end()) {
    if (index == found->second.parts) part = take(found->first, found->second, now);
    if (!part || part->index + 1 == part->count) {
      let_go += found->second.text.size();
      kept_.erase(found);
    }
  }
  if (released != nullptr) *released = let_go;
  return part;
}

std::size_t ReplyParts::clear() {
  std::size_t released = 0;
  for (const auto& entry : kept_) released += entry.second.text.size();
  kept_.clear();
  return released;
}

}  // namespace quill
