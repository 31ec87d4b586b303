// A long reply handed over a part at a time must reach the page as exactly the text it was, each
// part valid text of its own, and must not be kept once the page has it or has gone.
#include "core/reply_parts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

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

// Reads REPLY through STORE to its end as the page does, asking for each part by its place.
std::string read_all(ReplyParts& store, ReplyParts::Part part, std::size_t* released = nullptr) {
  std::string joined = part.text;
  const std::string token = part.token;
  while (part.index + 1 < part.count) {
    auto more = store.next(token, part.index + 1, released);
    if (!more) return "(refused)";
    part = *more;
    joined += part.text;
  }
  return joined;
}

TEST(ReplyParts, TheReplyComesBackWholeAndIsLetGoAfterItsLastPart) {
  for (const std::size_t limit : {std::size_t{7}, std::size_t{64}, std::size_t{1000}}) {
    SCOPED_TRACE(limit);
    ReplyParts store(limit);
    const std::string reply = mixed_reply(20 * limit + 3);
    ASSERT_TRUE(store.needs_parts(reply.size()));
    auto part = store.start(reply);
    const std::string token = part.token;
    ASSERT_EQ(part.index, 0U);
    ASSERT_GE(part.count, 20U);
    std::string joined = part.text;
    std::size_t released = 0;
    std::size_t count = 1;
    while (part.index + 1 < part.count) {
      EXPECT_LE(part.text.size(), limit);
      EXPECT_TRUE(well_formed_utf8(part.text));
      EXPECT_EQ(store.kept(), 1U);
      auto more = store.next(token, part.index + 1, &released);
      ASSERT_TRUE(more.has_value());
      EXPECT_EQ(more->index, part.index + 1);
      EXPECT_EQ(more->count, part.count);
      EXPECT_EQ(more->token, token);
      part = *more;
      joined += part.text;
      ++count;
    }
    EXPECT_TRUE(well_formed_utf8(part.text));
    EXPECT_EQ(joined, reply);
    EXPECT_EQ(count, part.count);
    EXPECT_EQ(released, reply.size());
    EXPECT_EQ(store.kept(), 0U);
    // Its token fetches nothing more.
    EXPECT_FALSE(store.next(token, part.count).has_value());
  }
}

// Someone else reading the same reply takes a part from under its reader; whatever part the
// others ask for, the reader gets the whole text or a refusal, never a text with a part missing.
TEST(ReplyParts, APartAskedForOutOfItsTurnIsRefusedAndTheReplyLetGo) {
  struct Case {
    const char* what;
    std::size_t after;               // the parts the reader has when the other asks
    std::vector<std::size_t> asked;  // the places the other asks for, in turn
  };
  const Case cases[] = {
      {"the next part asked for first by another", 1, {1}},
      {"a later part asked for first by another", 3, {3}},
      {"a part already read asked for again", 3, {1}},
      {"the part after next", 2, {3}},
      {"the first part asked for again", 1, {0}},
      {"a place past the last part", 2, {99}},
      {"two parts in turn taken by another", 1, {1, 2}},
  };
  const std::string reply(100, 'x');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReplyParts store(10);
    auto part = store.start(reply);
    ASSERT_EQ(part.count, 10U);
    std::string read = part.text;
    for (std::size_t index = 1; index < c.after; ++index) {
      auto more = store.next(part.token, index);
      ASSERT_TRUE(more.has_value());
      read += more->text;
    }
    // Only what the stray asks do to the store matters here, not their answers.
    for (const std::size_t index : c.asked) static_cast<void>(store.next(part.token, index));
    // The reader carries on from where it was.
    bool refused = false;
    for (std::size_t index = c.after; index < part.count && !refused; ++index) {
      auto more = store.next(part.token, index);
      if (!more) {
        refused = true;
      } else {
        read += more->text;
      }
    }
    EXPECT_TRUE(refused) << "read " << read.size() << " of " << reply.size();
    EXPECT_EQ(store.kept(), 0U) << "the reply is let go once a part was refused";
  }
}

TEST(ReplyParts, TokensCannotBeGuessedFromOneAnother) {
  ReplyParts store(4);
  std::set<std::string> seen;
  for (int n = 0; n < 200; ++n) {
    const auto part = store.start("0123456789");
    ASSERT_EQ(part.token.size(), 32U);
    EXPECT_EQ(part.token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(seen.insert(part.token).second) << "a token handed out twice";
  }
  // Neither a made-up token nor one of another form names a kept reply.
  for (const std::string& guess : std::vector<std::string>{"1", "2", "00000000000000000000000000000001", std::string(32, '0'), ""}) {
    EXPECT_FALSE(store.next(guess, 1).has_value()) << guess;
  }
  EXPECT_EQ(store.kept(), 200U);
}

TEST(ReplyParts, RepliesReadTogetherKeepTheirOwnParts) {
  ReplyParts store(4);
  auto a = store.start("aaaaaaaaaa");
  auto b = store.start("bbbbbbbbbb");
  ASSERT_NE(a.token, b.token);
  std::string read_a = a.text;
  std::string read_b = b.text;
  while (a.index + 1 < a.count || b.index + 1 < b.count) {
    if (b.index + 1 < b.count) {
      b = *store.next(b.token, b.index + 1);
      read_b += b.text;
    }
    if (a.index + 1 < a.count) {
      a = *store.next(a.token, a.index + 1);
      read_a += a.text;
    }
  }
  EXPECT_EQ(read_a, "aaaaaaaaaa");
  EXPECT_EQ(read_b, "bbbbbbbbbb");
  EXPECT_EQ(read_all(store, store.start("cccccccccccc")), "cccccccccccc");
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
  EXPECT_TRUE(store.next(recent.token, 1, &released, later).has_value());
  EXPECT_EQ(released, 10U);
  EXPECT_FALSE(store.next(forgotten.token, 1, nullptr, later).has_value());
  EXPECT_EQ(store.kept(), 1U);
  // The page going lets go of the rest.
  EXPECT_EQ(store.clear(), 10U);
  EXPECT_EQ(store.kept(), 0U);
}

TEST(ReplyParts, AShortReplyIsNotKept) {
  ReplyParts store(16);
  EXPECT_FALSE(store.needs_parts(16));
  const auto part = store.start("0123456789abcdef");
  EXPECT_EQ(part.count, 1U);
  EXPECT_EQ(part.token, "");
  EXPECT_EQ(part.text, "0123456789abcdef");
  EXPECT_EQ(store.kept(), 0U);
}

}  // namespace
}  // namespace quill
