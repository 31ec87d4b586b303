#include "bridge/prepared_checks.h"

#include <optional>

#include "academic/attendance_security.h"
#include "academic/qualifications.h"
#include "security/workspace_security.h"
#include "uploads/upload_checks.h"

namespace quill {
namespace {

bool present(const Json& input, const char* name) {
  return input.is_object() && input.contains(name) && !input[name].is_null();
}

}  // namespace

void prepare_outside_lock(AppState& state, const std::string& method, const Json& input) {
  const bool person = method == "addStudent" || method == "updateStudent" || method == "addTeacher" ||
                      method == "updateTeacher";
  const bool pin = method == "checkIn" || method == "unlockWorkspace";
  if (!person && !pin && method != "checkInCamera" && method != "saveReceiptDesign") return;

  std::optional<PinDerivation> derivation;
  {
    auto repository = lock_repository(state);
    if (!repository) return;
    // Strangers are refused by the router at once; none of their work is done ahead.
    if (!(*repository)->session) return;
    if (pin) derivation = pin_derivation_ahead(**repository, input);
  }

  if (derivation) prepare_pin_derivation(*derivation);
  if (method == "checkInCamera") prepare_frame_reading(input);
  if (person && present(input, "photo")) prepare_upload_check(input["photo"], "photo");
  if ((method == "addTeacher" || method == "updateTeacher") && input.contains("qualifications") &&
      input["qualifications"].is_array() && input["qualifications"].size() <= kMostQualifications) {
    for (const Json& entry : input["qualifications"]) {
      if (present(entry, "proof")) prepare_upload_check(entry["proof"], "pdf");
    }
  }
  if (method == "saveReceiptDesign" && present(input, "logo")) prepare_upload_check(input["logo"], "logo");
}

}  // namespace quill
