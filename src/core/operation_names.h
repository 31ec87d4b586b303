#pragma once
// The operation names that more than one floor tells apart: the router serves them, while the
// workspace-lock gate, the bridge, the shell or a sign-in that goes through the router again
// names them too. Spelt once here, so a renamed operation cannot leave a stale copy behind.
#include <string_view>

namespace quill::operation {

inline constexpr std::string_view kSignIn = "signIn";
inline constexpr std::string_view kSignUp = "signUp";
inline constexpr std::string_view kAuthStatus = "authStatus";
inline constexpr std::string_view kSignOut = "signOut";
inline constexpr std::string_view kAppInfo = "appInfo";
inline constexpr std::string_view kWorkspaceSecurityStatus = "workspaceSecurityStatus";
inline constexpr std::string_view kUnlockWorkspace = "unlockWorkspace";
inline constexpr std::string_view kRecoverWorkspacePin = "recoverWorkspacePin";

}  // namespace quill::operation
