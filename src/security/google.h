#pragma once
// Google sign-in: the browser flow with PKCE and a loopback redirect, the code exchange with the
// sign-in server, and Google's profile and picture.
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/build_config.h"
#include "core/result.h"
#include "security/google_identity.h"
#include "security/loopback_listener.h"

namespace quill {

// Where the flow reaches its peers and how long it waits for them. The program uses the defaults
// (the build's configuration); tests point the peers at servers of their own.
struct GoogleOptions {
  std::string exchange_url{build_config::kGoogleExchangeUrl};
  std::string client_id{build_config::kGoogleClientId};
  std::string authorization_url{build_config::kGoogleAuthUrl};
  std::string userinfo_url{build_config::kGoogleUserinfoUrl};
  std::string picture_domain{build_config::kGooglePictureDomain};
  std::string redirect_uri = "http://127.0.0.1:45455/callback";
  CallbackTiming callback;
  std::chrono::milliseconds request_timeout = std::chrono::seconds(20);
  std::chrono::milliseconds picture_timeout = std::chrono::seconds(4);
  // PEM certificates trusted in place of the system's store; empty means the system's store.
  std::string trusted_ca_pem;
  // curl CONNECT_TO entries ("host:port:address:port") that send a host's requests elsewhere.
  std::vector<std::string> connect_to;
};

// Hands a URL to the desktop's default handler (the system browser).
using UrlOpener = std::function<std::expected<void, std::string>(const std::string& url)>;

// Google's authorization endpoint with the nine query parameters of the flow.
std::string authorization_url(const GoogleOptions& options, std::string_view challenge, std::string_view state);

// The whole browser flow: answers the verified identity or one plain error text. A request on
// `stop` ends the wait for the browser with the cancellation text.
[[nodiscard]] std::expected<GoogleIdentity, std::string> run_google_sign_in(const GoogleOptions& options, const UrlOpener& open_url,
                                                              const Json& device,
                                                              const std::shared_ptr<CallbackStop>& stop = {});

// The exchange service's own id for the person, when the reply vouches for the same verified email.
[[nodiscard]] std::optional<std::string> exchange_account_id(const Json& reply, const GoogleIdentity& identity);

// The picture as a data: URL, or none when it may not or cannot be fetched.
[[nodiscard]] std::optional<std::string> fetch_profile_picture(const GoogleOptions& options, const std::string& url);

}  // namespace quill
