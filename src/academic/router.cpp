#include "academic/router.h"

#include "db/directory.h"
#include "security/workspace_security.h"

namespace quill {

OpResult dispatch_academic(Repository& repository, const std::string& method, const Json& input) {
  if (method == "queryDirectory") return query_directory(repository, input);
  if (method == "attendancePinStatus") return attendance_pin_status(repository);
  if (method == "configureAttendancePin") return configure_security_pin(repository, input);
  return error_result("UNKNOWN_OPERATION: Unknown academic operation.");
}

}  // namespace quill
