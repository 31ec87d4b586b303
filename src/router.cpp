#include "router.h"

namespace quill {

OpResult dispatch_operation(Repository& /*repository*/, const std::string& /*method*/, const Json& /*input*/) {
  return error_result("Unknown operation.");
}

}  // namespace quill
