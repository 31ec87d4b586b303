/*
 * Runs a browser sign-in and, when the answer carries no user, parks the verified identity in the
 * shared state until a form step completes it. A begin call holds the gate until it returns,
 * clears any parked identity, publishes a stop handle, and waits for the browser with neither the
 * repository nor the pending lock held. A cancel call trips that handle and clears the parked
 * identity without taking the gate, so it can act while a begin call waits. The finish and prepare
 * steps take the pending lock first and the repository lock inside it.
 */
#include "bridge/google_operations.h"

#include <exception>
#include <memory>
#include <utility>

#include "core/input_text.h"
#include "db/settings.h"
#include "router.h"
#include "security/google_accounts.h"
#include "security/inputs.h"

namespace quill {
namespace {

// How long a verified account waits for the form that finishes its setup, link or recovery.
constexpr auto kPendingLifetime = std::chrono::seconds(600);

}  // namespace

bool is_google_operation(std::string_view method) {
  return method == "beginGoogleSignIn" || method == "beginGooglePasswordRecovery" || method == "cancelGoogleSignIn" ||
         method == "finishGoogleSignIn" || method == "finishGooglePasswordRecovery" ||
         method == "prepareGooglePasswordRecovery";
}

OpResult run_google_operation(AppState& state, const std::string& method, const Json& input,
                              const GoogleOptions& options, const GoogleDesktop& desktop) {
  if (method == "beginGoogleSignIn" || method == "beginGooglePasswordRecovery") {
    return begin_google_flow(state, method, options, desktop);
  }
  if (method == "cancelGoogleSignIn") return cancel_google_sign_in(state);
  // Every other name lands here, and the finish step treats an unrecognised one as
  // "finishGoogleSignIn", so callers must filter with is_google_operation first.
  return finish_google_step(state, method, input);
}

OpResult begin_google_flow(AppState& state, const std::string& method, const GoogleOptions& options,
                           const GoogleDesktop& desktop) {
  auto gate = state.google_gate.try_lock();
  if (!gate) return error_result("Google sign-in is already running.");
  {
    // Dropping the earlier identity up front means a flow that fails or is cancelled leaves
    // nothing for a form to finish.
    auto pending = state.pending_google.lock(kStateUnavailable);
    if (!pending) return error_result(pending.error());
    (*pending)->reset();
  }
  Json device{
      {"appVersion", desktop.app_version}, {"installationId", nullptr}, {"mode", "desktop"}, {"platform", "linux"}};
  {
    auto repository = lock_repository(state);
    if (!repository) return error_result(repository.error());
    auto settings = get_settings((*repository)->db());
    if (!settings) return settings;
    if (const Json* id = json_member(*settings, "installationId")) device["installationId"] = *id;
  }

  // Reachable by cancelGoogleSignIn for as long as this flow holds the gate.
  const auto stop = std::make_shared<CallbackStop>();
  {
    auto slot = state.google_stop.lock(kStateUnavailable);
    if (!slot) return error_result(slot.error());
    **slot = stop;
  }
  // Runs on every return below. Being declared after the gate, it is destroyed before the gate
  // opens, so it cannot clear the handle of a following flow.
  struct ClearStop {
    AppState& state;
    ~ClearStop() {
      if (auto slot = state.google_stop.lock(kStateUnavailable)) (*slot)->reset();
    }
  } clear_stop{state};

  auto identity = run_google_sign_in(options, desktop.open_url, device, stop);
  if (!identity) return error_result(identity.error());
  // Cancelled after the browser came back: the identity is not used.
  if (stop->requested()) return error_result(std::string(kCallbackCancelled));

  OpResult answer;
  // Copied out under the lock because the pending setup needs it after the repository is released.
  std::shared_ptr<const Clock> clock;
  {
    auto repository = lock_repository(state);
    if (!repository) return error_result(repository.error());
    clock = (*repository)->clock;
    answer = method == "beginGooglePasswordRecovery" ? google_recovery_answer(**repository, *identity)
                                                     : resolve_google_user(**repository, *identity);
  }
  if (!answer) return answer;
  // An answer without a user still needs a form. The clock is stored beside its reading so that
  // the age is later measured on the same clock.
  if (!answer->contains("user")) {
    auto pending = state.pending_google.lock(kStateUnavailable);
    if (!pending) return error_result(pending.error());
    **pending = PendingGoogleSetup{std::move(*identity), clock->monotonic(), clock};
  }
  if (desktop.focus_main_window) {
    try {
      desktop.focus_main_window();
    } catch (const std::exception&) {
      // The window coming forward is a courtesy; the answer stands without it.
    }
  }
  return answer;
}

OpResult cancel_google_sign_in(AppState& state) {
  {
    auto slot = state.google_stop.lock(kStateUnavailable);
    if (!slot) return error_result(slot.error());
    if (**slot) (**slot)->request();
  }
  auto pending = state.pending_google.lock(kStateUnavailable);
  if (!pending) return error_result(pending.error());
  (*pending)->reset();
  return Json(true);
}

OpResult finish_google_step(AppState& state, const std::string& method, const Json& input) {
  const GoogleFormInput form = read_google_form(input);
  // Held to the end, so of two finish calls at once the second waits, and finds no setup if the
  // first succeeded.
  auto pending = state.pending_google.lock(kStateUnavailable);
  if (!pending) return error_result(pending.error());
  std::optional<PendingGoogleSetup>& setup = **pending;
  if (!setup) return error_result("Sign in with Google again before completing setup.");
  // Exactly 600 seconds is still accepted; anything longer drops the identity.
  if (setup->clock->monotonic() - setup->stored_at > kPendingLifetime) {
    setup.reset();
    return error_result("Google setup expired. Sign in again.");
  }
  OpResult answer;
  {
    auto repository = lock_repository(state);
    if (!repository) return error_result(repository.error());
    // Returns without clearing the setup, which the finishing form still needs.
    if (method == "prepareGooglePasswordRecovery") return google_recovery_answer(**repository, setup->identity);
    answer = method == "finishGooglePasswordRecovery" ? finish_google_recovery(**repository, setup->identity, form)
                                                      : finish_google_setup(**repository, setup->identity, form, dispatch_operation);
  }
  // A refused form keeps the setup, so it can be sent again, but the original time limit keeps
  // running.
  if (!answer) return answer;
  setup.reset();
  return Json{{"user", std::move(*answer)}};
}

}  // namespace quill
