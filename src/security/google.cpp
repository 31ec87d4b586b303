/*
 * Runs Google sign-in for a desktop program: browser consent, a loopback callback, a code exchange
 * at the portal, and a GoogleIdentity as the result. run_google_sign_in drives the steps in order
 * and returns the first failure as text for the user. If the portal's reply carries an access
 * token, the identity comes from Google's userinfo endpoint; otherwise the portal's own user
 * object is used under stricter conditions. Both paths end in identity_check, and the picture is
 * fetched last because the sign-in can succeed without it. Nothing is stored here.
 */
#include "security/google.h"

#include <exception>
#include <memory>
#include <set>
#include <span>

#include "core/compact_json.h"
#include "core/input_text.h"
#include "core/url.h"
#include "db/field_checks.h"
#include "platform/base64.h"
#include "platform/https_client.h"
#include "platform/uuid.h"
#include "security/pkce.h"

namespace quill {
namespace {

constexpr std::size_t kLongestPictureUrl = 2048;
// Counts the raw bytes. A picture of exactly this size grows to 349528 base64 characters in the
// data URL, as three bytes become four characters.
constexpr std::size_t kLargestPicture = 262144;

[[nodiscard]] bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Folds A to Z only, so the result does not depend on the locale; other bytes, including those of
// UTF-8 letters, must be identical.
[[nodiscard]] bool ascii_equal_ignoring_case(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(left[i]) != fold(right[i])) return false;
  }
  return true;
}

// A missing or non-boolean member is neither true nor false here, so member_is(x, key, false) is
// not the opposite of member_is(x, key, true). The callers rely on this to tell an explicit
// refusal from silence.
[[nodiscard]] bool member_is(const Json& object, std::string_view key, bool expected) {
  const Json* value = json_member(object, key);
  return value != nullptr && value->is_boolean() && value->get<bool>() == expected;
}

[[nodiscard]] bool is_success(long status) { return status >= 200 && status <= 299; }

// A header value may carry no line break or other control character.
[[nodiscard]] bool header_safe(std::string_view value) {
  for (const char c : value) {
    // Where char is signed, bytes from 0x80 up would be negative and be refused as control
    // characters without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7f) return false;
  }
  return true;
}

// ---- the flow's checks ----

[[nodiscard]] std::expected<void, std::string> check_exchange_endpoint(const GoogleOptions& options) {
  const auto url = parse_url(options.exchange_url);
  // A build without a client id is as unconfigured as one without an exchange endpoint.
  if (!url || options.client_id.empty()) {
    return std::unexpected(std::string("Configure the HTTPS Google token exchange endpoint and rebuild."));
  }
  if (url->scheme != "https" || url->host.empty() || url->user || url->password) {
    return std::unexpected(std::string("Google token exchange must use HTTPS."));
  }
  return {};
}

[[nodiscard]] std::expected<int, std::string> check_redirect_uri(const std::string& redirect_uri) {
  const auto url = parse_url(redirect_uri);
  if (!url) return std::unexpected(std::string("Invalid Google loopback configuration."));
  if (url->scheme != "http" || url->host != "127.0.0.1" || url->path != "/callback" || url->query || url->fragment ||
      url->user || url->password) {
    return std::unexpected(std::string("Google callback must use an HTTP loopback /callback URL."));
  }
  if (!url->port) return std::unexpected(std::string("Google callback needs an explicit port."));
  return *url->port;
}

// Turns the portal's status into advice for the user. The body matters for status 400 alone, and
// it is parsed without exceptions, so a reply that is not JSON still gets a message.
std::string exchange_failure(long status, const std::string& body) {
  const Json reply = Json::parse(body, nullptr, false);
  const std::string error = lower_case(optional_string_member(reply, "error").value_or(""));
  switch (status) {
    case 400:
      // Tested before the expired-code case, because one error can mention both: "invalid_grant:
      // missing code_verifier" is reported as the PKCE problem, which starting again would not
      // cure.
      if (contains(error, "code_verifier") || contains(error, "codeverifier") || contains(error, "pkce")) {
        return "The portal did not forward the PKCE verifier. Restart the updated portal and try Google sign-in again.";
      }
      if (contains(error, "invalid_grant") || contains(error, "expired") || contains(error, "already redeemed")) {
        return "Google could not verify this authorization code. Start Google sign-in again.";
      }
      return "Google authorization failed. Ask the portal administrator to check the Desktop OAuth client settings.";
    case 401:
      return "Google could not verify this authorization code. Start Google sign-in again.";
    case 403:
      return "This Google email domain requires an additional ownership check. Use email sign-in.";
    case 404:
      return "Google sign-in endpoint was not found (404). Deploy /api/institute/auth/google/exchange on the portal.";
    case 409:
      return "This installation is linked to another portal account. Contact the institute owner to transfer it.";
    case 500:
    case 503:
      return "Google sign-in server is not configured or cannot save the account. Contact the portal administrator.";
    default:
      return "Google sign-in server returned HTTP " + std::to_string(status) + ". Please retry or contact support.";
  }
}

