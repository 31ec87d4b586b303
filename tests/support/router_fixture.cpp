/*
 * Tests reach operations by name through call(), which locks the repository and hands the request
 * to the dispatcher; ok() and refused() wrap it with the expectation that it succeeds or fails.
 * The constructor and restart() both build the application state through start(), on a folder and
 * a clock that outlive that state. The remaining helpers either send ordinary operations or go to
 * the database with SQL, past the dispatcher.
 */
#include "support/router_fixture.h"

#include <stdexcept>

#include "core/reply_text.h"
#include "db/sql.h"
#include "platform/uuid.h"
#include "router.h"
#include "security/accounts.h"
#include "setup.h"
#include "support/page_reply.h"

namespace quill::testing {

RouterFixture::RouterFixture() { start(); }

// A failed setup throws, so no test body runs without a state.
void RouterFixture::start() {
  SetupOptions options;
  options.data_folder = dir_.path() / "data";
  options.clock = clock_;
  auto state = setup_application(options);
  if (!state) throw std::runtime_error("setup failed: " + state.error());
  state_ = *state;
}

void RouterFixture::restart() {
  // Lets go of the old state before the same folder is opened again; assigning the new one over it
  // would keep both alive during setup.
  state_.reset();
  start();
}

OpResult RouterFixture::call(const std::string& method, const Json& input) {
  auto repository = lock_repository(*state_);
  // A failed lock becomes an ordinary error answer, so refused() would return its text too.
  if (!repository) return error_result(repository.error());
  return dispatch_operation(**repository, method, input);
}

Json RouterFixture::ok(const std::string& method, const Json& input) {
  auto answer = call(method, input);
  // EXPECT does not stop the test, so after a failure the caller goes on with a null value.
  EXPECT_TRUE(answer.has_value()) << method << " answered: " << (answer ? "" : answer.error());
  return answer ? page_value(*answer) : Json();
}

std::string RouterFixture::refused(const std::string& method, const Json& input) {
  auto answer = call(method, input);
  EXPECT_FALSE(answer.has_value()) << method << " answered: " << (answer ? answer->dump() : "");
  return answer ? std::string() : answer.error();
}

Json RouterFixture::sign_up_owner(const std::string& email, const std::string& password) {
  return ok("signUp", {{"name", "Olivia Owner"}, {"email", email}, {"password", password}});
}

Json RouterFixture::add_staff(const std::string& email, const std::string& password) {
  // Accounts of other roles come from outside the page's operations; store one as they would.
  auto credentials = hash_new_password(password);
  const std::string id = new_uuid_v4();
  EXPECT_TRUE(credentials.has_value());
  auto inserted = execute(db(),
                          "INSERT INTO users(id,name,email,password_salt,password_hash,role,created_at) "
                          "VALUES(?,?,?,?,?,'staff','2026-01-01T00:00:00+00:00')",
                          {id, std::string("Sam Staff"), email, credentials->salt, credentials->hash});
  EXPECT_TRUE(inserted.has_value());
  return Json{{"id", id}, {"email", email}};
}

Json RouterFixture::sign_in(const std::string& email, const std::string& password) {
  return ok("signIn", {{"email", email}, {"password", password}});
}

void RouterFixture::configure_pin(const std::string& pin, const std::string& password) {
  ok("configureAttendancePin", {{"password", password}, {"pin", pin}, {"confirmation", pin}});
}

sqlite3* RouterFixture::db() {
  auto repository = lock_repository(*state_);
  return (*repository)->db();
}

std::string RouterFixture::setting(const std::string& key) {
  auto rows = query_rows(db(), "SELECT value FROM settings WHERE key=?", {key});
  // A failed query reads the same as a missing key.
  if (!rows || rows->empty()) return "<none>";
  return rows->back()["value"].get<std::string>();
}

long long RouterFixture::count(const std::string& table) {
  auto rows = query_rows(db(), "SELECT count(*) AS n FROM " + table);
  // count(*) gives a row even for an empty table, so 0 means empty and -1 means the query failed.
  if (!rows || rows->empty()) return -1;
  return rows->back()["n"].get<long long>();
}

}  // namespace quill::testing
