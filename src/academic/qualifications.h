#pragma once
// A teacher's qualifications (at most five) with optional PDF proofs, replaced as a whole with
// every teacher save that carries them.
#include <expected>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/repository.h"

namespace quill {

inline constexpr std::size_t kMostQualifications = 5;

// Replaces the teacher's qualifications with the input's `qualifications` array (absent: keeps
// them). Runs inside the teacher save's transaction; proofs left without a reference are removed
// by the save's orphan clean-up.
[[nodiscard]] std::expected<void, std::string> replace_qualifications(Repository& repository, std::string_view teacher_id,
                                                        const Json& input);

// Sets the record's `qualifications` to the teacher's rows, each with `proof_name` and `proof_size`.
[[nodiscard]] std::expected<void, std::string> list_qualifications(Repository& repository, Json& teacher);

}  // namespace quill
