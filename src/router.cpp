#include "router.h"

#include <string_view>

#include "academic/router.h"
#include "db/backup.h"
#include "db/settings.h"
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

}  // namespace

PrepareStep prepare_step(std::string_view method) {
  if (method == "unlockWorkspace") return prepare_pin_key;
  return academic_prepare_step(method);
}

OpResult dispatch_operation(Repository& repository, const std::string& method, const Json& input) {
  return dispatch_prepared_operation(repository, method, input, PreparedInput());
}

OpResult dispatch_prepared_operation(Repository& repository, const std::string& method, const Json& input,
                                     const PreparedInput& prepared) {
  if (auto refusal = workspace_lock_gate(repository, method)) return error_result(*refusal);

  if (method == "workspaceSecurityStatus" || method == "lockWorkspace" || method == "unlockWorkspace" ||
      method == "recoverWorkspacePin" || method == "completeInitialSetup") {
    if (!repository.session) return error_result(std::string(kSignInToContinue));
    if (method == "workspaceSecurityStatus") return workspace_security_status(repository);
    if (method == "lockWorkspace") return lock_workspace(repository);
    if (method == "unlockWorkspace") return unlock_workspace(repository, input);
    if (method == "recoverWorkspacePin") return recover_workspace_pin(repository, input);
    return complete_initial_setup(repository, input);
  }

  // The reset wipes every record, so it needs the owner even though it is reachable signed out.
  if (method == "resetDatabase") {
    if (auto refused = owner_refusal(repository); !refused) return refused;
    return reset_database(repository);
  }

  if (method != "signIn" && method != "signUp" && method != "authStatus" && !repository.session) {
    return error_result(std::string(kSignInToContinue));
  }

  if (method == "saveSettings") {
    if (auto refused = owner_refusal(repository); !refused) return refused;
  }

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

  if (method == "signIn") return sign_in(repository, input);
  if (method == "signUp") return sign_up(repository, input);
  if (method == "authStatus") return auth_status(repository);
  if (method == "signOut") return sign_out(repository);
  if (method == "getProfile") return get_profile(repository);
  if (method == "updateProfile") return update_profile(repository, input);
  if (method == "changePassword") return change_password(repository, input);
  if (method == "getSettings") return get_settings(repository.db());
  if (method == "saveSettings") return save_settings(repository.db(), input);
  return error_result("Unknown operation.");
}

}  // namespace quill
