/*
 * Cleans and checks user-entered text, answering either the cleaned value or a message to show.
 * Everything that walks text goes through decode_at, so trimming, counting and cutting agree on
 * what one character is, and limits passed to them are in code points rather than bytes. The JSON
 * helpers turn absent or mistyped members into empty text, which leaves the "required" decision to
 * the checks. Phone checking builds on the general text check and then on the calling-code table.
 * No function keeps state between calls.
 */
#pragma once
// Private copies of the shared field checks that the account, settings and directory code need:
// Unicode trimming, character counts and cutting, the profile name, the email rule and the
// phone number held against the calling code of its region.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quill::interim {

// Decodes one UTF-8 scalar value at `at`; answers it and its length (one byte for a malformed one).
inline std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
  // The caller must keep `at` below text.size(); the loops in this header test that before each
  // call.
  const auto c = static_cast<unsigned char>(text[at]);
  // The lead byte's high bits give the length: 0x41 is 1, 0xC3 is 2, 0xE2 is 3, 0xF0 is 4. A stray
  // continuation byte such as 0x80 matches no pattern and is taken as 1.
  std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 1;
  // A sequence cut off by the end of the text yields its lead byte alone. The length is never 0,
  // so loops that advance by it always end.
  if (at + length > text.size()) return {c, 1};
  char32_t value = length == 1 ? c : length == 2 ? (c & 0x1f) : length == 3 ? (c & 0x0f) : (c & 0x07);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xc0) != 0x80) return {c, 1};
    // Each continuation byte adds six bits: for C3 A9 the lead leaves 0x03, and (0x03 << 6) | 0x29
    // gives 0xE9, "é".
    value = (value << 6) | (next & 0x3f);
  }
  return {value, length};
}

inline bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// Answers a view into the caller's text, so that text must outlive the result. Text made only of
// spaces gives an empty view.
inline std::string_view trim(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const auto [c, length] = decode_at(text, start);
    if (!is_unicode_space(c)) break;
    start += length;
  }
  // UTF-8 is decoded forwards only, so the end is found by walking on and moving `end` past each
  // character that is not a space. For "  a b " start is 2 and end stops at 5, giving "a b" with
  // its inner space kept.
  std::size_t end = start;
  for (std::size_t at = start; at < text.size();) {
    const auto [c, length] = decode_at(text, at);
    at += length;
    if (!is_unicode_space(c)) end = at;
  }
  return text.substr(start, end - start);
}

// Counts a malformed byte as one character, as decode_at does; "é!" is three bytes but counts 2.
inline std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += decode_at(text, at).second) ++count;
  return count;
}

// Steps by whole characters, so the cut never splits a multi-byte sequence: "née" kept to 2 gives
// "né", which is three bytes.
inline std::string keep_chars(std::string_view text, std::size_t most) {
  std::size_t at = 0;
  for (std::size_t kept = 0; at < text.size() && kept < most; ++kept) at += decode_at(text, at).second;
  return std::string(text.substr(0, at));
}

// A non-object, a missing key and a value of another type all give empty text, so callers cannot
// tell these apart from an empty string that was sent.
inline std::string string_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// Trimming comes first so that leading spaces do not use up the limit. Text that is too long is
// shortened silently, where validate_text would refuse it.
inline std::string trimmed_text(const Json& object, std::string_view key, std::size_t most) {
  return keep_chars(trim(string_member(object, key)), most);
}

// Only an empty name is an error; one longer than 120 characters is cut to fit.
inline std::expected<std::string, std::string> required_name(const Json& input) {
  std::string name = trimmed_text(input, "name", 120);
  if (name.empty()) return std::unexpected(std::string("Name is required."));
  return name;
}

// The limit applies to the trimmed text, so surrounding spaces never cause a refusal. Empty text
// passes when `required` is false, and callers have to expect it as a successful result.
inline std::expected<std::string, std::string> validate_text(std::string_view text, std::string_view label,
                                                             std::size_t most, bool required) {
  const std::string_view trimmed = trim(text);
  if (required && trimmed.empty()) return std::unexpected("VALIDATION: " + std::string(label) + " is required.");
  if (char_count(trimmed) > most) {
    return std::unexpected("VALIDATION: " + std::string(label) + " must be at most " + std::to_string(most) +
                           " characters.");
  }
  return std::string(trimmed);
}

