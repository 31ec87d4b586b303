#pragma once
// The one text form in which a JSON value is stored or compared: audit rows, payment payloads,
// receipts, receipt designs and exam audit rows are all written this way, and a retried payment is
// recognised by comparing its input in this form with the stored one.
#include <string>

#include "core/result.h"

namespace quill {

// Compact JSON text, members in ascending key order; text that is not valid UTF-8 is replaced
// rather than thrown on.
std::string compact_json(const Json& value);

}  // namespace quill
