/*
 * Keeps local accounts in the users table and the signed-in profile in repository.session. A
 * request is read into a typed input, passes checks that stop at the first failure, and then
 * reaches a parameterised statement; sign-up and profile edits read the row back afterwards.
 * start_session sets the remembered id and the session together, so sign-up, sign-in and profile
 * edits end there, and sign_out undoes both. Passwords are stored by hash_new_password and checked
 * by verify_password, which must agree on the salt's form. The Google functions find or vet an
 * account and leave starting the session to their caller.
 */
#include "security/accounts.h"

#include <chrono>

#include "core/input_text.h"
#include "core/timestamp.h"
#include "db/field_checks.h"
#include "db/settings.h"
#include "db/sql.h"
#include "platform/uuid.h"
#include "security/crypto.h"
#include "security/inputs.h"

namespace quill {
namespace {

// find_recovery_account gives this one text for an unverified identity, an address outside Gmail
// and an owner that was not found, so the answer does not tell which check failed.
constexpr std::string_view kRecoveryRefused =
    "Password recovery requires the Google account linked to this workspace, or the matching Gmail account for an "
    "unlinked owner.";
constexpr std::string_view kInstallationHasAccount =
    "This installation already has an account. Sign in with an account already saved on this computer.";
// Google's consumer mail domain, which alone may recover an owner that has no linked account.
constexpr std::string_view kGoogleMailSuffix = "@gmail.com";
// The refusal text in sign_in spells out these 30 seconds itself, so the two have to change
// together.
constexpr auto kSignInLockOut = std::chrono::seconds(30);

// A missing key, a null column, a value of another type and a row that is not an object all give
// the fallback.
Json text_or(const Json& row, std::string_view key, Json fallback) {
  if (row.is_object()) {
    const auto it = row.find(key);
    if (it != row.end() && it->is_string()) return *it;
  }
  return fallback;
}

// Lookups compare identity emails trimmed and lower-cased, as stored emails are.
std::string normalised_identity_email(std::string_view email) { return lower_case(trim_text(email)); }

// Keeps three outcomes apart: a failed query is the error, no match is an empty optional, and a
// match is the row. Callers therefore test the expected first and the optional second, and
// dereference twice to reach the row. If several rows come back, the last one is taken.
[[nodiscard]] std::expected<std::optional<Json>, std::string> last_row(std::expected<Rows, std::string> rows) {
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::optional<Json>();
  return std::optional<Json>(std::move(rows->back()));
}

// Gives empty text when nobody is signed in, so callers run require_session first.
std::string session_id(const Repository& repository) {
  return repository.session ? trimmed_field(*repository.session, "id") : std::string();
}

}  // namespace

// Copies named columns one by one, which keeps password_salt and password_hash out of the profile
// that becomes the session and the page's answer. A new column stays invisible to the page until
// it is added here. Identity fields without text become null, while language and number locale
// fall back to "default" and the phone fields and picture to empty text.
Json user_json(const Json& row) {
  return Json{
      {"created_at", text_or(row, "created_at", nullptr)},
      {"email", text_or(row, "email", nullptr)},
      {"id", text_or(row, "id", nullptr)},
      {"language", text_or(row, "language", "default")},
      {"name", text_or(row, "name", nullptr)},
      {"numberLocale", text_or(row, "number_locale", "default")},
      {"phone", text_or(row, "phone", "")},
      {"phoneCountry", text_or(row, "phone_country", "")},
      {"picture", text_or(row, "picture", "")},
      {"role", text_or(row, "role", nullptr)},
  };
}

OpResult current_user(const Repository& repository) {
  if (!repository.session) return error_result(std::string(kSignInToContinue));
  return *repository.session;
}

std::expected<void, std::string> require_session(const Repository& repository) {
  if (!repository.session) return std::unexpected(std::string(kSignInToContinue));
  return {};
}

// Returns the whole row, password columns included, so it has to go through user_json before it
// becomes a session or an answer to the page.
OpResult load_user(Repository& repository, std::string_view id) {
  auto row = last_row(query_rows(repository.db(), "SELECT * FROM users WHERE id=?", {std::string(id)}));
  if (!row) return error_result(row.error());
  if (!*row) return error_result("Account not found.");
  return std::move(**row);
}

std::expected<void, std::string> start_session(Repository& repository, const Json& profile) {
  const Json id = text_or(profile, "id", "");
  // If this write fails, the function returns before touching the session, so whoever was signed
  // in stays so and the error reaches the caller.
  if (auto written = set_setting(repository.db(), "remembered_user", id.get<std::string>()); !written) {
    return std::unexpected(written.error());
  }
  repository.session = profile;
  return {};
}

std::expected<void, std::string> restore_remembered_user(Repository& repository) {
  auto remembered = get_setting(repository.db(), "remembered_user");
  if (!remembered) return std::unexpected(remembered.error());
  // No setting has been stored yet, as on a first start; that is a success with nobody signed in.
  if (!*remembered) return {};
  // An account that cannot be loaded (deleted, or signed out) simply leaves nobody signed in.
  if (auto row = load_user(repository, **remembered)) repository.session = user_json(*row);
  return {};
}

std::expected<bool, std::string> any_user_exists(Repository& repository) {
  auto rows = query_rows(repository.db(), "SELECT id FROM users LIMIT 1");
  if (!rows) return std::unexpected(rows.error());
  return !rows->empty();
}

// The limits count UTF-16 units, not bytes or visible characters. Four emoji outside the basic
// plane take two units each, so they reach the minimum of 8.
std::expected<std::string, std::string> validate_password(const std::string& password) {
  const std::size_t units = utf16_length(password);
  if (password.empty() || units < 8 || units > 256) {
    return std::unexpected(std::string("Password must have 8 to 256 characters."));
  }
  return password;
}

// Draws 16 random bytes and writes them as 32 hexadecimal characters; that text, not the raw
// bytes, is the salt given to scrypt. The 64-byte result becomes 128 characters. Hashing over the
// raw bytes instead would make stored passwords fail in verify_password.
std::expected<PasswordCredentials, std::string> hash_new_password(std::string_view password) {
  auto salt_bytes = random_bytes(16);
  if (!salt_bytes) return std::unexpected(salt_bytes.error());
  PasswordCredentials credentials;
  credentials.salt = hex_lower(*salt_bytes);
  auto hash = scrypt_password(password, credentials.salt);
  if (!hash) return std::unexpected(hash.error());
  credentials.hash = hex_lower(*hash);
  return credentials;
}

// Recomputes the hash from the typed password and the stored salt text and compares the raw bytes.
// A failed computation counts as a wrong password.
bool verify_password(const Json& row, std::string_view password) {
  // A missing or undecodable hash becomes zero bytes. The computed hash has 64, so the length
  // check in constant_time_eq refuses the match.
  const Bytes stored = hex_decode(trim_text(string_member(row, "password_hash"))).value_or(Bytes{});
  const std::string salt = trim_text(string_member(row, "password_salt"));
  auto computed = scrypt_password(password, salt);
  return computed && constant_time_eq(*computed, stored);
}

std::optional<Json> check_sign_in_password(const std::optional<Json>& row, std::string_view password) {
  if (row && verify_password(*row, password)) return row;
  return std::nullopt;
}

std::string trimmed_field(const Json& object, std::string_view key) {
  return trim_text(string_member(object, key));
}

OpResult sign_up(Repository& repository, const Json& json) {
  const SignUpInput input = read_sign_up(json);
  // Sign-up creates an owner, so it is only the first-run path: once the installation has an
  // account, nobody at the sign-in screen may make themselves one.
  auto exists = any_user_exists(repository);
  if (!exists) return error_result(exists.error());
  if (*exists) return error_result(std::string(kInstallationHasAccount));

  // These checks run before hash_new_password, because scrypt is slow and memory-hungry by design
  // and is not worth starting for input that will be refused.
  auto name = required_name_text(input.name);
  if (!name) return error_result(name.error());
  auto email = normalize_email_text_bytes(input.email);
  if (!email) return error_result(email.error());
  auto password = validate_password(input.password);
  if (!password) return error_result(password.error());
  // The confirmation is compared only if the request carried one, unlike in change_password, where
  // it has to match in every case.
  if (input.confirm_password.sent && !input.confirm_password.matches(*password)) {
    return error_result("Passwords do not match.");
  }
  auto taken = query_rows(repository.db(), "SELECT id FROM users WHERE email=?", {*email});
  if (!taken) return error_result(taken.error());
  if (!taken->empty()) return error_result("An account with this email already exists.");

  auto credentials = hash_new_password(*password);
  if (!credentials) return error_result(credentials.error());
  const std::string id = new_uuid_v4();
  const std::string created_at = rfc3339_utc(repository.clock->now());
  auto inserted = execute(repository.db(),
                          "INSERT INTO users(id,name,email,password_salt,password_hash,role,created_at) "
                          "VALUES(?,?,?,?,?,?,?)",
                          {id, *name, *email, credentials->salt, credentials->hash, std::string("owner"), created_at});
  if (!inserted) return error_result(db_error_message(inserted.error()));

  // The profile is built from the stored row rather than from the input, so it also shows what the
  // database filled in for columns the INSERT does not name.
  auto row = load_user(repository, id);
  if (!row) return row;
  Json profile = user_json(*row);
  if (auto started = start_session(repository, profile); !started) return error_result(started.error());
  return profile;
}

// Failures are counted in the repository, not per email, so wrong passwords for different accounts
// add up to the same lock. While the lock holds, even a correct password is refused, since the
// check comes before the account is looked up.
OpResult sign_in(Repository& repository, const Json& json) {
  const SignInInput input = read_sign_in(json);
  // Monotonic time keeps the lock's length independent of changes to the wall clock. An expired
  // lock may stay stored, but it no longer passes this comparison.
  if (repository.sign_in_locked_until && repository.clock->monotonic() < *repository.sign_in_locked_until) {
    return error_result("Too many attempts. Try again in 30 seconds.");
  }
  auto email = normalize_email_text_bytes(input.email);
  if (!email) return error_result(email.error());
  auto candidate = last_row(query_rows(repository.db(), "SELECT * FROM users WHERE email=?", {*email}));
  if (!candidate) return error_result(candidate.error());

  const auto row = check_sign_in_password(*candidate, input.password);
  if (!row) {
    // The first four failures only count. The fifth brings the counter to 5, which is above 4, so
    // the lock is set 30 seconds ahead and the counter returns to 0; locking again then takes five
    // more failures.
    repository.failed_sign_ins = static_cast<std::uint8_t>(repository.failed_sign_ins + 1);
    if (repository.failed_sign_ins > 4) {
      repository.sign_in_locked_until = repository.clock->monotonic() + kSignInLockOut;
      repository.failed_sign_ins = 0;
    }
    // An unknown email and a wrong password share this text, so the answer does not say whether
    // the account exists.
    return error_result("Incorrect email or password.");
  }
  Json profile = user_json(*row);
  if (auto started = start_session(repository, profile); !started) return error_result(started.error());
  // The counter and the lock are cleared only once the session has started; a failure to store the
  // remembered user leaves them as they were.
  repository.failed_sign_ins = 0;
  repository.sign_in_locked_until.reset();
  return profile;
}

OpResult sign_out(Repository& repository) {
  // The remembered user is overwritten before the session is dropped. In the other order, a failed
  // write would sign the user out now and back in at the next start.
  if (auto written = set_setting(repository.db(), "remembered_user", ""); !written) return error_result(written.error());
  repository.session.reset();
  return Json(true);
}

OpResult auth_status(Repository& repository) {
  auto exists = any_user_exists(repository);
  if (!exists) return error_result(exists.error());
  // setupRequired is true while the users table is empty, which is the one state in which sign_up
  // accepts an account.
  return Json{{"setupRequired", !*exists}, {"user", repository.session ? *repository.session : Json(nullptr)}};
}

OpResult get_profile(Repository& repository) {
  if (auto session = require_session(repository); !session) return error_result(session.error());
  // Reads the row again instead of answering from the session, so a deleted account gives "Account
  // not found." even though its session still exists.
  auto row = load_user(repository, session_id(repository));
  if (!row) return row;
  return user_json(*row);
}

OpResult update_profile(Repository& repository, const Json& json) {
  if (auto session = require_session(repository); !session) return error_result(session.error());
  const ProfileInput input = read_profile(json);
  const std::string id = session_id(repository);
  auto name = required_name_text(input.name);
  if (!name) return error_result(name.error());
  auto email = normalize_email_text_bytes(input.email);
  if (!email) return error_result(email.error());
  const std::string language = trim_text(input.language);
  if (auto checked = validate_language(language); !checked) return error_result(checked.error());
  const std::string number_locale = trim_text(input.number_locale);
  if (auto checked = validate_number_locale(number_locale, true); !checked) return error_result(checked.error());
  // The user's own row is left out, otherwise saving a profile with an unchanged email would be
  // refused as a duplicate.
  auto taken = query_rows(repository.db(), "SELECT id FROM users WHERE email=? AND id<>?", {*email, id});
  if (!taken) return error_result(taken.error());
  if (!taken->empty()) return error_result("An account with this email already exists.");

  const std::string phone = cut_text(input.phone, 40);
  // A country missing from the request is bound as null, and COALESCE then keeps the stored one.
  // Empty text is not null, so sending it clears the country.
  const SqlValue phone_country = input.phone_country ? SqlValue(*input.phone_country) : SqlValue(nullptr);
  auto updated = execute(repository.db(),
                         "UPDATE users SET name=?,email=?,phone=?,language=?,number_locale=?,"
                         "phone_country=COALESCE(?,phone_country) WHERE id=?",
                         {*name, *email, phone, language, number_locale, phone_country, id});
  if (!updated) return error_result(db_error_message(updated.error()));

  auto row = load_user(repository, id);
  if (!row) return row;
  Json profile = user_json(*row);
  // The session holds a copy of the profile, so it has to be replaced here or current_user would
  // keep answering with the old name and email.
  if (auto started = start_session(repository, profile); !started) return error_result(started.error());
  return profile;
}

OpResult change_password(Repository& repository, const Json& json) {
  if (auto session = require_session(repository); !session) return error_result(session.error());
  const PasswordChangeInput input = read_password_change(json);
  const std::string id = session_id(repository);
  auto row = load_user(repository, id);
  if (!row) return row;
  // The current password is checked against the stored row before the new one is looked at, so an
  // open session alone is not enough to change it.
  if (!verify_password(*row, input.current_password)) return error_result("Current password is incorrect.");
  auto password = validate_password(input.new_password);
  if (!password) return error_result(password.error());
  if (!input.confirm_password.matches(*password)) return error_result("Passwords do not match.");
  auto credentials = hash_new_password(*password);
  if (!credentials) return error_result(credentials.error());
  auto updated = execute(repository.db(), "UPDATE users SET password_salt=?,password_hash=? WHERE id=?",
                         {credentials->salt, credentials->hash, id});
  if (!updated) return error_result(db_error_message(updated.error()));
  return Json(true);
}

// Looks for the identity's own subject, or for its legacy subject if the user's email matches as
// well. Without a legacy subject the second parameter is null, and an SQL comparison with null is
// not true, so that branch finds nothing. When both branches match, the descending order puts the
// exact subject (1) before the legacy one (0), and LIMIT 1 keeps it.
std::expected<std::optional<Json>, std::string> find_google_user(Repository& repository, const GoogleIdentity& identity) {
  const SqlValue legacy = identity.legacy_subject ? SqlValue(*identity.legacy_subject) : SqlValue(nullptr);
  return last_row(query_rows(repository.db(),
                             "SELECT users.* FROM users JOIN google_identities ON users.id=google_identities.user_id "
                             "WHERE google_identities.subject=?1 OR (google_identities.subject=?2 AND users.email=?3) "
                             "ORDER BY google_identities.subject=?1 DESC LIMIT 1",
                             {identity.subject, legacy, normalised_identity_email(identity.email)}));
}

// No picture means "leave the stored one", not "clear it"; in both cases the answer is the profile
// as now stored.
OpResult set_user_picture(Repository& repository, std::string_view user_id, const std::optional<std::string>& picture) {
  if (picture) {
    auto updated = execute(repository.db(), "UPDATE users SET picture=? WHERE id=?", {*picture, std::string(user_id)});
    if (!updated) return error_result(db_error_message(updated.error()));
  }
  auto row = load_user(repository, user_id);
  if (!row) return row;
  return user_json(*row);
}

OpResult find_recovery_account(Repository& repository, const GoogleIdentity& identity) {
  if (!identity.email_verified || trim_text(identity.subject).empty()) {
    return error_result(std::string(kRecoveryRefused));
  }
  auto linked = find_google_user(repository, identity);
  if (!linked) return error_result(linked.error());
  if (*linked) return std::move(**linked);
  const std::string email = normalised_identity_email(identity.email);
  if (!email.ends_with(kGoogleMailSuffix)) return error_result(std::string(kRecoveryRefused));
  auto owner = last_row(query_rows(repository.db(),
                                   "SELECT * FROM users WHERE email=? AND role='owner' AND NOT EXISTS "
                                   "(SELECT 1 FROM google_identities WHERE user_id=users.id)",
                                   {email}));
  if (!owner) return error_result(owner.error());
  if (!*owner) return error_result(std::string(kRecoveryRefused));
  return std::move(**owner);
}

// An empty installation accepts any address, since the first account may come from Google. After
// that the email must already belong to a user, which keeps Google sign-in from adding accounts
// that sign_up would refuse.
std::expected<void, std::string> check_google_account_allowed(Repository& repository, std::string_view email) {
  auto exists = any_user_exists(repository);
  if (!exists) return std::unexpected(exists.error());
  if (!*exists) return {};
  auto rows = query_rows(repository.db(), "SELECT id FROM users WHERE email=?", {normalised_identity_email(email)});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::unexpected(std::string(kInstallationHasAccount));
  return {};
}

}  // namespace quill