inline std::expected<std::string, std::string> normalize_email(const Json& input) {
  std::string email(trim(string_member(input, "email")));
  for (char& c : email) {
    // Only ASCII letters are lowered. Working byte by byte is sound because the bytes of a
    // multi-byte UTF-8 character are all 0x80 or above and cannot fall in A to Z.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const auto refuse = [] { return std::unexpected(std::string("Enter a valid email address.")); };
  // This limit is in bytes, unlike the character limits elsewhere in this header.
  if (email.size() > 254) return refuse();
  for (std::size_t at = 0; at < email.size();) {
    const auto [c, length] = decode_at(email, at);
    if (is_unicode_space(c)) return refuse();
    at += length;
  }
  const std::size_t sign = email.find('@');
  // Exactly one "@" is allowed, with something before it.
  if (sign == std::string::npos || email.find('@', sign + 1) != std::string::npos || sign == 0) return refuse();
  const std::string_view domain = std::string_view(email).substr(sign + 1);
  if (domain.find('.') == std::string_view::npos || domain.front() == '.' || domain.back() == '.') return refuse();
  return email;
}

// Region code -> country calling code (ITU-T E.164).
inline constexpr std::pair<std::string_view, std::string_view> kCallingCodes[] = {
    {"AC","247"}, {"AD","376"}, {"AE","971"}, {"AF","93"}, {"AG","1"}, {"AI","1"}, {"AL","355"}, {"AM","374"},
    {"AO","244"}, {"AR","54"}, {"AS","1"}, {"AT","43"}, {"AU","61"}, {"AW","297"}, {"AX","358"}, {"AZ","994"},
    {"BA","387"}, {"BB","1"}, {"BD","880"}, {"BE","32"}, {"BF","226"}, {"BG","359"}, {"BH","973"}, {"BI","257"},
    {"BJ","229"}, {"BL","590"}, {"BM","1"}, {"BN","673"}, {"BO","591"}, {"BQ","599"}, {"BR","55"}, {"BS","1"},
    {"BT","975"}, {"BW","267"}, {"BY","375"}, {"BZ","501"}, {"CA","1"}, {"CC","61"}, {"CD","243"}, {"CF","236"},
    {"CG","242"}, {"CH","41"}, {"CI","225"}, {"CK","682"}, {"CL","56"}, {"CM","237"}, {"CN","86"}, {"CO","57"},
    {"CR","506"}, {"CU","53"}, {"CV","238"}, {"CW","599"}, {"CX","61"}, {"CY","357"}, {"CZ","420"}, {"DE","49"},
    {"DJ","253"}, {"DK","45"}, {"DM","1"}, {"DO","1"}, {"DZ","213"}, {"EC","593"}, {"EE","372"}, {"EG","20"},
    {"EH","212"}, {"ER","291"}, {"ES","34"}, {"ET","251"}, {"FI","358"}, {"FJ","679"}, {"FK","500"}, {"FM","691"},
    {"FO","298"}, {"FR","33"}, {"GA","241"}, {"GB","44"}, {"GD","1"}, {"GE","995"}, {"GF","594"}, {"GG","44"},
    {"GH","233"}, {"GI","350"}, {"GL","299"}, {"GM","220"}, {"GN","224"}, {"GP","590"}, {"GQ","240"}, {"GR","30"},
    {"GT","502"}, {"GU","1"}, {"GW","245"}, {"GY","592"}, {"HK","852"}, {"HN","504"}, {"HR","385"}, {"HT","509"},
    {"HU","36"}, {"ID","62"}, {"IE","353"}, {"IL","972"}, {"IM","44"}, {"IN","91"}, {"IO","246"}, {"IQ","964"},
    {"IR","98"}, {"IS","354"}, {"IT","39"}, {"JE","44"}, {"JM","1"}, {"JO","962"}, {"JP","81"}, {"KE","254"},
    {"KG","996"}, {"KH","855"}, {"KI","686"}, {"KM","269"}, {"KN","1"}, {"KP","850"}, {"KR","82"}, {"KW","965"},
    {"KY","1"}, {"KZ","7"}, {"LA","856"}, {"LB","961"}, {"LC","1"}, {"LI","423"}, {"LK","94"}, {"LR","231"},
    {"LS","266"}, {"LT","370"}, {"LU","352"}, {"LV","371"}, {"LY","218"}, {"MA","212"}, {"MC","377"}, {"MD","373"},
    {"ME","382"}, {"MF","590"}, {"MG","261"}, {"MH","692"}, {"MK","389"}, {"ML","223"}, {"MM","95"}, {"MN","976"},
    {"MO","853"}, {"MP","1"}, {"MQ","596"}, {"MR","222"}, {"MS","1"}, {"MT","356"}, {"MU","230"}, {"MV","960"},
    {"MW","265"}, {"MX","52"}, {"MY","60"}, {"MZ","258"}, {"NA","264"}, {"NC","687"}, {"NE","227"}, {"NF","672"},
    {"NG","234"}, {"NI","505"}, {"NL","31"}, {"NO","47"}, {"NP","977"}, {"NR","674"}, {"NU","683"}, {"NZ","64"},
    {"OM","968"}, {"PA","507"}, {"PE","51"}, {"PF","689"}, {"PG","675"}, {"PH","63"}, {"PK","92"}, {"PL","48"},
    {"PM","508"}, {"PR","1"}, {"PS","970"}, {"PT","351"}, {"PW","680"}, {"PY","595"}, {"QA","974"}, {"RE","262"},
    {"RO","40"}, {"RS","381"}, {"RU","7"}, {"RW","250"}, {"SA","966"}, {"SB","677"}, {"SC","248"}, {"SD","249"},
    {"SE","46"}, {"SG","65"}, {"SH","290"}, {"SI","386"}, {"SJ","47"}, {"SK","421"}, {"SL","232"}, {"SM","378"},
    {"SN","221"}, {"SO","252"}, {"SR","597"}, {"SS","211"}, {"ST","239"}, {"SV","503"}, {"SX","1"}, {"SY","963"},
    {"SZ","268"}, {"TA","290"}, {"TC","1"}, {"TD","235"}, {"TG","228"}, {"TH","66"}, {"TJ","992"}, {"TK","690"},
    {"TL","670"}, {"TM","993"}, {"TN","216"}, {"TO","676"}, {"TR","90"}, {"TT","1"}, {"TV","688"}, {"TW","886"},
    {"TZ","255"}, {"UA","380"}, {"UG","256"}, {"US","1"}, {"UY","598"}, {"UZ","998"}, {"VA","39"}, {"VC","1"},
    {"VE","58"}, {"VG","1"}, {"VI","1"}, {"VN","84"}, {"VU","678"}, {"WF","681"}, {"WS","685"}, {"XK","383"},
    {"YE","967"}, {"YT","262"}, {"ZA","27"}, {"ZM","260"}, {"ZW","263"}};

// Matches the region exactly, so "us" finds nothing. The answer points into the constant table and
// stays valid for the whole run.
inline std::optional<std::string_view> calling_code_for(std::string_view region) {
  for (const auto& [code, calling] : kCallingCodes) {
    if (code == region) return calling;
  }
  return std::nullopt;
}

// On success answers the trimmed number, which is empty when the phone is optional and none was
// given.
inline std::expected<std::string, std::string> validate_phone(std::string_view phone, std::string_view region,
                                                              bool required,
                                                              const std::optional<std::string>& previous) {
  auto trimmed = validate_text(phone, "Phone", 40, required);
  if (!trimmed || trimmed->empty()) return trimmed;
  // An unchanged number is accepted before the region and format are looked at, so a stored number
  // that would fail today's rules does not block saving other fields.
  if (previous && *previous == *trimmed) return trimmed;
  const auto refuse = [] {
    return std::unexpected(std::string("VALIDATION: Choose a country and enter a valid international phone number."));
  };
  // The size test guards the indexing after it, and only two capital letters go on to the table.
  if (region.size() != 2 || region[0] < 'A' || region[0] > 'Z' || region[1] < 'A' || region[1] > 'Z') return refuse();
  const std::string& text = *trimmed;
  // The length includes the "+", so 7 to 15 digits are allowed, and the first may not be 0. Spaces
  // and dashes are refused below rather than stripped.
  if (text.size() < 8 || text.size() > 16 || text[0] != '+' || text[1] == '0') return refuse();
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return refuse();
  }
  const auto calling = calling_code_for(region);
  // Only the prefix is compared: "+442079460000" fits GB, whose code is 44, but not FR, whose code
  // is 33. Regions that share a code, such as US and CA with 1, cannot be told apart here.
  if (!calling || !std::string_view(text).substr(1).starts_with(*calling)) {
    return std::unexpected(std::string("VALIDATION: Phone number does not match the selected country."));
  }
  return trimmed;
}

}  // namespace quill::interim
