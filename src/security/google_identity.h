#pragma once
// A Google account whose identity the sign-in flow has verified.
#include <optional>
#include <string>

namespace quill {

struct GoogleIdentity {
  std::string subject;
  std::string email;  // as Google or the exchange service gave it; lookups normalise it
  std::string name;
  std::optional<std::string> picture;
  std::optional<std::string> legacy_subject;
  bool email_verified = false;
};

}  // namespace quill
