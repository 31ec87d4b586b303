// Base64 in both alphabets, and the one strict reading of standard base64.
#include "platform/base64.h"

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <vector>

namespace quill {
namespace {

// Holds two decoders of standard base64 to one set of accepted texts, then checks the encoder in
// both alphabets. The strict decoder is compared with its exact result or error message; the fast
// one is compared by whether it accepts the text and by the bytes it gives.
TEST(Base64, OneStrictRuleWhicheverDecoderReadsIt) {
  struct Case {
    const char* text;
    std::expected<std::string, std::string> decoded;
  };
  // Symbols are reported by character code and offset from 0: 33 is '!'. Unused bits of the last
  // symbol must be zero: Q is 010000, so TQ== is one byte, while R is 010001 and TR== is refused.
  // In the same way TWE= passes and TWF= does not.
  const std::vector<Case> cases{
      {"", std::string()},
      {"TWFu", std::string("Man")},
      {"TWE=", std::string("Ma")},
      {"TQ==", std::string("M")},
      {"+/+/", std::string("\xfb\xff\xbf")},
      {"TW!u", std::unexpected(std::string("Invalid symbol 33, offset 2."))},
      {"TW-_", std::unexpected(std::string("Invalid symbol 45, offset 2."))},
      {"TQ==TQ==", std::unexpected(std::string("Invalid symbol 84, offset 4."))},
      {"TWE", std::unexpected(std::string("Invalid padding"))},
      {"TQ", std::unexpected(std::string("Invalid padding"))},
      {"TWFuT", std::unexpected(std::string("Invalid input length."))},
      {"TQ=", std::unexpected(std::string("Invalid input length."))},
      {"T===", std::unexpected(std::string("Invalid padding"))},
      {"TR==", std::unexpected(std::string("Invalid last symbol 82, offset 1."))},
      {"TWF=", std::unexpected(std::string("Invalid last symbol 70, offset 2."))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_standard_base64(c.text), c.decoded) << c.text;
    // The fast decoder the uploads and signatures use takes exactly the same texts.
    const auto fast = decode_base64(c.text);
    EXPECT_EQ(fast.has_value(), c.decoded.has_value()) << c.text;
    if (fast && c.decoded) {
      EXPECT_EQ(*fast, *c.decoded) << c.text;
    }
  }
}

TEST(Base64, EncodesInEitherAlphabet) {
  // The first three bytes split into the six-bit values 62, 63, 62, 63, the two symbols in which
  // the alphabets differ. The fourth byte forces padding, which the url form leaves out.
  const std::string bytes("\xfb\xff\xbf\x01", 4);
  const std::span<const unsigned char> view(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  EXPECT_EQ(base64_text(view), "+/+/AQ==");
  EXPECT_EQ(base64_text(view, Base64Alphabet::url_safe_unpadded), "-_-_AQ");
  EXPECT_EQ(base64_text({}), "");
  EXPECT_EQ(decode_base64(base64_text(view)), bytes);
}

}  // namespace
}  // namespace quill
