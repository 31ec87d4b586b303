/*
 * Turns a Google identity into a session, a form step still to finish, or a new password for an
 * existing account. resolve_google_user starts a session when the identity is already linked;
 * otherwise it answers a mode, which finish_google_setup completes after looking the email up
 * again. google_recovery_answer and finish_google_recovery form a similar pair, both relying on
 * find_recovery_account. The two finishing functions write user, link and settings in one
 * transaction and set the final session after its commit, because a rollback does not undo the
 * session held in memory.
 */
#include "security/google_accounts.h"

#include <utility>

#include "core/input_text.h"
#include "core/operation_names.h"
#include "core/timestamp.h"
#include "db/field_checks.h"
#include "db/settings.h"
#include "db/sql.h"
#include "platform/uuid.h"
#include "security/accounts.h"

namespace quill {
namespace {

// The conflict target is user_id, so linking a user again replaces the subject instead of adding a
// row: a user linked to "A" and then to "B" keeps one row, with "B".
constexpr std::string_view kLinkStatement =
    "INSERT INTO google_identities(subject,user_id) VALUES(?,?) ON CONFLICT(user_id) DO UPDATE SET "
    "subject=excluded.subject";

// Both the lookups here and the insert of a new user go through this, so capitals and outer blanks
// cannot make a stored email miss. Change it for one side and existing accounts stop being found.
std::string normalised(std::string_view email) { return lower_case(trim_text(email)); }

// The flag alone is not enough: the subject is the key written to google_identities, and an empty
// one would identify nobody.
[[nodiscard]] bool verified(const GoogleIdentity& identity) { return identity.email_verified && !identity.subject.empty(); }

Json step_reply(const GoogleIdentity& identity, std::string_view mode) {
  return Json{{"email", identity.email}, {"mode", mode}, {"name", identity.name}};
}

// The steps of a setup or link that run inside its transaction; answers the final profile.
[[nodiscard]] OpResult link_or_create_account(Repository& repository, const GoogleIdentity& identity, const GoogleFormInput& input,
                                bool account_exists, const OperationDispatch& sign_in) {
  // Both branches must leave the user's "id" in here, since the link and the picture below are
  // written under it.
  Json account;
  if (account_exists) {
    // The local password exactly as typed, as every other password check takes it.
    const Json credentials{{"email", identity.email}, {"password", input.password}};
    // Runs on the same repository, inside the caller's open transaction. A refusal is handed up
    // unchanged, and the caller then drops the transaction.
    auto signed_in = sign_in(repository, std::string(operation::kSignIn), credentials);
    if (!signed_in) return signed_in;
    account = std::move(*signed_in);
  } else {
    auto password = validate_password(input.password);
    if (!password) return error_result(password.error());
    // A confirmation that was not sent is accepted here, whereas finish_google_recovery compares
    // it in every case.
    if (input.confirm_password.sent && !input.confirm_password.matches(*password)) {
      return error_result("Passwords do not match.");
    }
    auto credentials = hash_new_password(*password);
    if (!credentials) return error_result(credentials.error());
    const std::string given_name = trim_text(input.name);
    // The name checked is the one stored below: a typed name of only blanks trims to "", so
    // Google's name is both checked and inserted.
    if (auto refused = direction_control_error(given_name.empty() ? identity.name : given_name, "Name")) {
      return error_result(*refused);
    }
    if (auto refused = direction_control_error(input.institute_name.value_or(""), "Institute name")) {
      return error_result(*refused);
    }
    const std::string email = normalised(identity.email);
    const std::string id = new_uuid_v4();
    auto inserted = execute(repository.db(),
                            "INSERT INTO users(id, name, email, password_salt, password_hash, role, created_at) "
                            "VALUES(?,?,?,?,?,?,?)",
                            {id, given_name.empty() ? identity.name : given_name, email, credentials->salt,
                             credentials->hash, std::string("owner"), rfc3339_utc(repository.clock->now())});
    if (!inserted) return error_result(db_error_message(inserted.error()));
    // Blanks only count as no name: "  " gives "My Institute", while " North " is passed on as
    // typed, outer blanks included.
    const bool named = input.institute_name && !trim_text(*input.institute_name).empty();
    if (auto written = set_setting(repository.db(), "institute_name", named ? *input.institute_name : "My Institute");
        !written) {
      return error_result(written.error());
    }
    if (auto written = set_setting(repository.db(), "contact_email", email); !written) {
      return error_result(written.error());
    }
    // Reads the new row back so the profile is built from what the database holds, not from the
    // form.
    auto row = load_user(repository, id);
    if (!row) return row;
    account = user_json(*row);
  }
  auto linked = execute(repository.db(), kLinkStatement, {identity.subject, string_member(account, "id")});
  if (!linked) return error_result(db_error_message(linked.error()));
  // The answer is the profile returned after the picture step, not the account gathered above.
  return set_user_picture(repository, string_member(account, "id"), identity.picture);
}

}  // namespace

OpResult google_recovery_answer(Repository& repository, const GoogleIdentity& identity) {
  auto row = find_recovery_account(repository, identity);
  if (!row) return row;
  return Json{{"email", member_or_null(*row, "email")}, {"mode", "recover"}, {"name", member_or_null(*row, "name")}};
}

OpResult resolve_google_user(Repository& repository, const GoogleIdentity& identity) {
  if (!verified(identity)) return error_result("Google account is not verified.");
  auto linked = find_google_user(repository, identity);
  if (!linked) return error_result(linked.error());
  // Two layers: the error case was handled above, and an empty value here means no account is
  // linked yet, which is not a failure.
  if (*linked) {
    const std::string id = trim_text(string_member(**linked, "id"));
    // An account found through the exchange service's id is keyed to Google's own id from now on.
    auto rekeyed = execute(repository.db(), "UPDATE google_identities SET subject=? WHERE user_id=? AND subject<>?",
                           {identity.subject, id, identity.subject});
    if (!rekeyed) return error_result(db_error_message(rekeyed.error()));
    auto profile = set_user_picture(repository, id, identity.picture);
    if (!profile) return profile;
    // The session comes last, so a failed rekeying or picture update returns before one is
    // started, and it carries the profile as it stands after the picture step.
    if (auto started = start_session(repository, *profile); !started) return error_result(started.error());
    return Json{{"user", *profile}};
  }
  auto rows = query_rows(repository.db(), "SELECT id FROM users WHERE email=?", {normalised(identity.email)});
  if (!rows) return error_result(rows.error());
  // A matching email alone signs nobody in; finish_google_setup still asks for that account's
  // password before linking.
  if (!rows->empty()) return step_reply(identity, "link");
  if (auto allowed = check_google_account_allowed(repository, identity.email); !allowed) {
    return error_result(allowed.error());
  }
  return step_reply(identity, "setup");
}

OpResult finish_google_setup(Repository& repository, const GoogleIdentity& identity, const GoogleFormInput& input,
                             const OperationDispatch& sign_in) {
  if (!verified(identity)) return error_result("Google account is not verified.");
  auto rows = query_rows(repository.db(), "SELECT id FROM users WHERE email=?", {normalised(identity.email)});
  if (!rows) return error_result(rows.error());
  // Decided by a fresh lookup, not by the mode answered earlier, so an account created in between
  // is linked rather than created twice.
  const bool account_exists = !rows->empty();
  if (!account_exists) {
    if (auto allowed = check_google_account_allowed(repository, identity.email); !allowed) {
      return error_result(allowed.error());
    }
  }
  // Immediate asks for the write lock at the start, so a busy database is reported here, before
  // the password is checked or hashed.
  auto transaction = Transaction::begin(repository.db(), Transaction::Kind::Immediate);
  if (!transaction) return error_result(db_error_message(transaction.error()));
  auto profile = link_or_create_account(repository, identity, input, account_exists, sign_in);
  if (!profile) {
    // Whoever was signed in, the account the link just signed in included, is signed out.
    { Transaction rolled_back = std::move(*transaction); }
    repository.session.reset();
    return profile;
  }
  if (auto committed = transaction->commit(); !committed) {
    repository.session.reset();
    return error_result(db_error_message(committed.error()));
  }
  // By now the account and link are committed, so an error here reports a missing session, not an
  // undone setup.
  if (auto started = start_session(repository, *profile); !started) return error_result(started.error());
  return profile;
}

OpResult finish_google_recovery(Repository& repository, const GoogleIdentity& identity, const GoogleFormInput& input) {
  // Both password checks precede the transaction, so a mistyped form never reaches the database.
  auto password = validate_password(input.password);
  if (!password) return error_result(password.error());
  if (!input.confirm_password.matches(*password)) return error_result("Passwords do not match.");
  auto transaction = Transaction::begin(repository.db(), Transaction::Kind::Deferred);
  if (!transaction) return error_result(db_error_message(transaction.error()));
  // From here on, an early return leaves without a commit, so password, link and remembered user
  // change together or not at all.
  auto row = find_recovery_account(repository, identity);
  if (!row) return row;
  const std::string id = trim_text(string_member(*row, "id"));
  auto credentials = hash_new_password(*password);
  if (!credentials) return error_result(credentials.error());
  // Salt and hash are replaced as a pair, since a hash can only be checked with the salt it was
  // made with.
  auto updated = execute(repository.db(), "UPDATE users SET password_salt=?,password_hash=? WHERE id=?",
                         {credentials->salt, credentials->hash, id});
  if (!updated) return error_result(db_error_message(updated.error()));
  auto linked = execute(repository.db(), kLinkStatement, {identity.subject, id});
  if (!linked) return error_result(db_error_message(linked.error()));
  if (auto remembered = set_setting(repository.db(), "remembered_user", id); !remembered) {
    return error_result(remembered.error());
  }
  if (auto committed = transaction->commit(); !committed) return error_result(db_error_message(committed.error()));
  // The row was read before the update, which changed only its salt and hash, so the other fields
  // are still current.
  Json profile = user_json(*row);
  repository.session = profile;
  // Cleared only after the commit: earlier wrong passwords no longer hold back the recovered
  // account, while a failed recovery leaves the count and lock as they were.
  repository.failed_sign_ins = 0;
  repository.sign_in_locked_until.reset();
  return profile;
}

}  // namespace quill
