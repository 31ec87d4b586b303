// The scrypt primitive against RFC 7914's vectors, and the two parameter sets the system stores.
#include "security/crypto.h"

#include <gtest/gtest.h>

#include <string>

namespace quill {
namespace {

// Derives keys with scrypt and compares them, as lower-case hexadecimal, with fixed reference
// values, so a change in parameters or in how the salt is passed shows up as a different text.
// This helper gives a view of a string's bytes for use as the salt; it copies nothing, so the
// string must outlive the view. The remaining tests fix the limits of the hexadecimal decoder and
// the byte comparison that stored hashes depend on.
std::span<const unsigned char> bytes_of(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(Scrypt, MatchesTheRfc7914TestVectors) {
  const struct {
    std::string password;
    std::string salt;
    // The exponent, not N itself: 4 gives N = 16, 10 gives 1024 and 14 gives 16384.
    unsigned log2_n;
    unsigned r;
    unsigned p;
    const char* hex;
  } vectors[] = {
      {"", "", 4, 1, 1,
       "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442fcd0069ded0948f8326a753a0fc81f17e8d3e0fb2e0d"
       "3628cf35e20c38d18906"},
      {"password", "NaCl", 10, 8, 16,
       "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b3731622eaf30d92e22a3886ff109279d9830dac727afb94a83"
       "ee6d8360cbdfa2cc0640"},
      {"pleaseletmein", "SodiumChloride", 14, 8, 1,
       "7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2d5432955613f0fcf62d49705242a9af9e61e85dc0d65"
       "1e40dfcf017b45575887"},
  };
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.password);
    // 64 bytes are asked for because each reference text has 128 hexadecimal digits.
    auto derived = scrypt(v.password, bytes_of(v.salt), v.log2_n, v.r, v.p, 64);
    ASSERT_TRUE(derived.has_value()) << derived.error();
    EXPECT_EQ(hex_lower(*derived), v.hex);
  }
}

TEST(Scrypt, PasswordsHashTheSaltTextAndPinsTheRawSaltBytes) {
  // References from an independent scrypt implementation.
  auto password = scrypt_password("correct horse battery", "00112233445566778899aabbccddeeff");
  ASSERT_TRUE(password.has_value());
  EXPECT_EQ(hex_lower(*password),
            "ba9c3ef700b6de474b706aea98d13043eda61fb74744cfa3ddc2c124d41d72bbd9133a089140f0b26271c4d8d5d92dcf186b8f34"
            "51bcab31527466fff1000bf8");

  // The bytes 0 to 15 go in as they are, whereas the password call above takes its salt as 32
  // characters of text. Mixing up the two forms would make stored hashes unusable.
  Bytes salt(16);
  for (unsigned char i = 0; i < 16; ++i) salt[i] = i;
  auto pin = scrypt_pin("246810", salt);
  ASSERT_TRUE(pin.has_value()) << pin.error();  // needs 128 MiB: above OpenSSL's default limit
  EXPECT_EQ(pin->size(), 32u);
  EXPECT_EQ(hex_lower(*pin), "eeea99cba6533db58ca55feeb7da4d8bb6ce0d475d10a6ffd860116b888a491d");
}

// An odd number of digits, other letters and a leading space are refused; a caller that accepts
// white space has to trim first. Empty text is valid and gives no bytes, which is not the same as
// a failure.
TEST(Hex, DecodesEitherCaseAndRefusesAnythingElse) {
  EXPECT_EQ(hex_decode("00aBff"), (Bytes{0x00, 0xab, 0xff}));
  EXPECT_EQ(hex_decode(""), Bytes{});
  EXPECT_FALSE(hex_decode("abc"));
  EXPECT_FALSE(hex_decode("zz"));
  EXPECT_FALSE(hex_decode(" 00"));
  EXPECT_TRUE(constant_time_eq(Bytes{1, 2}, Bytes{1, 2}));
  EXPECT_FALSE(constant_time_eq(Bytes{1, 2}, Bytes{1, 3}));
  // Different lengths are unequal even though the shorter value is a prefix of the longer.
  EXPECT_FALSE(constant_time_eq(Bytes{1, 2}, Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace quill
