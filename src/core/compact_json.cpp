/*
 * Turns JSON into single-line text; indent -1 suppresses line breaks.
 */
#include "core/compact_json.h"

namespace quill {

std::string compact_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace quill
