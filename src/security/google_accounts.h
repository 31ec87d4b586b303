#pragma once
// What a verified Google account may do on this installation: sign in to the account it is
// linked to, set the installation up or link an existing account, and recover a password.
#include <functional>
#include <string>

#include "core/result.h"
#include "db/repository.h"
#include "security/google_identity.h"
#include "security/inputs.h"

namespace quill {

// Runs one operation by its name as the operation router would; the Google setup signs in to an
// existing account through it, so the account's password meets every check a sign-in meets.
using OperationDispatch = std::function<OpResult(Repository&, const std::string& method, const Json& input)>;

// The recovery step's answer: the account the identity may recover, by email and name.
[[nodiscard]] OpResult google_recovery_answer(Repository& repository, const GoogleIdentity& identity);

// Signs in to the account linked to the identity ({"user": profile}), or answers the step the
// form must finish: "link" when an account has the identity's email, else "setup".
[[nodiscard]] OpResult resolve_google_user(Repository& repository, const GoogleIdentity& identity);

// Links the identity to the account with its email (after signing in to it) or creates the owner
// account, in one transaction; answers the signed-in profile.
[[nodiscard]] OpResult finish_google_setup(Repository& repository, const GoogleIdentity& identity, const GoogleFormInput& input,
                             const OperationDispatch& sign_in);

// Sets the recovered account's new password and links the identity to it; answers the profile.
[[nodiscard]] OpResult finish_google_recovery(Repository& repository, const GoogleIdentity& identity, const GoogleFormInput& input);

}  // namespace quill
