#include "router.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "academic/router.h"
#include "core/operation_names.h"
#include "core/route_table.h"
#include "db/backup.h"
#include "db/settings.h"
#include "db/sql.h"
#include "exams/router.h"
#include "security/accounts.h"
#include "security/initial_setup.h"
#include "security/owner_gate.h"
#include "security/workspace_gate.h"
#include "security/workspace_security.h"

namespace quill {
namespace {

[[nodiscard]] OpResult owner_refusal(const Repository& repository) {
  if (auto owner = require_owner(repository); !owner) return error_result(owner.error());
  return Json();
}

using Handler = OpResult (*)(Repository&, const Json& input);

// Who may reach a name the router serves itself.
enum class Caller {
  Anyone,         // served with nobody signed in
  SignedIn,       // "Sign in to continue." with nobody signed in
  SignedInOwner,  // as SignedIn, then the owner refusal for anyone else
  Owner,          // the owner refusal for anyone else, signed in or not: reached signed out, yet the
                  // reset wipes every record
};

struct Route {
  std::string_view name;
  Caller caller;
  Handler handler;
  PrepareStep prepare = nullptr;
};

// The names the router serves itself, each spelt once; the exam and academic names live in their
// own routers' tables.
constexpr std::array kRoutes = {
    Route{operation::kWorkspaceSecurityStatus, Caller::SignedIn,
          [](Repository& r, const Json&) { return workspace_security_status(r); }},
    Route{"lockWorkspace", Caller::SignedIn, [](Repository& r, const Json&) { return lock_workspace(r); }},
    Route{operation::kUnlockWorkspace, Caller::SignedIn,
          [](Repository& r, const Json& in) { return unlock_workspace(r, in); }, prepare_pin_key},
    Route{operation::kRecoverWorkspacePin, Caller::SignedIn,
          [](Repository& r, const Json& in) { return recover_workspace_pin(r, in); }},
    Route{"completeInitialSetup", Caller::SignedIn,
          [](Repository& r, const Json& in) { return complete_initial_setup(r, in); }},
    Route{"resetDatabase", Caller::Owner, [](Repository& r, const Json&) { return reset_database(r); }},
    Route{operation::kSignIn, Caller::Anyone, [](Repository& r, const Json& in) { return sign_in(r, in); }},
    Route{operation::kSignUp, Caller::Anyone, [](Repository& r, const Json& in) { return sign_up(r, in); }},
    Route{operation::kAuthStatus, Caller::Anyone, [](Repository& r, const Json&) { return auth_status(r); }},
    Route{operation::kSignOut, Caller::SignedIn, [](Repository& r, const Json&) { return sign_out(r); }},
    Route{"getProfile", Caller::SignedIn, [](Repository& r, const Json&) { return get_profile(r); }},
    Route{"updateProfile", Caller::SignedIn, [](Repository& r, const Json& in) { return update_profile(r, in); }},
    Route{"changePassword", Caller::SignedIn, [](Repository& r, const Json& in) { return change_password(r, in); }},
    Route{"getSettings", Caller::SignedIn, [](Repository& r, const Json&) { return get_settings(r.db()); }},
    Route{"saveSettings", Caller::SignedInOwner, [](Repository& r, const Json& in) { return save_settings(r.db(), in); }},
};
static_assert(names_are_distinct(kRoutes));
constexpr NameLengths kNameLengths = name_lengths(kRoutes);

}  // namespace

PrepareStep prepare_step(std::string_view method) {
  if (const Route* route = find_route(kRoutes, kNameLengths, method)) return route->prepare;
  return academic_prepare_step(method);
}

OpResult dispatch_operation(Repository& repository, const std::string& method, const Json& input) {
  return dispatch_prepared_operation(repository, method, input, PreparedInput());
}

namespace {

// The records, attendance, fee and exam operations answer a database failure in coded words.
[[nodiscard]] bool answers_in_codes(std::string_view method) {
  return is_exam_operation(method) || is_academic_operation(method);
}

[[nodiscard]] OpResult route_operation(Repository& repository, const std::string& method, const Json& input,
                                       const PreparedInput& prepared) {
  if (auto refusal = workspace_lock_gate(repository, method)) return error_result(*refusal);

  const Route* route = find_route(kRoutes, kNameLengths, method);
  const Caller caller = route != nullptr ? route->caller : Caller::SignedIn;
  // The session is checked before any other name is recognised, so with nobody signed in an
  // unknown name answers as a known one does.
  if ((caller == Caller::SignedIn || caller == Caller::SignedInOwner) && !repository.session) {
    return error_result(std::string(kSignInToContinue));
  }
  if (caller == Caller::SignedInOwner || caller == Caller::Owner) {
    if (auto refused = owner_refusal(repository); !refused) return refused;
  }
  if (route != nullptr) return route->handler(repository, input);

  if (is_exam_operation(method)) {
    if (auto refused = owner_refusal(repository); !refused) return refused;
    return dispatch_exams(repository, method, input);
  }

  if (is_academic_operation(method)) {
    if (method == "setAttendancePolicy") {
      if (auto refused = owner_refusal(repository); !refused) return refused;
    }
    return dispatch_academic(repository, method, input, prepared);
  }
  return error_result("Unknown operation.");
}

}  // namespace

std::optional<std::string> workspace_gate_refusal(Repository& repository, std::string_view method) {
  auto refusal = workspace_lock_gate(repository, method);
  if (!refusal || !answers_in_codes(method)) return refusal;
  return keep_database_code(repository.db(), error_result(*refusal)).error();
}

OpResult dispatch_prepared_operation(Repository& repository, const std::string& method, const Json& input,
                                     const PreparedInput& prepared) {
  // The checks before the operation (the workspace lock, the session, the owner) read the database
  // too; on a failing disk a coded operation's answer keeps its code, whichever read met it first.
  OpResult answer = route_operation(repository, method, input, prepared);
  if (!answers_in_codes(method)) return answer;
  return keep_database_code(repository.db(), std::move(answer));
}

}  // namespace quill