// Google's profile: the text members sub, email and name, the boolean email_verified and an
// optional text or null picture; a required member missing, of another type or given twice
// makes it unusable.
[[nodiscard]] std::optional<GoogleIdentity> parse_google_profile(const std::string& body) {
  static const std::set<std::string, std::less<>> kRead = {"sub", "email", "name", "email_verified", "picture"};
  std::set<std::string, std::less<>> seen;
  bool repeated = false;
  // The parsed object keeps one value per key, so repeats can be seen only while parsing. Depth 1
  // is the top-level object, which lets nested objects reuse these names, and repeats of keys that
  // are not read are ignored. Returning true keeps each element in the result.
  const Json::parser_callback_t watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (kRead.contains(key) && !seen.insert(key).second) repeated = true;
    }
    return true;
  };
  const Json profile = Json::parse(body, watch, false);
  // Text that is not valid JSON yields a discarded value, which is not an object and so ends here
  // too.
  if (repeated || !profile.is_object()) return std::nullopt;
  const auto sub = optional_string_member(profile, "sub");
  const auto email = optional_string_member(profile, "email");
  const auto name = optional_string_member(profile, "name");
  const Json* verified = json_member(profile, "email_verified");
  if (!sub || !email || !name || verified == nullptr || !verified->is_boolean()) return std::nullopt;
  GoogleIdentity identity{*sub, *email, *name, std::nullopt, std::nullopt, verified->get<bool>()};
  if (const Json* picture = json_member(profile, "picture")) {
    if (picture->is_string()) {
      identity.picture = picture->get<std::string>();
    } else if (!picture->is_null()) {
      // A null picture counts as absent, but a number or an object makes the whole profile
      // unusable.
      return std::nullopt;
    }
  }
  return identity;
}

// parse_google_profile checks that the members exist and have the right type; this adds that the
// email is verified and that neither it nor the subject is empty.
[[nodiscard]] std::expected<void, std::string> identity_check(const GoogleIdentity& identity) {
  if (!identity.email_verified || identity.subject.empty() || identity.email.empty()) {
    return std::unexpected(std::string("A verified Google email address is required."));
  }
  return {};
}

}  // namespace

// Only the challenge goes through the browser; the verifier behind it is kept for the exchange
// request. The state is handed to the callback listener as well, to tie the callback to this
// attempt.
std::string authorization_url(const GoogleOptions& options, std::string_view challenge, std::string_view state) {
  const std::string query = form_urlencode({
      {"client_id", options.client_id},
      {"redirect_uri", options.redirect_uri},
      {"response_type", "code"},
      {"scope", "openid email profile"},
      {"code_challenge", std::string(challenge)},
      {"code_challenge_method", "S256"},
      {"state", std::string(state)},
      {"prompt", "select_account"},
      {"access_type", "offline"},
  });
  const std::string& endpoint = options.authorization_url;
  // An endpoint that already has a query is continued with '&', since a second '?' would become
  // part of the last value.
  return endpoint + (endpoint.find('?') == std::string::npos ? '?' : '&') + query;
}

// Gives the portal's account id, which becomes the identity's legacy subject and lets
// find_google_user recognise a link stored under that id. It is accepted only if the portal
// reports success, the portal's email equals the verified Google email apart from ASCII case and
// outer spaces, and the id is a canonical UUID. Failing this does not stop the sign-in; the legacy
// subject just stays empty.
std::optional<std::string> exchange_account_id(const Json& reply, const GoogleIdentity& identity) {
  if (!member_is(reply, "success", true) || !identity.email_verified) return std::nullopt;
  const Json* user = json_member(reply, "user");
  if (user == nullptr || !user->is_object()) return std::nullopt;
  const auto email = optional_string_member(*user, "email");
  if (!email || !ascii_equal_ignoring_case(trim_text(*email), trim_text(identity.email))) return std::nullopt;
  const auto id = optional_string_member(*user, "id");
  if (!id || !canonical_uuid(*id)) return std::nullopt;
  return id;
}

