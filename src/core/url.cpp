/*
 * Reads absolute URLs through curl's own parser and codes form pairs by hand. parse_url loads the
 * text into a curl handle, takes the parts out one at a time and brings scheme, host and port to
 * one spelling, which https_origin then relies on. The form functions handle the separators
 * themselves and pass names and values through the piece helpers, so a "&" or "=" inside a value
 * is never mistaken for a separator. Nothing is kept between calls.
 */
#include "core/url.h"

#include <curl/curl.h>

#include <memory>

#include "core/utf8.h"

namespace quill {
namespace {

struct UrlCloser {
  void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};

// curl allocates the part's text, so it is copied and given back with curl_free. An absent part
// and a failed read both come back as none. With flags 0 curl does not decode, so a "%40" in a
// password stays "%40".
[[nodiscard]] std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string text(value);
  curl_free(value);
  return text;
}

// The -1 for other schemes can never equal a parsed port, so a port written with such a scheme is
// kept.
int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string form_decode_piece(std::string_view piece) {
  std::string out;
  out.reserve(piece.size());
  for (std::size_t i = 0; i < piece.size(); ++i) {
    const char c = piece[i];
    if (c == '+') {
      // Both digits must lie inside the piece: "%4" at its end is copied as it stands, while "%C3"
      // gives 12 * 16 + 3 = 195, one byte of a longer character. That is why UTF-8 is judged only
      // once the whole piece is decoded.
      out.push_back(' ');
    } else if (c == '%' && i + 2 < piece.size() && hex_value(piece[i + 1]) >= 0 && hex_value(piece[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(piece[i + 1]) * 16 + hex_value(piece[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  // Ill-formed UTF-8 becomes U+FFFD, as a form decoder hands text on.
  return lossy_utf8(out);
}

void form_encode_piece(std::string_view piece, std::string& out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (const char c : piece) {
    // Where char is signed, a byte from 0x80 up would be negative, and its shifted value would
    // index before the digit table.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '*' ||
        byte == '-' || byte == '.' || byte == '_') {
      out.push_back(c);
    } else if (byte == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kDigits[byte >> 4]);
      out.push_back(kDigits[byte & 15]);
    }
  }
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view text) {
  std::unique_ptr<CURLU, UrlCloser> url(curl_url());
  if (!url) return std::nullopt;
  const std::string owned(text);
  // curl reads up to the first NUL, so without this a text with one inside would be judged by its
  // beginning alone.
  if (owned.find('\0') != std::string::npos) return std::nullopt;
  // Flags 0 keep curl from guessing a scheme, so "example.com/a" is refused.
  if (curl_url_set(url.get(), CURLUPART_URL, owned.c_str(), 0) != CURLUE_OK) return std::nullopt;
  UrlParts parts;
  auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  auto host = url_part(url.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  parts.scheme = *scheme;
  // Lowered before the port is compared and before https_origin looks for "https", as both match
  // lower case only. Working on ASCII letters by hand keeps the locale out of it.
  for (char& c : parts.scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  parts.host = *host;
  for (char& c : parts.host) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (auto port = url_part(url.get(), CURLUPART_PORT)) {
    int number = 0;
    for (const char c : *port) {
      // The range is tested before each step, so the number never exceeds 65535 * 10 + 9 and
      // cannot overflow, however many digits there are. The test after the loop catches what the
      // last digit added.
      if (c < '0' || c > '9' || number > 65535) return std::nullopt;
      number = number * 10 + (c - '0');
    }
    if (port->empty() || number > 65535) return std::nullopt;
    if (number != default_port(parts.scheme)) parts.port = number;
  }
  parts.user = url_part(url.get(), CURLUPART_USER);
  if (parts.user && parts.user->empty()) parts.user.reset();
  parts.password = url_part(url.get(), CURLUPART_PASSWORD);
  if (parts.password && parts.password->empty()) parts.password.reset();
  parts.path = url_part(url.get(), CURLUPART_PATH).value_or("/");
  parts.query = url_part(url.get(), CURLUPART_QUERY);
  parts.fragment = url_part(url.get(), CURLUPART_FRAGMENT);
  return parts;
}

std::optional<std::string> https_origin(std::string_view text) {
  const auto parts = parse_url(text);
  if (!parts || parts->scheme != "https") return std::nullopt;
  std::string origin = "https://" + parts->host;
  if (parts->port) origin += ":" + std::to_string(*parts->port);
  return origin;
}

bool starts_with_web_scheme(std::string_view text) {
  return text.starts_with("https://") || text.starts_with("http://");
}

std::string form_urlencode(const FormPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // Every pair writes at least its "=", so `out` is empty only before the first pair, even when
    // a name and value are both empty.
    if (!out.empty()) out.push_back('&');
    form_encode_piece(name, out);
    out.push_back('=');
    form_encode_piece(value, out);
  }
  return out;
}

FormPairs form_urldecode(std::string_view query) {
  FormPairs pairs;
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    const std::string_view piece = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
    if (piece.empty()) continue;
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) {
      pairs.emplace_back(form_decode_piece(piece), std::string());
    } else {
      // Splitting comes before decoding: "a=b%3Dc" gives "a" and "b=c", and so does "a=b=c", since
      // only the first "=" divides.
      pairs.emplace_back(form_decode_piece(piece.substr(0, equals)), form_decode_piece(piece.substr(equals + 1)));
    }
  }
  return pairs;
}

}  // namespace quill
