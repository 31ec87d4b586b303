#pragma once
// The Google operations of the page: one browser flow at a time behind the Google gate, and the
// verified account kept for the form that finishes its setup, link or recovery.
#include <functional>
#include <string>
#include <string_view>

#include "app_state.h"
#include "core/result.h"
#include "security/google.h"

namespace quill {

// What the Google operations need of the desktop around them.
struct GoogleDesktop {
  UrlOpener open_url;
  // Brings the main window back in front of the browser; does nothing without a window.
  std::function<void()> focus_main_window;
  std::string app_version;
};

// "beginGoogleSignIn", "beginGooglePasswordRecovery", "cancelGoogleSignIn", "finishGoogleSignIn",
// "finishGooglePasswordRecovery" and "prepareGooglePasswordRecovery".
[[nodiscard]] bool is_google_operation(std::string_view method);
// Serves one of those six names. Takes the Google gate, the pending setup and the repository
// itself, in that order, each only for the steps that need it.
[[nodiscard]] OpResult run_google_operation(AppState& state, const std::string& method, const Json& input,
                              const GoogleOptions& options, const GoogleDesktop& desktop);

// The begin steps: one browser flow at a time, then sign-in or a pending setup.
[[nodiscard]] OpResult begin_google_flow(AppState& state, const std::string& method, const GoogleOptions& options,
                           const GoogleDesktop& desktop);
// Ends a browser flow that is running and drops any pending setup; answers true.
[[nodiscard]] OpResult cancel_google_sign_in(AppState& state);
// The finish and prepare steps, on the pending setup.
[[nodiscard]] OpResult finish_google_step(AppState& state, const std::string& method, const Json& input);

}  // namespace quill