// Turns the remote picture into a data URL, so the stored value does not depend on the remote
// server. Each failure gives no picture rather than an error.
std::optional<std::string> fetch_profile_picture(const GoogleOptions& options, const std::string& url) {
  if (url.size() > kLongestPictureUrl) return std::nullopt;
  const auto parts = parse_url(url);
  if (!parts) return std::nullopt;
  if (parts->host.empty() || parts->scheme != "https" || parts->port || parts->user || parts->password) {
    return std::nullopt;
  }
  // The added dot makes this match subdomains only: for "example.com", "img.example.com" passes,
  // while "notexample.com" and "example.com" itself do not. An empty domain setting turns pictures
  // off.
  if (options.picture_domain.empty() || !parts->host.ends_with("." + options.picture_domain)) return std::nullopt;
  auto client = HttpsClient::make(options.trusted_ca_pem, options.connect_to);
  if (!client) return std::nullopt;
  HttpsRequest request;
  request.url = url;
  request.whole_time = options.picture_timeout;
  request.largest_body = kLargestPicture;
  auto reply = client->send(request);
  if (!reply || !is_success(reply->status) || !reply->content_type) return std::nullopt;
  for (const char c : *reply->content_type) {
    const auto byte = static_cast<unsigned char>(c);
    if (!(byte == '\t' || (byte >= 0x20 && byte <= 0x7e))) return std::nullopt;
  }
  // Parameters are cut off, so "image/png; charset=binary" becomes "image/png". Without a
  // semicolon, find returns npos and substr takes the whole text. The comparison below is
  // case-sensitive, and the type that passes it is copied into the data URL.
  const std::string type = trim_text(std::string_view(*reply->content_type).substr(0, reply->content_type->find(';')));
  if (type != "image/jpeg" && type != "image/png" && type != "image/webp") return std::nullopt;
  if (reply->body.empty()) return std::nullopt;
  const auto* bytes = reinterpret_cast<const unsigned char*>(reply->body.data());
  return "data:" + type + ";base64," + base64_text({bytes, reply->body.size()});
}

