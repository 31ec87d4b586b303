#include "exams/router.h"

namespace quill {

OpResult dispatch_exams(Repository& /*repository*/, const std::string& /*method*/, const Json& /*input*/) {
  return error_result("Unknown academic operation.");
}

}  // namespace quill
