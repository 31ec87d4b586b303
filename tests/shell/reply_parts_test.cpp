// A long reply handed over a part at a time must reach the page as exactly the text it was, each
// part valid text of its own, and must not be kept once the page has it or has gone.
#include "core/reply_parts.h"

#include <gtest/gtest.h>

#include <string>

#include "core/utf8.h"

namespace quill {
namespace {

struct EndCase {
  const char* what;
  std::string text;
  std::size_t from;
  std::size_t limit;
  std::size_t end;
};

TEST(ReplyParts, APartEndsAtTheStartOfACharacter) {
  const std::string sinhala = "\xe0\xb7\x81";  // one three-byte character
  const EndCase cases[] = {
      {"plain text cut at the limit", "abcdefgh", 0, 3, 3},
      {"the rest shorter than the limit", "abcdefgh", 6, 3, 8},
      {"the rest exactly the limit", "abcdefgh", 5, 3, 8},
      {"a limit inside a character moves back to its start", "ab" + sinhala + "cd", 0, 3, 2},
      {"a limit just past a character keeps it", "ab" + sinhala + "cd", 0, 5, 5},
      {"a limit shorter than the character still moves on", sinhala + sinhala, 0, 2, 3},
      {"from the middle of the text", sinhala + sinhala + sinhala, 3, 4, 6},
      {"a four-byte character", "a\xf0\x9f\x98\x80z", 0, 3, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reply_part_end(c.text, c.from, c.limit), c.end) << c.what;
  }
}

// A reply of mixed scripts whose characters straddle every part boundary.
std::string mixed_reply(std::size_t bytes) {
  std::string text = "{\"ok\":[";
  for (int n = 0; text.size() < bytes; ++n) {
    text += "{\"name\":\"Nimali \xe0\xb7\x81\xe0\xb7\x8a\xe2\x80\x8d\xe0\xb6\xbb\xe0\xb7\x93 \xe0\xae\xa4\xe0\xae\xae\xe0\xae\xbf\xe0\xae\xb4\xe0\xaf\x8d "
            "\xf0\x9f\x98\x80 " + std::to_string(n) + "\"},";
  }
  text.back() = ']';
  return text + "}";
}

TEST(ReplyParts, TheReplyComesBackWholeAndIsLetGoAfterItsLastPart) {
  for (const std::size_t limit : {std::size_t{7}, std::size_t{64}, std::size_t{1000}}) {
    SCOPED_TRACE(limit);
    ReplyParts store(limit);
    const std::string reply = mixed_reply(20 * limit + 3);
    ASSERT_TRUE(store.needs_parts(reply.size()));
    auto part = store.start(reply);
    std::string joined = part.text;
    std::size_t released = 0;
    int count = 1;
    while (part.next != 0) {
      EXPECT_LE(part.text.size(), limit);
      EXPECT_TRUE(well_formed_utf8(part.text));
      EXPECT_EQ(store.kept(), 1U);
      auto more = store.next(part.next, &released);
      ASSERT_TRUE(more.has_value());
      part = *more;
      joined += part.text;
      ++count;
    }
    EXPECT_TRUE(well_formed_utf8(part.text));
    EXPECT_EQ(joined, reply);
    EXPECT_GE(count, 20);
    EXPECT_EQ(released, reply.size());
    EXPECT_EQ(store.kept(), 0U);
    // Its token fetches nothing more.
    EXPECT_FALSE(store.next(part.next).has_value());
  }
}

TEST(ReplyParts, RepliesReadTogetherKeepTheirOwnParts) {
  ReplyParts store(4);
  auto a = store.start("aaaaaaaaaa");
  auto b = store.start("bbbbbbbbbb");
  ASSERT_NE(a.next, b.next);
  std::string read_a = a.text;
  std::string read_b = b.text;
  while (a.next != 0 || b.next != 0) {
    if (b.next != 0) {
      b = *store.next(b.next);
      read_b += b.text;
    }
    if (a.next != 0) {
      a = *store.next(a.next);
      read_a += a.text;
    }
  }
  EXPECT_EQ(read_a, "aaaaaaaaaa");
  EXPECT_EQ(read_b, "bbbbbbbbbb");
}

TEST(ReplyParts, AReplyNoOneAsksForIsLetGo) {
  ReplyParts store(4);
  const auto start = ReplyParts::Clock::now();
  const auto forgotten = store.start("0123456789", start);
  const auto recent = store.start("abcdefghij", start + ReplyParts::kForgottenAfter / 2);
  ASSERT_EQ(store.kept(), 2U);
  // Asking for one part keeps that reply; the other, untouched for too long, goes.
  std::size_t released = 0;
  const auto later = start + ReplyParts::kForgottenAfter + std::chrono::seconds(1);
  EXPECT_TRUE(store.next(recent.next, &released, later).has_value());
  EXPECT_EQ(released, 10U);
  EXPECT_FALSE(store.next(forgotten.next, nullptr, later).has_value());
  EXPECT_EQ(store.kept(), 1U);
  // The page going lets go of the rest.
  EXPECT_EQ(store.clear(), 10U);
  EXPECT_EQ(store.kept(), 0U);
}

TEST(ReplyParts, AShortReplyIsNotKept) {
  ReplyParts store(16);
  EXPECT_FALSE(store.needs_parts(16));
  const auto part = store.start("0123456789abcdef");
  EXPECT_EQ(part.next, 0U);
  EXPECT_EQ(part.text, "0123456789abcdef");
  EXPECT_EQ(store.kept(), 0U);
}

}  // namespace
}  // namespace quill
