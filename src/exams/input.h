#pragma once
// How the exam operations read their JSON input and write the JSON they store.
#include <string>
#include <string_view>

#include "core/result.h"

namespace quill::exams {

// The member's text when the input is an object holding a JSON string under `key`; empty text for
// anything else, so a missing member and one of another JSON type are refused alike.
std::string text_member(const Json& input, std::string_view key);

// Compact JSON text (members in ascending key order); never throws.
std::string compact_json(const Json& value);

}  // namespace quill::exams