// Blocks the calling thread through the browser step and the network requests. The configuration
// is checked and the port bound before the browser opens, so a setup problem shows up before the
// user has chosen an account.
std::expected<GoogleIdentity, std::string> run_google_sign_in(const GoogleOptions& options, const UrlOpener& open_url,
                                                              const Json& device,
                                                              const std::shared_ptr<CallbackStop>& stop) {
  if (auto checked = check_exchange_endpoint(options); !checked) return std::unexpected(checked.error());

  const auto verifier = random_token();
  // A failed first draw is copied instead of drawing again. The state is a separate token because
  // it travels in the browser's URL, and the verifier must not be readable from it.
  const auto state = verifier ? random_token() : verifier;
  if (!verifier || !state) return std::unexpected(std::string("Could not initialize Google sign-in"));
  const std::string challenge = code_challenge(*verifier);

  const auto port = check_redirect_uri(options.redirect_uri);
  if (!port) return std::unexpected(port.error());

  // Must come before the browser is opened, or a quick redirect could arrive while nothing is
  // listening on the port.
  auto listener = LoopbackListener::bind("127.0.0.1", *port);
  if (!listener) {
    return std::unexpected("Google sign-in needs local port " + std::to_string(*port) +
                           ". Close the other app using that port and retry.");
  }

  const std::string url = authorization_url(options, challenge, *state);
  bool opened = false;
  try {
    // An empty opener, an error result and an exception all end in the same message.
    opened = open_url && open_url(url).has_value();
  } catch (const std::exception&) {
    opened = false;
  }
  if (!opened) return std::unexpected(std::string("Could not open your browser."));

  std::string code;
  try {
    auto callback = spawn_callback_listener(std::move(*listener), *state, options.callback, stop);
    // Waits for the listener to finish; the catch also covers an exception carried over from its
    // work. The listener was moved into the call, so it must not be used afterwards.
    auto result = callback.get();
    if (!result) return std::unexpected(result.error());
    code = std::move(*result);
  } catch (const std::exception&) {
    return std::unexpected(std::string("Google sign-in was interrupted."));
  }

  auto client = HttpsClient::make(options.trusted_ca_pem, options.connect_to);
  if (!client) return std::unexpected(std::string("Could not initialize Google sign-in"));

  // The verifier is sent now so that the code can be redeemed: it must hash to the challenge given
  // earlier. The redirect URI has to equal the one in the authorization URL.
  const Json request{
      {"code", code}, {"codeVerifier", *verifier}, {"device", device}, {"redirectUri", options.redirect_uri}};
  HttpsRequest exchange;
  exchange.url = options.exchange_url;
  exchange.headers = {"Content-Type: application/json", "ngrok-skip-browser-warning: true"};
  exchange.post_body = compact_json(request);
  exchange.whole_time = options.request_timeout;
  const auto exchanged = client->send(exchange);
  if (!exchanged) return std::unexpected(std::string("Cannot reach the sign-in server. Check your connection."));
  if (!is_success(exchanged->status)) return std::unexpected(exchange_failure(exchanged->status, exchanged->body));

  const Json reply = Json::parse(exchanged->body, nullptr, false);
  if (reply.is_discarded())
    return std::unexpected(std::string("The sign-in server returned an invalid token response."));
  // Only an explicit false is refused at this point. A reply without the flag may go on if it
  // carries an access token, and is refused further down if it does not.
  if (member_is(reply, "success", false))
    return std::unexpected(std::string("Google sign-in was rejected by the portal."));

  // The portal may use either spelling; the snake_case one wins if both are present.
  auto access_token = optional_string_member(reply, "access_token");
  if (!access_token) access_token = optional_string_member(reply, "accessToken");
  GoogleIdentity identity;
  if (access_token) {
    // The token comes from a network reply and is placed in a request header, where a line break
    // could start another header.
    if (!header_safe(*access_token)) return std::unexpected(std::string("Could not verify your Google account."));
    HttpsRequest userinfo;
    userinfo.url = options.userinfo_url;
    userinfo.headers = {"Authorization: Bearer " + *access_token};
    userinfo.whole_time = options.request_timeout;
    const auto answered = client->send(userinfo);
    if (!answered) return std::unexpected(std::string("Could not verify your Google account."));
    if (!is_success(answered->status)) return std::unexpected(std::string("Google account verification failed."));
    auto profile = parse_google_profile(answered->body);
    if (!profile) return std::unexpected(std::string("Google returned an incomplete profile."));
    identity = std::move(*profile);
    if (auto checked = identity_check(identity); !checked) return std::unexpected(checked.error());
    // Has to follow the profile, because the portal's email is compared with the one Google has
    // just confirmed.
    identity.legacy_subject = exchange_account_id(reply, identity);
  } else {
    // Without a token Google cannot be asked directly, so the portal must say success: true
    // itself.
    if (!member_is(reply, "success", true)) {
      return std::unexpected(std::string("Portal did not confirm Google authentication."));
    }
    // Static, so that the reference chosen below refers to a living object when the reply has no
    // user object.
    static const Json kNoUser = Json::object();
    const Json* user_member = json_member(reply, "user");
    const Json& user = user_member != nullptr && user_member->is_object() ? *user_member : kNoUser;
    // Only an explicit true vouches for the email; a missing flag is no proof that it was checked.
    if (member_is(user, "email_verified", false) || member_is(user, "emailVerified", false) ||
        !(member_is(user, "email_verified", true) || member_is(user, "emailVerified", true))) {
      return std::unexpected(std::string("Google email is not verified."));
    }
    std::optional<std::string> subject;
    // Takes the first name that is present: with both "googleSub" and "id" in the reply,
    // "googleSub" becomes the subject. Changing the order would change the subject, and accounts
    // linked under the old one would no longer be found by it.
    for (const char* key : {"googleSub", "sub", "id"}) {
      if ((subject = optional_string_member(user, key))) break;
    }
    if (!subject) return std::unexpected(std::string("Portal omitted the account ID."));
    const auto email = optional_string_member(user, "email");
    if (!email) return std::unexpected(std::string("Portal omitted the email."));
    identity.subject = *subject;
    identity.email = *email;
    identity.name = optional_string_member(user, "name").value_or("Institute owner");
    identity.picture = optional_string_member(user, "picture");
    identity.email_verified = true;
    if (auto checked = identity_check(identity); !checked) return std::unexpected(checked.error());
  }

  // Replaces the remote address with the data URL, or with nothing if the fetch fails.
  // set_user_picture takes an absent picture as "keep the stored one".
  if (identity.picture) identity.picture = fetch_profile_picture(options, *identity.picture);
  return identity;
}

}  // namespace quill
