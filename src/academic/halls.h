#pragma once
// Halls: the rooms physical classes meet in, each timed in the zone fixed when it was created.
#include "core/result.h"
#include "db/repository.h"

namespace quill {

// listHalls: every hall, inactive ones included, by name.
[[nodiscard]] OpResult list_halls(Repository& repository);
// saveHall: creates a hall (no `id`) in the institute's zone, or edits the named one.
[[nodiscard]] OpResult save_hall(Repository& repository, const Json& input);
// setHallActive: {id, active}; a hall that a class session uses cannot be deactivated.
[[nodiscard]] OpResult set_hall_active(Repository& repository, const Json& input);

}  // namespace quill
