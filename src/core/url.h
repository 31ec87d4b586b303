#pragma once
// Every reading of a URL: the parts of an absolute URL (the parser curl itself applies, so an
// address read here is one the HTTPS client can reach), its origin, the scheme a typed web address
// must start with, and the form encoding of queries, as the Google sign-in reads and writes them.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quill {

struct UrlParts {
  std::string scheme;               // lower case
  std::string host;                 // ASCII letters in lower case
  std::optional<int> port;          // none when absent or equal to the scheme's default
  std::optional<std::string> user;  // none when absent or empty
  std::optional<std::string> password;
  std::string path;                  // dot segments removed; "/" at least
  std::optional<std::string> query;  // without the "?"; empty when the URL ends in "?"
  std::optional<std::string> fragment;
};

// None when the text is not an absolute URL with a host.
[[nodiscard]] std::optional<UrlParts> parse_url(std::string_view text);

// The origin of an absolute https URL: "https://", the host and a port other than 443, without
// credentials, path, query or fragment. None for any other URL.
[[nodiscard]] std::optional<std::string> https_origin(std::string_view text);

// Whether a typed web address begins with "https://" or "http://" in exactly these letters; the
// prefix alone passes. A website is kept as typed, so only its start is asked for.
[[nodiscard]] bool starts_with_web_scheme(std::string_view text);

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a space becomes "+", every
// other byte "%XX" with upper-case digits; pairs joined by "&".
std::string form_urlencode(const FormPairs& pairs);

// The reverse: pairs split at "&", name and value at the first "=", "+" read as a space, "%XX"
// decoded (a "%" without two hexadecimal digits stays as it is); empty pieces are skipped.
FormPairs form_urldecode(std::string_view query);

}  // namespace quill
