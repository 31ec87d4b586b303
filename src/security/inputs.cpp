/*
 * Turns the raw JSON of each account operation into a plain struct, one reader per operation. The
 * readers refuse nothing themselves; judging the values is left to the operation that asked. The
 * structs are filled by position, so the order of the reads has to follow the order of the fields
 * in the header.
 */
#include "security/inputs.h"

#include "core/input_text.h"

namespace quill {
namespace {

// Presence and text are looked up separately, so a caller can tell a confirmation that was left
// out from one sent with the wrong type: a number sent there gives sent = true with no text, and
// matches() is then false.
PasswordConfirmation confirmation(const Json& input, std::string_view key) {
  return PasswordConfirmation{json_member(input, key) != nullptr, optional_string_member(input, key)};
}

}  // namespace

SignUpInput read_sign_up(const Json& input) {
  return SignUpInput{string_member(input, "name"), string_member(input, "email"), string_member(input, "password"),
                     confirmation(input, "confirmPassword")};
}

SignInInput read_sign_in(const Json& input) {
  return SignInInput{string_member(input, "email"), string_member(input, "password")};
}

ProfileInput read_profile(const Json& input) {
  return ProfileInput{string_member(input, "name"),
                      string_member(input, "email"),
                      string_member(input, "language"),
                      string_member(input, "numberLocale"),
                      string_member(input, "phone"),
                      optional_string_member(input, "phoneCountry")};
}

PasswordChangeInput read_password_change(const Json& input) {
  return PasswordChangeInput{string_member(input, "currentPassword"), string_member(input, "newPassword"),
                             confirmation(input, "confirmPassword")};
}

// All five fields are strings, so two reads in swapped order would still compile and quietly
// store, say, the country as the business type.
InitialSetupInput read_initial_setup(const Json& input) {
  return InitialSetupInput{string_member(input, "phone"), string_member(input, "phoneCountry"),
                           string_member(input, "country"), string_member(input, "businessType"),
                           string_member(input, "address")};
}

PinEntry read_pin_entry(const Json& input) {
  return PinEntry{string_member(input, "pin"), string_member(input, "classId")};
}

PinSetupInput read_pin_setup(const Json& input) {
  return PinSetupInput{string_member(input, "password"), member_or_null(input, "pin"),
                       member_or_null(input, "confirmation")};
}

GoogleFormInput read_google_form(const Json& input) {
  return GoogleFormInput{string_member(input, "password"), confirmation(input, "confirmPassword"),
                         string_member(input, "name"), optional_string_member(input, "instituteName")};
}

}  // namespace quill
