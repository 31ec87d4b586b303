#pragma once
// The inputs of the account, first-login and workspace-security operations, each read once where
// its operation starts; the steps after that work on these values and never on the raw JSON.
// A member read as text is its text when the page sent a JSON string there, and the empty text
// otherwise, so a missing member and one of another type are refused alike by the checks.
#include <optional>
#include <string>

#include "core/result.h"

namespace quill {

// A repeated password: whether the member was sent at all, and its text when it was a string.
struct PasswordConfirmation {
  bool sent = false;
  std::optional<std::string> text;
  // True when it is a string equal to `password`.
  [[nodiscard]] bool matches(const std::string& password) const { return text && *text == password; }
};

struct SignUpInput {
  std::string name;
  std::string email;
  std::string password;
  PasswordConfirmation confirm_password;
};

struct SignInInput {
  std::string email;
  std::string password;
};

struct ProfileInput {
  std::string name;
  std::string email;
  std::string language;
  std::string number_locale;
  std::string phone;
  // Kept as stored when the page sent none.
  std::optional<std::string> phone_country;
};

struct PasswordChangeInput {
  std::string current_password;
  std::string new_password;
  PasswordConfirmation confirm_password;
};

struct InitialSetupInput {
  std::string phone;
  std::string phone_country;
  std::string country;
  std::string business_type;
  std::string address;
};

// A PIN typed to unlock the workspace or to check a student in.
struct PinEntry {
  std::string pin;
  std::string class_id;
};

// A new PIN: the account password, and the PIN and its repetition as sent, whose JSON type the
// set-up itself judges.
struct PinSetupInput {
  std::string password;
  Json pin;
  Json confirmation;
};

// The form that finishes a Google link, first-owner set-up or password recovery.
struct GoogleFormInput {
  std::string password;
  PasswordConfirmation confirm_password;
  std::string name;
  std::optional<std::string> institute_name;
};

SignUpInput read_sign_up(const Json& input);
SignInInput read_sign_in(const Json& input);
ProfileInput read_profile(const Json& input);
PasswordChangeInput read_password_change(const Json& input);
InitialSetupInput read_initial_setup(const Json& input);
PinEntry read_pin_entry(const Json& input);
PinSetupInput read_pin_setup(const Json& input);
GoogleFormInput read_google_form(const Json& input);

}  // namespace quill
